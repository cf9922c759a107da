// stickerhost: the module's reference host. It links the module through its public API only.
#include <stickerplay/module.hpp>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <png.h>

#include "audio_out.h"
#include "host_camera.h"
#include "host_network.h"
#include "host_web_views.h"
#include "local_server.h"
#include "offscreen_gl.h"
#include "output.h"
#include "recognizer.h"
#include "runner.h"
#include "script.h"

namespace sp::host {
namespace {

namespace fs = std::filesystem;

// A signal handler may portably write little more than this type. The handler therefore just
// raises the flag, and the runner's interrupt check and RunLive's watcher poll it.
volatile std::sig_atomic_t gInterrupted = 0;

void OnSignal(int) {
  gInterrupted = 1;
}

const char* kFooter = R"(Script (one command a line; a line starting with # is a comment):
  send OBJECT METHOD [TEXT]    host command; TEXT is the rest of the line, verbatim
  sendfile OBJECT METHOD FILE  the same with FILE's content (relative to the script's folder)
  frames N [DT]                N frames of DT seconds of game time (default 1/30)
  wait SECONDS [DT]            frames of DT until SECONDS of game time have passed
  until TEXT [SECONDS]         frames on the wall clock until an output line contains TEXT
                               (default 10 s; also looks at the 50 lines before it)
  type OBJECT TEXT             set the text of a label
  click OBJECT                 press the button on an object
  screen W H                   display size in pixels
  dump OBJECT                  print the object's visible state as one JSON line
  echo TEXT                    print "echo: TEXT"
  touch PHASE FINGER X Y       a finger in screen pixels (origin bottom left); PHASE is down,
                               move, up or cancel (lifted without a tap, swipe or press)
  swipe DX DY                  a swipe of about unit length for a brisk one
  camera FILE                  the virtual camera films this PNG or JPEG picture (with
                               --camera-host: the host's camera films this JPEG picture)
  permission granted|denied    the user's answer when the module asks for the camera
  sensor 0|90|180|270 [mirrored]  with --camera-host: the camera's sensor is mounted at this
                               angle, its frames turned so that as many degrees clockwise stand
                               them upright (the rotation they report), and mirror images when
                               mirrored
  pagemessage URL              the open web view's page sends this message to the module
  closeview                    the user presses the open web view's close button
  screenshot FILE              a PNG of the current frame, half the screen: 540 x 960 (FILE
                               relative to the working folder; missing folders are made)
  pause | resume               the app goes to the background and comes back (host calls)
  trimmemory                   the platform's low-memory signal
  density PIXELS_PER_DP        the screen's density; safearea LEFT TOP RIGHT BOTTOM its insets
  back                         the system back key: "back: handled" or "back: not handled"
${CONTENT} expands to the --serve address, ${RECOGNITION} to the --recognizer address.
Objects: "Name", "Parent/Child", "Name[i]".

Output on stdout, one line per event: "host: METHOD [ARG]", "log: TEXT" and "error: TEXT"
(with --logs), "dump: OBJECT JSON", "echo: TEXT", "share: PATH MIME [SUBJECT]",
"camera: permission granted|denied", "camera: start DEVICE WxH FPS fps", "camera: stop DEVICE"
(with --camera-host), "webview: create|load|place|show|hide|destroy ID ..." (with --web-view-host),
"recognizer: POST /search N bytes -> STATUS BODY", "back: handled|not handled",
"surface: density refused|safe area refused"; line breaks inside a text are written \n.
Exit status: 0 the script ran to its end, 1 an until timed out or the module failed,
2 bad command line or script, 130 interrupted.
Manual: docs/stickerhost.md)";

// Removes a folder made for this run when the run ends.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "stickerhost-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the path is taken from the pattern
    // after the call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TemporaryFolder() {
    // The overload with an error code does not throw for a file that cannot be removed, which
    // matters inside a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Carries out the runner's commands on the module. Where a host part was given (camera, sound, web
// views) the command goes to that part, otherwise to the module's built-in one. It owns none of
// the objects it points to, so they must outlive its use. Most commands that act at once call
// CatchUp first, which matters when frames run on demand.
class ModuleAdapter : public ModuleControl {
 public:
  // Lines of the servers are printed between frames, so they keep their place among the
  // module's own events.
  ModuleAdapter(stickerplay::Module& module, LineRelay& relay, Output& output, HostCamera* camera,
                AudioOut* audio, HostWebViews* webViews)
      : module_(module),
        relay_(relay),
        output_(output),
        camera_(camera),
        audio_(audio),
        webViews_(webViews) {}
  void Send(const std::string& object, const std::string& method,
            const std::string& text) override {
    module_.SendMessage(object, method, text);
  }
  void Frame(double seconds) override {
    // The order counts: server lines waiting from before are printed ahead of this frame's events,
    // and the camera picture arrives before the module's frame that can use it. Sound comes last,
    // so it covers the time of this frame, even when the module's frame was left out.
    DrainServerLines();
    if (camera_) camera_->PushFrame();
    // A phone's render thread stops at the pause, as GLSurfaceView.onPause stops it; the audio
    // thread goes on pulling.
    if (!(phone_ && paused_)) {
      if (onDemand_)
        FrameWhenAsked(seconds);
      else
        module_.Frame(seconds);
    }
    if (audio_) audio_->AfterFrame(seconds);
  }
  // Frames only when the module asks: a frame it does not need is left out and its time joins
  // the next one that runs, as a phone's render loop in RENDERMODE_WHEN_DIRTY would leave it.
  void RunOnDemand() {
    onDemand_ = true;
    // The flag is atomic, so a wake that comes from another thread is no data race with the frame
    // loop.
    module_.SetWakeCallback([this] { woken_ = true; });
  }
  // The scripted frames run and those left out so far.
  long framesRun() const { return run_; }
  long framesLeftOut() const { return leftOut_; }
  void FrameWhenAsked(double seconds) {
    // With steps of 1/30 s and an answer that stays at 0.1 s, two frames are left out and the
    // third calls Frame with the whole 0.1 s. An answer of 0 runs the frame now, and a negative
    // one runs none until a wake.
    pending_ += seconds;
    const double next = module_.NextFrameSeconds();
    // Reads and clears in one step, so a wake that arrives just after it is kept for the next call
    // instead of being lost.
    const bool woken = woken_.exchange(false);
    // The module's waits end when game time reaches them (with its tolerance of sums of steps).
    if (woken || next == 0 || (next > 0 && pending_ + 1e-9 >= next)) {
      // The exchange hands over the saved time and empties it at once, so no time is counted
      // twice.
      module_.Frame(std::exchange(pending_, 0.0));
      ++run_;
    } else {
      ++leftOut_;
    }
  }
  // A call that acts at once acts at the game time of the last frame: the time left out goes
  // first, in one frame that changes nothing but the time.
  void CatchUp() {
    // Does nothing unless frames run on demand, since pending_ grows nowhere else. On a paused
    // phone no frame may run, so any saved time stays where it is.
    if (pending_ > 0 && !(phone_ && paused_)) module_.Frame(std::exchange(pending_, 0.0));
  }
  void DrainServerLines() {
    // Prints on the calling thread, which lets the server threads waiting in Post go on.
    relay_.Drain([this](const std::string& line) { output_.Line("recognizer", line); });
  }
  std::optional<std::string> Dump(const std::string& path) override {
    CatchUp();
    return module_.Dump(path);
  }
  bool SetText(const std::string& path, const std::string& text) override {
    CatchUp();
    return module_.SetText(path, text);
  }
  bool Click(const std::string& path) override {
    CatchUp();
    return module_.Click(path);
  }
  std::string AccessibilityTree() override {
    CatchUp();
    return module_.AccessibilityTree();
  }
  bool AccessibilityAction(uint32_t id, const std::string& action) override {
    CatchUp();
    return module_.AccessibilityAction(id, action);
  }
  void SetScreenSize(int width, int height) override {
    CatchUp();
    module_.SetScreenSize(width, height);
    // On a phone a new size is a new surface, and its GL context is a new one.
    if (phone_) module_.GlContextLost();
  }
  void SetPaused(bool paused) override {
    // Must come before paused_ changes: on a phone the new flag would keep the time left out from
    // being delivered ahead of the pause.
    CatchUp();
    paused_ = paused;
    if (paused)
      module_.Pause();
    else
      module_.Resume();
  }
  void TrimMemory() override {
    CatchUp();
    module_.TrimMemory();
  }
  bool SetScreenDensity(double pixelsPerDp) override {
    CatchUp();
    return module_.SetScreenDensity(static_cast<float>(pixelsPerDp));
  }
  bool SetSafeArea(int left, int top, int right, int bottom) override {
    CatchUp();
    return module_.SetSafeAreaInsets(left, top, right, bottom);
  }
  bool Back() override {
    CatchUp();
    return module_.Back();
  }
  void Touch(int phase, int finger, double x, double y) override {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Unlike a click, a touch runs no catch-up frame, so time left out stays saved for the next
    // frame.
    module_.Touch(phase, finger, fx, fy);
    // A phone's system takes a touch now and then (an edge swipe, a palm): the finger goes down
    // and is cancelled, which must leave no trace.
    if (phone_ && phase == 2) {
      // The extra finger has an id of its own and goes down where the real one was lifted, after
      // that lift has been reported.
      module_.Touch(0, kSystemFinger, fx, fy);
      module_.Touch(kCancel, kSystemFinger, fx, fy);
    }
  }
  // The phone profile: each finger that is lifted has a cancelled one after it.
  void ActAsPhone() { phone_ = true; }
  void Swipe(double dx, double dy) override {
    module_.Swipe(static_cast<float>(dx), static_cast<float>(dy));
  }
  bool SetCameraPicture(const std::string& path) override {
    CatchUp();
    // The accepted formats differ: the host camera decodes JPEG, while the module's virtual camera
    // takes PNG as well.
    return camera_ ? camera_->SetPicture(path) : module_.SetCameraPicture(path);
  }
  void SetCameraPermission(bool granted) override {
    CatchUp();
    if (camera_)
      camera_->SetPermission(granted);
    else
      module_.SetCameraPermission(granted);
  }
  bool SetCameraSensor(int rotation, bool mirrored) override {
    // Mounting belongs to the host camera, so without one the command is refused before a catch-up
    // frame runs.
    if (!camera_) return false;
    CatchUp();
    camera_->SetSensor(rotation, mirrored);
    return true;
  }
  bool DeliverPageMessage(const std::string& url) override {
    CatchUp();
    return webViews_ ? webViews_->Message(url) : module_.DeliverPageMessage(url);
  }
  bool PressWebViewClose() override {
    CatchUp();
    return webViews_ ? webViews_->Close() : module_.PressWebViewClose();
  }
  bool Screenshot(const std::string& path, int width, int height) override {
    CatchUp();
    // No folder means that GL replaces the software renderer: the requested path gets the GL
    // picture and nothing else is written.
    if (gl_ && glFolder_.empty()) return GlScreenshot(path, width, height);
    if (!module_.Screenshot(path, width, height)) return false;
    if (!gl_) return true;
    // The same frame through both renderers, so that they can be compared.
    const fs::path copy = glFolder_ / fs::path(path).relative_path();
    std::error_code error;
    // The copy keeps the requested path below the GL folder. With the folder out, /tmp/a.png goes
    // to out/tmp/a.png: relative_path drops the root, without which joining an absolute path would
    // discard the folder.
    fs::create_directories(copy.parent_path(), error);
    return !error && GlScreenshot(copy.string(), width, height);
  }
  // Screenshots through this GL context: instead of the software renderer, or also, below
  // `folder`, when that is not empty.
  void UseGl(sp::gl::OffscreenGl* gl, fs::path folder) {
    gl_ = gl;
    glFolder_ = std::move(folder);
  }

