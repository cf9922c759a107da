// The C ABI over the C++ embedding API. No exception crosses it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/core/log.h"
#include "module/callback_scope.h"
#include "stickerplay/module.hpp"
#include "stickerplay/stickerplay.h"

struct sp_module {
  std::unique_ptr<stickerplay::Module> module;
  // The threads inside sp_module_frame or sp_module_run_live now, so a destroy from elsewhere is
  // refused instead of freeing the frame under them.
  std::atomic<int> framing{0};
};

namespace {
void CopyError(const char* text, char* error, size_t size) {
  if (!error || size == 0) return;
  std::strncpy(error, text, size - 1);
  error[size - 1] = '\0';
}
std::string Text(const char* s) {
  return s ? s : "";
}
// Handles alive now. The calls allowed from any thread find their handle here under the lock,
// and destroy takes it out under the same lock before the module goes: a send racing with
// destroy either reaches the whole module or finds nothing, and never touches freed memory.
// Recursive, because a refused command logs, and a host's log callback may send again.
std::recursive_mutex g_liveMutex;
std::vector<const sp_module*> g_live;

template <class Fn>
void IfLive(sp_module* module, Fn&& fn) {
  if (!module) return;
  std::lock_guard lock(g_liveMutex);
  if (std::find(g_live.begin(), g_live.end(), module) != g_live.end()) fn(*module->module);
}
// The same for a call that answers: false when the handle is gone.
template <class Fn>
bool IfLiveDid(sp_module* module, Fn&& fn) {
  bool did = false;
  IfLive(module, [&](stickerplay::Module& m) { did = fn(m); });
  return did;
}

// The settings of the first growable layout: hosts built against it or any later header pass at
// least this many bytes. Fields added later are read only when the host's `size` covers them.
constexpr size_t kFirstSettingsSize = offsetof(sp_settings, log_user) + sizeof(void*);
#define SP_SETTINGS_HAS(settings, field) \
  ((settings)->size >= offsetof(sp_settings, field) + sizeof((settings)->field))

struct Framing {
  explicit Framing(sp_module* m) : module(m) { ++module->framing; }
  ~Framing() { --module->framing; }
  sp_module* module;
};
}  // namespace

