/*
 * Implements the host-facing methods of Module on top of an sp::Engine that its Impl owns. Host
 * calls enter through Gate, give a neutral answer when it refuses them, and are then passed to the
 * engine or one of its services. Calls that change what is shown request a frame, which the host
 * runs through Frame or RunLive, with NextFrameSeconds telling it how long it may wait. In the
 * other direction, log lines, errors, wakes and service requests reach host callbacks inside a
 * CallbackScope. Construction installs the logger sinks before loading the first scene and opens
 * the gate last; destruction closes the gate first.
 */
#include "stickerplay/module.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "engine/audio/audio.h"
#include "engine/base/files.h"
#include "engine/base/json_codec.h"
#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera_driver.h"
#include "engine/core/engine.h"
#include "engine/core/host_channel.h"
#include "engine/core/log.h"
#include "engine/input/gestures.h"
#include "engine/net/http_service.h"
#include "engine/net/web_view.h"
#include "engine/picture/image.h"
#include "engine/picture/texture.h"
#include "engine/render/scene_renderer.h"
#include "engine/render_gl/gl_renderer.h"
#include "engine/share/share.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_touch.h"
#include "module/accessibility.h"
#include "module/host_channel_hook.h"
#include "module/lifecycle.h"
#include "module/scenes.h"
#include "scanner/audio_handler.h"

namespace sp {
// The array is declared without a length, so the count has to travel with it; Impl joins the two
// into the span given to the engine.
extern const PackagedResource kPackagedResources[];
extern const std::size_t kPackagedResourceCount;
}  // namespace sp

namespace stickerplay {

// Module repeats these engine limits for its callers, so changing one side alone stops the build.
static_assert(Module::kMaxQueuedCommands == sp::Engine::kMaxQueuedMessages);
static_assert(Module::kMaxQueuedBytes == sp::Engine::kMaxQueuedBytes);
static_assert(Module::kCommandsPerFrame == sp::Engine::kMessagesPerFrame);

namespace {

// A step of game time as a frame takes it: a stall, or the gap of a pause, is never one long step;
// only the gap the host was told it may leave (`granted`) is passed whole, the clamp beyond it.
double FrameStep(double seconds, double granted = 0) {
  // The negated comparison also catches NaN, which gives 0 just like zero and negative times.
  if (!(seconds > 0)) return 0;
  // With 2 s granted the limit is kMaxFrameSeconds + 2, so a wait of 2 s passes whole and a far
  // longer one comes out as that limit. With nothing granted the limit is kMaxFrameSeconds alone.
  return std::min(seconds, Module::kMaxFrameSeconds + granted);
}

// A host setting out of range: the line for the developer, the error for the host.
void RefuseSetting(const std::string& line) {
  sp::LogHostError(line);
  sp::ReportError(sp::ErrorCode::BadArgument, line);
}

// The button the system back action presses: an active one named as a back or close button
// ("BackButton", "MatchBackButton", "CloseVideoButton", "NoticeCloseButton"...), the topmost of
// them that a tap at its centre would reach, so one under a popup does not count.
sp::Button* BackButtonShown(sp::Engine& engine) {
  const int width = engine.screenWidth(), height = engine.screenHeight();
  // A plain search for "Back" also matches "Background", so "BackgroundButton" has to be ruled out
  // by its own test. That test looks at the whole name, so "CloseBackgroundButton" does not count
  // either.
  auto isBackName = [](const std::string& name) {
    return name.ends_with("Button") &&
           (name.find("Back") != std::string::npos || name.find("Close") != std::string::npos) &&
           name.find("Background") == std::string::npos;
  };
  // Each candidate is kept with the pixel at its centre, which the second pass feeds to the hit
  // test once the walk is over.
  std::vector<std::pair<sp::Button*, sp::Vec2>> candidates;
  sp::WalkInterface(engine, width, height, [&](const sp::UiNode& node) {
    if (!(node.alpha > 0) || !node.interactable || !isBackName(node.object->name)) return;
    auto* button = node.object->GetComponent<sp::Button>();
    if (!button || !button->isActiveAndEnabled() || !button->interactable) return;
    // The centre is taken in the node's own space and then mapped to pixels: corners (10, 20) and
    // (110, 60) give (60, 40) before toPixels is applied.
    candidates.emplace_back(button, node.toPixels.Apply((node.min + node.max) * 0.5f));
  });
  // Candidates are tried in reverse, as what the walk reaches later counts as lying on top. One
  // wins when the hit test at its centre leads back to that same button; if something else is hit
  // there, the search goes on with the next.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
    if (sp::ButtonOn(sp::InterfaceHit(engine, width, height, it->second)) == it->first)
      return it->first;
  return nullptr;
}

// Runs while Impl's engine member is being initialised, so a throw here ends the construction of
// the module before a sink is installed or a scene loaded.
sp::ModuleSettings ToModuleSettings(const Settings& s) {
  sp::ModuleSettings out;
  auto platform = sp::ParsePlatform(s.platform);
  if (!platform)
    throw std::runtime_error("unknown platform \"" + s.platform +
                             "\" (android, linux-editor, osx-editor, windows-editor)");
  if (s.dataFolder.empty()) throw std::runtime_error("the data folder is not set");
  if (s.screenWidth <= 0 || s.screenHeight <= 0)
    throw std::runtime_error("the screen size must be positive");
  out.platform = *platform;
  out.dataFolder = s.dataFolder;
  out.resourcesFolder = s.resourcesFolder;
  out.developmentBuild = s.developmentBuild;
  // An empty value leaves the default that sp::ModuleSettings starts with.
  if (!s.sampleContentBase.empty()) out.sampleContentBase = s.sampleContentBase;
  out.recognitionEndpoint = s.recognitionEndpoint;
  out.caBundle = s.caBundle;
  out.randomSeed = s.randomSeed;
  out.screenWidth = s.screenWidth;
  out.screenHeight = s.screenHeight;
  out.textScale = s.textScale;
  out.reducedMotion = s.reducedMotion;
  return out;
}

// A host callback as the module calls it: in a callback scope, and guarded, so that one that
// throws does not unwind through the module's bookkeeping. Empty stays a no-op.
template <class Function>
auto GuardedHostCall(const char* what, Function function) {
  // The callback is moved into the wrapper, which then owns it, but `what` is kept as a bare
  // pointer and must outlive the wrapper; the callers here pass string literals. The wrapper
  // returns nothing, so a result from the host's function is dropped.
  return [what, function = std::move(function)](auto&&... args) {
    if (!function) return;
    CallbackScope scope;
    sp::Engine::Guard(what, [&] { function(args...); });
  };
}

// Every channel's calls run host code (a Java class's static initialiser, getInstance, the
// method), so each is made in a callback scope.
class ScopedChannel final : public sp::HostChannel {
 public:
  explicit ScopedChannel(std::unique_ptr<sp::HostChannel> inner) : inner_(std::move(inner)) {}
  // The wrapper adds the scope and nothing else: an exception from the inner channel is not caught
  // here, it ends the scope and goes on to the caller.
  sp::HostClass Connect(const std::string& className) override {
    // A named local, so the scope lasts until the inner call has returned; an unnamed temporary
    // would end on this line.
    CallbackScope scope;
    return inner_->Connect(className);
  }
  sp::HostObject Receiver(const sp::HostClass& cls) override {
    CallbackScope scope;
    return inner_->Receiver(cls);
  }
  void Call(const sp::HostObject& receiver, const std::string& method,
            const std::optional<std::string>& text) override {
    CallbackScope scope;
    inner_->Call(receiver, method, text);
  }

