// The C ABI over the C++ embedding API. No exception crosses it.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "module/lifecycle.h"
#include "stickerplay/module.hpp"
#include "stickerplay/stickerplay.h"

namespace {
// strncpy writes no terminator when the text fills the room, so the last byte is set by hand: a
// size of 8 keeps at most 7 characters. A size of zero has to leave early, since size - 1 would
// wrap to a huge count.
void CopyError(const char* text, char* error, size_t size) {
  if (!error || size == 0) return;
  std::strncpy(error, text, size - 1);
  error[size - 1] = '\0';
}
// Building a std::string from a null pointer is undefined, so an absent text becomes an empty one.
// Calls that must tell the two apart test the pointer before coming here.
std::string Text(const char* s) {
  return s ? s : "";
}
// A text handed to the host, freed with sp_string_free.
char* CopyOut(const std::string& text) {
  // Uses malloc because sp_string_free releases with free. The extra byte carries the terminator,
  // and the result is null when the allocation fails.
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}
// A handle is the module itself. Every call finds it through the lifecycle gate, which never
// reads the handle: a call racing with destroy, or made on a handle already destroyed, reaches
// the whole module or does nothing.
using stickerplay::Gate;
using stickerplay::Module;

sp_module* Handle(Module* module) {
  return reinterpret_cast<sp_module*>(module);
}

// The use taken in the condition lives until the if statement ends, so the module cannot be freed
// while fn runs.
template <class Fn>
void IfLive(const sp_module* module, Fn&& fn) {
  if (auto use = Gate::Enter(module)) fn(*use);
}
// The same for a call that answers: `fallback` when the handle is gone.
template <class R, class Fn>
R IfLive(const sp_module* module, R fallback, Fn&& fn) {
  // R is deduced from the fallback alone and fn's answer is converted to it, so the fallback must
  // have the type the call returns. The local use ends only after that answer has been made.
  auto use = Gate::Enter(module);
  return use ? fn(*use) : fallback;
}

// The settings of the first growable layout: hosts built against it or any later header pass at
// least this many bytes. Fields added later are read only when the host's `size` covers them.
constexpr size_t kFirstSettingsSize = offsetof(sp_settings, log_user) + sizeof(void*);
// Every layout a header has had: a size between them is no header's.
constexpr size_t kSettingsSizes[] = {
    kFirstSettingsSize, offsetof(sp_settings, reduced_motion) + sizeof(int), sizeof(sp_settings)};
// A field counts as present only when it lies wholly inside the size the host passed. Test it
// before reading any field added after the first layout, or the read may run past the end of an
// older host's struct.
#define SP_SETTINGS_HAS(settings, field) \
  ((settings)->size >= offsetof(sp_settings, field) + sizeof((settings)->field))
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
  // Set after the memset, which would wipe it. Zeroed fields mean "not given" to sp_module_create,
  // and this size tells it which layout the host was built with.
  settings->size = sizeof(*settings);
}

