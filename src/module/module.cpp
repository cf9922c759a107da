#include "stickerplay/module.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/base/files.h"
#include "engine/base/json_codec.h"
#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/gestures.h"
#include "engine/net/web_view.h"
#include "engine/picture/image.h"
#include "engine/render/scene_renderer.h"
#include "engine/render_gl/gl_renderer.h"
#include "engine/share/share.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_touch.h"
#include "module/callback_scope.h"
#include "module/java_host_hook.h"
#include "module/scenes.h"

namespace sp {
extern const PackagedResource kPackagedResources[];
extern const std::size_t kPackagedResourceCount;

namespace {
std::mutex g_javaHostFactoryMutex;
JavaHostFactory g_javaHostFactory;
}  // namespace

void SetJavaHostFactory(JavaHostFactory factory) {
  std::lock_guard lock(g_javaHostFactoryMutex);
  g_javaHostFactory = std::move(factory);
}
}  // namespace sp

namespace stickerplay {

namespace {

thread_local int t_callbackDepth = 0;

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
  if (!s.sampleContentBase.empty()) out.sampleContentBase = s.sampleContentBase;
  out.recognitionEndpoint = s.recognitionEndpoint;
  out.caBundle = s.caBundle;
  out.randomSeed = s.randomSeed;
  out.screenWidth = s.screenWidth;
  out.screenHeight = s.screenHeight;
  return out;
}

// A host callback as the module calls it: in a callback scope, and guarded, so that one that
// throws does not unwind through the module's bookkeeping. Empty stays a no-op.
template <class Function>
auto GuardedHostCall(const char* what, Function function) {
  return [what, function = std::move(function)](auto&&... args) {
    if (!function) return;
    CallbackScope scope;
    sp::Engine::Guard(what, [&] { function(args...); });
  };
}

}  // namespace

CallbackScope::CallbackScope() {
  ++t_callbackDepth;
}
CallbackScope::~CallbackScope() {
  --t_callbackDepth;
}

bool RefusedInCallback(const char* call) {
  if (t_callbackDepth == 0) return false;
  sp::LogHostError(std::string(call) +
                   " refused: called from inside a module callback (call it after the callback "
                   "returns)");
  return true;
}

struct Module::Impl {
  explicit Impl(const Settings& settings)
      : engine(ToModuleSettings(settings),
               std::span(sp::kPackagedResources, sp::kPackagedResourceCount)) {}
  // Declared before the engine, so they outlive it: its teardown may still log.
  std::mutex callbacksMutex;
  HostCallback host;
  LogCallback log;
  std::atomic<bool> stopRequested{false};
  sp::InProcessJavaHost* java = nullptr;
  bool receiverSet = false;  // under callbacksMutex
  sp::Engine engine;
  // Made up front: the service registry is for the main thread, touches come from any thread.
  sp::Gestures* gestures = &engine.Service<sp::Gestures>();
  // Touches reach the interface before the gestures.
  sp::InterfaceTouch* interfaceTouch = &engine.Service<sp::InterfaceTouch>();
  sp::Camera* camera = &engine.Service<sp::Camera>();  // frames come from the host's threads
  // The host's audio thread renders through it; shared, so it outlives the engine's teardown.
  std::shared_ptr<sp::AudioMixer> mixer = engine.Service<sp::AudioService>().sharedMixer();
  sp::WebViewService* webViews = &engine.Service<sp::WebViewService>();  // reports: any thread
};

Module::Module(const Settings& settings, LogCallback log) {
  sp::CreateDirectories(settings.dataFolder.empty() ? "" : settings.dataFolder);
  impl_ = std::make_unique<Impl>(settings);
  Impl* impl = impl_.get();
  impl->log = std::move(log);
  sp::Logger::SetSink([impl](sp::LogLevel level, const std::string& text) {
    LogCallback log;
    {
      std::lock_guard lock(impl->callbacksMutex);
      log = impl->log;
    }
    if (!log) return;
    CallbackScope scope;
    log(level == sp::LogLevel::Error, text);
  });
  std::unique_ptr<sp::JavaHost> hooked;
  {
    std::lock_guard lock(sp::g_javaHostFactoryMutex);
    if (sp::g_javaHostFactory) hooked = sp::g_javaHostFactory();
  }
  if (hooked) {
    impl->engine.SetJavaHost(std::move(hooked));
  } else {
    auto java = std::make_unique<sp::InProcessJavaHost>("com.velmora.unity.CustomUnityPlayer");
    impl->java = java.get();
    impl->engine.SetJavaHost(std::move(java));
  }
  sp::RegisterScenes(impl->engine.scenes());
  impl->engine.scenes().LoadScene("StartScene");
}

Module::~Module() {
  impl_.reset();
  sp::Logger::SetSink(nullptr);
  sp::Logger::SetEnabled(true);
}