 private:
  std::unique_ptr<sp::HostChannel> inner_;
};

}  // namespace

// Member order matters: members are built from top to bottom and destroyed in reverse. The service
// pointers and `accessibility` are initialised from `engine`, so they must stay below it, while
// the callbacks, their mutex and the stop state must stay above it. The raw pointers are borrowed
// from the engine and are not freed here.
struct Module::Impl {
  explicit Impl(const Settings& settings)
      : engine(ToModuleSettings(settings),
               std::span(sp::kPackagedResources, sp::kPackagedResourceCount)) {}
  // Declared before the engine, so they outlive it: its teardown may still log.
  std::mutex callbacksMutex;
  // Once the module is open, these three are replaced under callbacksMutex, and the sinks fetch
  // them through Current.
  LogCallback log;
  ErrorCallback error;
  WakeCallback wake;
  // A copy, so the callback runs outside the lock and may be replaced meanwhile.
  template <class Callback>
  Callback Current(const Callback& callback) {
    // The lock ends with this function. If it were held during the callback, a callback that
    // logged or replaced itself would lock a std::mutex its own thread already holds.
    std::lock_guard lock(callbacksMutex);
    return callback;
  }
  // The host callback's channel, until a door brings its own (UseHostChannel).
  sp::CallbackHostChannel* hostCallbacks = nullptr;  // under callbacksMutex

  // A stop ends the live run in progress, or the next one; it wakes the run's wait at once.
  std::mutex liveMutex;
  std::condition_variable liveWake;
  // Guarded by liveMutex, so a request cannot slip in between the waiting run's check of the flag
  // and its sleep, where the notification would be lost.
  bool stopRequested = false;
  void RequestStop() {
    std::lock_guard lock(liveMutex);
    stopRequested = true;
    liveWake.notify_all();
  }
  // Reads and clears the flag in one step, so one request ends one run, and several requests made
  // before it is taken count as one.
  bool TakeStop() {
    std::lock_guard lock(liveMutex);
    return std::exchange(stopRequested, false);
  }
  template <class TimePoint>
  void SleepUntil(TimePoint until) {
    std::unique_lock lock(liveMutex);
    // The predicate is tested before sleeping and after each wake-up, so an earlier stop skips the
    // wait and a spurious wake-up does not cut it short. The flag is left set for TakeStop to
    // consume.
    liveWake.wait_until(lock, until, [this] { return stopRequested; });
  }