sp_module* sp_module_create(const sp_settings* settings, char* error, size_t error_size) {
  if (!settings) {
    CopyError("no settings given", error, error_size);
    return nullptr;
  }
  // Only `size` is read until both checks have passed. This one comes first so that a host with a
  // larger, newer struct gets its own message instead of the general one below.
  if (settings->size > sizeof(sp_settings)) {
    CopyError(("the settings come from a newer stickerplay header than this library (" +
               std::string(STICKERPLAY_VERSION_STRING) + ")")
                  .c_str(),
              error, error_size);
    return nullptr;
  }
  if (std::find(std::begin(kSettingsSizes), std::end(kSettingsSizes), settings->size) ==
      std::end(kSettingsSizes)) {
    CopyError("the settings were not made by sp_settings_init", error, error_size);
    return nullptr;
  }
  try {
    stickerplay::Settings s;
    s.dataFolder = Text(settings->data_folder);
    s.resourcesFolder = Text(settings->resources_folder);
    // A null platform keeps the default of Settings, whereas the texts around it become empty.
    if (settings->platform) s.platform = settings->platform;
    s.developmentBuild = settings->development_build != 0;
    s.sampleContentBase = Text(settings->sample_content_base);
    s.recognitionEndpoint = Text(settings->recognition_endpoint);
    s.caBundle = Text(settings->ca_bundle);
    // The separate flag lets zero be used as a seed, which a test for a nonzero value could not
    // tell from "not given".
    if (settings->has_random_seed) s.randomSeed = settings->random_seed;
    // Zero, as left by sp_settings_init, and negative sizes keep the default. Width and height are
    // judged apart, so a host may give just one of them.
    if (settings->screen_width > 0) s.screenWidth = settings->screen_width;
    if (settings->screen_height > 0) s.screenHeight = settings->screen_height;
    if (SP_SETTINGS_HAS(settings, text_scale) && settings->text_scale != 0)
      s.textScale = settings->text_scale;
    if (SP_SETTINGS_HAS(settings, reduced_motion)) s.reducedMotion = settings->reduced_motion != 0;
    Module::LogCallback log;
    if (SP_SETTINGS_HAS(settings, log_callback) && settings->log_callback) {
      // The lambda takes copies of the two pointers and not of `settings`, because the log can be
      // called long after the host's struct is gone. What `user` points to must last as long as
      // the callback is in use.
      sp_log_callback callback = settings->log_callback;
      void* user = SP_SETTINGS_HAS(settings, log_user) ? settings->log_user : nullptr;
      log = [callback, user](bool isError, const std::string& text) {
        callback(user, isError ? 1 : 0, text.c_str());
      };
    }
    // The caller owns the module from here until sp_module_destroy. If the constructor throws, the
    // language frees the memory, and the handlers below turn the exception into text and a null
    // handle.
    return Handle(new Module(s, std::move(log)));
  } catch (const std::exception& e) {
    CopyError(e.what(), error, error_size);
  } catch (...) {
    CopyError("unknown error", error, error_size);
  }
  return nullptr;
}

int sp_module_destroy(sp_module* module) {
  // The gate has to close before the delete, as it waits for the calls still inside. Refused
  // leaves the module alive and answers 0. NotOpen, the answer for a null or already destroyed
  // handle outside a callback, deletes nothing and still answers 1. Done comes once for each
  // opened module, so the delete runs once.
  switch (Gate::Close(module, "sp_module_destroy")) {
    case Gate::Closed::Refused:
      return 0;
    case Gate::Closed::NotOpen:
      return 1;
    case Gate::Closed::Done:
      break;
  }
  delete reinterpret_cast<Module*>(module);
  return 1;
}

void sp_module_set_host_callback(sp_module* module, sp_host_callback callback, void* user) {
  IfLive(module, [&](Module& m) {
    // Null is handed on as an empty function. Wrapped in the lambda below it would look like a set
    // callback and be called through a null pointer.
    if (!callback) return m.SetHostCallback(nullptr);
    m.SetHostCallback(
        [callback, user](const std::string& method, const std::optional<std::string>& arg) {
          // A missing argument reaches the host as null and an empty one as "". Both pointers
          // belong to the C++ strings of this call, so a host that needs them later must copy
          // them.
          callback(user, method.c_str(), arg ? arg->c_str() : nullptr);
        });
  });
}

void sp_module_set_log_callback(sp_module* module, sp_log_callback callback, void* user) {
  IfLive(module, [&](Module& m) {
    if (!callback) return m.SetLogCallback(nullptr);
    m.SetLogCallback([callback, user](bool isError, const std::string& text) {
      callback(user, isError ? 1 : 0, text.c_str());
    });
  });
}

void sp_module_set_error_callback(sp_module* module, sp_error_callback callback, void* user) {
  IfLive(module, [&](Module& m) {
    if (!callback) return m.SetErrorCallback(nullptr);
    m.SetErrorCallback([callback, user](stickerplay::ErrorCode code, const std::string& text) {
      callback(user, static_cast<int>(code), text.c_str());
    });
  });
}

int sp_module_send(sp_module* module, const char* object, const char* method, const char* text) {
  // Without an object or a method there is nothing to address, so the answer is 0 before the gate
  // is tried. A null text is allowed and is sent as an empty one.
  if (!object || !method) return 0;
  return IfLive(module, 0,
                [&](Module& m) { return m.SendMessage(object, method, Text(text)) ? 1 : 0; });
}

int sp_module_frame(sp_module* module, double seconds) {
  // Takes the frames' turn, which the plain IfLive calls don't. Thus 0 can mean that the handle is
  // gone, that the call came from inside a callback, that another thread has the turn, or that
  // Frame itself returned false.
  auto use = Gate::EnterFrames(module, "sp_module_frame");
  return use && use->Frame(seconds) ? 1 : 0;
}