void Module::SetHostCallback(HostCallback callback) {
  std::lock_guard lock(impl_->callbacksMutex);
  impl_->host = std::move(callback);
  if (!impl_->java) return;  // a hooked Java host delivers to its VM instead
  // The bridge keeps the host object it got first, so its receiver is set once and forwards to
  // whichever callback is registered at the time; a new receiver would orphan that object.
  if (!impl_->host || impl_->receiverSet) return;
  impl_->receiverSet = true;
  Impl* impl = impl_.get();
  impl_->java->SetReceiver(
      [impl](const std::string& method, const std::optional<std::string>& arg) {
        HostCallback host;
        {
          std::lock_guard lock(impl->callbacksMutex);
          host = impl->host;
        }
        if (!host) return;
        CallbackScope scope;
        host(method, arg);
      });
}

void Module::SetLogCallback(LogCallback callback) {
  std::lock_guard lock(impl_->callbacksMutex);
  impl_->log = std::move(callback);
}

void Module::SendMessage(const std::string& object, const std::string& method,
                         const std::string& text) {
  impl_->engine.PostMessage(object, method, text);
}

bool Module::Frame(double seconds) {
  if (RefusedInCallback("Frame")) return false;
  impl_->engine.Frame(seconds);
  return true;
}

bool Module::RunLive(double maxSeconds) {
  if (RefusedInCallback("RunLive")) return false;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto last = start;
  // A stop is used up by the run it ends; one that came before the run began ends it at once.
  while (!impl_->stopRequested.exchange(false)) {
    auto now = Clock::now();
    if (maxSeconds > 0 && std::chrono::duration<double>(now - start).count() >= maxSeconds) break;
    // A frame covers the time that passed, but a stall never becomes one huge step.
    double dt = std::min(std::chrono::duration<double>(now - last).count(), 0.25);
    last = now;
    impl_->engine.Frame(dt);
    auto next = now + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(impl_->engine.LiveFrameSeconds()));
    std::this_thread::sleep_until(next);
  }
  return true;
}

void Module::Stop() {
  impl_->stopRequested = true;
}

int Module::TargetFrameRate() const {
  return impl_->engine.targetFrameRate();
}
double Module::Time() const {
  return impl_->engine.time();
}
uint64_t Module::FrameCount() const {
  return impl_->engine.frameCount();
}

std::optional<std::string> Module::Dump(const std::string& path) const {
  sp::GameObject* object = impl_->engine.scenes().FindPath(path);
  if (!object) return std::nullopt;
  return sp::PrintJsonTidy(object->Dump());
}