  sp::Engine engine;
  // Made up front: the service registry is for the main thread, touches come from any thread.
  sp::Gestures* gestures = [this] {
    auto* g = &engine.Service<sp::Gestures>();
    g->SetFingerNumbers(kMaxFingers);
    return g;
  }();
  // Touches reach the interface before the gestures.
  sp::InterfaceTouch* interfaceTouch = &engine.Service<sp::InterfaceTouch>();
  sp::Camera* camera = &engine.Service<sp::Camera>();  // frames come from the host's threads
  // Atomic because the setter and the frame pushes may run on different threads. Each push copies
  // the value into its frame, so a change takes effect from the next pushed frame.
  std::atomic<bool> cameraMirrored{false};
  // The host's audio thread renders through it; shared, so it outlives the engine's teardown.
  std::shared_ptr<sp::AudioMixer> mixer = engine.Service<sp::AudioService>().sharedMixer();
  sp::WebViewService* webViews = &engine.Service<sp::WebViewService>();  // reports: any thread
  Accessibility accessibility{engine};
  sp::HttpClient* http = &engine.Service<sp::HttpService>().client();  // reports: any thread
  // At start, before any share can begin: the share downloads a killed process left go.
  sp::SharedAudioFolder* sharedAudio = &engine.Service<sp::SharedAudioFolder>();
  // The host's own pause: read by the frames and the audio thread, set from any thread.
  std::atomic<bool> paused{false};
  // The gap the last NextFrameSeconds let the host leave; a pause takes it back.
  std::atomic<double> grantedGap{0};
  // A door that changed what the next frame shows or does.
  void Changed() { engine.RequestFrame(); }
};

Module::Module(const Settings& settings, LogCallback log) {
  // Comes before Impl is built, because the engine and the services it starts are given this
  // folder.
  sp::CreateDirectories(settings.dataFolder.empty() ? "" : settings.dataFolder);
  impl_ = std::make_unique<Impl>(settings);
  // The sinks capture the Impl and not `this`: when the destructor has to abandon the module, the
  // Impl stays allocated after the Module object is gone.
  Impl* impl = impl_.get();
  impl->log = std::move(log);
  sp::Logger::SetSink([impl](sp::LogLevel level, const std::string& text) {
    if (LogCallback log = impl->Current(impl->log)) {
      CallbackScope scope;
      // A throwing log callback loses its line; nowhere else could report it.
      try {
        log(level == sp::LogLevel::Error, text);
      } catch (...) {
      }
    }
  });
  // The callback is looked up at each wake, so it can be set or replaced later; while none is set
  // the wake is simply dropped.
  impl->engine.SetWakeSink([impl] {
    if (WakeCallback wake = impl->Current(impl->wake)) {
      CallbackScope scope;
      sp::Engine::Guard("WakeCallback", [&] { wake(); });
    }
  });
  sp::Logger::SetErrorSink([impl](sp::ErrorCode code, const std::string& text) {
    if (ErrorCallback error = impl->Current(impl->error)) {
      CallbackScope scope;
      // The code is converted by number, so the public ErrorCode and sp::ErrorCode must list the
      // same values in step.
      sp::Engine::Guard("ErrorCallback", [&] { error(static_cast<ErrorCode>(code), text); });
    }
  });
  try {
    auto callbacks = std::make_unique<sp::CallbackHostChannel>();
    // Kept before ownership moves into the engine, since SetHostCallback needs a way to reach the
    // channel once ScopedChannel has wrapped it.
    impl->hostCallbacks = callbacks.get();
    impl->engine.SetHostChannel(std::make_unique<ScopedChannel>(std::move(callbacks)));
    // Registration has to come first, as the next line asks for a scene by name.
    sp::RegisterScenes(impl->engine.scenes());
    // Of the three callbacks only the log one can be set by now, so lines written while the scene
    // loads reach the host, but an error or a wake raised during the load finds no callback.
    impl->engine.scenes().LoadScene("StartScene");
  } catch (...) {
    // The sink names the parts that go with this failed construction.
    sp::Logger::SetSink(nullptr);
    sp::Logger::SetErrorSink(nullptr);
    // The logger is reached through static calls and outlives this module, so logging switched off
    // during the failed start would otherwise stay off for whatever logs next.
    sp::Logger::SetEnabled(true);
    // The destructor does not run for an object whose constructor threw, but the impl_ member is
    // still destroyed and takes the engine with it.
    throw;
  }
  // Done last, when the scene is loaded and nothing more can throw from the setup above. The
  // function handed over gives Gate a way to end a live run.
  Gate::Open(*this, [impl] { impl->RequestStop(); });
}

// On the normal path the sinks stay installed while Impl is torn down, so that lines logged by the
// engine's teardown still find the log callback. They are taken off afterwards and logging is
// switched back on for the next user of the logger.
Module::~Module() {
  if (Gate::Close(this, "~Module") == Gate::Closed::Refused) {
    // A destructor cannot refuse: the module is left allocated, unreachable and silent, rather
    // than freed under the callback that is running.
    Gate::Abandon(this);
    // release() gives up ownership without freeing, so the Impl remains valid for the sinks that
    // still point to it and for the callback in progress.
    Impl* impl = impl_.release();
    std::lock_guard lock(impl->callbacksMutex);
    // The sinks are not removed on this path; from here on they find empty callbacks and do
    // nothing.
    impl->log = nullptr;
    impl->error = nullptr;
    impl->wake = nullptr;
    // Null once UseHostChannel has replaced the callback channel, and then there is no host
    // callback to clear.
    if (impl->hostCallbacks) impl->hostCallbacks->SetCallback(nullptr);
    return;
  }
  {
    // The worker threads that finish during the teardown have no host left to wake.
    std::lock_guard lock(impl_->callbacksMutex);
    // The inner scope releases the lock before the reset below: the mutex lives inside Impl and
    // must not be destroyed while held, and a line logged during the teardown needs to take it as
    // well.
    impl_->wake = nullptr;
  }
  impl_.reset();
  sp::Logger::SetErrorSink(nullptr);
  sp::Logger::SetSink(nullptr);
  sp::Logger::SetEnabled(true);
}

void Module::SetHostCallback(HostCallback callback) {
  auto use = Gate::Enter(this);
  if (!use) return;
  Impl& impl = *impl_;
  std::lock_guard lock(impl.callbacksMutex);
  // After UseHostChannel has brought another channel the pointer is null, and the callback is
  // dropped without a report.
  if (impl.hostCallbacks) impl.hostCallbacks->SetCallback(std::move(callback));
}

// A sink running on another thread holds its own copy, so the old callback may still be finishing
// after this returns. The same goes for the wake and error callbacks below.
void Module::SetLogCallback(LogCallback callback) {
  auto use = Gate::Enter(this);
  if (!use) return;
  Impl& impl = *impl_;
  std::lock_guard lock(impl.callbacksMutex);
  impl.log = std::move(callback);
}

void Module::SetWakeCallback(WakeCallback callback) {
  auto use = Gate::Enter(this);
  if (!use) return;
  Impl& impl = *impl_;
  std::lock_guard lock(impl.callbacksMutex);
  impl.wake = std::move(callback);
}

void Module::SetErrorCallback(ErrorCallback callback) {
  auto use = Gate::Enter(this);
  if (!use) return;
  Impl& impl = *impl_;
  std::lock_guard lock(impl.callbacksMutex);
  impl.error = std::move(callback);
}

bool Module::SendMessage(const std::string& object, const std::string& method,
                         const std::string& text) {
  auto use = Gate::Enter(this);
  return use && impl_->engine.PostMessage(object, method, text);
}

bool Module::Frame(double seconds) {
  auto use = Gate::EnterFrames(this, "Frame");
  if (!use) return false;
  // Taking the grant also clears it, so it stretches one frame. After an answer of 2 from
  // NextFrameSeconds, Frame(2) passes its step whole, while a second Frame(2) without a new answer
  // is held to kMaxFrameSeconds at most. A frame that arrives during a pause uses the grant up
  // too.
  const double granted = impl_->grantedGap.exchange(0);
  if (!impl_->paused) {
    impl_->engine.Frame(FrameStep(seconds, granted), granted > 0);
    impl_->accessibility.AfterFrame();
  }
  // True means the call was let in; a paused module answers true as well although no engine frame
  // ran.
  return true;
}

double Module::NextFrameSeconds() {
  auto use = Gate::Enter(this);
  if (!use) return kNoFrameNeeded;
  Impl& impl = *impl_;
  // Paused, the frames run nothing; the resume wakes the host.
  if (impl.paused) return kNoFrameNeeded;
  const double next = impl.engine.NextFrameIn();
  // A wake since the last answer makes this one 0; the gap told before still stands.
  double granted = impl.grantedGap;
  // Raises the grant to `next` unless it is already larger. If the host was told 2 and a wake
  // makes the new answer 0, the grant stays 2, so a host that had slept 1.5 s still gets that time
  // whole. A failed exchange reloads `granted`, and the comparison is then made again with the
  // value another thread stored.
  while (next > granted && !impl.grantedGap.compare_exchange_weak(granted, next)) {
  }
  // The engine's marker for "no frame" is translated into the public one; the grant above was
  // stored with the engine's value, so a long idle wait is covered too.
  return next >= sp::Engine::kNoFrame ? kNoFrameNeeded : next;
}

// Blocks the calling thread until the time is up or a stop is taken, and answers true for both
// endings. A maxSeconds of zero or less sets no time limit, so then a stop is what ends the run.
bool Module::RunLive(double maxSeconds) {
  auto use = Gate::EnterFrames(this, "RunLive");
  if (!use) return false;
  Impl& impl = *impl_;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto last = start;
  // A stop is used up by the run it ends; one that came before the run began ends it at once.
  while (!impl.TakeStop()) {
    auto now = Clock::now();
    if (maxSeconds > 0 && std::chrono::duration<double>(now - start).count() >= maxSeconds) break;
    // A frame covers the time that passed, but a stall never becomes one huge step.
    const double dt = FrameStep(std::chrono::duration<double>(now - last).count());
    // Moves on during a pause too, so the first frame after a resume covers one turn of the loop
    // and not the whole pause.
    last = now;
    if (!impl.paused) {
      impl.engine.Frame(dt);
      impl.accessibility.AfterFrame();
    }
    // The deadline counts from the start of the turn, so the work of the frame is part of the
    // interval: with LiveFrameSeconds at 0.016 and a frame that took 0.010, about 0.006 s are
    // slept. A frame that overran leaves a deadline already past and no wait.
    impl.SleepUntil(now + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(impl.engine.LiveFrameSeconds())));
  }
  return true;
}