int sp_module_run_live(sp_module* module, double max_seconds) {
  // The turn is held until RunLive returns, so sp_module_frame on another thread answers 0 for
  // that whole time.
  auto use = Gate::EnterFrames(module, "sp_module_run_live");
  return use && use->RunLive(max_seconds) ? 1 : 0;
}

void sp_module_stop(sp_module* module) {
  // A plain use needs no turn, so this gets in from another thread or from a callback while a live
  // run holds the turn.
  IfLive(module, [](Module& m) { m.Stop(); });
}

double sp_module_next_frame(sp_module* module) {
  return IfLive(module, SP_NO_FRAME_NEEDED, [](Module& m) { return m.NextFrameSeconds(); });
}

void sp_module_set_wake_callback(sp_module* module, sp_wake_callback callback, void* user) {
  IfLive(module, [&](Module& m) {
    if (!callback) return m.SetWakeCallback(nullptr);
    m.SetWakeCallback([callback, user] { callback(user); });
  });
}

int sp_module_target_frame_rate(const sp_module* module) {
  return IfLive(module, -1, [](Module& m) { return m.TargetFrameRate(); });
}

char* sp_module_dump(const sp_module* module, const char* path) {
  if (!path) return nullptr;
  // The optional keeps "nothing to dump" apart from an empty text: the first gives null, the
  // second an allocated empty string that the host must still free.
  auto json = IfLive(module, std::optional<std::string>(), [&](Module& m) { return m.Dump(path); });
  if (!json) return nullptr;
  return CopyOut(*json);
}

void sp_string_free(char* text) {
  std::free(text);
}

int sp_module_set_text(sp_module* module, const char* path, const char* text) {
  if (!path) return 0;
  return IfLive(module, 0, [&](Module& m) { return m.SetText(path, Text(text)) ? 1 : 0; });
}

int sp_module_click(sp_module* module, const char* path) {
  if (!path) return 0;
  return IfLive(module, 0, [&](Module& m) { return m.Click(path) ? 1 : 0; });
}

void sp_module_touch(sp_module* module, int phase, int finger, float x, float y) {
  IfLive(module, [&](Module& m) { m.Touch(phase, finger, x, y); });
}

void sp_module_touch_at(sp_module* module, int phase, int finger, float x, float y,
                        int64_t event_time_ns) {
  IfLive(module, [&](Module& m) { m.Touch(phase, finger, x, y, event_time_ns); });
}

void sp_module_swipe(sp_module* module, float dx, float dy) {
  IfLive(module, [&](Module& m) { m.Swipe(dx, dy); });
}

int sp_module_render_frame(sp_module* module, int width, int height, uint8_t* rgba, size_t size) {
  if (!rgba || width < 1 || height < 1) return 0;
  // Divides instead of multiplying so that large sizes cannot overflow. A 100 by 50 picture needs
  // 20000 bytes: 20000 / 4 / 100 is 50 and passes, while 19999 gives 49 and is turned down.
  if (size / 4 / static_cast<size_t>(width) < static_cast<size_t>(height)) return 0;
  return IfLive(module, 0, [&](Module& m) {
    try {
      // Rendering goes into a vector first, so the host's buffer stays untouched when RenderFrame
      // fails or throws. The copy takes its length from the vector, and the size test above covers
      // four bytes per pixel of the asked size.
      std::vector<uint8_t> pixels;
      if (!m.RenderFrame(width, height, pixels)) return 0;
      std::memcpy(rgba, pixels.data(), pixels.size());
      return 1;
    } catch (...) {
      return 0;
    }
  });
}

int sp_module_screenshot(sp_module* module, const char* png_path, int width, int height) {
  if (!png_path) return 0;
  return IfLive(module, 0, [&](Module& m) {
    // The exception is caught inside the lambda, so a failed screenshot becomes a plain 0 and does
    // not unwind into the host's C code.
    try {
      return m.Screenshot(png_path, width, height) ? 1 : 0;
    } catch (...) {
      return 0;
    }
  });
}

int sp_module_press_at(sp_module* module, float x, float y) {
  return IfLive(module, 0, [&](Module& m) { return m.PressAt(x, y) ? 1 : 0; });
}