bool Module::SetText(const std::string& path, const std::string& text) {
  sp::GameObject* object = impl_->engine.scenes().FindPath(path);
  if (!object) return false;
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

bool Module::Click(const std::string& path) {
  sp::GameObject* object = impl_->engine.scenes().FindPath(path);
  if (!object) return false;
  auto* button = object->GetComponent<sp::Button>();
  if (!button) return false;
  bool pressed = false;
  sp::Engine::Guard("Button.onClick (" + path + ")", [&] { pressed = button->Press(); });
  return pressed;
}

void Module::SetScreenSize(int width, int height) {
  if (width > 0 && height > 0) impl_->engine.SetScreenSize(width, height);
}

void Module::Touch(int phase, int finger, float x, float y) {
  if (phase < 0 || phase > 2) return;
  impl_->gestures->Touch(static_cast<sp::TouchPhase>(phase), finger, x, y);
}

void Module::Swipe(float dx, float dy) {
  impl_->gestures->Swipe(dx, dy);
}

bool Module::RenderFrame(int width, int height, std::vector<uint8_t>& rgba) {
  if (width < 1 || height < 1 || width > sp::kMaxImageDimension || height > sp::kMaxImageDimension)
    return false;
  return sp::Engine::Guard("RenderFrame", [&] {
    rgba = impl_->engine.Service<sp::ScreenRenderer>().Capture(width, height).rgba;
  });
}

bool Module::Screenshot(const std::string& pngPath, int width, int height) {
  std::vector<uint8_t> rgba;
  if (pngPath.empty() || !RenderFrame(width, height, rgba)) return false;
  const std::vector<uint8_t> png = sp::EncodePng(sp::Bitmap{width, height, std::move(rgba)});
  return sp::Engine::Guard("Screenshot " + pngPath, [&] {
    sp::WriteFileAtomic(pngPath,
                        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  });
}

bool Module::RenderGl(int width, int height) {
  bool drawn = false;
  sp::Engine::Guard("RenderGl", [&] {
    drawn = impl_->engine.Service<sp::GlScreenRenderer>().Render(width, height);
  });
  return drawn;
}

void Module::GlContextLost() {
  impl_->engine.Service<sp::GlScreenRenderer>().ContextLost();
}

bool Module::PressAt(float x, float y) {
  return impl_->engine.Service<sp::ScreenRenderer>().PressAt({x, y});
}

bool Module::SetCameraPicture(const std::string& path) {
  return impl_->camera->SetVirtualPicture(path);
}

void Module::SetCameraPermission(bool granted) {
  impl_->camera->SetPermissionAnswer(granted);
}

bool Module::DeliverPageMessage(const std::string& url) {
  return impl_->engine.Service<sp::WebViewService>().DeliverPageMessage(url);
}

bool Module::PressWebViewClose() {
  return impl_->engine.Service<sp::WebViewService>().PressClose();
}

void Module::SetShareCallback(ShareCallback callback) {
  auto& sheet = impl_->engine.Service<sp::ShareSheet>();
  if (!callback) {
    sheet.SetHandler(nullptr);
    return;
  }
  sheet.SetHandler([callback = std::move(callback)](const sp::ShareRequest& request) {
    CallbackScope scope;
    callback(ShareRequest{request.path, request.mimeType.value_or(sp::GuessMimeType(request.path)),
                          request.subject, request.text});
  });
}

// ---- the host's cameras ----

void Module::SetCameraHost(std::vector<CameraDevice> devices, CameraHost host) {
  std::vector<sp::CameraDevice> list;
  for (auto& d : devices) list.push_back({std::move(d.name), d.frontFacing});
  sp::CameraHost h;
  h.requestPermission =
      GuardedHostCall("CameraHost.requestPermission", std::move(host.requestPermission));
  h.start = GuardedHostCall("CameraHost.start", std::move(host.start));
  h.stop = GuardedHostCall("CameraHost.stop", std::move(host.stop));
  impl_->camera->SetHost(std::move(h));
  impl_->camera->SetDevices(std::move(list));
}

void Module::ClearCameraHost() {
  impl_->camera->ClearHost();
}

void Module::AnswerCameraPermission(bool granted) {
  impl_->camera->AnswerPermission(granted);
}

bool Module::PushCameraFrameYuv420(const CameraFrameYuv420& f) {
  return impl_->camera->PushFrame(
      sp::CameraFrameYuv420{f.width, f.height, f.y, f.u, f.v, f.yRowStride, f.uvRowStride,
                            f.uvPixelStride, f.rotation, f.timestampNs});
}

bool Module::PushCameraFrameRgba(int width, int height, const uint8_t* rgba, int rowStride,
                                 int rotation, int64_t timestampNs) {
  return impl_->camera->PushFrame(
      sp::CameraFrameRgba{width, height, rgba, rowStride, rotation, timestampNs});
}

// ---- sound out ----

bool Module::AttachAudioOutput(int sampleRate, int channels) {
  return impl_->mixer->Attach(sampleRate, channels);
}

void Module::DetachAudioOutput() {
  impl_->mixer->Detach(impl_->engine.time());
}

bool Module::RenderAudio(float* out, int frames) {
  if (!impl_->mixer->attached()) return false;
  impl_->mixer->Render(out, frames);
  return true;
}

bool Module::RenderAudio(int16_t* out, int frames) {
  if (!impl_->mixer->attached()) return false;
  impl_->mixer->Render(out, frames);
  return true;
}

// ---- the host's web views ----

void Module::SetWebViewHost(WebViewHost host) {
  sp::WebViewHost h;
  h.create = GuardedHostCall("WebViewHost.create", std::move(host.create));
  h.load = GuardedHostCall("WebViewHost.load", std::move(host.load));
  h.place = [place = GuardedHostCall("WebViewHost.place", std::move(host.place))](
                int view, const sp::ViewRect& r) {
    place(view, int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
          int(std::lround(r.height)));
  };
  h.show = GuardedHostCall("WebViewHost.show", std::move(host.show));
  h.hide = GuardedHostCall("WebViewHost.hide", std::move(host.hide));
  h.destroy = GuardedHostCall("WebViewHost.destroy", std::move(host.destroy));
  impl_->webViews->SetHost(std::move(h));
}

void Module::ClearWebViewHost() {
  impl_->webViews->ClearHost();
}

void Module::WebViewPageFinished(int view, int statusCode, const std::string& url) {
  impl_->webViews->ReportPageFinished(view, statusCode, url);
}

void Module::WebViewPageFailed(int view, int errorCode, const std::string& message) {
  impl_->webViews->ReportPageFailed(view, errorCode, message);
}

void Module::WebViewMessage(int view, const std::string& url) {
  impl_->webViews->ReportMessage(view, url);
}

void Module::WebViewClosed(int view) {
  impl_->webViews->ReportClosed(view);
}

}  // namespace stickerplay