void Module::Stop() {
  auto use = Gate::Enter(this);
  if (use) impl_->RequestStop();
}

int Module::TargetFrameRate() const {
  auto use = Gate::Enter(this);
  return use ? impl_->engine.targetFrameRate() : -1;
}
double Module::Time() const {
  auto use = Gate::Enter(this);
  return use ? impl_->engine.time() : 0;
}
uint64_t Module::FrameCount() const {
  auto use = Gate::Enter(this);
  return use ? impl_->engine.frameCount() : 0;
}

// An empty result stands for a refused call as well as for a path that leads to no object.
std::optional<std::string> Module::Dump(const std::string& path) const {
  auto use = Gate::Enter(this);
  if (!use) return std::nullopt;
  sp::GameObject* object = impl_->engine.scenes().FindPath(path);
  if (!object) return std::nullopt;
  return sp::PrintJsonTidy(object->Dump());
}

bool Module::SetText(const std::string& path, const std::string& text) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  sp::GameObject* object = impl_->engine.scenes().FindPath(path);
  if (!object) return false;
  impl_->Changed();
  // The rich label is looked for first, so an object carrying both kinds has just that one
  // changed.
  if (auto* label = object->GetComponent<sp::RichTextLabel>()) {
    label->text = text;
    return true;
  }
  if (auto* label = object->GetComponent<sp::PlainTextLabel>()) {
    label->text = text;
    return true;
  }
  return false;
}

