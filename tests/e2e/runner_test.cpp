/*
 * Drives the script runner against a fake module and a fake clock. A test usually parses a short
 * script, runs it and compares the exit code, the calls the module recorded, the frame lengths and
 * the text written to the output. The fake module can also act at a chosen frame, by making a host
 * call or changing the state it dumps, so that a waiting command ends at a known point. Because
 * the runner's time comes from the fake clock, timeouts pass without real waiting. Files that
 * scripts name are put in a temporary folder that belongs to the fixture.
 */
#include "runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace sp::host {
namespace {

namespace fs = std::filesystem;

// Records what the runner asks of the module; can answer a frame with a host call.
class FakeModule : public ModuleControl {
 public:
  // Keeps a reference, so the Output must outlive the module.
  explicit FakeModule(Output& output) : output_(output) {}

  void Send(const std::string& object, const std::string& method,
            const std::string& text) override {
    calls.push_back("send " + object + " " + method + " " + text);
  }
  void Frame(double seconds) override {
    // Recorded before the lookups below, so frames.size() is already the 1-based number of the
    // current frame.
    frames.push_back(seconds);
    auto it = hostCallAtFrame.find(frames.size());
    if (it != hostCallAtFrame.end()) output_.Host(it->second, std::nullopt);
    auto state = stateAtFrame.find(frames.size());
    if (state != stateAtFrame.end()) playerState = state->second;
  }
  std::optional<std::string> Dump(const std::string& path) override {
    // In a raw string \n is a backslash and an n, so this is a JSON escape and the dump stays on
    // one line.
    if (path == "Output") return R"({"text":"a\nb"})";
    // The raw string pieces close around the state: "Error" gives {"state":"Error"}.
    if (path == "Player") return R"({"state":")" + playerState + R"("})";
    return std::nullopt;
  }
  // The attempt is recorded even when it is refused. Click does the same, so calls shows what was
  // tried, not what succeeded.
  bool SetText(const std::string& path, const std::string& text) override {
    calls.push_back("type " + path + " " + text);
    return path == "Input";
  }
  bool Click(const std::string& path) override {
    calls.push_back("click " + path);
    return path == "Button";
  }
  void SetScreenSize(int width, int height) override {
    calls.push_back("screen " + std::to_string(width) + "x" + std::to_string(height));
  }
  // Coordinates are cut to whole numbers to keep the recorded text short, so a test that uses
  // fractions would not see them here.
  void Touch(int phase, int finger, double x, double y) override {
    calls.push_back("touch " + std::to_string(phase) + " " + std::to_string(finger) + " " +
                    std::to_string(static_cast<int>(x)) + " " +
                    std::to_string(static_cast<int>(y)));
  }
  void Swipe(double dx, double dy) override {
    calls.push_back("swipe " + std::to_string(dx) + " " + std::to_string(dy));
  }
  // Records the file name alone, because the folder in front of it differs from run to run. The
  // extension decides the answer and the content is not read.
  bool SetCameraPicture(const std::string& path) override {
    calls.push_back("camera " + fs::path(path).filename().string());
    return fs::path(path).extension() == ".png";
  }
  bool SetCameraSensor(int rotation, bool mirrored) override {
    calls.push_back("sensor " + std::to_string(rotation) + (mirrored ? " mirrored" : ""));
    return true;
  }
  void SetCameraPermission(bool granted) override {
    calls.push_back(granted ? "permission granted" : "permission denied");
  }
  bool DeliverPageMessage(const std::string& url) override {
    calls.push_back("pagemessage " + url);
    return viewOpen;
  }
  bool PressWebViewClose() override {
    calls.push_back("closeview");
    return viewOpen;
  }
  // Nothing is written to disk. A path that contains "unwritable" plays the part of a failed
  // write.
  bool Screenshot(const std::string& path, int width, int height) override {
    calls.push_back("screenshot " + path + " " + std::to_string(width) + "x" +
                    std::to_string(height));
    return path.find("unwritable") == std::string::npos;
  }
  std::string AccessibilityTree() override { return tree; }
  bool AccessibilityAction(uint32_t id, const std::string& action) override {
    calls.push_back(action + " " + std::to_string(id));
    return true;
  }
  void SetPaused(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
  void TrimMemory() override { calls.push_back("trimmemory"); }
  bool SetScreenDensity(double pixelsPerDp) override {
    calls.push_back("density " + std::to_string(pixelsPerDp));
    return pixelsPerDp > 0;
  }
  bool SetSafeArea(int left, int top, int right, int bottom) override {
    calls.push_back("safearea " + std::to_string(left) + " " + std::to_string(top) + " " +
                    std::to_string(right) + " " + std::to_string(bottom));
    return left >= 0;
  }
  bool Back() override {
    calls.push_back("back");
    return backHandled;
  }

  std::vector<std::string> calls;
  std::vector<double> frames;
  std::map<size_t, std::string> hostCallAtFrame;  // 1-based frame number
  std::map<size_t, std::string> stateAtFrame;     // what the "Player" dump says from that frame on
  std::string playerState = "Loading";
  bool viewOpen = true;
  std::string tree = "{}";
  bool backHandled = false;

 private:
  Output& output_;
};

// Time moves only when the runner sleeps, by `lag` more than it asked for.
class FakeClock : public Clock {
 public:
  double Now() override { return now; }
  // A time already past does not turn the clock back, but the lag is still added. With now at 100
  // and a lag of 0.004, sleeping until 100.5 ends at 100.504.
  void SleepUntil(double time) override {
    if (time > now) now = time;
    now += lag;
  }
  double now = 100;
  double lag = 0;
};

class RunnerTest : public testing::Test {
 protected:
  RunnerTest() : output(text), module(output) {
    // The fixture's own address goes into the name, so two fixtures alive in one process get
    // different folders.
    folder = fs::temp_directory_path() /
             ("stickerhost-runner-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(folder);
  }
  ~RunnerTest() override { fs::remove_all(folder); }

  // Each variable pairs an optional value with a hint that is shown when the value is absent. The
  // address is just text to insert; no server has to listen there.
  Variables ServedVariables() const {
    return {{"CONTENT", {std::string("http://127.0.0.1:5"), "needs --serve"}}};
  }

  // Builds a new Runner for each script, but the module, clock and output carry on. A test that
  // runs two scripts sees the calls and text of both unless it clears them. No value in the result
  // means the script ran to its end.
  std::optional<int> RunScript(const std::string& script) {
    Runner runner(module, output, clock, folder, ServedVariables());
    return runner.Run(ParseScript(script, ServedVariables()));
  }

  // The order of these members matters: output is built on text, and module on output.
  std::ostringstream text;
  Output output;
  FakeModule module;
  FakeClock clock;
  fs::path folder;
};

TEST_F(RunnerTest, FramesAndWaitRunWholeFramesOfGameTime) {
  EXPECT_EQ(RunScript("frames 3\nframes 2 0.5\nwait 1\nwait 0.1 0.03\nwait 0"), std::nullopt);
  // A wait becomes whole frames, rounded up. One second at the default 1/30 gives 30 frames, 0.1 s
  // in steps of 0.03 gives 4 because 3.33 is not enough, and a wait of 0 gives none.
  ASSERT_EQ(module.frames.size(), 3u + 2u + 30u + 4u);
  EXPECT_DOUBLE_EQ(module.frames[0], 1.0 / 30.0);
  EXPECT_DOUBLE_EQ(module.frames[3], 0.5);
  EXPECT_DOUBLE_EQ(module.frames.back(), 0.03);
}

TEST_F(RunnerTest, CommandsReachTheModuleInOrder) {
  EXPECT_EQ(RunScript("send Bridge setCountry DE\n"
                      "screen 800 600\n"
                      "type Input שלום\n"
                      "click Button\n"
                      "dump Output\n"
                      "dump Missing\n"
                      "echo done"),
            std::nullopt);
  // dump and echo go to the output, so they leave no entry here. Dumping a missing object prints
  // null and the script goes on, unlike a click on one.
  EXPECT_EQ(module.calls, (std::vector<std::string>{"send Bridge setCountry DE", "screen 800x600",
                                                    "type Input שלום", "click Button"}));
  EXPECT_EQ(text.str(),
            "dump: Output {\"text\":\"a\\nb\"}\n"
            "dump: Missing null\n"
            "echo: done\n");
}

TEST_F(RunnerTest, ClickOrTypeOnAMissingObjectStopsTheScript) {
  EXPECT_EQ(RunScript("click Nothing\necho not reached"), kExitUsage);
  EXPECT_EQ(text.str(), "error: line 1: click: no button to press on \"Nothing\"\n");
  text.str("");
  EXPECT_EQ(RunScript("\ntype Nothing x"), kExitUsage);
  EXPECT_EQ(text.str(), "error: line 2: type: no label \"Nothing\"\n");
}

TEST_F(RunnerTest, SendFileReadsBesideTheScriptAndExpandsContent) {
  // The placeholder sits inside the file, not in the script, so it has to be expanded when the
  // file is sent. The final newline is sent too.
  std::ofstream(folder / "config.json") << "{\"cover\":\"${CONTENT}/a.jpg\"}\n";
  EXPECT_EQ(RunScript("sendfile Bridge SETUP config.json"), std::nullopt);
  EXPECT_EQ(module.calls, std::vector<std::string>{
                              "send Bridge SETUP {\"cover\":\"http://127.0.0.1:5/a.jpg\"}\n"});

  EXPECT_EQ(RunScript("sendfile Bridge SETUP missing.json"), kExitUsage);
  EXPECT_NE(text.str().find("error: line 1: sendfile: cannot read "), std::string::npos);
}

TEST_F(RunnerTest, SendFileWithoutServerNamesTheOption) {
  std::ofstream(folder / "config.json") << "${CONTENT}";
  // CONTENT is known but has no value. The error then carries the hint, and nothing may reach the
  // module.
  Runner runner(module, output, clock, folder, {{"CONTENT", {std::nullopt, "needs --serve"}}});
  EXPECT_EQ(runner.Run(ParseScript("sendfile Bridge X config.json", {})), kExitUsage);
  EXPECT_NE(text.str().find("${CONTENT} needs --serve"), std::string::npos) << text.str();
  EXPECT_TRUE(module.calls.empty());
}

TEST_F(RunnerTest, UntilRunsFramesOfWallClockTimeUntilTheTextShows) {
  // Each sleep ends 4 ms late. The frame lengths checked below must include that, which shows they
  // are measured on the clock and not assumed.
  clock.lag = 0.004;
  module.hostCallAtFrame[5] = "unityIsReady";
  EXPECT_EQ(RunScript("until host: unityIsReady 1\necho after"), std::nullopt);
  ASSERT_EQ(module.frames.size(), 5u);
  for (double dt : module.frames) EXPECT_NEAR(dt, Runner::kLiveFrameSeconds + 0.004, 1e-9);
  EXPECT_EQ(text.str(), "host: unityIsReady\necho: after\n");
}

// The awaited line is already in the output when until starts, so it must succeed without running
// another frame.
TEST_F(RunnerTest, UntilLooksAtLinesWrittenBeforeIt) {
  module.hostCallAtFrame[1] = "unityIsReady";
  EXPECT_EQ(RunScript("frames 1\nuntil unityIsReady"), std::nullopt);
  EXPECT_EQ(module.frames.size(), 1u);
}

TEST_F(RunnerTest, UntilFailsAfterItsSeconds) {
  // Set for a frame past the time limit, so the wait has to give up first. Running out of time
  // returns kExitFailed, while a command that cannot be carried out returns kExitUsage.
  module.hostCallAtFrame[100] = "tooLate";
  EXPECT_EQ(RunScript("until tooLate 0.5\necho not reached"), kExitFailed);
  EXPECT_EQ(text.str(), "error: until \"tooLate\" timed out after 0.5 s\n");
  EXPECT_NEAR(module.frames.size(), 0.5 / Runner::kLiveFrameSeconds, 1.0);
}

TEST_F(RunnerTest, UntilDumpWaitsInWallClockFramesForTheObjectsState) {
  // Frames 1 to 3 still dump "Loading", so the wait ends at frame 4. The dumps looked at on the
  // way are not printed.
  module.stateAtFrame[4] = "Error";
  EXPECT_EQ(RunScript("untildump Player \"Error\" 1\necho after"), std::nullopt);
  EXPECT_EQ(module.frames.size(), 4u);
  EXPECT_EQ(text.str(), "echo: after\n");

  text.str("");
  // An object that does not exist is no immediate error, as it might still appear. The wait runs
  // to its limit.
  EXPECT_EQ(RunScript("untildump Nobody anything 0.2\necho not reached"), kExitFailed);
  EXPECT_EQ(text.str(), "error: untildump Nobody \"anything\" timed out after 0.2 s\n");
}

TEST_F(RunnerTest, ScreenshotsMakeTheirFoldersAndStayRelativeToTheWorkingFolder) {
  const fs::path picture = folder / "shots" / "deep" / "a.png";
  // The fake writes no picture, so the folder can only come from the runner. b.png is passed on
  // unchanged, not joined to the script's folder as sendfile does with its file. Without a screen
  // command the size is 540x960.
  EXPECT_EQ(RunScript("screenshot " + picture.string() + "\nscreenshot b.png"), std::nullopt);
  EXPECT_TRUE(fs::is_directory(picture.parent_path()));
  EXPECT_EQ(module.calls, (std::vector<std::string>{"screenshot " + picture.string() + " 540x960",
                                                    "screenshot b.png 540x960"}));

  EXPECT_EQ(RunScript("screenshot unwritable.png\necho not reached"), kExitUsage);
  EXPECT_EQ(text.str(), "error: line 1: screenshot: cannot write unwritable.png\n");
}

TEST_F(RunnerTest, CameraPermissionAndWebViewCommandsReachTheModule) {
  // The file must exist, because the runner reports one it cannot read. Its content does not
  // matter to the fake.
  std::ofstream(folder / "frame.png") << "picture";
  EXPECT_EQ(RunScript("camera frame.png\n"
                      "permission denied\n"
                      "permission granted\n"
                      "pagemessage uniwebview://video_ended\n"
                      "closeview"),
            std::nullopt);
  EXPECT_EQ(module.calls,
            (std::vector<std::string>{"camera frame.png", "permission denied", "permission granted",
                                      "pagemessage uniwebview://video_ended", "closeview"}));
  EXPECT_EQ(text.str(), "");
}

TEST_F(RunnerTest, TreePrintsEachNodeAndActivateFindsItsTargetInTheTree) {
  // The nodes differ in what activate can use: a text and a button share a label, and the slider
  // offers no actions. Looking up "Volume" therefore fails, while the bare id 11 is passed on
  // without that check. A rect of [1,2,30,40] prints as position 1,2 and size 30x40.
  module.tree = R"({"language":"he","direction":"rtl","width":1080,"height":1920,"nodes":[)"
                R"({"id":7,"role":"text","label":"Play","rect":[0,0,10,10],"actions":[]},)"
                R"({"id":9,"role":"button","label":"Play","rect":[1,2,30,40],"selected":true,)"
                R"("actions":["activate"]},)"
                R"({"id":11,"role":"slider","label":"Volume","rect":[0,50,100,8],"value":0.5,)"
                R"("min":0,"max":1,"list":3,"disabled":true,"actions":[]}]})";
  EXPECT_EQ(RunScript("tree\nactivate Play\nactivate 11\nactivate Volume"), kExitUsage);
  EXPECT_EQ(text.str(),
            "tree: he rtl 1080x1920 3 nodes\n"
            "node: 7 text \"Play\" 0,0 10x10\n"
            "node: 9 button \"Play\" 1,2 30x40 selected [activate]\n"
            "node: 11 slider \"Volume\" 0,50 100x8 disabled value=0.5 min=0 max=1 list=3\n"
            "error: line 4: activate: no element \"Volume\" to activate\n");
  // The button, not the text of the same label; an id is taken as it is.
  EXPECT_EQ(module.calls, (std::vector<std::string>{"activate 9", "activate 11"}));
}

TEST_F(RunnerTest, PhoneHostCallsReachTheModuleAndScreenshotsFollowTheScreen) {
  // The refused density and safe area and the unhandled back are printed, but they do not stop the
  // script. The screenshot comes after the screen command and takes half its size, 1920x1080
  // giving 960x540.
  EXPECT_EQ(RunScript("pause\n"
                      "resume\n"
                      "trimmemory\n"
                      "density 2.5\n"
                      "density 0\n"
                      "safearea 0 63 0 126\n"
                      "safearea -1 0 0 0\n"
                      "back\n"
                      "screen 1920 1080\n"
                      "screenshot a.png"),
            std::nullopt);
  EXPECT_EQ(module.calls,
            (std::vector<std::string>{"pause", "resume", "trimmemory", "density 2.500000",
                                      "density 0.000000", "safearea 0 63 0 126",
                                      "safearea -1 0 0 0", "back", "screen 1920x1080",
                                      "screenshot a.png 960x540"}));
  EXPECT_EQ(text.str(),
            "surface: density refused\n"
            "surface: safe area refused\n"
            "back: not handled\n");
  // A wrong number of arguments is found while parsing, before any command has run.
  for (const char* wrong : {"pause now", "back 1", "density", "safearea 0 0 0"})
    EXPECT_THROW(ParseScript(wrong, {}), ScriptError) << wrong;
}

TEST_F(RunnerTest, CameraAndWebViewFailuresStopTheScript) {
  std::ofstream(folder / "notes.txt") << "not a picture";
  // The expected errors are fragments, since the full camera messages contain the temporary
  // folder's path.
  struct Case {
    const char* script;
    bool viewOpen;
    const char* error;
  } cases[] = {
      {"camera missing.png", true, "error: line 1: camera: cannot read "},
      {"camera notes.txt", true, "notes.txt is not a PNG or JPEG picture"},
      {"pagemessage uniwebview://video_ended", false,
       "error: line 1: pagemessage: no web view is open"},
      {"closeview", false, "error: line 1: closeview: no web view is open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    text.str("");
    module.viewOpen = c.viewOpen;
    EXPECT_EQ(RunScript(std::string(c.script) + "\necho not reached"), kExitUsage);
    EXPECT_NE(text.str().find(c.error), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("not reached"), std::string::npos);
  }
}

TEST_F(RunnerTest, FingersAndSwipesReachTheModule) {
  // down, move and up reach the module as phases 0, 1 and 2.
  EXPECT_EQ(RunScript("touch down 0 10 20\ntouch move 0 15 25\ntouch up 0 15 30\nswipe 1 -0.5"),
            std::nullopt);
  EXPECT_EQ(module.calls,
            (std::vector<std::string>{"touch 0 0 10 20", "touch 1 0 15 25", "touch 2 0 15 30",
                                      "swipe 1.000000 -0.500000"}));
}

TEST_F(RunnerTest, StreamRunsLinesUntilTheFirstBadOne) {
  // Lines are parsed one at a time as they are read, so the two good lines have already run when
  // the third is rejected. The recorded send ends in a space because its text is empty.
  std::istringstream in("send Bridge A\nframes 2\nfrobnicate\nsend Bridge B\n");
  Runner runner(module, output, clock, folder, {});
  EXPECT_EQ(runner.RunStream(in), kExitUsage);
  EXPECT_EQ(module.calls, std::vector<std::string>{"send Bridge A "});
  EXPECT_EQ(module.frames.size(), 2u);
  EXPECT_EQ(text.str(), "error: line 3: unknown command \"frobnicate\"\n");
}

TEST_F(RunnerTest, InterruptStopsBetweenFrames) {
  Runner runner(module, output, clock, folder, {});
  // The check turns true once three frames have run, and the runner must notice it inside the
  // frames command, not after all 1000. An interrupt has its own exit code and prints nothing.
  runner.SetInterruptCheck([this] { return module.frames.size() >= 3; });
  EXPECT_EQ(runner.Run(ParseScript("frames 1000\necho not reached", {})), kExitInterrupted);
  EXPECT_EQ(module.frames.size(), 3u);
  EXPECT_EQ(text.str(), "");
}

}  // namespace
}  // namespace sp::host
