#ifndef STICKERPLAY_H
#define STICKERPLAY_H
/* C ABI of the stickerplay module, for hosts in any language.
 *
 * Threads: sp_module_send and sp_module_stop may be called from any thread. Every other call
 * belongs to the module's main thread, on which the callbacks run. One module per process at a
 * time; create and destroy as often as needed. Texts are UTF-8 and NUL-terminated. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SP_API __attribute__((visibility("default")))
#else
#define SP_API
#endif

typedef struct sp_module sp_module;

typedef struct sp_settings {
  const char* data_folder;          /* required: persistent data folder */
  const char* resources_folder;     /* NULL: packaged resources */
  const char* platform;             /* NULL: "android" */
  int development_build;            /* nonzero keeps logging on */
  const char* sample_content_base;  /* NULL: the default sample address */
  const char* recognition_endpoint; /* NULL: none */
  const char* ca_bundle;            /* NULL: system CAs only */
  int has_random_seed;
  uint64_t random_seed;
  int screen_width;  /* 0: 1080 */
  int screen_height; /* 0: 1920 */
} sp_settings;

/* `argument` is NULL for a call without argument. */
typedef void (*sp_host_callback)(void* user, const char* method, const char* argument);
/* `level` is 0 for a log line, 1 for an error line. */
typedef void (*sp_log_callback)(void* user, int level, const char* text);

SP_API void sp_settings_init(sp_settings* settings);
/* Returns NULL on failure and writes the reason into `error` (may be NULL). */
SP_API sp_module* sp_module_create(const sp_settings* settings, char* error, size_t error_size);
/* Calls from other threads must have returned before sp_module_destroy is called, and none may
 * start after it returns: the handle is gone then, and a later module may get the same address.
 * A send, stop, touch or swipe that races with destroy itself is safe: it is either taken by the
 * module before it goes or ignored. */
SP_API void sp_module_destroy(sp_module* module);
SP_API void sp_module_set_host_callback(sp_module* module, sp_host_callback callback, void* user);
SP_API void sp_module_set_log_callback(sp_module* module, sp_log_callback callback, void* user);
SP_API void sp_module_send(sp_module* module, const char* object, const char* method,
                           const char* text);
SP_API void sp_module_frame(sp_module* module, double seconds);
SP_API void sp_module_run_live(sp_module* module, double max_seconds);
SP_API void sp_module_stop(sp_module* module);
SP_API int sp_module_target_frame_rate(const sp_module* module);
/* The object's state as JSON; free it with sp_string_free. NULL when there is no such object. */
SP_API char* sp_module_dump(const sp_module* module, const char* path);
SP_API void sp_string_free(char* text);
SP_API int sp_module_set_text(sp_module* module, const char* path, const char* text);
SP_API int sp_module_click(sp_module* module, const char* path);
/* Touch input, from any thread, seen in the next frame: phase 0 down, 1 move, 2 up; positions in
 * screen pixels, origin at the bottom-left, y up. A finger that goes down on the interface belongs
 * to it (no gesture hears of it); lifted near where it went down on a button, it presses it. */
SP_API void sp_module_touch(sp_module* module, int phase, int finger, float x, float y);
/* A swipe with this delta (about unit length for a brisk swipe, y up), from any thread. */
SP_API void sp_module_swipe(sp_module* module, float dx, float dy);

/* The current frame from the module's software renderer, main thread only. render_frame writes
 * width * height * 4 bytes of opaque RGBA, rows top to bottom, into `rgba` (`size` bytes long);
 * screenshot writes a PNG file. Both return 0 for a side outside 1..16384 (or a short buffer, or
 * a file that cannot be written). */
SP_API int sp_module_render_frame(sp_module* module, int width, int height, uint8_t* rgba,
                                  size_t size);
SP_API int sp_module_screenshot(sp_module* module, const char* png_path, int width, int height);
/* A tap on the interface at a screen point (origin bottom-left, y up): presses the button under
 * it. Returns 1 when a button was pressed. Main thread only. */
SP_API int sp_module_press_at(sp_module* module, float x, float y);

/* The virtual camera films this picture (PNG or JPEG file) from its next frame on. Returns 0,
 * keeping the picture shown so far, when the file cannot be read or decoded. */
SP_API int sp_module_set_camera_picture(sp_module* module, const char* path);
/* What the user answers when the module next asks for the camera (nonzero: granted). */
SP_API void sp_module_set_camera_permission(sp_module* module, int granted);
/* A message from the page in the newest open web view ("uniwebview://video_ended"), and the
 * user pressing that view's close button. Both return 0 when no view is open. */
SP_API int sp_module_deliver_page_message(sp_module* module, const char* url);
SP_API int sp_module_press_web_view_close(sp_module* module);
/* The share sheet: called for every file the module shares; `subject` and `text` may be NULL.
 * Return nonzero when the file was shared, 0 to make the share fail. A NULL callback makes
 * sharing unavailable. */
typedef int (*sp_share_callback)(void* user, const char* path, const char* mime_type,
                                 const char* subject, const char* text);
SP_API void sp_module_set_share_callback(sp_module* module, sp_share_callback callback, void* user);

/* The host's cameras. After sp_module_set_camera_host the module lists `devices`, asks the host
 * for the permission (request_permission, answered with sp_module_answer_camera_permission now
 * or later, from any thread) and to start and stop a device; the host then pushes the device's
 * frames from any thread. The callbacks run on the main thread, inside a frame; any may be NULL.
 * A NULL host goes back to the virtual camera that films pictures. Main thread. */
typedef struct sp_camera_device {
  const char* name;
  int front_facing;
} sp_camera_device;
typedef struct sp_camera_host {
  void* user;
  void (*request_permission)(void* user);
  /* Width, height and rate are wishes; the frames say what came. */
  void (*start)(void* user, const char* device, int width, int height, int fps);
  void (*stop)(void* user, const char* device);
} sp_camera_host;
SP_API void sp_module_set_camera_host(sp_module* module, const sp_camera_host* host,
                                      const sp_camera_device* devices, size_t device_count);
SP_API void sp_module_answer_camera_permission(sp_module* module, int granted);
/* A frame of the running device; the pixels are copied before the call returns, and the newest
 * frame is what the module sees in its next frame (one of another size: the camera's size
 * changed). `rotation` is the degrees clockwise the picture must turn to stand upright, the
 * timestamp the host's. YUV 4:2:0 comes in three planes as Android's camera gives them: chroma
 * of half the width and height (rounded up), `uv_pixel_stride` bytes between chroma samples (1
 * planar, 2 interleaved). RGBA rows are `row_stride` bytes apart. Both return 0, with an error
 * line, for a side outside 1..4096, a NULL plane or a stride too small for the width. */
SP_API int sp_module_push_camera_frame_yuv420(sp_module* module, int width, int height,
                                              const uint8_t* y, int y_row_stride, const uint8_t* u,
                                              const uint8_t* v, int uv_row_stride,
                                              int uv_pixel_stride, int rotation,
                                              int64_t timestamp_ns);
SP_API int sp_module_push_camera_frame_rgba(sp_module* module, int width, int height,
                                            const uint8_t* rgba, int row_stride, int rotation,
                                            int64_t timestamp_ns);

#ifdef __cplusplus
}
#endif
#endif
