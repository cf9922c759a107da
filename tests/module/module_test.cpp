// The module as a host sees it: the public C++ API and the C ABI, start-up, host commands that
// need no experience, callbacks, threads, and repeated creation in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>

#include "bridge/bridge.h"
#include "bridge/controllers.h"
#include "engine/core/engine.h"
#include "localisation/localization_manager.h"
#include "module/module_fixture.h"
#include "stickerplay/stickerplay.h"

namespace sp {
namespace {

using testing::HostCall;
using testing::ModuleTest;

// Ends in a space because nothing is printed after it when the call has no argument.
const std::string kReadyLine = "Calling Native Method: unityIsReady with params: ";

struct PlatformCase {
  std::string platform;
  bool delivered;   // the host gets "unityIsReady"
  bool nativeLine;  // the delivery line is written
};

class ReadySignal : public ModuleTest, public ::testing::WithParamInterface<PlatformCase> {};

// Thirty frames give a repeated signal time to show up, since the comparison is with the complete
// list of calls. The linux-editor case sends nothing and yet writes the delivery line, which is
// why delivered and nativeLine are separate fields.
TEST_P(ReadySignal, IsSentOnceOnADevice) {
  const PlatformCase& c = GetParam();
  Create(c.platform, /*development=*/false);
  Frames(30);
  if (c.delivered)
    EXPECT_EQ(calls, (std::vector<HostCall>{{"unityIsReady", std::nullopt}}));
  else
    EXPECT_TRUE(calls.empty());
  // Written even outside development builds: logging goes off only after them.
  std::vector<std::string> expected{"Unity started"};
  if (c.nativeLine) expected.push_back(kReadyLine);
  EXPECT_EQ(logs, expected);
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Platforms, ReadySignal,
                         ::testing::Values(PlatformCase{"android", true, true},
                                           PlatformCase{"linux-editor", false, true},
                                           PlatformCase{"osx-editor", false, false},
                                           PlatformCase{"windows-editor", false, false}),
                         [](const auto& info) {
                           std::string name = info.param.platform;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so linux-editor becomes linuxeditor.
                           std::erase(name, '-');
                           return name;
                         });

struct LoggingCase {
  std::string platform;
  bool development;
};

class LoggingAfterStart : public ModuleTest, public ::testing::WithParamInterface<LoggingCase> {};

// Start-up logs in every build, so Started runs the first frame and clears the vectors before the
// part that matters. Of the two messages sent afterwards, the delivered one leaves a line only in
// a development build, while the undeliverable one is an error in both.
TEST_P(LoggingAfterStart, StaysOnOnlyInDevelopmentBuilds) {
  const LoggingCase& c = GetParam();
  Create(c.platform, c.development);
  Started();
  Send("setCountry", "DE");
  module->SendMessage("Nobody", "anything", "");
  Frames(1);
  if (c.development)
    EXPECT_EQ(logs, (std::vector<std::string>{"received: setCountry: DE"}));
  else
    EXPECT_TRUE(logs.empty());
  // A command the module cannot deliver is the host's fault: it hears of it in every build.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Message dropped: no active object named \"Nobody\" for anything"}));
  // Shows that a release build carries the command out even though it logs nothing about it.
  EXPECT_EQ(Bridge::GetInstance()->getCountry(), "DE");
}

INSTANTIATE_TEST_SUITE_P(Builds, LoggingAfterStart,
                         ::testing::Values(LoggingCase{"android", false},
                                           LoggingCase{"android", true},
                                           LoggingCase{"osx-editor", false},
                                           LoggingCase{"osx-editor", true}),
                         [](const auto& info) {
                           std::string name = info.param.platform;
                           std::erase(name, '-');
                           // Each platform occurs once per kind of build, so the suffix is needed
                           // to keep the generated names unique.
                           return name + (info.param.development ? "_development" : "_release");
                         });

struct SampleCase {
  std::string command;
  std::string language;
};

class TestPlatformSetup : public ModuleTest, public ::testing::WithParamInterface<SampleCase> {};

// The setup command behaves as if the host had also sent setLanguage and setCountry: their
// received lines appear without the test sending them. The country is set to DE first because IT
// is also the starting value; without that step the final IT would prove nothing.
TEST_P(TestPlatformSetup, SetsLanguageAndCountryAndTellsTheHostNothing) {
  const SampleCase& c = GetParam();
  Create("osx-editor");
  Started();
  Send("setCountry", "DE");
  // The text sent along must not appear in the log. The expected line holds the command alone,
  // whereas setCountry is logged together with its value.
  Send(c.command, "the host's text");
  Frames(5);
  // Must stop the test when it fails, because begin() + 4 on a shorter vector is undefined
  // behaviour.
  ASSERT_GE(logs.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(logs.begin(), logs.begin() + 4),
            (std::vector<std::string>{"received: setCountry: DE", "received: " + c.command,
                                      "received: setLanguage: " + c.language,
                                      "LocalizationManager: LoadLocalizedText: " + c.language}));
  EXPECT_TRUE(Logged("received: setCountry: IT"));
  EXPECT_EQ(LocalizationManager::instance->currentLanguage, c.language);
  // Of the languages used in the cases, he is the one expected to run right to left; it is not.
  EXPECT_EQ(LocalizationManager::instance->IsRightToLeft(), c.language == "he");
  EXPECT_EQ(Bridge::GetInstance()->getCountry(), "IT");
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, TestPlatformSetup,
                         ::testing::Values(SampleCase{"RODIROZ_SetupScene", "he"},
                                           SampleCase{"SCANNER_SetupScene", "it"},
                                           SampleCase{"ZORUZAVEDEVIDE_SetupScene", "he"},
                                           SampleCase{"TESTRTL_SetupScene", "he"}),
                         [](const auto& info) { return info.param.command; });

// Keeps the configuration the bridge hands over.
class ConfigSink : public Component,
                   public RodirozController,
                   public ScannerController,
                   public ZoruzaVedevideController {
 public:
  SP_COMPONENT(ConfigSink)
  explicit ConfigSink(std::vector<std::string>* configs) : configs_(configs) {}
  // Appends instead of overwriting, so a configuration handed over twice fails the size check in
  // the test.
  void SetGameConfig(const std::string& json) override { configs_->push_back(json); }
  void NotifyStateChanged() override {}
  void SetStateFromNative(const std::string&) override {}
  void ShowInstructions() override {}

 private:
  // Not owned. It points at a vector local to the test body, which is alive while the test runs
  // its frames.
  std::vector<std::string>* configs_;
};

struct SampleConfigCase {
  std::string command;
  std::string scene;
  // Used as both the name and the tag of the object that carries the sink.
  std::string tag;
  std::string listKey;  // the collection's list of stickers
};

class BuiltInSample : public ModuleTest, public ::testing::WithParamInterface<SampleConfigCase> {};

// A scene with a single object takes the place of the experience. When the setup command loads it,
// the ConfigSink on that object receives the configuration, and the test then parses the text to
// see whose content it holds.
TEST_P(BuiltInSample, ReplacesTheHostsTextOnTheTestPlatform) {
  const SampleConfigCase& c = GetParam();
  stickerplay::Settings settings = MakeSettings("windows-editor", true);
  // No server is started for this address. The test only looks for it inside the configuration
  // text.
  settings.sampleContentBase = "http://127.0.0.1:9/content";
  CreateWith(settings);
  std::vector<std::string> configs;
  // Has to be registered before the setup command is delivered, so that loading the scene runs
  // this builder. The tag is copied into the closure, while configs is captured by reference
  // because the sink needs the address of the test's own vector.
  Engine::Get().scenes().Register(c.scene, [&configs, tag = c.tag](Scene& s) {
    GameObject& object = s.CreateObject(tag);
    object.tag = tag;
    object.AddComponent<ConfigSink>(&configs);
  });
  Started();
  Send(c.command, R"({"collectionId":"from-host"})");
  Frames(4);
  // Guards the configs[0] accesses below, and also fails if the bridge delivers the configuration
  // more than once.
  ASSERT_EQ(configs.size(), 1u);
  boost::json::value sample = boost::json::parse(configs[0]);
  ASSERT_TRUE(sample.is_object());
  EXPECT_TRUE(sample.as_object().contains(c.listKey));
  // The host's JSON has the same key, so another value here shows that its text was not passed
  // through. A missing key makes at() throw, which fails the test too.
  EXPECT_NE(sample.at("collectionId"), "from-host");
  // Its addresses point at the sample content server.
  EXPECT_EQ(configs[0].find("${CONTENT}"), std::string::npos);
  // The opening quote in the pattern requires a JSON string that begins with the base address, not
  // one that merely contains it somewhere.
  EXPECT_NE(configs[0].find(R"("http://127.0.0.1:9/content/)"), std::string::npos);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Experiences, BuiltInSample,
                         ::testing::Values(SampleConfigCase{"RODIROZ_SetupScene", "Rodiroz",
                                                            "RodirozSceneHandler", "stickerList"},
                                           SampleConfigCase{"SCANNER_SetupScene", "Scanner",
                                                            "ScannerSceneHandler", "mediaDict"},
                                           SampleConfigCase{
                                               "ZORUZAVEDEVIDE_SetupScene", "ZoruzaVedevide",
                                               "ZoruzaVedevideSceneHandler", "stickers"}),
                         [](const auto& info) { return info.param.scene; });

// This is a development build, where delivered commands normally leave a received line. Here even
// that line is expected to be absent, so a state query before any setup leaves no trace at all.
TEST_F(ModuleTest, GetStateBeforeAnySetupDoesNothing) {
  Create();
  Started();
  Send("RODIROZ_GetState");
  Frames(2);
  EXPECT_TRUE(logs.empty());
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(calls.empty());
}

// Both commands are accepted and logged by name, without the state text. That no controller is
// there to take them must not count as an error, and a second frame is run so that a late effect
// would still be noticed.
TEST_F(ModuleTest, DiceFootballCommandsWithoutControllerAreOnlyLogged) {
  Create();
  Started();
  Send("ZORUZAVEDEVIDE_SetState", "GSState_Start");
  Send("ZORUZAVEDEVIDE_TriggerShowInstructions");
  Frames(2);
  EXPECT_EQ(logs, (std::vector<std::string>{"received: ZORUZAVEDEVIDE_SetState",
                                            "received: ZORUZAVEDEVIDE_TriggerShowInstructions"}));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(calls.empty());
}

// Send only queues a command, so a frame has to run before each new value can be read. The second
// change, from DE to FR, shows that the country is not fixed by the first one.
TEST_F(ModuleTest, CountryIsItalyUntilTheHostSetsAnother) {
  Create();
  Frames(1);
  EXPECT_EQ(Bridge::GetInstance()->getCountry(), "IT");
  Send("setCountry", "DE");
  Frames(1);
  EXPECT_EQ(Bridge::GetInstance()->getCountry(), "DE");
  Send("setCountry", "FR");
  Frames(1);
  EXPECT_EQ(Bridge::GetInstance()->getCountry(), "FR");
  EXPECT_TRUE(Logged("received: setCountry: FR"));
}

struct RateCase {
  std::vector<std::string> commands;
  // 1 when the last command was pauseGame, -1 when it was resumeGame.
  int rate;
};

class FrameRate : public ModuleTest, public ::testing::WithParamInterface<RateCase> {};

// All commands are queued before a single frame delivers them, so they must take effect in sending
// order within that frame. The last one decides: pauseGame followed by resumeGame ends at -1, the
// reverse order at 1, and a second pauseGame changes nothing.
TEST_P(FrameRate, FollowsPauseAndResume) {
  Create();
  Frames(1);
  for (const std::string& command : GetParam().commands) Send(command);
  Frames(1);
  EXPECT_EQ(module->TargetFrameRate(), GetParam().rate);
  for (const std::string& command : GetParam().commands)
    EXPECT_TRUE(Logged("received: " + command));
}

INSTANTIATE_TEST_SUITE_P(Commands, FrameRate,
                         ::testing::Values(RateCase{{"pauseGame"}, 1},
                                           RateCase{{"pauseGame", "resumeGame"}, -1},
                                           RateCase{{"resumeGame"}, -1},
                                           RateCase{{"pauseGame", "pauseGame"}, 1},
                                           RateCase{{"resumeGame", "pauseGame"}, 1}),
                         [](const auto& info) {
                           // Joins the commands with underscores, which gives names such as
                           // pauseGame_resumeGame.
                           std::string name;
                           for (const std::string& command : info.param.commands)
                             name += (name.empty() ? "" : "_") + command;
                           return name;
                         });

TEST_F(ModuleTest, ClearGameKeepsTheFirstBridgeManagerAndCountry) {
  Create();
  Frames(1);
  // Both pointers are taken before the reset and compared after it. This checks that the very same
  // objects survive, not just that equal ones exist.
  Bridge* bridge = Bridge::GetInstance();
  LocalizationManager* manager = LocalizationManager::instance.get();
  Send("setCountry", "DE");
  Send("setLanguage", "it");
  // On android this command must leave the language at it and the country at DE, as the checks
  // below require. In the osx-editor cases above it sets he and IT instead.
  Send("TESTRTL_SetupScene");
  Frames(3);
  Send("clearGame");
  Frames(3);
  EXPECT_TRUE(Logged("received: clearGame"));
  EXPECT_EQ(Bridge::GetInstance(), bridge);
  EXPECT_EQ(Bridge::GetInstance()->getCountry(), "DE");
  EXPECT_EQ(LocalizationManager::instance.get(), manager);
  EXPECT_EQ(manager->currentLanguage, "it");
  // The start scene's second copies are gone; its other content is back.
  EXPECT_FALSE(module->Dump("Bridge[1]"));
  EXPECT_FALSE(module->Dump("LocalizationManager[1]"));
  EXPECT_TRUE(module->Dump("Canvas"));
  EXPECT_FALSE(module->Dump("Input"));
  // Returning to the start scene must not announce the module again, so the list still holds the
  // one signal from the first frame.
  EXPECT_EQ(calls, (std::vector<HostCall>{{"unityIsReady", std::nullopt}}));
  // Commands keep reaching the first bridge.
  Send("setCountry", "FR");
  Frames(1);
  EXPECT_EQ(bridge->getCountry(), "FR");
  EXPECT_TRUE(errors.empty());
}

// With no host callback set, the ready signal of the first frame fails and leaves one error line.
// Later calls look for the host again: after RecordHost both arrive and the error count stays at
// one. The lost unityIsReady is not sent a second time, so it is absent from calls.
TEST_F(ModuleTest, HostObjectIsAskedForAgainUntilTheHostHasOne) {
  CreateWith(MakeSettings("android", true), /*withHost=*/false);
  Frames(1);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Bridge: callNative: getInstance returned no object; unityIsReady not "
                        "delivered"}));
  RecordHost();
  // Called on the bridge directly and checked without a frame in between: calls towards the host
  // are made at once, unlike commands from the host, which wait for a frame.
  Bridge::GetInstance()->RODIROZ_ShowHighScore();
  Bridge::GetInstance()->SCANNER_SendState(R"({"currentState":"ScannerState_Scan"})");
  EXPECT_EQ(calls, (std::vector<HostCall>{
                       {"RODIROZ_onShowHighScore", std::nullopt},
                       {"SCANNER_onState", R"({"currentState":"ScannerState_Scan"})"}}));
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ModuleTest, JavaExceptionFromTheHostIsLoggedAndTheModuleGoesOn) {
  CreateWith(MakeSettings("android", true), /*withHost=*/false);
  module->SetHostCallback([this](const std::string& method, const std::optional<std::string>& arg) {
    if (method == "RODIROZ_onShowHighScore")
      throw std::runtime_error("java.lang.IllegalStateException: no leaderboard");
    calls.push_back({method, arg});
  });
  Frames(1);
  Bridge::GetInstance()->RODIROZ_ShowHighScore();
  EXPECT_EQ(errors, (std::vector<std::string>{"Bridge: callNative: RODIROZ_onShowHighScore failed: "
                                              "java.lang.IllegalStateException: no leaderboard"}));
  Bridge::GetInstance()->RODIROZ_SendState("{}");
  Send("setCountry", "DE");
  Frames(1);
  EXPECT_EQ(calls,
            (std::vector<HostCall>{{"unityIsReady", std::nullopt}, {"RODIROZ_onState", "{}"}}));
  EXPECT_EQ(Bridge::GetInstance()->getCountry(), "DE");
}

TEST_F(ModuleTest, ANewHostCallbackReceivesTheLaterCalls) {
  Create();
  Frames(1);
  std::vector<HostCall> second;
  // Replaces the recorder set by Create, so a call goes to one receiver, not to both. It refers to
  // the local vector second and is itself replaced before the test body ends.
  module->SetHostCallback([&](const std::string& method, const std::optional<std::string>& arg) {
    second.push_back({method, arg});
  });
  Bridge::GetInstance()->RODIROZ_ShowHighScore();
  // Taking the callback away after a host has been found is silent: errors must still be empty at
  // the end. This differs from a module that never had a callback, where the ready signal is
  // logged as failed.
  module->SetHostCallback(nullptr);
  Bridge::GetInstance()->RODIROZ_SendState("{}");  // nobody listens
  RecordHost();
  Bridge::GetInstance()->SCANNER_ShowWebContent("https://example.invalid/page");
  EXPECT_EQ(calls,
            (std::vector<HostCall>{{"unityIsReady", std::nullopt},
                                   {"SCANNER_onShowWebContent", "https://example.invalid/page"}}));
  EXPECT_EQ(second, (std::vector<HostCall>{{"RODIROZ_onShowHighScore", std::nullopt}}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ModuleTest, OnlyOneModuleAtATime) {
  Create();
  // These settings are valid on their own, so the exception can only come from the module that is
  // already alive.
  EXPECT_THROW(stickerplay::Module(MakeSettings("android", false)), std::runtime_error);
  Frames(1);  // the first one is untouched
  EXPECT_EQ(calls, (std::vector<HostCall>{{"unityIsReady", std::nullopt}}));
}

TEST(ModuleSettings, InvalidSettingsAreRefused) {
  // Returns a fresh set each time, so that each refused case differs from a working one in a
  // single setting.
  auto settings = [] {
    stickerplay::Settings s;
    s.dataFolder = ::testing::TempDir() + "sp_module_test";
    return s;
  };
  stickerplay::Settings badPlatform = settings();
  badPlatform.platform = "ios";
  EXPECT_THROW(stickerplay::Module{badPlatform}, std::runtime_error);
  stickerplay::Settings noFolder = settings();
  noFolder.dataFolder.clear();
  EXPECT_THROW(stickerplay::Module{noFolder}, std::runtime_error);
  stickerplay::Settings noScreen = settings();
  noScreen.screenHeight = 0;
  EXPECT_THROW(stickerplay::Module{noScreen}, std::runtime_error);
  // Only one module may exist at a time, so this would throw if one of the refused ones still held
  // the place.
  stickerplay::Module works(settings());  // a refused module leaves nothing behind
}

// LeakSanitizer watches this in the sanitizer build: every cycle must give back all it took,
// also when it ends with a setup routine waiting or with commands still queued.
TEST(ModuleLifetime, CreatedAndDestroyedManyTimes) {
  // Twenty cycles go through each of the four endings five times. The language follows cycle % 2
  // and the ending cycle % 4, so endings 0 and 2 run with it, and endings 1 and 3 with he.
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    stickerplay::Settings settings;
    settings.dataFolder = ::testing::TempDir() + "sp_module_test";
    settings.developmentBuild = true;
    // Declared before module and therefore destroyed after it, because the callbacks hold
    // references to these vectors for as long as the module exists.
    std::vector<std::string> calls, logs;
    stickerplay::Module module(settings);
    module.SetHostCallback([&](const std::string& method, const std::optional<std::string>&) {
      calls.push_back(method);
    });
    module.SetLogCallback([&](bool, const std::string& text) { logs.push_back(text); });
    module.SendMessage("Bridge", "setLanguage", cycle % 2 ? "he" : "it");
    module.Frame(1.0 / 30);
    EXPECT_EQ(calls, std::vector<std::string>{"unityIsReady"});
    switch (cycle % 4) {
      case 0:  // a setup that completes, then back to the start
        module.SendMessage("Bridge", "TESTRTL_SetupScene", "");
        for (int i = 0; i < 3; ++i) module.Frame(1.0 / 30);
        // The completion line must be there after three frames, which shows that this cycle ends
        // with a finished setup, unlike the next case.
        EXPECT_NE(std::find(logs.begin(), logs.end(), "Bridge: SetupTestRTLSceneAsync: Completed"),
                  logs.end());
        module.SendMessage("Bridge", "clearGame", "");
        module.Frame(1.0 / 30);
        break;
      case 1:  // gone while the setup routine waits for its scene
        module.SendMessage("Bridge", "ZORUZAVEDEVIDE_SetupScene", "{}");
        module.Frame(1.0 / 30);
        break;
      case 2:  // gone with commands never delivered
        module.SendMessage("Bridge", "SCANNER_SetupScene", "{}");
        module.SendMessage("Bridge", "pauseGame", "");
        break;
      case 3:
        module.SendMessage("Bridge", "pauseGame", "");
        for (int i = 0; i < 3; ++i) module.Frame(1.0 / 30);
        EXPECT_EQ(module.TargetFrameRate(), 1);
        break;
    }
  }
}

// A share download that a killed process left goes when the next module starts, before any
// scanner opens; the shared files stay.
TEST(ModuleStart, RemovesTheShareDownloadsAKilledProcessLeft) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(::testing::TempDir()) / "sp_module_strays";
  fs::remove_all(data);
  fs::create_directories(data / "audio_files");
  for (const char* name : {"clip.mp3.7.part", "clip.mp3"})
    std::ofstream(data / "audio_files" / name) << "half";
  {
    stickerplay::Settings settings;
    settings.dataFolder = data.string();
    stickerplay::Module module(settings);
    EXPECT_FALSE(fs::exists(data / "audio_files" / "clip.mp3.7.part"));
    EXPECT_TRUE(fs::exists(data / "audio_files" / "clip.mp3"));
  }
  fs::remove_all(data);
}

// Nothing orders the four senders among themselves, so only the order within each thread is
// checked. Each message carries its thread and its number: 2:17 is the eighteenth message of
// thread 2, as counting starts at 0.
TEST_F(ModuleTest, CommandsFromOtherThreadsArriveInOrderPerThread) {
  Create();
  Frames(1);
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([this, t, &running] {
      for (int i = 0; i < kEach; ++i)
        module->SendMessage("Bridge", "setCountry", std::to_string(t) + ":" + std::to_string(i));
      // Counted down after the thread's last send, so the frame loop below ends only when all
      // messages have been queued.
      --running;
    });
  while (running > 0) Frames(1);
  // The counter can reach zero shortly before a thread has returned, and destroying a std::thread
  // that is still joinable ends the process.
  for (auto& s : senders) s.join();
  // A frame delivers a bounded share of the queue: run frames until it is empty.
  const auto received = [this] {
    return std::count_if(logs.begin(), logs.end(), [](const std::string& line) {
      return line.rfind("received: setCountry: ", 0) == 0;
    });
  };
  // The limit of 1000 frames turns a lost message into a failed check instead of an endless loop.
  // The loop normally ends earlier, once 4 * 250 = 1000 received lines have been counted.
  for (int frame = 0; frame < 1000 && received() < kThreads * kEach; ++frame) Frames(1);
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : logs) {
    const std::string prefix = "received: setCountry: ";
    if (line.rfind(prefix, 0) != 0) continue;
    // From "received: setCountry: 2:17" this keeps "2:17", which the next two lines split at the
    // colon into t = 2 and i = 17.
    std::string code = line.substr(prefix.size());
    int t = std::stoi(code.substr(0, code.find(':')));
    int i = std::stoi(code.substr(code.find(':') + 1));
    // next[t] is the number due from thread t, so a lost, repeated or reordered message fails
    // here. The test stops at the first mismatch, since after a gap the later lines of that thread
    // would not match either.
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
  EXPECT_TRUE(errors.empty());
}

// ---- the C ABI ----

struct CRecord {
  std::vector<HostCall> calls;
  // Level and text of each line. Level 0 is an ordinary line and 1 an error.
  std::vector<std::pair<int, std::string>> logs;
};

// user is the address given when the callback was registered. A null argument has to be tested
// first, because making a std::string from null is undefined, and it is kept as nullopt so that it
// differs from an empty text.
void RecordCall(void* user, const char* method, const char* argument) {
  auto* r = static_cast<CRecord*>(user);
  r->calls.push_back(
      {method, argument ? std::optional<std::string>(argument) : std::optional<std::string>()});
}
void RecordLog(void* user, int level, const char* text) {
  static_cast<CRecord*>(user)->logs.emplace_back(level, text);
}

class CApi : public ::testing::Test {
 protected:
  void SetUp() override {
    sp_settings_init(&settings);
    settings.data_folder = folder.c_str();
    settings.development_build = 1;
  }
  void TearDown() override { sp_module_destroy(module); }
  // Live frames on a thread of their own, under way once the ready signal reached the host.
  std::thread LiveOnAnotherThread(int* ran) {
    module = sp_module_create(&settings, error, sizeof error);
    EXPECT_NE(module, nullptr) << error;
    sp_module_set_host_callback(
        module,
        [](void* user, const char*, const char*) { *static_cast<std::atomic<bool>*>(user) = true; },
        &ready);
    std::thread frames([ran, handle = module] { *ran = sp_module_run_live(handle, 0); });
    while (module && !ready) std::this_thread::yield();
    return frames;
  }
  std::string folder = ::testing::TempDir() + "sp_module_test";
  std::atomic<bool> ready{false};
  sp_settings settings;
  sp_module* module = nullptr;
  CRecord record;
  char error[128] = "untouched";
};

TEST_F(CApi, RunsAModuleAndDeliversCalls) {
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  sp_module_set_host_callback(module, RecordCall, &record);
  sp_module_set_log_callback(module, RecordLog, &record);
  sp_module_frame(module, 1.0 / 30);
  EXPECT_EQ(record.calls, (std::vector<HostCall>{{"unityIsReady", std::nullopt}}));
  sp_module_send(module, "Bridge", "pauseGame", nullptr);
  sp_module_send(module, "Bridge", "setCountry", "DE");
  sp_module_frame(module, 1.0 / 30);
  EXPECT_EQ(sp_module_target_frame_rate(module), 1);
  // The returned text has to be given back with sp_string_free once it has been read. An unknown
  // object gives null instead, and then there is nothing to free.
  char* dump = sp_module_dump(module, "Bridge");
  ASSERT_NE(dump, nullptr);
  EXPECT_NE(std::string(dump).find(R"("country":"DE")"), std::string::npos) << dump;
  sp_string_free(dump);
  EXPECT_EQ(sp_module_dump(module, "NoSuchObject"), nullptr);
  // The dump shows that this object exists, so the two zeros mean that it takes neither a click
  // nor text.
  EXPECT_EQ(sp_module_click(module, "Bridge"), 0);
  EXPECT_EQ(sp_module_set_text(module, "Bridge", "x"), 0);
  auto received = std::find(record.logs.begin(), record.logs.end(),
                            std::pair<int, std::string>{0, "received: setCountry: DE"});
  EXPECT_NE(received, record.logs.end());
  // Unregistered callbacks are not called any more.
  sp_module_set_host_callback(module, nullptr, nullptr);
  sp_module_set_log_callback(module, nullptr, nullptr);
  // With both callbacks gone, the frame rate of -1 is what shows that resumeGame was still
  // delivered, while the number of recorded lines must not grow.
  const size_t logCount = record.logs.size();
  sp_module_send(module, "Bridge", "resumeGame", nullptr);
  sp_module_frame(module, 1.0 / 30);
  EXPECT_EQ(sp_module_target_frame_rate(module), -1);
  EXPECT_EQ(record.logs.size(), logCount);
}

// Hosts send from their own threads; one still sending while the main thread destroys the module
// must not reach freed memory (the sanitizer build would stop here).
TEST_F(CApi, CallsThatRaceWithDestroyAreTakenOrIgnored) {
  for (int round = 0; round < 3; ++round) {
    // Kept in a local instead of the fixture's module, because the test destroys it itself and
    // TearDown must not do so again.
    sp_module* handle = sp_module_create(&settings, error, sizeof error);
    ASSERT_NE(handle, nullptr) << error;
    std::atomic<bool> done{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> senders;
    // 8 * 8 pixels of 4 bytes make 256 bytes, and the 8 * 4 passed with them is one row of 32. The
    // buffer is const, so the four senders can share it without a lock.
    const std::vector<uint8_t> rgba(8 * 8 * 4, 128);
    for (int t = 0; t < 4; ++t)
      senders.emplace_back([&, t] {
        // The senders do not know when the handle is destroyed. They repeat the whole set of
        // calls, so any of these can meet the destruction halfway.
        while (!done) {
          sp_module_send(handle, "Bridge", "setCountry", "DE");
          sp_module_touch(handle, 1, t, 10, 10);
          sp_module_swipe(handle, 0.1f, 0);
          sp_module_stop(handle);
          sp_module_answer_camera_permission(handle, 1);
          sp_module_push_camera_frame_rgba(handle, 8, 8, rgba.data(), 8 * 4, 0, calls);
          sp_module_web_view_page_finished(handle, 1, 200, "http://127.0.0.1/");
          sp_module_web_view_message(handle, 1, "uniwebview://close");
          sp_module_web_view_closed(handle, 1);
          ++calls;
        }
      });
    while (calls < 100) sp_module_frame(handle, 1.0 / 30);
    sp_module_destroy(handle);
    // Read after the destruction has returned. Each of the four threads can have one pass in
    // progress at this moment, so of the next 100 passes counted at least 96 begin with the handle
    // already gone.
    const long atDestroy = calls;
    while (calls < atDestroy + 100) std::this_thread::yield();  // sends to the gone handle
    // Set only after that wait, because the senders stop once they see it. The joins must follow
    // before the loop body ends, as the threads use its local variables by reference.
    done = true;
    for (auto& sender : senders) sender.join();
  }
}

TEST_F(CApi, ErrorLevelReachesTheLogCallback) {
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  sp_module_set_log_callback(module, RecordLog, &record);
  sp_module_frame(module, 1.0 / 30);  // no host callback: the ready call fails
  auto failed =
      std::find_if(record.logs.begin(), record.logs.end(), [](auto& l) { return l.first == 1; });
  // find_if returns end() when no error was logged, so the test has to stop here before failed is
  // dereferenced.
  ASSERT_NE(failed, record.logs.end());
  EXPECT_NE(failed->second.find("getInstance returned no object"), std::string::npos);
}

void RecordError(void* user, int code, const char* text) {
  static_cast<CRecord*>(user)->logs.emplace_back(code, text);
}

// A release build's log is quiet after start; what a host can act on still reaches it.
TEST_F(CApi, BadCameraFramesReachTheErrorCallbackInAReleaseBuild) {
  settings.development_build = 0;
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  CRecord errors;
  sp_module_set_log_callback(module, RecordLog, &record);
  sp_module_set_error_callback(module, RecordError, &errors);
  sp_module_frame(module, 1.0 / 30);
  record.logs.clear();
  const std::vector<uint8_t> pixels(16 * 16 * 4, 128);
  const uint8_t* p = pixels.data();
  EXPECT_EQ(sp_module_push_camera_frame_rgba(module, 0, 16, p, 64, 0, 0), 0);
  EXPECT_EQ(sp_module_push_camera_frame_rgba(module, 16, 16, p, 32, 0, 0), 0);
  EXPECT_EQ(sp_module_push_camera_frame_yuv420(module, 16, 16, p, 16, nullptr, p, 8, 1, 0, 0), 0);
  EXPECT_EQ(sp_module_push_camera_frame_yuv420(module, 16, 5000, p, 16, p, p, 8, 1, 0, 0), 0);
  const std::vector<std::pair<int, std::string>> expected = {
      {SP_ERROR_BAD_ARGUMENT, "camera frame of 0x16 dropped (sides must be 1..4096)"},
      {SP_ERROR_BAD_ARGUMENT,
       "camera RGBA frame dropped (no pixels, or a row stride below width x 4)"},
      {SP_ERROR_BAD_ARGUMENT, "camera YUV frame dropped (a missing plane, or a stride too small)"},
      {SP_ERROR_BAD_ARGUMENT, "camera frame of 16x5000 dropped (sides must be 1..4096)"}};
  EXPECT_EQ(errors.logs, expected);
  EXPECT_TRUE(record.logs.empty()) << record.logs.front().second;
  // Removed, it hears nothing more.
  sp_module_set_error_callback(module, nullptr, nullptr);
  sp_module_push_camera_frame_rgba(module, 0, 0, p, 0, 0, 0);
  EXPECT_EQ(errors.logs.size(), expected.size());
}

// A host's network that answers every request from inside start, as a cache would: a 404 with a
// body given in two pieces.
struct CNetwork {
  sp_module* module = nullptr;
  std::vector<std::string> started;
  std::vector<uint64_t> cancelled;
};

TEST_F(CApi, RequestsGoToTheHostsNetworkWhenItHasOne) {
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  CRecord errors;
  sp_module_set_error_callback(module, RecordError, &errors);
  CNetwork network{module, {}, {}};
  sp_http_transport transport{};
  transport.user = &network;
  transport.start = [](void* user, const sp_http_request* r) {
    auto* n = static_cast<CNetwork*>(user);
    std::string line = std::string(r->method) + " " + r->url;
    for (size_t i = 0; i < r->header_count; ++i)
      line += std::string(" [") + r->headers[i].name + ": " + r->headers[i].value + "]";
    n->started.push_back(line);
    const sp_http_header headers[] = {{"Content-Type", "text/plain"}};
    sp_module_http_response(n->module, r->id, 404, headers, 1);
    const uint8_t body[] = {'g', 'o', 'n', 'e'};
    sp_module_http_body(n->module, r->id, body, 2);
    sp_module_http_body(n->module, r->id, body + 2, 2);
    sp_module_http_finished(n->module, r->id);
    sp_module_http_finished(n->module, r->id + 1000);  // no such request: dropped
  };
  transport.cancel = [](void* user, uint64_t id) {
    static_cast<CNetwork*>(user)->cancelled.push_back(id);
  };
  sp_module_set_http_transport(module, &transport);
  sp_module_frame(module, 1.0 / 30);
  sp_module_send(module, "Bridge", "ZORUZAVEDEVIDE_SetupScene",
                 R"({"collectionId":"c","config_url":"http://127.0.0.1:9/config.json",)"
                 R"("stickers":{}})");
  for (int i = 0; i < 60 && errors.logs.empty(); ++i) sp_module_frame(module, 1.0 / 30);
  EXPECT_EQ(network.started,
            (std::vector<std::string>{
                "GET http://127.0.0.1:9/config.json [User-Agent: stickerplay/0.1]"}));
  EXPECT_EQ(
      errors.logs,
      (std::vector<std::pair<int, std::string>>{
          {SP_ERROR_HTTP_STATUS, "GET http://127.0.0.1:9/config.json: HTTP/1.1 404 Not Found"}}));
  char* state = sp_module_dump(module, "ZoruzaVedevideSceneHandler");
  ASSERT_NE(state, nullptr);
  EXPECT_NE(std::string(state).find("GSState_ConfigDownloadError"), std::string::npos) << state;
  sp_string_free(state);
  EXPECT_TRUE(network.cancelled.empty());
  sp_module_set_http_transport(module, nullptr);
}

TEST_F(CApi, CreationFailuresComeBackAsText) {
  EXPECT_EQ(sp_module_create(nullptr, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "no settings given");
  settings.platform = "ios";
  EXPECT_EQ(sp_module_create(&settings, error, sizeof error), nullptr);
  EXPECT_NE(std::string(error).find("unknown platform \"ios\""), std::string::npos) << error;
  // A null platform is no error: the next refusal is about the folder only, and the creation that
  // succeeds further down still has it.
  settings.platform = nullptr;
  settings.data_folder = nullptr;
  EXPECT_EQ(sp_module_create(&settings, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "the data folder is not set");
  // A buffer too small is cut, never overrun; no buffer is fine too.
  char tiny[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(sp_module_create(&settings, tiny, sizeof tiny), nullptr);
  // Four bytes hold three characters and the terminator, so "the data folder is not set" is cut to
  // "the".
  EXPECT_STREQ(tiny, "the");
  EXPECT_EQ(sp_module_create(&settings, nullptr, 0), nullptr);

  settings.data_folder = folder.c_str();
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  // The same settings have just worked, so the running module is the only reason left for a
  // refusal.
  EXPECT_EQ(sp_module_create(&settings, error, sizeof error), nullptr);
  EXPECT_NE(std::string(error).find("already running"), std::string::npos) << error;
}

TEST(CVersion, HeaderAndLibraryAgree) {
  // The functions report what the library was built as, and the macros what this test was compiled
  // against. A difference means that header and library do not belong together.
  EXPECT_EQ(sp_version(), STICKERPLAY_VERSION_NUMBER);
  EXPECT_STREQ(sp_version_string(), STICKERPLAY_VERSION_STRING);
  // Minor and patch take two decimal digits each: major 2, minor 3 and patch 4 give 20304. Either
  // one reaching 100 would spill into the digits of the part above it.
  EXPECT_EQ(STICKERPLAY_VERSION_NUMBER, STICKERPLAY_VERSION_MAJOR * 10000 +
                                            STICKERPLAY_VERSION_MINOR * 100 +
                                            STICKERPLAY_VERSION_PATCH);
}

TEST_F(CApi, SettingsAreCheckedForTheLayoutTheHostWasBuiltWith) {
  EXPECT_EQ(settings.size, sizeof(sp_settings));
  struct Case {
    size_t size;
    const char* error;
  };
  // The three sizes lie on both sides of the right one. Zero and one byte too few are reported as
  // settings that were never initialised, and 8 bytes too many as a newer header.
  for (const Case& c :
       {Case{0, "the settings were not made by sp_settings_init"},
        Case{sizeof(sp_settings) - 1, "the settings were not made by sp_settings_init"},
        Case{sizeof(sp_settings) + 8, "the settings come from a newer stickerplay header"}}) {
    // Only the size changes, while the other fields keep the values from SetUp, so the refusal
    // must come from the size check alone.
    settings.size = c.size;
    EXPECT_EQ(sp_module_create(&settings, error, sizeof error), nullptr) << c.size;
    EXPECT_NE(std::string(error).find(c.error), std::string::npos) << error;
  }
}

TEST_F(CApi, ALogCallbackGivenAtCreateHearsTheStart) {
  settings.log_callback = RecordLog;
  settings.log_user = &record;
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  // The start scene loads its texts while the module is made, before any callback could be set.
  EXPECT_NE(std::find(record.logs.begin(), record.logs.end(),
                      std::pair<int, std::string>{0, "LocalizationManager: LoadLocalizedText: en"}),
            record.logs.end());
}

// A stop sent while nothing runs is kept for the next live run, and for that one only. Both runs
// return 1, so the result does not tell a stopped run from one whose time was up; the recorded
// calls do.
TEST_F(CApi, AStopBeforeTheLiveRunEndsItAtOnce) {
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  sp_module_set_host_callback(module, RecordCall, &record);
  sp_module_stop(module);
  EXPECT_EQ(sp_module_run_live(module, 600), 1);  // a lost stop would run for ten minutes
  EXPECT_TRUE(record.calls.empty());              // not one frame ran
  // The stop was used up: the next run has frames.
  EXPECT_EQ(sp_module_run_live(module, 0.1), 1);
  EXPECT_EQ(record.calls, (std::vector<HostCall>{{"unityIsReady", std::nullopt}}));
}

// Calls that would re-enter the frame calling out, or free it, made from inside each callback.
struct Reentry {
  const char* name;
  // A plain function pointer, to which the lambdas below convert because they capture nothing. It
  // passes on the result of the C function, where 0 stands for a refusal.
  int (*call)(sp_module*);
};
const Reentry kReentries[] = {
    {"sp_module_destroy", [](sp_module* m) { return sp_module_destroy(m); }},
    {"sp_module_frame", [](sp_module* m) { return sp_module_frame(m, 1.0 / 30); }},
    {"sp_module_run_live", [](sp_module* m) { return sp_module_run_live(m, 1); }},
};

struct ReentryRecord {
  sp_module* module = nullptr;
  const Reentry* reentry = nullptr;
  // Also serves as the switch that limits each round to one attempt: the callbacks try the call
  // only while this is empty.
  std::vector<int> results;
  std::vector<std::string> errors;
  bool fromLog = false;
};

// Runs each of the three functions from each of the two callbacks, with a new module for each of
// the 3 * 2 = 6 rounds. One frame triggers the attempt, and its result and error line are checked
// once that frame has returned.
TEST(CApiReentry, CallsFromInsideACallbackAreRefusedWithAnErrorLine) {
  for (const Reentry& r : kReentries) {
    for (bool fromLog : {false, true}) {
      SCOPED_TRACE(std::string(r.name) +
                   (fromLog ? " from the log callback" : " from the host callback"));
      ReentryRecord rec;
      rec.reentry = &r;
      rec.fromLog = fromLog;
      sp_settings settings;
      sp_settings_init(&settings);
      const std::string folder = ::testing::TempDir() + "sp_module_test";
      settings.data_folder = folder.c_str();
      settings.development_build = 1;
      sp_module* module = sp_module_create(&settings, nullptr, 0);
      ASSERT_NE(module, nullptr);
      // Set before the callbacks are registered, because they pass this pointer to the function
      // under test.
      rec.module = module;
      sp_module_set_log_callback(
          module,
          [](void* user, int level, const char* text) {
            auto* rec = static_cast<ReentryRecord*>(user);
            // Error lines are only collected and never lead to an attempt. The refusal itself
            // writes one while the callback is still running, so this branch must return before
            // the code that makes the call.
            if (level == 1) {
              rec->errors.emplace_back(text);
              return;
            }
            // Waits for one exact line, so the attempt is made while the frame below is delivering
            // setCountry.
            if (rec->fromLog && rec->results.empty() &&
                std::string(text) == "received: setCountry: DE")
              rec->results.push_back(rec->reentry->call(rec->module));
          },
          &rec);
      sp_module_set_host_callback(
          module,
          [](void* user, const char*, const char*) {
            auto* rec = static_cast<ReentryRecord*>(user);
            if (!rec->fromLog && rec->results.empty())
              rec->results.push_back(rec->reentry->call(rec->module));
          },
          &rec);
      sp_module_send(module, "Bridge", "setCountry", "DE");
      // The outer frame must succeed with 1 although the call made inside it was refused with 0.
      EXPECT_EQ(sp_module_frame(module, 1.0 / 30), 1);
      EXPECT_EQ(rec.results, std::vector<int>{0});
      const std::string line =
          std::string(r.name) + " refused: called from inside a module callback";
      // Compares only the beginning, so further text after it is allowed, but the refusal must be
      // reported exactly once.
      EXPECT_EQ(std::count_if(rec.errors.begin(), rec.errors.end(),
                              [&](const std::string& e) { return e.starts_with(line); }),
                1)
          << ::testing::PrintToString(rec.errors);
      // The module lives on, and the same calls work once the callback has returned.
      sp_module_set_host_callback(module, nullptr, nullptr);
      sp_module_set_log_callback(module, nullptr, nullptr);
      EXPECT_EQ(sp_module_frame(module, 1.0 / 30), 1);
      EXPECT_EQ(sp_module_destroy(module), 1);
    }
  }
}

// Android's onDestroy comes on the UI thread while the render thread is in a frame: the destroy
// ends the live run, waits for the frame under way, and the frames' thread finds no module after.
TEST_F(CApi, DestroyFromAnotherThreadEndsTheLiveRunAndWaitsForTheFrame) {
  int ran = -1;
  std::thread frames = LiveOnAnotherThread(&ran);
  EXPECT_EQ(sp_module_destroy(module), 1);
  frames.join();
  EXPECT_EQ(ran, 1);
  // The handle is gone: calls on it do nothing, a second destroy included.
  EXPECT_EQ(sp_module_frame(module, 1.0 / 30), 0);
  EXPECT_EQ(sp_module_destroy(module), 1);
  module = nullptr;
}

struct SlowFrame {
  std::atomic<bool> inCallback{false};
  std::atomic<bool> callbackEnded{false};
};

TEST_F(CApi, DestroyWaitsForTheCallbackOfAFrameOnAnotherThread) {
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  SlowFrame slow;
  sp_module_set_log_callback(
      module,
      [](void* user, int, const char* text) {
        auto* slow = static_cast<SlowFrame*>(user);
        if (std::string(text) != "received: setCountry: DE") return;
        slow->inCallback = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        slow->callbackEnded = true;
      },
      &slow);
  sp_module_send(module, "Bridge", "setCountry", "DE");
  std::atomic<int> frames{0};
  std::thread render([&, handle = module] {
    while (sp_module_frame(handle, 1.0 / 30)) ++frames;
  });
  while (!slow.inCallback) std::this_thread::yield();
  EXPECT_EQ(sp_module_destroy(module), 1);
  EXPECT_TRUE(slow.callbackEnded) << "destroy returned inside the frame";
  render.join();
  EXPECT_GE(frames, 1);
  module = nullptr;
}

TEST_F(CApi, AFrameFromASecondThreadWhileTheFramesRunIsRefused) {
  int ran = -1;
  std::thread frames = LiveOnAnotherThread(&ran);
  sp_module_set_log_callback(module, RecordLog, &record);
  EXPECT_EQ(sp_module_frame(module, 1.0 / 30), 0);
  EXPECT_EQ(sp_module_run_live(module, 1), 0);
  sp_module_stop(module);
  frames.join();
  sp_module_set_log_callback(module, nullptr, nullptr);
  for (const char* call : {"sp_module_frame", "sp_module_run_live"})
    EXPECT_NE(std::find(record.logs.begin(), record.logs.end(),
                        std::pair<int, std::string>{
                            1, std::string(call) +
                                   " refused: another thread is running the module's frames"}),
              record.logs.end())
        << call;
  EXPECT_EQ(sp_module_frame(module, 1.0 / 30), 1);  // the turn is free again
}

TEST_F(ModuleTest, TheDestructorEndsALiveRunOnAnotherThread) {
  Create();
  std::atomic<bool> ready{false};
  module->SetHostCallback(
      [&](const std::string&, const std::optional<std::string>&) { ready = true; });
  bool ran = false;
  std::thread frames([&, m = module.get()] { ran = m->RunLive(0); });
  while (!ready) std::this_thread::yield();
  module.reset();
  frames.join();
  EXPECT_TRUE(ran);
}

// The same rule through the C++ API, where a refusal is returned as false. The host callback runs
// once in this frame, for the ready signal, so exactly two results are expected while the outer
// Frame still returns true.
TEST_F(ModuleTest, FrameFromInsideAHostCallbackIsRefused) {
  Create("android", /*development=*/true);
  std::vector<bool> results;
  module->SetHostCallback([&](const std::string&, const std::optional<std::string>&) {
    results.push_back(module->Frame(1.0 / 30));
    results.push_back(module->RunLive(1));
  });
  EXPECT_TRUE(module->Frame(1.0 / 30));
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  for (const char* call : {"Frame", "RunLive"})
    EXPECT_EQ(
        std::count_if(errors.begin(), errors.end(),
                      [&](const std::string& e) {
                        return e.starts_with(std::string(call) +
                                             " refused: called from inside a module callback");
                      }),
        1)
        << call;
}

TEST_F(CApi, NullArgumentsAreIgnored) {
  sp_settings_init(nullptr);
  // A null module counts as success, so a caller can destroy without checking the pointer first.
  EXPECT_EQ(sp_module_destroy(nullptr), 1);
  sp_module_frame(nullptr, 1);
  sp_module_send(nullptr, "Bridge", "pauseGame", nullptr);
  sp_module_set_host_callback(nullptr, RecordCall, &record);
  sp_module_stop(nullptr);
  EXPECT_EQ(sp_module_target_frame_rate(nullptr), -1);
  EXPECT_EQ(sp_module_dump(nullptr, "Bridge"), nullptr);
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  sp_module_send(module, nullptr, "pauseGame", nullptr);
  sp_module_send(module, "Bridge", nullptr, nullptr);
  sp_module_frame(module, 1.0 / 30);
  // Still -1, so neither message paused the module: the first names pauseGame but no object, the
  // second an object but no command.
  EXPECT_EQ(sp_module_target_frame_rate(module), -1);
  EXPECT_EQ(sp_module_dump(module, nullptr), nullptr);
  EXPECT_EQ(sp_module_click(module, nullptr), 0);
  EXPECT_EQ(sp_module_set_text(module, nullptr, "x"), 0);
}

}  // namespace
}  // namespace sp