 private:
  // As an app with a GL surface draws: the module renders into the bound framebuffer.
  bool GlScreenshot(const std::string& path, int width, int height) {
    // Bind comes first because the module draws into whatever framebuffer is bound, and Read then
    // fetches those same pixels.
    gl_->Bind(width, height);
    if (!module_.RenderGl(width, height)) return false;
    std::vector<uint8_t> rgba = gl_->Read();
    // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. Left as rendered, it could
    // make parts of the PNG see-through.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the screen is opaque
    // libpng's simplified interface expects the structure zeroed and its version set before any
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows, and the first row in memory becomes the top of
    // the picture.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  }

  static constexpr int kSystemFinger = 31;
  static constexpr int kCancel = 3;
  bool phone_ = false;
  bool onDemand_ = false;
  double pending_ = 0;  // game time of the frames left out, for the next one that runs
  long run_ = 0, leftOut_ = 0;
  std::atomic<bool> woken_{false};
  bool paused_ = false;
  // Null until UseGl is called; Run owns the context.
  sp::gl::OffscreenGl* gl_ = nullptr;
  fs::path glFolder_;
  stickerplay::Module& module_;
  LineRelay& relay_;
  Output& output_;
  // Each of these three is null when its option was not given. A null camera or web-view host
  // sends commands to the module's own; a null audio output means no sound is written.
  HostCamera* camera_;
  AudioOut* audio_;
  HostWebViews* webViews_;
};

// Servers the module talks to. They start before the module and stop after it.
struct Servers {
  // Either server may be absent, and its script variable then has no value.
  std::optional<ContentServer> content;
  std::unique_ptr<Recognizer> recognizer;