int sp_module_set_camera_picture(sp_module* module, const char* path) {
  if (!path) return 0;
  return IfLive(module, 0, [&](Module& m) { return m.SetCameraPicture(path) ? 1 : 0; });
}

void sp_module_set_camera_permission(sp_module* module, int granted) {
  IfLive(module, [&](Module& m) { m.SetCameraPermission(granted != 0); });
}

int sp_module_deliver_page_message(sp_module* module, const char* url) {
  if (!url) return 0;
  return IfLive(module, 0, [&](Module& m) { return m.DeliverPageMessage(url) ? 1 : 0; });
}

int sp_module_press_web_view_close(sp_module* module) {
  return IfLive(module, 0, [](Module& m) { return m.PressWebViewClose() ? 1 : 0; });
}

void sp_module_set_share_callback(sp_module* module, sp_share_callback callback, void* user) {
  IfLive(module, [&](Module& m) {
    if (!callback) return m.SetShareCallback(nullptr);
    m.SetShareCallback([callback, user](const stickerplay::ShareRequest& request) {
      // Gives null for an absent subject or text, so the host can tell it from an empty one. The
      // pointer refers into the request and lasts only for the callback.
      auto optional = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
      // C has no exceptions, so the host reports failure by returning zero, and that is turned
      // into a throw for the C++ side. It is thrown after the host's function has returned and so
      // never passes through it.
      if (!callback(user, request.path.c_str(), request.mimeType.c_str(), optional(request.subject),
                    optional(request.text)))
        throw std::runtime_error("The host did not share the file");
    });
  });
}

void sp_module_set_app_settings_callback(sp_module* module, sp_app_settings_callback callback,
                                         void* user) {
  IfLive(module, [&](Module& m) {
    if (!callback) return m.SetAppSettingsCallback(nullptr);
    m.SetAppSettingsCallback([callback, user] { callback(user); });
  });
}

void sp_module_set_camera_host(sp_module* module, const sp_camera_host* host,
                               const sp_camera_device* devices, size_t device_count) {
  IfLive(module, [&](Module& m) {
    if (!host) return m.ClearCameraHost();
    std::vector<stickerplay::CameraDevice> list;
    // A null array counts as no devices whatever the count says, and entries without a name are
    // left out. The list can therefore be shorter than device_count.
    for (size_t i = 0; devices && i < device_count; ++i)
      if (devices[i].name) list.push_back({devices[i].name, devices[i].front_facing != 0});
    stickerplay::CameraHost h;
    // Each lambda below carries its own copy of the struct, so the host's may go away after this
    // call. A function the host left null leaves its slot empty instead of being wrapped.
    const sp_camera_host copy = *host;
    if (copy.request_permission)
      h.requestPermission = [copy] { copy.request_permission(copy.user); };
    if (copy.start)
      h.start = [copy](const std::string& device, int width, int height, int fps) {
        copy.start(copy.user, device.c_str(), width, height, fps);
      };
    if (copy.stop)
      h.stop = [copy](const std::string& device) { copy.stop(copy.user, device.c_str()); };
    m.SetCameraHost(std::move(list), std::move(h));
  });
}

void sp_module_answer_camera_permission(sp_module* module, int granted) {
  IfLive(module, [&](Module& m) { m.AnswerCameraPermission(granted != 0); });
}

int sp_module_push_camera_frame_yuv420(sp_module* module, int width, int height, const uint8_t* y,
                                       int y_row_stride, const uint8_t* u, const uint8_t* v,
                                       int uv_row_stride, int uv_pixel_stride, int rotation,
                                       int64_t timestamp_ns) {
  return IfLive(module, 0, [&](Module& m) {
    // These values go by position, and the order differs from the parameters: the three planes
    // come together first, then the row strides and the pixel stride. Swapping two strides would
    // still compile.
    return m.PushCameraFrameYuv420({width, height, y, u, v, y_row_stride, uv_row_stride,
                                    uv_pixel_stride, rotation, timestamp_ns})
               ? 1
               : 0;
  });
}

int sp_module_push_camera_frame_rgba(sp_module* module, int width, int height, const uint8_t* rgba,
                                     int row_stride, int rotation, int64_t timestamp_ns) {
  return IfLive(module, 0, [&](Module& m) {
    return m.PushCameraFrameRgba(width, height, rgba, row_stride, rotation, timestamp_ns) ? 1 : 0;
  });
}