// The button is found by its path and no hit test is made here, unlike in Back; whether the press
// counted is what Press answers.
bool Module::Click(const std::string& path) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  sp::GameObject* object = impl_->engine.scenes().FindPath(path);
  if (!object) return false;
  auto* button = object->GetComponent<sp::Button>();
  if (!button) return false;
  impl_->Changed();
  // Stays false when the click handler throws, as the assignment inside the guard is then never
  // reached.
  bool pressed = false;
  sp::Engine::Guard("Button.onClick (" + path + ")", [&] { pressed = button->Press(); });
  return pressed;
}

// The headers state these numbers.
static_assert(Module::kMaxFingers == sp::Gestures::kMaxFingers);
static_assert(sp::Gestures::kMaxQueuedInputs == 256);

void Module::Touch(int phase, int finger, float x, float y) {
  auto use = Gate::Enter(this);
  // The range is checked before the cast, so a number outside 0..3 never becomes a TouchPhase;
  // such a touch is dropped without a report.
  if (!use || phase < 0 || phase > 3) return;
  impl_->gestures->Touch(static_cast<sp::TouchPhase>(phase), finger, x, y);
  // Requested after the touch has been handed over, so the frame this leads to can already find
  // it.
  impl_->Changed();
}

void Module::Touch(int phase, int finger, float x, float y, int64_t eventTimeNs) {
  auto use = Gate::Enter(this);
  if (!use || phase < 0 || phase > 3) return;
  // Nanoseconds become seconds here: 1500000000 is passed on as 1.5.
  impl_->gestures->Touch(static_cast<sp::TouchPhase>(phase), finger, x, y,
                         static_cast<double>(eventTimeNs) * 1e-9);
  impl_->Changed();
}

void Module::Swipe(float dx, float dy) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->gestures->Swipe(dx, dy);
  impl_->Changed();
}

bool Module::RenderFrame(int width, int height, std::vector<uint8_t>& rgba) {
  if (width < 1 || height < 1 || width > sp::kMaxImageDimension || height > sp::kMaxImageDimension)
    return false;
  auto use = Gate::Enter(this);
  if (!use) return false;
  sp::Engine& engine = impl_->engine;
  // The guard's own result is the answer. If the capture throws, the assignment does not happen
  // and `rgba` keeps what it held before.
  return sp::Engine::Guard("RenderFrame", [&] {
    rgba = engine.Service<sp::ScreenRenderer>().Capture(width, height).rgba;
  });
}

bool Module::Screenshot(const std::string& pngPath, int width, int height) {
  std::vector<uint8_t> rgba;
  // The empty path is tested first, so no picture is rendered that could not be written.
  if (pngPath.empty() || !RenderFrame(width, height, rgba)) return false;
  const std::vector<uint8_t> png = sp::EncodePng(sp::Bitmap{width, height, std::move(rgba)});
  return sp::Engine::Guard("Screenshot " + pngPath, [&] {
    // The view carries its length, so zero bytes inside the PNG data do not cut the file short,
    // and it must not outlive `png`.
    sp::WriteFileAtomic(pngPath,
                        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  });
}

bool Module::RenderGl(int width, int height) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  sp::Engine& engine = impl_->engine;
  bool drawn = false;
  // The guard's result is ignored on purpose of `drawn`: it holds the renderer's own answer and
  // remains false if Render throws.
  sp::Engine::Guard("RenderGl",
                    [&] { drawn = engine.Service<sp::GlScreenRenderer>().Render(width, height); });
  return drawn;
}

void Module::GlContextLost() {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->engine.Service<sp::GlScreenRenderer>().ContextLost();
  impl_->Changed();  // the new surface is blank until drawn
}

