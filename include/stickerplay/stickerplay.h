#ifndef STICKERPLAY_H
#define STICKERPLAY_H
/* C ABI of the stickerplay module, for hosts in any language.
 *
 * Conventions, repeated on each call:
 * - "Any thread": the call may be made from any thread at any time. "Main thread": only from
 *   the module's main thread, the one that runs the frames (sp_module_frame, sp_module_run_live),
 *   on which every callback runs; never from two threads at once.
 * - "Not from a callback": made from inside one of the module's callbacks, the call is refused:
 *   it returns 0 and the module logs an error line naming it.
 * - Texts are UTF-8 and NUL-terminated. Texts handed in are read during the call only; the module
 *   copies what it keeps. Texts handed to a callback live until the callback returns: copy what
 *   you keep.
 * - A NULL module (or a NULL text where one is required) makes a call do nothing and return 0,
 *   -1 or NULL as its documentation says.
 * - Life cycle, one rule for every door (C, C++, Java):
 *   - A destroy, a frame or a live run from inside a callback is refused with an error line
 *     heard in every build; the module goes on.
 *   - A destroy from another thread while the frames run ends the live run, waits for the frame
 *     under way, then frees the module. A callback must not wait for the thread that destroys.
 *   - A call that races with destroy reaches the whole module or does nothing; once destroy has
 *     returned, calls on the handle do nothing (until a later module gets the same address).
 *   - The frames run on one thread at a time: a frame or live run from a second thread meanwhile
 *     is refused with an error line.
 * One module may exist in a process at a time; create and destroy it as often as needed. */
#include <stddef.h>
#include <stdint.h>