void sp_module_set_camera_mirrored(sp_module* module, int mirrored) {
  IfLive(module, [&](Module& m) { m.SetCameraMirrored(mirrored != 0); });
}

void sp_module_set_http_transport(sp_module* module, const sp_http_transport* transport) {
  IfLive(module, [&](Module& m) {
    if (!transport) return m.ClearHttpTransport();
    // Copied for the lambdas, which outlive this call; the host need not keep its struct, only
    // what `user` points to.
    const sp_http_transport c = *transport;
    stickerplay::HttpTransport t;
    if (c.start)
      t.start = [c](const stickerplay::HttpRequest& r) {
        // This array and the request below hold pointers into `r` and into this local vector. They
        // are good only until start returns, so a host that works in the background has to copy
        // what it needs.
        std::vector<sp_http_header> headers;
        for (const auto& [name, value] : r.headers)
          headers.push_back({name.c_str(), value.c_str()});
        const sp_http_request request{r.id,           r.method.c_str(),   r.url.c_str(),
                                      headers.data(), headers.size(),     r.body.data(),
                                      r.body.size(),  r.connectTimeoutMs, r.timeoutMs};
        c.start(c.user, &request);
      };
    if (c.cancel) t.cancel = [c](uint64_t id) { c.cancel(c.user, id); };
    m.SetHttpTransport(std::move(t));
  });
}

void sp_module_http_response(sp_module* module, uint64_t id, int status,
                             const sp_http_header* headers, size_t header_count) {
  IfLive(module, [&](Module& m) {
    stickerplay::HttpHeaders list;
    // A null array counts as empty whatever header_count says. A header without a name is skipped,
    // while one without a value is kept with an empty value.
    for (size_t i = 0; headers && i < header_count; ++i)
      if (headers[i].name) list.emplace_back(headers[i].name, Text(headers[i].value));
    m.HttpResponse(id, status, list);
  });
}

void sp_module_http_body(sp_module* module, uint64_t id, const uint8_t* data, size_t size) {
  if (data) IfLive(module, [&](Module& m) { m.HttpBody(id, data, size); });
}

void sp_module_http_finished(sp_module* module, uint64_t id) {
  IfLive(module, [&](Module& m) { m.HttpFinished(id); });
}

void sp_module_http_failed(sp_module* module, uint64_t id, int error_code, const char* message) {
  IfLive(module, [&](Module& m) {
    // Only SP_ERROR_TLS is told apart; every other code is passed on as a network failure. The
    // host's message goes along, empty when null.
    m.HttpFailed(
        id,
        error_code == SP_ERROR_TLS ? stickerplay::ErrorCode::Tls : stickerplay::ErrorCode::Network,
        Text(message));
  });
}

int sp_module_audio_attach(sp_module* module, int sample_rate, int channels) {
  return IfLive(module, 0,
                [&](Module& m) { return m.AttachAudioOutput(sample_rate, channels) ? 1 : 0; });
}

void sp_module_audio_detach(sp_module* module) {
  IfLive(module, [](Module& m) { m.DetachAudioOutput(); });
}

int sp_module_audio_render(sp_module* module, float* out, int frames) {
  // The type of `out` picks the RenderAudio overload, float here and 16-bit integer in the call
  // below. The two bodies look alike but do not do the same.
  return IfLive(module, 0, [&](Module& m) { return m.RenderAudio(out, frames) ? 1 : 0; });
}

int sp_module_audio_render_s16(sp_module* module, int16_t* out, int frames) {
  return IfLive(module, 0, [&](Module& m) { return m.RenderAudio(out, frames) ? 1 : 0; });
}

int sp_module_render_gl(sp_module* module, int width, int height) {
  return IfLive(module, 0, [&](Module& m) {
    // As with the other drawing calls, an exception ends here as 0, so the host's GL thread sees a
    // failed draw and not an unwinding stack.
    try {
      return m.RenderGl(width, height) ? 1 : 0;
    } catch (...) {
      return 0;
    }
  });
}

void sp_module_gl_context_lost(sp_module* module) {
  IfLive(module, [](Module& m) { m.GlContextLost(); });
}

void sp_module_pause(sp_module* module) {
  IfLive(module, [](Module& m) { m.Pause(); });
}

void sp_module_resume(sp_module* module) {
  IfLive(module, [](Module& m) { m.Resume(); });
}