extern "C" {

int sp_version(void) {
  return STICKERPLAY_VERSION_NUMBER;
}
const char* sp_version_string(void) {
  return STICKERPLAY_VERSION_STRING;
}

void sp_settings_init(sp_settings* settings) {
  if (!settings) return;
  std::memset(settings, 0, sizeof(*settings));
  settings->size = sizeof(*settings);
}

sp_module* sp_module_create(const sp_settings* settings, char* error, size_t error_size) {
  if (!settings) {
    CopyError("no settings given", error, error_size);
    return nullptr;
  }
  if (settings->size < kFirstSettingsSize) {
    CopyError("the settings were not made by sp_settings_init", error, error_size);
    return nullptr;
  }
  if (settings->size > sizeof(sp_settings)) {
    CopyError(("the settings come from a newer stickerplay header than this library (" +
               std::string(STICKERPLAY_VERSION_STRING) + ")")
                  .c_str(),
              error, error_size);
    return nullptr;
  }
  try {
    stickerplay::Settings s;
    s.dataFolder = Text(settings->data_folder);
    s.resourcesFolder = Text(settings->resources_folder);
    if (settings->platform) s.platform = settings->platform;
    s.developmentBuild = settings->development_build != 0;
    s.sampleContentBase = Text(settings->sample_content_base);
    s.recognitionEndpoint = Text(settings->recognition_endpoint);
    s.caBundle = Text(settings->ca_bundle);
    if (settings->has_random_seed) s.randomSeed = settings->random_seed;
    if (settings->screen_width > 0) s.screenWidth = settings->screen_width;
    if (settings->screen_height > 0) s.screenHeight = settings->screen_height;
    stickerplay::Module::LogCallback log;
    if (SP_SETTINGS_HAS(settings, log_callback) && settings->log_callback) {
      sp_log_callback callback = settings->log_callback;
      void* user = SP_SETTINGS_HAS(settings, log_user) ? settings->log_user : nullptr;
      log = [callback, user](bool isError, const std::string& text) {
        callback(user, isError ? 1 : 0, text.c_str());
      };
    }
    auto handle = std::make_unique<sp_module>();
    handle->module = std::make_unique<stickerplay::Module>(s, std::move(log));
    std::lock_guard lock(g_liveMutex);
    g_live.push_back(handle.get());
    return handle.release();
  } catch (const std::exception& e) {
    CopyError(e.what(), error, error_size);
  } catch (...) {
    CopyError("unknown error", error, error_size);
  }
  return nullptr;
}

int sp_module_destroy(sp_module* module) {
  if (!module) return 1;
  if (stickerplay::RefusedInCallback("sp_module_destroy")) return 0;
  if (module->framing > 0) {
    sp::LogHostError("sp_module_destroy refused: another thread is running the module's frames");
    return 0;
  }
  {
    std::lock_guard lock(g_liveMutex);
    std::erase(g_live, module);
  }
  delete module;
  return 1;
}

void sp_module_set_host_callback(sp_module* module, sp_host_callback callback, void* user) {
  if (!module) return;
  if (!callback) {
    module->module->SetHostCallback(nullptr);
    return;
  }
  module->module->SetHostCallback(
      [callback, user](const std::string& method, const std::optional<std::string>& arg) {
        callback(user, method.c_str(), arg ? arg->c_str() : nullptr);
      });
}

void sp_module_set_log_callback(sp_module* module, sp_log_callback callback, void* user) {
  if (!module) return;
  if (!callback) {
    module->module->SetLogCallback(nullptr);
    return;
  }
  module->module->SetLogCallback([callback, user](bool isError, const std::string& text) {
    callback(user, isError ? 1 : 0, text.c_str());
  });
}

void sp_module_send(sp_module* module, const char* object, const char* method, const char* text) {
  if (!object || !method) return;
  IfLive(module, [&](stickerplay::Module& m) { m.SendMessage(object, method, Text(text)); });
}

int sp_module_frame(sp_module* module, double seconds) {
  if (!module || stickerplay::RefusedInCallback("sp_module_frame")) return 0;
  Framing framing(module);
  return module->module->Frame(seconds) ? 1 : 0;
}

int sp_module_run_live(sp_module* module, double max_seconds) {
  if (!module || stickerplay::RefusedInCallback("sp_module_run_live")) return 0;
  Framing framing(module);
  return module->module->RunLive(max_seconds) ? 1 : 0;
}

void sp_module_stop(sp_module* module) {
  IfLive(module, [](stickerplay::Module& m) { m.Stop(); });
}

int sp_module_target_frame_rate(const sp_module* module) {
  return module ? module->module->TargetFrameRate() : -1;
}

char* sp_module_dump(const sp_module* module, const char* path) {
  if (!module || !path) return nullptr;
  auto json = module->module->Dump(path);
  if (!json) return nullptr;
  char* out = static_cast<char*>(std::malloc(json->size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, json->c_str(), json->size() + 1);
  return out;
}

void sp_string_free(char* text) {
  std::free(text);
}

int sp_module_set_text(sp_module* module, const char* path, const char* text) {
  if (!module || !path) return 0;
  return module->module->SetText(path, Text(text)) ? 1 : 0;
}

int sp_module_click(sp_module* module, const char* path) {
  if (!module || !path) return 0;
  return module->module->Click(path) ? 1 : 0;
}

void sp_module_touch(sp_module* module, int phase, int finger, float x, float y) {
  IfLive(module, [&](stickerplay::Module& m) { m.Touch(phase, finger, x, y); });
}

void sp_module_swipe(sp_module* module, float dx, float dy) {
  IfLive(module, [&](stickerplay::Module& m) { m.Swipe(dx, dy); });
}

int sp_module_render_frame(sp_module* module, int width, int height, uint8_t* rgba, size_t size) {
  if (!module || !rgba || width < 1 || height < 1) return 0;
  if (size / 4 / static_cast<size_t>(width) < static_cast<size_t>(height)) return 0;
  try {
    std::vector<uint8_t> pixels;
    if (!module->module->RenderFrame(width, height, pixels)) return 0;
    std::memcpy(rgba, pixels.data(), pixels.size());
    return 1;
  } catch (...) {
    return 0;
  }
}

int sp_module_screenshot(sp_module* module, const char* png_path, int width, int height) {
  if (!module || !png_path) return 0;
  try {
    return module->module->Screenshot(png_path, width, height) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int sp_module_press_at(sp_module* module, float x, float y) {
  if (!module) return 0;
  return module->module->PressAt(x, y) ? 1 : 0;
}

int sp_module_set_camera_picture(sp_module* module, const char* path) {
  if (!module || !path) return 0;
  return module->module->SetCameraPicture(path) ? 1 : 0;
}

void sp_module_set_camera_permission(sp_module* module, int granted) {
  if (module) module->module->SetCameraPermission(granted != 0);
}

int sp_module_deliver_page_message(sp_module* module, const char* url) {
  if (!module || !url) return 0;
  return module->module->DeliverPageMessage(url) ? 1 : 0;
}

int sp_module_press_web_view_close(sp_module* module) {
  if (!module) return 0;
  return module->module->PressWebViewClose() ? 1 : 0;
}

void sp_module_set_share_callback(sp_module* module, sp_share_callback callback, void* user) {
  if (!module) return;
  if (!callback) {
    module->module->SetShareCallback(nullptr);
    return;
  }
  module->module->SetShareCallback([callback, user](const stickerplay::ShareRequest& request) {
    auto optional = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
    if (!callback(user, request.path.c_str(), request.mimeType.c_str(), optional(request.subject),
                  optional(request.text)))
      throw std::runtime_error("The host did not share the file");
  });
}

void sp_module_set_camera_host(sp_module* module, const sp_camera_host* host,
                               const sp_camera_device* devices, size_t device_count) {
  if (!module) return;
  if (!host) {
    module->module->ClearCameraHost();
    return;
  }
  std::vector<stickerplay::CameraDevice> list;
  for (size_t i = 0; devices && i < device_count; ++i)
    if (devices[i].name) list.push_back({devices[i].name, devices[i].front_facing != 0});
  stickerplay::CameraHost h;
  const sp_camera_host copy = *host;
  if (copy.request_permission) h.requestPermission = [copy] { copy.request_permission(copy.user); };
  if (copy.start)
    h.start = [copy](const std::string& device, int width, int height, int fps) {
      copy.start(copy.user, device.c_str(), width, height, fps);
    };
  if (copy.stop)
    h.stop = [copy](const std::string& device) { copy.stop(copy.user, device.c_str()); };
  module->module->SetCameraHost(std::move(list), std::move(h));
}

void sp_module_answer_camera_permission(sp_module* module, int granted) {
  IfLive(module, [&](stickerplay::Module& m) { m.AnswerCameraPermission(granted != 0); });
}

int sp_module_push_camera_frame_yuv420(sp_module* module, int width, int height, const uint8_t* y,
                                       int y_row_stride, const uint8_t* u, const uint8_t* v,
                                       int uv_row_stride, int uv_pixel_stride, int rotation,
                                       int64_t timestamp_ns) {
  return IfLiveDid(
             module,
             [&](stickerplay::Module& m) {
               return m.PushCameraFrameYuv420({width, height, y, u, v, y_row_stride, uv_row_stride,
                                               uv_pixel_stride, rotation, timestamp_ns});
             })
             ? 1
             : 0;
}

int sp_module_push_camera_frame_rgba(sp_module* module, int width, int height, const uint8_t* rgba,
                                     int row_stride, int rotation, int64_t timestamp_ns) {
  return IfLiveDid(module,
                   [&](stickerplay::Module& m) {
                     return m.PushCameraFrameRgba(width, height, rgba, row_stride, rotation,
                                                  timestamp_ns);
                   })
             ? 1
             : 0;
}

int sp_module_audio_attach(sp_module* module, int sample_rate, int channels) {
  return module && module->module->AttachAudioOutput(sample_rate, channels) ? 1 : 0;
}

void sp_module_audio_detach(sp_module* module) {
  if (module) module->module->DetachAudioOutput();
}

int sp_module_audio_render(sp_module* module, float* out, int frames) {
  return module && module->module->RenderAudio(out, frames) ? 1 : 0;
}

int sp_module_audio_render_s16(sp_module* module, int16_t* out, int frames) {
  return module && module->module->RenderAudio(out, frames) ? 1 : 0;
}

int sp_module_render_gl(sp_module* module, int width, int height) {
  if (!module) return 0;
  try {
    return module->module->RenderGl(width, height) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void sp_module_gl_context_lost(sp_module* module) {
  if (module) module->module->GlContextLost();
}

void sp_module_set_web_view_host(sp_module* module, const sp_web_view_host* host) {
  if (!module) return;
  if (!host) {
    module->module->ClearWebViewHost();
    return;
  }
  const sp_web_view_host c = *host;
  stickerplay::WebViewHost h;
  auto forId = [&c](void (*f)(void*, int)) -> std::function<void(int)> {
    if (!f) return nullptr;
    return [f, user = c.user](int view) { f(user, view); };
  };
  h.create = forId(c.create);
  h.show = forId(c.show);
  h.hide = forId(c.hide);
  h.destroy = forId(c.destroy);
  if (c.load) h.load = [c](int view, const std::string& url) { c.load(c.user, view, url.c_str()); };
  if (c.place)
    h.place = [c](int view, int x, int y, int w, int hh) { c.place(c.user, view, x, y, w, hh); };
  module->module->SetWebViewHost(std::move(h));
}

void sp_module_web_view_page_finished(sp_module* module, int view, int status_code,
                                      const char* url) {
  IfLive(module,
         [&](stickerplay::Module& m) { m.WebViewPageFinished(view, status_code, Text(url)); });
}

void sp_module_web_view_page_failed(sp_module* module, int view, int error_code,
                                    const char* message) {
  IfLive(module,
         [&](stickerplay::Module& m) { m.WebViewPageFailed(view, error_code, Text(message)); });
}

void sp_module_web_view_message(sp_module* module, int view, const char* url) {
  if (url) IfLive(module, [&](stickerplay::Module& m) { m.WebViewMessage(view, url); });
}

void sp_module_web_view_closed(sp_module* module, int view) {
  IfLive(module, [&](stickerplay::Module& m) { m.WebViewClosed(view); });
}

}  // extern "C"