  Variables ScriptVariables() const {
    Variables variables;
    // A missing address travels with the option that would supply it, so a script using the
    // variable can be answered with the reason.
    variables["CONTENT"] = {content ? std::optional(content->BaseAddress()) : std::nullopt,
                            "needs --serve"};
    variables["RECOGNITION"] = {
        recognizer ? std::optional(recognizer->BaseAddress()) : std::nullopt, "needs --recognizer"};
    return variables;
  }
};

// A server thread waiting on the relay would hold up the servers' shutdown.
struct StopWaitingOnExit {
  LineRelay& relay;
  // Releases threads blocked in Post and lets later ones return at once, since no frame will drain
  // the relay any more.
  ~StopWaitingOnExit() { relay.SetWaiting(false); }
};

// The command line as parsed. An empty string means that the option was not given, and a live time
// of 0 means no live run.
struct Options {
  std::string platform = "android";
  bool development = false;
  std::string data;
  uint64_t seed = 0;
  bool hasSeed = false;
  bool logs = false;
  std::string serve;
  std::string recognizer;
  std::string recognizerScript;
  std::string script;
  double live = 0;
  bool cameraHost = false;
  std::string audioOut;
  bool gl = false;
  std::string glAlso;
  bool webViewHost = false;
  bool httpTransport = false;
  bool phone = false;
  bool onDemand = false;
};

// Runs the module live for `seconds`, stopping early on Ctrl-C.
void RunLive(stickerplay::Module& module, double seconds) {
  std::atomic<bool> done{false};
  // Stopping the module is more than a signal handler may do, so this thread looks at the flag
  // every 20 ms and makes the call from ordinary code.
  std::thread watcher([&] {
    while (!done) {
      if (gInterrupted) {
        module.Stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  module.RunLive(seconds);
  // Tells the watcher to finish when the run ended by itself; it notices within about 20 ms. After
  // an interrupt it has already returned, and the join is immediate.
  done = true;
  watcher.join();
}

// Builds everything in order of dependence: options, data folder, servers, script, module, host
// parts, runner. Locals are destroyed in reverse, and the shutdown relies on it, so moving a
// declaration changes which object outlives which. Problems with the options, the script or the
// module's start return kExitUsage. After that the runner's status decides, and an interrupted
// live run gives kExitInterrupted.
int Run(int argc, char** argv) {
  Options options;
  CLI::App app{
      "stickerhost: the stickerplay module's reference host. It runs the module as an\n"
      "embedding app would and drives it with a script of host commands, frames and input."};
  app.footer(kFooter);
  app.add_option("--platform", options.platform,
                 "android, linux-editor, osx-editor or windows-editor; the last two are the test "
                 "platform (nothing reaches the host, setups use built-in samples)")
      ->check(CLI::IsMember({"android", "linux-editor", "osx-editor", "windows-editor"})
                  .description(""))
      ->type_name("NAME")
      ->capture_default_str();
  app.add_flag("--development", options.development,
               "Development build: the module keeps its log on after start");
  app.add_option("--data", options.data,
                 "Persistent data folder (picture cache, preferences), created when missing; "
                 "default: a fresh temporary folder, removed at exit")
      ->type_name("DIR");
  // Kept so that the option's count can be asked after parsing.
  auto* seed = app.add_option("--seed", options.seed,
                              "Seed of the module's random numbers (default: not seeded)")
                   ->type_name("N");
  app.add_flag("--logs", options.logs,
               "Print the module's log lines as \"log: TEXT\" and \"error: TEXT\"");
  app.add_option("--serve", options.serve,
                 "Serve DIR read-only over HTTP on 127.0.0.1 at a free port; the module's "
                 "sample content base and ${CONTENT} become http://127.0.0.1:PORT")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  app.add_option("--recognizer", options.recognizer,
                 "Image-recognition stand-in over HTTPS on 127.0.0.1, recognising the pictures "
                 "of DIR (DIR/<id>.png|jpg); ${RECOGNITION} and the module's recognition "
                 "endpoint become https://127.0.0.1:PORT")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  app.add_option("--recognizer-script", options.recognizerScript,
                 "The stand-in answers from this JSON list of {status, body, contentType, "
                 "delayMs} in order, repeating the last; an answer without body is the "
                 "recognition of DIR")
      ->type_name("FILE")
      ->check(CLI::ExistingFile.description(""));
  app.add_option("--script", options.script,
                 "Script to run, or - for standard input (read and run line by line); required")
      ->type_name("FILE|-");
  app.add_option("--live", options.live,
                 "After the script, run the module on the wall clock for SECONDS")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber.description(""));
  app.add_flag("--camera-host", options.cameraHost,
               "Be the module's camera host: list two host cameras, answer the permission "
               "request, and push the `camera` picture as YUV 4:2:0 frames while a camera runs");
  app.add_option("--audio-out", options.audioOut,
                 "Be the module's sound output: after every frame, mix the frame's length of "
                 "sound at 48 kHz stereo and write it to FILE as a 16-bit WAV (scripted frames "
                 "only, not --live)")
      ->type_name("FILE");
  app.add_flag("--gl", options.gl,
               "Take screenshots through OpenGL ES 3.0 in a headless EGL context, as a host "
               "with a GL surface draws, instead of through the software renderer");
  app.add_option("--gl-also", options.glAlso,
                 "Take each screenshot through the software renderer and also, of the same "
                 "frame, through OpenGL ES (as --gl) below DIR")
      ->type_name("DIR");
  app.add_flag("--web-view-host", options.webViewHost,
               "Be the module's web-view host: print its calls, finish every page load at once "
               "(status 200); pagemessage and closeview report to the newest open view");
  app.add_flag("--http-transport", options.httpTransport,
               "Be the module's network: every request it makes goes through stickerhost's own "
               "HTTP stack, as a phone app's OkHttp would carry it, trusting the --recognizer "
               "certificate");
  app.add_flag("--phone", options.phone,
               "Act as a phone does: --camera-host with the back camera's sensor mounted at 90 "
               "degrees and the front one mirrored, --web-view-host, --http-transport, a "
               "cancelled system touch after every finger that is lifted, no frames between "
               "pause and resume, and a new GL context with every screen size");
  app.add_flag("--frames-on-demand", options.onDemand,
               "Run a frame only when the module asks for one (its next-frame answer and wake "
               "callback), as a host that draws nothing on an idle screen; the time of the "
               "frames left out goes whole to the next one that runs");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports a request for help by throwing. Its exit prints the text and returns 0
    // for help, which is passed on; the library's other codes all become the one usage status.
    int status = app.exit(e);
    return status == 0 ? 0 : kExitUsage;
  }
  // Asks whether the option was given rather than looking at its value, because --seed 0 is a real
  // seed and differs from no seed.
  options.hasSeed = seed->count() > 0;
  // Has to precede the code below that reads these three switches, because the phone profile works
  // through them.
  if (options.phone) options.cameraHost = options.webViewHost = options.httpTransport = true;

  if (options.script.empty()) {
    std::cerr << app.help();
    return kExitUsage;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  Output output(std::cout);

  // Declared ahead of the servers and the module, so the folder is removed after both are gone and
  // no longer use files in it.
  std::optional<TemporaryFolder> temporaryData;
  fs::path dataFolder;
  if (options.data.empty()) {
    temporaryData.emplace();
    dataFolder = temporaryData->path();
  } else {
    dataFolder = options.data;
    std::error_code error;
    // A folder that already exists is no error here, so a data folder can be used again from run
    // to run.
    fs::create_directories(dataFolder, error);
    if (error) {
      std::cerr << "error: cannot create " << options.data << ": " << error.message() << "\n";
      return kExitUsage;
    }
  }

  // Outlives the servers, whose threads post to it.
  LineRelay relay;
  Servers servers;
  // Declared after the servers so that it is destroyed before them. The other way round, a
  // server's shutdown could wait for a thread that is itself waiting for its line to be printed.
  StopWaitingOnExit stopWaiting{relay};
  if (!options.serve.empty()) servers.content.emplace(options.serve);
  if (!options.recognizer.empty() || !options.recognizerScript.empty()) {
    Recognizer::Options recognition;
    if (!options.recognizer.empty()) recognition.items = options.recognizer;
    if (!options.recognizerScript.empty()) {
      std::ifstream in(options.recognizerScript, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      try {
        recognition.script = ParseRecognizerScript(text);
      } catch (const std::exception& e) {
        std::cerr << "error: " << options.recognizerScript << ": " << e.what() << "\n";
        return kExitUsage;
      }
    }
    try {
      // The log callback runs on a server thread and can block there until a frame drains the
      // relay, up to kMaxWaitMs.
      servers.recognizer = std::make_unique<Recognizer>(
          std::move(recognition), [&relay](const std::string& line) { relay.Post(line); });
    } catch (const std::exception& e) {
      std::cerr << "error: --recognizer: " << e.what() << "\n";
      return kExitUsage;
    }
  }
  // Taken once the servers run, because the addresses contain the ports they got.
  Variables variables = servers.ScriptVariables();

  // A script file is checked whole before the module starts, so a typo costs no run.
  std::vector<Command> commands;
  // File names in a script read from standard input are relative to the working folder; those in a
  // script file are relative to that file's folder.
  fs::path scriptFolder = fs::current_path();
  bool fromStdin = options.script == "-";
  if (!fromStdin) {
    // Made absolute before its parent is taken: a bare name such as a.txt has an empty parent
    // path.
    fs::path scriptPath = fs::absolute(options.script);
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) {
      std::cerr << "error: cannot read " << options.script << "\n";
      return kExitUsage;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      commands = ParseScript(text, variables);
    } catch (const ScriptError& e) {
      // A script fault goes to the event output with its line number, unlike command-line faults,
      // which go to standard error.
      output.Line("error", "line " + std::to_string(e.line()) + ": " + e.what());
      return kExitUsage;
    }
    scriptFolder = scriptPath.parent_path();
  }

  stickerplay::Settings settings;
  settings.dataFolder = dataFolder.string();
  settings.platform = options.platform;
  settings.developmentBuild = options.development;
  if (servers.content) settings.sampleContentBase = servers.content->BaseAddress();
  if (servers.recognizer) {
    settings.recognitionEndpoint = servers.recognizer->BaseAddress();
    // The same bundle serves the module's own network and, further down, HostNetwork. It stays
    // empty without a recognizer.
    settings.caBundle = servers.recognizer->caBundle().string();
  }
  if (options.hasSeed) settings.randomSeed = options.seed;

  bool logs = options.logs;
  std::unique_ptr<stickerplay::Module> module;
  try {
    // Log lines can arrive as soon as the constructor runs, so the callback is passed in here, and
    // the output it refers to already exists.
    module = std::make_unique<stickerplay::Module>(
        settings, [&output, logs](bool isError, const std::string& text) {
          if (logs) output.Log(isError, text);
        });
  } catch (const std::exception& e) {
    std::cerr << "error: cannot start the module: " << e.what() << "\n";
    return kExitUsage;
  }
  // These callbacks hold a reference to the output, which is declared before the module and so
  // outlives it.
  module->SetHostCallback(
      [&output](const std::string& method, const std::optional<std::string>& argument) {
        output.Host(method, argument);
      });

  module->SetShareCallback([&output](const stickerplay::ShareRequest& request) {
    std::string line = request.path + " " + request.mimeType;
    if (request.subject) line += " " + *request.subject;
    output.Line("share", line);
  });

  module->SetAppSettingsCallback([&output] { output.Line("settings", "open"); });

  // The host parts are declared after the module because their destructors call it to detach; they
  // must be gone before it is.
  std::optional<HostCamera> camera;
  if (options.cameraHost) camera.emplace(*module, output);
  // Set before any frame runs, because the camera reads this when a device starts.
  if (camera && options.phone) camera->ActAsPhone();
  std::optional<AudioOut> audio;
  if (!options.audioOut.empty()) {
    try {
      audio.emplace(*module, options.audioOut);
    } catch (const std::exception& e) {
      std::cerr << "error: --audio-out: " << e.what() << "\n";
      return kExitUsage;
    }
  }
  std::optional<HostWebViews> webViews;
  if (options.webViewHost) webViews.emplace(*module, output);
  std::optional<HostNetwork> network;
  if (options.httpTransport) network.emplace(*module, settings.caBundle);
  // The adapter gets plain pointers into the optionals above, which must not be emplaced again or
  // reset while it is in use.
  ModuleAdapter adapter(*module, relay, output, camera ? &*camera : nullptr,
                        audio ? &*audio : nullptr, webViews ? &*webViews : nullptr);
  if (options.phone) adapter.ActAsPhone();
  if (options.onDemand) adapter.RunOnDemand();
  std::unique_ptr<sp::gl::OffscreenGl> gl;
  if (options.gl || !options.glAlso.empty()) {
    std::string error;
    // A failed creation gives null and puts the reason in error; the run ends here rather than
    // falling back to the software renderer.
    gl = sp::gl::OffscreenGl::Create(Runner::kScreenshotWidth, Runner::kScreenshotHeight, 4, error);
    if (!gl) {
      std::cerr << "error: --gl: " << error << "\n";
      return kExitUsage;
    }
    // With --gl alone the folder is empty and GL takes the screenshots by itself. When --gl-also
    // is given, with or without --gl, both renderers take them.
    adapter.UseGl(gl.get(), options.glAlso);
  }
  SteadyClock clock;
  Runner runner(adapter, output, clock, scriptFolder, variables);
  runner.SetInterruptCheck([] { return gInterrupted != 0; });
  // No value means that the script ran to its end and a live run may follow; a value is the exit
  // status to return. Standard input is read as it comes, so its later faults show up after
  // earlier commands have run.
  std::optional<int> status = fromStdin ? runner.RunStream(std::cin) : runner.Run(commands);
  // Prints what the servers posted after the last frame, also when the script ended early.
  adapter.DrainServerLines();
  // Beside the output, which must not change: how much the module let the host leave out.
  if (options.onDemand)
    std::cerr << "frames on demand: " << adapter.framesRun() << " run, " << adapter.framesLeftOut()
              << " left out\n";
  if (status) return *status;

  if (options.live > 0) {
    // No frame of ours runs meanwhile to print them: the lines wait for the end.
    relay.SetWaiting(false);
    // Drives the module directly, not through the adapter, so the host camera pushes no pictures
    // and no sound is written meanwhile.
    RunLive(*module, options.live);
    adapter.DrainServerLines();
    // The flag alone tells an interrupted run from one that lasted its full time, since RunLive
    // returns in both cases.
    if (gInterrupted) return kExitInterrupted;
  }
  return 0;
}

}  // namespace
}  // namespace sp::host

// Catches what Run does not handle itself, such as a temporary folder that cannot be made, and
// reports it as a failed run instead of letting the process abort.
int main(int argc, char** argv) {
  try {
    return sp::host::Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return sp::host::kExitFailed;
  }
}