bool Module::PressAt(float x, float y) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  impl_->Changed();
  return impl_->engine.Service<sp::ScreenRenderer>().PressAt({x, y});
}

bool Module::SetCameraPicture(const std::string& path) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  impl_->Changed();
  return impl_->camera->virtualCamera().SetPicture(path);
}

// Answers for the virtual camera; a host that brings its own cameras answers through
// AnswerCameraPermission.
void Module::SetCameraPermission(bool granted) {
  auto use = Gate::Enter(this);
  if (use) impl_->camera->virtualCamera().SetPermissionAnswer(granted);
}

bool Module::DeliverPageMessage(const std::string& url) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  impl_->Changed();
  return impl_->webViews->DeliverPageMessage(url);
}

bool Module::PressWebViewClose() {
  auto use = Gate::Enter(this);
  if (!use) return false;
  impl_->Changed();
  return impl_->webViews->PressClose();
}

void Module::SetShareCallback(ShareCallback callback) {
  auto use = Gate::Enter(this);
  if (!use) return;
  auto& sheet = impl_->engine.Service<sp::ShareSheet>();
  // An empty callback is passed on as no handler at all. Wrapped in the lambda below it would look
  // like a set handler, and calling the empty std::function inside would throw.
  if (!callback) {
    sheet.SetHandler(nullptr);
    return;
  }
  sheet.SetHandler([callback = std::move(callback)](const sp::ShareRequest& request) {
    CallbackScope scope;
    // A request without a MIME type gets one guessed from its path.
    callback(ShareRequest{request.path, request.mimeType.value_or(sp::GuessMimeType(request.path)),
                          request.subject, request.text});
  });
}

void Module::SetAppSettingsCallback(std::function<void()> callback) {
  auto use = Gate::Enter(this);
  if (!use) return;
  auto& camera = impl_->engine.Service<sp::Camera>();
  if (!callback) return camera.SetSettingsHandler(nullptr);
  camera.SetSettingsHandler([callback = std::move(callback)] {
    CallbackScope scope;
    callback();
  });
}

// ---- the host's cameras ----

void Module::SetCameraHost(std::vector<CameraDevice> devices, CameraHost host) {
  auto use = Gate::Enter(this);
  if (!use) return;
  std::vector<sp::CameraDevice> list;
  for (auto& d : devices) list.push_back({std::move(d.name), d.frontFacing});
  // The three wrappers are non-empty even where the host left a callback unset; such a call then
  // does nothing.
  sp::CameraHost h;
  h.requestPermission =
      GuardedHostCall("CameraHost.requestPermission", std::move(host.requestPermission));
  h.start = GuardedHostCall("CameraHost.start", std::move(host.start));
  h.stop = GuardedHostCall("CameraHost.stop", std::move(host.stop));
  sp::Camera& camera = *impl_->camera;  // the running camera's stop may end this module
  camera.SetHost(std::move(h));
  camera.SetDevices(std::move(list));
  impl_->Changed();
}

void Module::ClearCameraHost() {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->camera->ClearHost();
  impl_->Changed();
}

void Module::AnswerCameraPermission(bool granted) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->camera->AnswerPermission(granted);
  impl_->Changed();
}

// A new camera frame is a new picture to show.
bool Module::PushCameraFrameYuv420(const CameraFrameYuv420& f) {
  auto use = Gate::Enter(this);
  // False covers a refused call and a frame the camera did not take; neither gives a new picture,
  // so no engine frame is requested.
  if (!use || !impl_->camera->PushFrame(sp::CameraFrameYuv420{
                  f.width, f.height, f.y, f.u, f.v, f.yRowStride, f.uvRowStride, f.uvPixelStride,
                  f.rotation, f.timestampNs, impl_->cameraMirrored}))
    return false;
  impl_->Changed();
  return true;
}

bool Module::PushCameraFrameRgba(int width, int height, const uint8_t* rgba, int rowStride,
                                 int rotation, int64_t timestampNs) {
  auto use = Gate::Enter(this);
  if (!use || !impl_->camera->PushFrame(sp::CameraFrameRgba{
                  width, height, rgba, rowStride, rotation, timestampNs, impl_->cameraMirrored}))
    return false;
  impl_->Changed();
  return true;
}

// No frame is requested, because the flag shows up with the next pushed camera frame, which
// requests one itself.
void Module::SetCameraMirrored(bool mirrored) {
  auto use = Gate::Enter(this);
  if (use) impl_->cameraMirrored = mirrored;
}

// ---- the host's network ----

void Module::SetHttpTransport(HttpTransport transport) {
  auto use = Gate::Enter(this);
  if (!use) return;
  sp::HttpTransport t;
  // A second wrapper around the guarded callback turns the engine's request into the public type.
  // Its id is what the host passes back to HttpResponse, HttpBody, HttpFinished and HttpFailed to
  // say which request they belong to.
  t.start = [start = GuardedHostCall("HttpTransport.start", std::move(transport.start))](
                const sp::HttpTransportRequest& r) {
    start(HttpRequest{r.id, r.method, r.url, r.headers, r.body, int(r.connectTimeoutMs),
                      int(r.timeoutMs)});
  };
  t.cancel = GuardedHostCall("HttpTransport.cancel", std::move(transport.cancel));
  impl_->http->SetTransport(std::move(t));
}