int sp_module_paused(const sp_module* module) {
  return IfLive(module, 0, [](Module& m) { return m.Paused() ? 1 : 0; });
}

void sp_module_trim_memory(sp_module* module) {
  IfLive(module, [](Module& m) { m.TrimMemory(); });
}

int sp_module_set_screen_size(sp_module* module, int width, int height) {
  return IfLive(module, 0, [&](Module& m) { return m.SetScreenSize(width, height) ? 1 : 0; });
}

int sp_module_set_screen_density(sp_module* module, float pixels_per_dp) {
  return IfLive(module, 0, [&](Module& m) { return m.SetScreenDensity(pixels_per_dp) ? 1 : 0; });
}

int sp_module_set_safe_area(sp_module* module, int left, int top, int right, int bottom) {
  return IfLive(module, 0,
                [&](Module& m) { return m.SetSafeAreaInsets(left, top, right, bottom) ? 1 : 0; });
}

int sp_module_back(sp_module* module) {
  return IfLive(module, 0, [](Module& m) { return m.Back() ? 1 : 0; });
}

void sp_module_set_web_view_host(sp_module* module, const sp_web_view_host* host) {
  IfLive(module, [&](Module& m) {
    if (!host) return m.ClearWebViewHost();
    const sp_web_view_host c = *host;
    stickerplay::WebViewHost h;
    // Holding `c` by reference is enough because forId is used only within this call. The function
    // it returns outlives the call and so takes copies of `f` and `user`. A null `f` gives an
    // empty function, not a wrapper that would call through null.
    auto forId = [&c](void (*f)(void*, int)) -> std::function<void(int)> {
      if (!f) return nullptr;
      return [f, user = c.user](int view) { f(user, view); };
    };
    h.create = forId(c.create);
    h.show = forId(c.show);
    h.hide = forId(c.hide);
    h.destroy = forId(c.destroy);
    if (c.load)
      h.load = [c](int view, const std::string& url) { c.load(c.user, view, url.c_str()); };
    if (c.place)
      h.place = [c](int view, int x, int y, int w, int hh) { c.place(c.user, view, x, y, w, hh); };
    m.SetWebViewHost(std::move(h));
  });
}

void sp_module_web_view_page_finished(sp_module* module, int view, int status_code,
                                      const char* url) {
  IfLive(module, [&](Module& m) { m.WebViewPageFinished(view, status_code, Text(url)); });
}

void sp_module_web_view_page_failed(sp_module* module, int view, int error_code,
                                    const char* message) {
  IfLive(module, [&](Module& m) { m.WebViewPageFailed(view, error_code, Text(message)); });
}

void sp_module_web_view_message(sp_module* module, int view, const char* url) {
  // A message without a url is dropped, unlike the page calls above, which pass a null text on as
  // an empty one.
  if (url) IfLive(module, [&](Module& m) { m.WebViewMessage(view, url); });
}

void sp_module_web_view_closed(sp_module* module, int view) {
  IfLive(module, [&](Module& m) { m.WebViewClosed(view); });
}

void sp_module_set_text_scale(sp_module* module, float scale) {
  IfLive(module, [&](Module& m) { m.SetTextScale(scale); });
}

void sp_module_set_reduced_motion(sp_module* module, int reduced) {
  IfLive(module, [&](Module& m) { m.SetReducedMotion(reduced != 0); });
}

char* sp_module_accessibility_tree(const sp_module* module) {
  // The empty string stands for a handle that is gone, so the host gets null then. Any other tree
  // is a copy to be freed with sp_string_free.
  auto tree = IfLive(module, std::string(), [&](Module& m) { return m.AccessibilityTree(); });
  return tree.empty() ? nullptr : CopyOut(tree);
}

int sp_module_accessibility_action(sp_module* module, uint32_t id, const char* action) {
  if (!action) return 0;
  return IfLive(module, 0, [&](Module& m) { return m.AccessibilityAction(id, action) ? 1 : 0; });
}

void sp_module_set_accessibility_callback(sp_module* module, sp_accessibility_callback callback,
                                          void* user) {
  IfLive(module, [&](Module& m) {
    if (!callback) return m.SetAccessibilityCallback(nullptr);
    // The text behind `change` is valid only during the callback, so a host that hands it to
    // another thread must copy it first.
    m.SetAccessibilityCallback(
        [callback, user](const std::string& change) { callback(user, change.c_str()); });
  });
}

}  // extern "C"