/* The version of this header. sp_version() returns the version of the library in use. */
#define STICKERPLAY_VERSION_MAJOR 0
#define STICKERPLAY_VERSION_MINOR 1
#define STICKERPLAY_VERSION_PATCH 0
#define STICKERPLAY_VERSION_STRING "0.1.0"
/* One number to compare: major * 10000 + minor * 100 + patch. */
#define STICKERPLAY_VERSION_NUMBER \
  (STICKERPLAY_VERSION_MAJOR * 10000 + STICKERPLAY_VERSION_MINOR * 100 + STICKERPLAY_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SP_API __attribute__((visibility("default")))
#else
#define SP_API
#endif

typedef struct sp_module sp_module;

/* Receives each call the module makes to its host: the method name, and its one text argument
 * (NULL for a call without one). Both texts live until the callback returns. Main thread. */
typedef void (*sp_host_callback)(void* user, const char* method, const char* argument);
/* Receives each log line: `level` is 0 for a log line, 1 for an error line; `text` lives until
 * the callback returns. Mostly on the main thread, but a line may come from any of the module's
 * threads (downloads, decoding), one at a time. A log callback may call back into the module;
 * lines the module logs meanwhile come after it returns. */
typedef void (*sp_log_callback)(void* user, int level, const char* text);

/* Errors a host can act on, in every build (the log goes quiet outside development builds): the
 * code says what failed, the text says where ("GET https://host/path: Unable to complete SSL
 * connection"). Each goes beside the log line that tells a developer the same. */
#define SP_ERROR_NETWORK 1      /* no answer: no connection, name lookup, timeout, too large */
#define SP_ERROR_TLS 2          /* the secure connection failed: certificate not trusted */
#define SP_ERROR_HTTP_STATUS 3  /* the server answered with a status of 400 or more */
#define SP_ERROR_DECODE 4       /* a download or file does not decode (JSON, picture, sound) */
#define SP_ERROR_STORAGE 5      /* the data folder cannot be written or read */
#define SP_ERROR_BAD_ARGUMENT 6 /* a host call with a value outside its range */
#define SP_ERROR_GL 7           /* sp_module_render_gl drew nothing */
/* Receives each error: one of the SP_ERROR_ codes and a text that lives until the callback
 * returns. On the thread the error happened on: mostly the main thread; a bad argument on the
 * thread of the call that had it. One at a time; an error the callback itself causes is not
 * reported. */
typedef void (*sp_error_callback)(void* user, int code, const char* text);

/* What a module starts with. Fill it with sp_settings_init, then set the fields you need: the
 * `size` field it sets lets later versions add fields at the end without breaking hosts built
 * against this header. Every text is copied at create. */
typedef struct sp_settings {
  size_t size;                      /* sizeof(sp_settings) as the host saw it; set by init */
  const char* data_folder;          /* required: persistent data folder */
  const char* resources_folder;     /* NULL: packaged resources */
  const char* platform;             /* NULL: "android" */
  int development_build;            /* nonzero keeps logging on */
  const char* sample_content_base;  /* NULL: the default sample address */
  const char* recognition_endpoint; /* NULL: none */
  const char* ca_bundle;            /* NULL: system CAs only */
  int has_random_seed;
  uint64_t random_seed;
  int screen_width;             /* 0: 1080 */
  int screen_height;            /* 0: 1920 */
  sp_log_callback log_callback; /* NULL: none; hears the lines logged while the module starts */
  void* log_user;               /* handed to log_callback */
  /* Accessibility: the system's text size (Android's fontScale; 0: 1.0; taken within 1.0..2.0)
   * and its reduced-motion setting (nonzero: less decorative motion). */
  float text_scale;
  int reduced_motion;
} sp_settings;

/* The library's version, STICKERPLAY_VERSION_NUMBER and STICKERPLAY_VERSION_STRING of the header
 * it was built from. The string is static. Any thread. */
SP_API int sp_version(void);
SP_API const char* sp_version_string(void);

/* Sets every field to its default (zero) and `size` to this header's sizeof(sp_settings). Any
 * thread. */
SP_API void sp_settings_init(sp_settings* settings);
/* Starts a module and loads its start scene; the thread that calls it becomes the main thread.
 * Returns NULL on failure and writes the reason into `error` (`error_size` bytes, cut to fit;
 * may be NULL): no settings, settings not made by sp_settings_init or from a newer header, a bad
 * setting, or another module still running. */
SP_API sp_module* sp_module_create(const sp_settings* settings, char* error, size_t error_size);
/* Frees the module: its scenes end, its threads are joined, no callback is called afterwards.
 * A live run on another thread is ended and the frame under way there is waited for; calls from
 * other threads that race with it, the audio render calls included, are either taken by the
 * module before it goes or ignored. Returns 1 when done, also for a NULL module or one already
 * destroyed (nothing to do); 0, freeing nothing, from inside a callback. Any thread; not from a
 * callback. */
SP_API int sp_module_destroy(sp_module* module);
/* Registers the callback that receives the module's calls to its host (NULL: none). Calls made
 * before the first one is registered are lost and logged as errors; those made while it is
 * removed again are lost. Any thread. */
SP_API void sp_module_set_host_callback(sp_module* module, sp_host_callback callback, void* user);
/* Registers the log callback (NULL: none), replacing the one given at create. Any thread. */
SP_API void sp_module_set_log_callback(sp_module* module, sp_log_callback callback, void* user);
/* Registers the error callback (NULL: none). Any thread. */
SP_API void sp_module_set_error_callback(sp_module* module, sp_error_callback callback, void* user);
/* A host command: object name, method, one text (NULL: empty). Queued and delivered at the start
 * of the next frame; an unknown object or method gives an error line then. Returns 1 when it was
 * queued; 0 for a NULL module, object or method, after destroy, or when the queue is full
 * (SP_MAX_QUEUED_COMMANDS commands, or SP_MAX_QUEUED_BYTES of names and texts, wait): an error
 * line says so, and the command is lost. A frame delivers at most SP_COMMANDS_PER_FRAME of them,
 * in order. Any thread, also from a callback. */
#define SP_MAX_QUEUED_COMMANDS 10000
#define SP_MAX_QUEUED_BYTES (64u << 20)
#define SP_COMMANDS_PER_FRAME 1000
SP_API int sp_module_send(sp_module* module, const char* object, const char* method,
                          const char* text);
/* One frame of `seconds` of game time, run at once; a step is at most SP_MAX_FRAME_SECONDS
 * (0.25 s): a longer one, as after a stall or a pause, counts as that long. Returns 1 when it
 * ran (also while paused, when it runs nothing); 0 when refused: from a callback, while another
 * thread runs the frames, or after destroy. Main thread; not from a callback. */
#define SP_MAX_FRAME_SECONDS 0.25
SP_API int sp_module_frame(sp_module* module, double seconds);
/* Runs frames at the target frame rate on the wall clock until sp_module_stop, or until
 * `max_seconds` (when above 0) have gone by, each as long as the time that passed, at most
 * SP_MAX_FRAME_SECONDS. A stop made before the run begins ends it at once.
 * Returns 1 after the run, 0 when refused. Main thread; not from a callback. */
SP_API int sp_module_run_live(sp_module* module, double max_seconds);
/* Ends the live run in progress, or the next one when none runs yet. Any thread, also from a
 * callback. */
SP_API void sp_module_stop(sp_module* module);
/* Frames only when needed. After a frame, sp_module_next_frame returns when the module next
 * needs one, in seconds: 0 for the next display frame (something moves or waits to be taken in);
 * more for a timed step due then (a countdown's next second, a routine's wait);
 * SP_NO_FRAME_NEEDED (-1) when nothing changes until the wake callback is heard (an idle screen;
 * also while paused, and for a NULL module). A host that follows it runs and draws a frame only
 * then, and passes sp_module_frame the whole time since its last frame: a gap up to the one it
 * was told is taken whole as game time (only the part beyond it is clamped to
 * SP_MAX_FRAME_SECONDS), so game time and the host calls are those of a host that draws every
 * frame. A host that never asks is clamped as before. Calls that act at once between frames
 * (sp_module_click, sp_module_press_at, sp_module_back, sp_module_accessibility_action) act at
 * the game time of the last frame: after a gap, run the frame first. Main thread. */
#define SP_NO_FRAME_NEEDED -1.0
SP_API double sp_module_next_frame(sp_module* module);
/* Hears that a frame is needed before the time sp_module_next_frame gave: a command, a touch, a
 * camera frame, a host report, or a download, decode or recognition a background thread
 * finished. Once per frame at most; from any thread, the module's own included, so it only asks
 * for the frame (Android: GLSurfaceView.requestRender(); iOS: unpause the CADisplayLink) and
 * never runs one itself (refused there, as from any callback). NULL: none. Any thread. */
typedef void (*sp_wake_callback)(void* user);
SP_API void sp_module_set_wake_callback(sp_module* module, sp_wake_callback callback, void* user);
/* The frame rate the module asks for; -1 for the platform's default (and for a NULL module).
 * Main thread. */
SP_API int sp_module_target_frame_rate(const sp_module* module);
/* The named object's state as JSON ("Name", "Parent/Child" or "Name[i]"), to free with
 * sp_string_free; NULL when there is no such object. Main thread, also from a callback. */
SP_API char* sp_module_dump(const sp_module* module, const char* path);
/* Frees a text the module returned (NULL: nothing). Any thread. */
SP_API void sp_string_free(char* text);
/* Sets a label's text; returns 0 when the object is missing or not a label. Main thread. */
SP_API int sp_module_set_text(sp_module* module, const char* path, const char* text);
/* Presses the object's button; returns 1 when it was pressed. Main thread. */
SP_API int sp_module_click(sp_module* module, const char* path);
/* Touch input, seen in the next frame: phase 0 down, 1 move, 2 up, 3 cancel (others are
 * ignored); positions in screen pixels, origin at the bottom-left, y up. A finger that goes down
 * on the interface belongs to it (no gesture hears of it); lifted near where it went down on a
 * button, it presses it. Cancel (Android's ACTION_CANCEL) lifts the finger without a tap, swipe
 * or press. Fingers are numbered 0 to SP_MAX_FINGERS - 1 (32 fingers); a touch of another number
 * is refused with an error line. Between two frames the moves of a finger that follow one another
 * count as its last one, and past 256 touches each finger keeps only where it ended (an error
 * line says so). Any thread. */
#define SP_MAX_FINGERS 32
SP_API void sp_module_touch(sp_module* module, int phase, int finger, float x, float y);
/* The same with the event's time on the host's monotonic clock, in nanoseconds (Android:
 * MotionEvent.getEventTimeNanos(), or getEventTime() x 1000000): how long a finger was down,
 * which tells a tap from a press, is then the time between its events, not between the frames
 * they reached. Any thread. */
SP_API void sp_module_touch_at(sp_module* module, int phase, int finger, float x, float y,
                               int64_t event_time_ns);
/* A swipe with this delta (about unit length for a brisk swipe, y up). Any thread. */
SP_API void sp_module_swipe(sp_module* module, float dx, float dy);

/* The current frame from the module's software renderer. render_frame writes width * height * 4
 * bytes of opaque RGBA, rows top to bottom, into `rgba` (`size` bytes long); screenshot writes a
 * PNG file. Both return 1 when done, 0 for a side outside 1..16384 (or a short buffer, or a file
 * that cannot be written). Main thread, between frames. */
SP_API int sp_module_render_frame(sp_module* module, int width, int height, uint8_t* rgba,
                                  size_t size);
SP_API int sp_module_screenshot(sp_module* module, const char* png_path, int width, int height);
/* A tap on the interface at a screen point (origin bottom-left, y up): presses the button under
 * it. Returns 1 when a button was pressed. Main thread. */
SP_API int sp_module_press_at(sp_module* module, float x, float y);

/* The virtual camera films this picture (PNG or JPEG file) from its next frame on. Returns 0,
 * keeping the picture shown so far, when the file cannot be read or decoded. Main thread. */
SP_API int sp_module_set_camera_picture(sp_module* module, const char* path);
/* What the user answers when the module next asks for the camera (nonzero: granted; granted
 * until set). Main thread. */
SP_API void sp_module_set_camera_permission(sp_module* module, int granted);
/* A message from the page in the newest open web view ("uniwebview://video_ended"), and the
 * user pressing that view's close button. Both return 0 when no view is open. Main thread. */
SP_API int sp_module_deliver_page_message(sp_module* module, const char* url);
SP_API int sp_module_press_web_view_close(sp_module* module);
/* The share sheet: called for every file the module shares; `subject` and `text` may be NULL.
 * Every text lives until the callback returns (the file itself stays). Return nonzero when the
 * file was shared, 0 to make the share fail. A NULL callback makes sharing unavailable.
 * Registration: main thread; the callback runs on the main thread. */
typedef int (*sp_share_callback)(void* user, const char* path, const char* mime_type,
                                 const char* subject, const char* text);
SP_API void sp_module_set_share_callback(sp_module* module, sp_share_callback callback, void* user);

/* Opens the app's page in the system's settings (Android: ACTION_APPLICATION_DETAILS_SETTINGS),
 * where the player can allow a camera that was refused: the scanner's no-camera screen offers
 * it. NULL (the start): the button does nothing. Registration and the call: main thread. */
typedef void (*sp_app_settings_callback)(void* user);
SP_API void sp_module_set_app_settings_callback(sp_module* module,
                                                sp_app_settings_callback callback, void* user);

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
 * changed). `rotation` is the degrees clockwise the picture must turn to stand upright (Android:
 * the sensor orientation corrected for the display's rotation): the preview and the pictures
 * posted for recognition are turned so. The timestamp is the host's. YUV 4:2:0 comes in three
 * planes as Android's camera gives them: chroma of half the width and height (rounded up),
 * `uv_pixel_stride` bytes between chroma samples (1 planar, 2 interleaved). RGBA rows are
 * `row_stride` bytes apart. Both return 0, with an error line (development builds) and
 * SP_ERROR_BAD_ARGUMENT (every build), for a side outside 1..4096, a NULL plane or a stride too
 * small for the width. */
SP_API int sp_module_push_camera_frame_yuv420(sp_module* module, int width, int height,
                                              const uint8_t* y, int y_row_stride, const uint8_t* u,
                                              const uint8_t* v, int uv_row_stride,
                                              int uv_pixel_stride, int rotation,
                                              int64_t timestamp_ns);
SP_API int sp_module_push_camera_frame_rgba(sp_module* module, int width, int height,
                                            const uint8_t* rgba, int row_stride, int rotation,
                                            int64_t timestamp_ns);
/* Frames pushed from now on are mirror images of the scene (nonzero: a front camera that mirrors,
 * as iOS's videoMirrored does), left and right swapped as they come, before their rotation; 0 (the
 * start) for a camera that delivers the scene as it is, as Android's do. The preview and the
 * pictures posted for recognition show the scene upright either way. Any thread. */
SP_API void sp_module_set_camera_mirrored(sp_module* module, int mirrored);

/* The host's network (Android: OkHttp or HttpURLConnection). After sp_module_set_http_transport
 * every request the module makes (configurations, pictures, recognition, sounds, web pages) goes
 * to `start`; those under way finish where they started, and a NULL transport goes back to the
 * module's own libcurl. Send each request as it is: the method (GET or POST), the address, the
 * headers (an empty value as an empty header) and the body; follow no redirect (the module
 * follows them by its own rules: at most five, http and https only, from https to https only)
 * and keep no cache. The module keeps the transfer timeout and the body limit itself; the
 * connect timeout is the host's to keep, and so are the certificates, verified with the
 * platform's trust store and network security config. `start` and `cancel` run on the main
 * thread, inside a frame (cancel also while the module is destroyed); the request's texts and
 * bytes live until start returns. Main thread. */
typedef struct sp_http_header {
  const char* name;
  const char* value;
} sp_http_header;
typedef struct sp_http_request {
  uint64_t id; /* names the request in the reports */
  const char* method;
  const char* url;
  const sp_http_header* headers;
  size_t header_count;
  const uint8_t* body;
  size_t body_size;
  int connect_timeout_ms;
  int timeout_ms; /* the whole transfer */
} sp_http_request;
typedef struct sp_http_transport {
  void* user;
  void (*start)(void* user, const sp_http_request* request);
  /* The module no longer wants the request: stop it; later reports of it are dropped. */
  void (*cancel)(void* user, uint64_t id);
} sp_http_transport;
SP_API void sp_module_set_http_transport(sp_module* module, const sp_http_transport* transport);
/* What the host's network did with a request, from any thread; the module takes it in its next
 * frame. First the answer's status and headers, then the body in any number of pieces, then the
 * end; or, without an answer, a failure: SP_ERROR_NETWORK, or SP_ERROR_TLS when the secure
 * connection failed (the certificate was not trusted), with the platform's message (may be
 * NULL). */
SP_API void sp_module_http_response(sp_module* module, uint64_t id, int status,
                                    const sp_http_header* headers, size_t header_count);
SP_API void sp_module_http_body(sp_module* module, uint64_t id, const uint8_t* data, size_t size);
SP_API void sp_module_http_finished(sp_module* module, uint64_t id);
SP_API void sp_module_http_failed(sp_module* module, uint64_t id, int error_code,
                                  const char* message);

/* Sound out. sp_module_audio_attach makes the host's output the module's: every playing sound
 * is then mixed for sp_module_audio_render at `sample_rate` (8000..192000) and `channels`
 * (1..8; mono is the mix of left and right, beyond two the first two get left and right), and a
 * sound's position and end follow the samples rendered. Returns 0 for another format; call it
 * again to change the format. Detach goes back to sounds that advance with game time; it waits
 * for a render under way. Both main thread. */
SP_API int sp_module_audio_attach(sp_module* module, int sample_rate, int channels);
SP_API void sp_module_audio_detach(sp_module* module);
/* For the host's audio thread: writes `frames` interleaved frames (frames * channels samples)
 * of 32-bit float or 16-bit samples; never waits for the main thread, never allocates. Silence
 * while the module is paused. Returns 0, writing nothing, when no output is attached. */
SP_API int sp_module_audio_render(sp_module* module, float* out, int frames);
SP_API int sp_module_audio_render_s16(sp_module* module, int16_t* out, int frames);

/* Drawing through OpenGL ES 3.0 into the host's own surface.
 * render_gl draws the current frame into the framebuffer bound in the calling thread's current
 * context (a GLSurfaceView.Renderer's onDrawFrame), width x height pixels. Main thread, between
 * frames. Returns 1 only when it drew; 0 for a side outside 1..16384, a context without ES 3.0,
 * no current context, or a context other than the one its GPU objects were made in (a new
 * context without gl_context_lost: an error line, and the objects are made anew on the next
 * call; the host's own objects are never touched). The module makes its GPU objects on first use
 * and keeps them while their pictures stay the same.
 * State left behind: the framebuffer bound on entry, viewport (0, 0, width, height), no program,
 * vertex array, buffer or texture bound (unit 0 active), blending, depth test, scissor test and
 * culling off, depth writes on, clear colour (0, 0, 0, 0), unpack alignment 4.
 * gl_context_lost tells the module that the context and all its objects are gone (the surface
 * was created anew, as onSurfaceCreated reports): it forgets them and makes new ones on the next
 * render_gl. */
SP_API int sp_module_render_gl(sp_module* module, int width, int height);
SP_API void sp_module_gl_context_lost(sp_module* module);

/* The app's life cycle, the host's own calls: not the pauseGame and resumeGame commands, which
 * only set the frame rate. After sp_module_pause (Activity.onPause) game time stands still and
 * the audio render gives silence, with no frame needed: frames while paused run nothing, so a
 * render thread that stops at once after it (GLSurfaceView.onPause) leaves the module silent and
 * still. sp_module_resume goes on where the pause stopped; the host's first step after it counts
 * at most SP_MAX_FRAME_SECONDS. sp_module_paused: 1 while paused. Any thread, also from a
 * callback. */
SP_API void sp_module_pause(sp_module* module);
SP_API void sp_module_resume(sp_module* module);
SP_API int sp_module_paused(const sp_module* module);
/* The platform's low-memory signal (onTrimMemory): frees what is made again when needed, the
 * decoded pictures no scene object shows and the renderer's smaller copies of pictures. Main
 * thread. */
SP_API void sp_module_trim_memory(sp_module* module);

/* The surface as it changes (rotation, a multi-window resize, a new surface): its size in pixels
 * (1..16384 a side), its density in pixels per dp (Android's DisplayMetrics.density, 0.5..16)
 * and its safe-area insets, the pixels system bars and cut-outs cover at each edge (0..16384
 * each). The interface lays out anew within the safe area, the 3D cameras follow the aspect,
 * touches are read against the new size, and tap and swipe distances follow the density. Each
 * returns 1 when set; 0, with an error line and the old value kept, for a value out of range.
 * Main thread. */
SP_API int sp_module_set_screen_size(sp_module* module, int width, int height);
SP_API int sp_module_set_screen_density(sp_module* module, float pixels_per_dp);
SP_API int sp_module_set_safe_area(sp_module* module, int left, int top, int right, int bottom);

/* The system back action (onBackPressed): presses the Back button of the screen shown, as a tap
 * on it would. Returns 1 when it did; 0 when the screen shows none, so nothing handled it: the
 * host then finishes the activity itself. Main thread. */
SP_API int sp_module_back(sp_module* module);

/* The host's web views. After sp_module_set_web_view_host, web views the module opens are the
 * host's: it is asked to create a view, load a page, place it (screen pixels, origin top-left, y
 * down; the whole screen for a full screen view), show, hide and destroy it, each call naming the
 * view by its id. The callbacks run on the main thread, inside a frame; any may be NULL. A NULL
 * host closes the host's views and goes back to the in-process model (the one
 * sp_module_deliver_page_message drives). Main thread. */
typedef struct sp_web_view_host {
  void* user;
  void (*create)(void* user, int view);
  void (*load)(void* user, int view, const char* url);
  void (*place)(void* user, int view, int x, int y, int width, int height);
  void (*show)(void* user, int view);
  void (*hide)(void* user, int view);
  void (*destroy)(void* user, int view);
} sp_web_view_host;
SP_API void sp_module_set_web_view_host(sp_module* module, const sp_web_view_host* host);
/* What the page in a host's view did, from any thread; the view hears it in the next frame.
 * Reports for a view that is gone are dropped. `message` is a page's message URL
 * ("uniwebview://video_ended"); closed is the user's back or close. */
SP_API void sp_module_web_view_page_finished(sp_module* module, int view, int status_code,
                                             const char* url);
SP_API void sp_module_web_view_page_failed(sp_module* module, int view, int error_code,
                                           const char* message);
SP_API void sp_module_web_view_message(sp_module* module, int view, const char* url);
SP_API void sp_module_web_view_closed(sp_module* module, int view);

/* The system's text size and reduced-motion setting changed (see sp_settings): labels grow
 * where their rectangles have room, at most `scale` (taken within 1.0..2.0; not a number: 1.0);
 * reduced motion tones down confetti, camera moves and other decoration, never game time or what
 * the host hears. Main thread. */
SP_API void sp_module_set_text_scale(sp_module* module, float scale);
SP_API void sp_module_set_reduced_motion(sp_module* module, int reduced);

/* Accessibility, for the platform's screen reader (an Android host's AccessibilityNodeProvider).
 * accessibility_tree returns the screen as JSON, to free with sp_string_free (NULL for a NULL
 * module): {"language":"he","direction":"rtl","width":W,"height":H,"nodes":[...]}, the nodes in
 * reading order, each {"id":N,"role":"button","label":"...","rect":[x,y,w,h],"actions":[...]}
 * with "disabled", "selected", "checked", "value", "min", "max" and "list" (the id of its list)
 * when they apply. Roles: button, text, image, slider, progress, list; labels in the current
 * language; rectangles in screen pixels, origin top-left, y down; an id stays while its element
 * keeps its place. accessibility_action does "activate" (the tap on it), "increase" or
 * "decrease" to a node of the current tree; returns 1 when done, 0 for no such node or action.
 * The callback hears, after a frame, that the tree changed: "screen", "language", "text" or
 * "state" (moves alone are not told); NULL: none. All main thread; the callback runs on it. */
SP_API char* sp_module_accessibility_tree(const sp_module* module);
SP_API int sp_module_accessibility_action(sp_module* module, uint32_t id, const char* action);
typedef void (*sp_accessibility_callback)(void* user, const char* change);
SP_API void sp_module_set_accessibility_callback(sp_module* module,
                                                 sp_accessibility_callback callback, void* user);

#ifdef __cplusplus
}
#endif
#endif