void Module::ClearHttpTransport() {
  auto use = Gate::Enter(this);
  if (use) impl_->http->ClearTransport();
}

void Module::HttpResponse(uint64_t id, int status, const HttpHeaders& headers) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->http->TransportResponse(id, status, headers);
  impl_->Changed();
}

void Module::HttpBody(uint64_t id, const uint8_t* data, size_t size) {
  auto use = Gate::Enter(this);
  // A null pointer is ignored whatever the size, so no span is ever made from it.
  if (!use || !data) return;
  impl_->http->TransportBody(id, std::span(data, size));
  impl_->Changed();
}

void Module::HttpFinished(uint64_t id) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->http->TransportFinished(id);
  impl_->Changed();
}

void Module::HttpFailed(uint64_t id, ErrorCode code, const std::string& message) {
  auto use = Gate::Enter(this);
  if (!use) return;
  // Of the error code only one distinction is passed on, TLS or not; any further detail has to be
  // in the message.
  impl_->http->TransportFailed(id, code == ErrorCode::Tls, message);
  impl_->Changed();
}

// ---- sound out ----

bool Module::AttachAudioOutput(int sampleRate, int channels) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  impl_->Changed();
  return impl_->mixer->Attach(sampleRate, channels);
}

void Module::DetachAudioOutput() {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->mixer->Detach(impl_->engine.time());
  impl_->Changed();
}

bool Module::RenderAudio(float* out, int frames) {
  // SIZE_MAX lifts the capacity limit, so the caller vouches that `out` has room for everything
  // the mixer writes for these frames.
  return RenderAudio(out, frames, SIZE_MAX);
}

bool Module::RenderAudio(int16_t* out, int frames) {
  return RenderAudio(out, frames, SIZE_MAX);
}

// When the gate refuses, the mixer is not called and `out` is left as it was, so on false the
// caller should not count on finding silence in it.
bool Module::RenderAudio(float* out, int frames, size_t capacity) {
  auto use = Gate::Enter(this);
  // The host's pause silences at once, whatever the frames do.
  return use && impl_->mixer->Render(out, frames, capacity, impl_->paused);
}

bool Module::RenderAudio(int16_t* out, int frames, size_t capacity) {
  auto use = Gate::Enter(this);
  return use && impl_->mixer->Render(out, frames, capacity, impl_->paused);
}

int Module::AudioOutputChannels() const {
  auto use = Gate::Enter(this);
  // The condition groups as (use && attached), so 0 stands for a refused call and for no attached
  // output alike.
  return use && impl_->mixer->attached() ? impl_->mixer->channels() : 0;
}

// ---- the app's life cycle ----

// Both take back the gap granted: the time around a pause is the clamp's, as for any host.
void Module::Pause() {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->paused = true;
  impl_->grantedGap = 0;
}

void Module::Resume() {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->grantedGap = 0;
  impl_->paused = false;
  // The wake follows the clearing of `paused`, so a host that reacts by asking NextFrameSeconds
  // gets the engine's answer and not kNoFrameNeeded.
  impl_->engine.Wake();
}

bool Module::Paused() const {
  auto use = Gate::Enter(this);
  return use && impl_->paused;
}

void Module::TrimMemory() {
  auto use = Gate::Enter(this);
  if (!use) return;
  sp::Engine& engine = impl_->engine;
  const size_t pictures = engine.Service<sp::TextureStore>().UnloadUnusedAssets();
  // The lookup can come back null, and then there is no screen renderer whose memory could be
  // trimmed.
  if (auto* screen = engine.FindService<sp::ScreenRenderer>()) screen->renderer().TrimMemory();
  sp::Log("TrimMemory: " + std::to_string(pictures) + " pictures freed");
}

// ---- the surface ----

bool Module::SetScreenSize(int width, int height) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  if (width < 1 || height < 1 || width > sp::kMaxImageDimension ||
      height > sp::kMaxImageDimension) {
    // The limit is written out in this text and in the one of SetSafeAreaInsets, so both must
    // follow if sp::kMaxImageDimension changes.
    RefuseSetting("SetScreenSize refused: " + std::to_string(width) + " x " +
                  std::to_string(height) + " has a side outside 1..16384");
    return false;
  }
  // Repeating the current size keeps the fingers that are down; a change of either side cancels
  // them before the engine learns the new size.
  sp::Engine& engine = impl_->engine;
  // The fingers on the old surface lift nowhere the new one knows.
  if (width != engine.screenWidth() || height != engine.screenHeight())
    impl_->gestures->CancelAll();
  engine.SetScreenSize(width, height);
  impl_->Changed();
  return true;
}

bool Module::SetScreenDensity(float pixelsPerDp) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(pixelsPerDp >= 0.5f && pixelsPerDp <= 16)) {
    std::ostringstream line;
    line << "SetScreenDensity refused: " << pixelsPerDp << " pixels per dp is outside 0.5..16";
    RefuseSetting(line.str());
    return false;
  }
  impl_->engine.SetScreenDensity(pixelsPerDp);
  // The gestures measure in dots per inch: 1 pixel per dp gives the reference dpi itself, 2 gives
  // twice that.
  impl_->gestures->SetScreenDpi(pixelsPerDp * sp::Gestures::kDefaultReferenceDpi);
  impl_->Changed();
  return true;
}

bool Module::SetSafeAreaInsets(int left, int top, int right, int bottom) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  // All four sides are checked before anything is stored, so a refused call leaves the earlier
  // insets in place.
  for (int inset : {left, top, right, bottom})
    if (inset < 0 || inset > sp::kMaxImageDimension) {
      RefuseSetting("SetSafeAreaInsets refused: " + std::to_string(inset) +
                    " pixels is outside 0..16384");
      return false;
    }
  impl_->engine.SetSafeAreaInsets({left, top, right, bottom});
  impl_->Changed();
  return true;
}

// ---- the back key ----

bool Module::Back() {
  auto use = Gate::Enter(this);
  if (!use) return false;
  sp::Button* button = BackButtonShown(impl_->engine);
  if (!button) return false;
  impl_->Changed();
  bool pressed = false;
  // The label is built before the guard runs the press, so the button's name is read before its
  // handler can change or destroy the object.
  sp::Engine::Guard("Button.onClick (" + button->gameObject().name + ")",
                    [&] { pressed = button->Press(); });
  return pressed;
}

// ---- the host's web views ----

void Module::SetWebViewHost(WebViewHost host) {
  auto use = Gate::Enter(this);
  if (!use) return;
  sp::WebViewHost h;
  h.create = GuardedHostCall("WebViewHost.create", std::move(host.create));
  h.load = GuardedHostCall("WebViewHost.load", std::move(host.load));
  // The engine places views in fractions of a pixel, the host in whole ones. Position and size are
  // rounded separately, halves away from zero: x 10.4 and width 20.5 become 10 and 21.
  h.place = [place = GuardedHostCall("WebViewHost.place", std::move(host.place))](
                int view, const sp::ViewRect& r) {
    place(view, int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
          int(std::lround(r.height)));
  };
  h.show = GuardedHostCall("WebViewHost.show", std::move(host.show));
  h.hide = GuardedHostCall("WebViewHost.hide", std::move(host.hide));
  h.destroy = GuardedHostCall("WebViewHost.destroy", std::move(host.destroy));
  impl_->webViews->SetHost(std::move(h));
  impl_->Changed();
}

void Module::ClearWebViewHost() {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->webViews->ClearHost();
  impl_->Changed();
}

void Module::WebViewPageFinished(int view, int statusCode, const std::string& url) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->webViews->ReportPageFinished(view, statusCode, url);
  impl_->Changed();
}

void Module::WebViewPageFailed(int view, int errorCode, const std::string& message) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->webViews->ReportPageFailed(view, errorCode, message);
  impl_->Changed();
}

void Module::WebViewMessage(int view, const std::string& url) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->webViews->ReportMessage(view, url);
  impl_->Changed();
}

void Module::WebViewClosed(int view) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->webViews->ReportClosed(view);
  impl_->Changed();
}

// ---- accessibility ----

void Module::SetTextScale(float scale) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->engine.SetTextScale(scale);
  impl_->Changed();
}

void Module::SetReducedMotion(bool reduced) {
  auto use = Gate::Enter(this);
  if (!use) return;
  impl_->engine.SetReducedMotion(reduced);
  impl_->Changed();
}

std::string Module::AccessibilityTree() const {
  auto use = Gate::Enter(this);
  if (!use) return {};
  // Remains empty if building the tree throws, which is also the answer of a refused call.
  std::string tree;
  sp::Engine::Guard("AccessibilityTree", [&] { tree = impl_->accessibility.TreeJson(); });
  return tree;
}

bool Module::AccessibilityAction(uint32_t id, const std::string& action) {
  auto use = Gate::Enter(this);
  if (!use) return false;
  impl_->Changed();
  return impl_->accessibility.Perform(id, action);
}

void Module::SetAccessibilityCallback(AccessibilityCallback callback) {
  auto use = Gate::Enter(this);
  if (!use) return;
  // GuardedHostCall would turn an empty callback into a wrapper that is set but does nothing;
  // nullptr says plainly that nobody listens.
  if (!callback) {
    impl_->accessibility.SetCallback(nullptr);
    return;
  }
  impl_->accessibility.SetCallback(GuardedHostCall("AccessibilityCallback", std::move(callback)));
}

// ---- the doors' hook ----

struct ModuleAccess {
  // Lets the free function below reach the Impl without a public accessor on Module.
  static Module::Impl& Parts(Module& module) { return *module.impl_; }
};

void UseHostChannel(Module& module, std::unique_ptr<sp::HostChannel> channel) {
  auto use = Gate::Enter(&module);
  if (!use) return;
  auto& impl = ModuleAccess::Parts(module);
  {
    std::lock_guard lock(impl.callbacksMutex);
    // Cleared before the engine swaps channels, because the object it points to belongs to the
    // channel being replaced. A SetHostCallback arriving in between finds null and leaves the old
    // channel alone.
    impl.hostCallbacks = nullptr;
  }
  impl.engine.SetHostChannel(std::make_unique<ScopedChannel>(std::move(channel)));
}

}  // namespace stickerplay
