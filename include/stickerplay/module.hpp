#pragma once
// C++ embedding API of the stickerplay module.
//
// The conventions of the C ABI (stickerplay.h) hold here too, repeated on each call:
// - "Any thread": callable from any thread at any time. "Main thread": only from the module's
//   main thread, the one that runs the frames (Frame, RunLive), on which every callback runs;
//   never from two threads at once.
// - "Not from a callback": made from inside one of the module's callbacks, the call is refused:
//   it returns false and the module logs an error line naming it.
// - Life cycle, one rule for every door (C, C++, Java), as stickerplay.h states it: destroy, a
//   frame or a live run from inside a callback is refused with an error line; the destructor on
//   another thread than the frames' ends the live run and waits for the frame under way; calls
//   racing with the destructor reach the whole module or do nothing; a frame or live run from a
//   second thread while the frames run is refused. A destructor cannot refuse: run from inside
//   a callback, it logs the refusal line and leaves the module allocated, stopped and silent,
//   and no later module can start in the process. Never destroy a Module from its callbacks.
// - Texts are UTF-8. Those handed in are copied; those handed to a callback live until the
//   callback returns.
// One module may exist in a process at a time; create and destroy it as often as needed. The
// version macros and sp_version() come with stickerplay.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stickerplay/stickerplay.h"

namespace stickerplay {

struct Settings {
  std::string dataFolder;            // persistent data: picture cache, preferences, shared files
  std::string resourcesFolder;       // empty: resources packaged in the library
  std::string platform = "android";  // android, linux-editor, osx-editor, windows-editor
  bool developmentBuild = false;     // keeps the module's log on after start
  std::string sampleContentBase;     // base address of the built-in sample content
  std::string recognitionEndpoint;   // image-recognition service base address
  std::string caBundle;              // extra CA certificates (PEM file) for HTTPS
  std::optional<uint64_t> randomSeed;
  int screenWidth = 1080;
  int screenHeight = 1920;
  // Accessibility: the system's text size (Android's fontScale, taken within 1.0..2.0) and its
  // reduced-motion setting.
  float textScale = 1.0f;
  bool reducedMotion = false;
};

// Errors a host can act on, in every build; the numbers are stickerplay.h's SP_ERROR_*.
enum class ErrorCode {
  Network = SP_ERROR_NETWORK,           // no answer: no connection, name lookup, timeout
  Tls = SP_ERROR_TLS,                   // the secure connection failed: certificate not trusted
  HttpStatus = SP_ERROR_HTTP_STATUS,    // the server answered with a status of 400 or more
  Decode = SP_ERROR_DECODE,             // a download or file does not decode
  Storage = SP_ERROR_STORAGE,           // the data folder cannot be written or read
  BadArgument = SP_ERROR_BAD_ARGUMENT,  // a host call with a value outside its range
  Gl = SP_ERROR_GL,                     // RenderGl drew nothing
};

// A file the module offers to the system's share sheet.
struct ShareRequest {
  std::string path;      // the file
  std::string mimeType;  // given by the module, else guessed from the file name
  std::optional<std::string> subject;
  std::optional<std::string> text;
};

// --- the host's cameras ---
struct CameraDevice {
  std::string name;
  bool frontFacing = false;
};

// What the host's camera layer does when the module asks. Called on the main thread, inside a
// frame.
struct CameraHost {
  // Ask the user; answer with Module::AnswerCameraPermission, now or later.
  std::function<void()> requestPermission;
  // Open the device and push its frames; size and rate are wishes, the frames say what came.
  std::function<void(const std::string& device, int width, int height, int fps)> start;
  std::function<void(const std::string& device)> stop;
};

// YUV 4:2:0 in three planes, as Android's camera gives it: chroma planes of half the width and
// height (rounded up), `uvPixelStride` bytes between chroma samples (1 planar, 2 interleaved).
// `rotation`: degrees clockwise the picture must turn to stand upright (a multiple of 90): the
// preview and the pictures posted for recognition are turned so. Android: the sensor orientation
// corrected for the display's rotation, as for any preview.
struct CameraFrameYuv420 {
  int width = 0, height = 0;
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int yRowStride = 0, uvRowStride = 0, uvPixelStride = 1;
  int rotation = 0;
  int64_t timestampNs = 0;
};

// --- the host's web views ---
// What the host's web views do when the module asks; `view` names the view. Called on the main
// thread, inside a frame.
struct WebViewHost {
  std::function<void(int view)> create;
  std::function<void(int view, const std::string& url)> load;
  // Screen pixels, origin at the top-left, y down; the whole screen for a full-screen view.
  std::function<void(int view, int x, int y, int width, int height)> place;
  std::function<void(int view)> show;
  std::function<void(int view)> hide;
  std::function<void(int view)> destroy;
};

// --- the host's network ---
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request for the host's network (Android: OkHttp or HttpURLConnection). Send it as it is:
// the method (GET or POST), the address, the headers (an empty value as an empty header) and the
// body; follow no redirect (the module follows them by its own rules: at most five, http and
// https only, from https to https only) and keep no cache. The module keeps the transfer timeout
// and the body limit itself; the connect timeout is the host's to keep. Certificates are the
// host's to verify, with its own trust store and network security config.
struct HttpRequest {
  uint64_t id = 0;  // names the request in the reports
  std::string method;
  std::string url;
  HttpHeaders headers;
  std::vector<uint8_t> body;
  int connectTimeoutMs = 0;
  int timeoutMs = 0;  // the whole transfer
};

// Called on the main thread, inside a frame (cancel also while the module is destroyed). A report
// may be made from inside start.
struct HttpTransport {
  std::function<void(const HttpRequest& request)> start;
  // The module no longer wants the request: stop it; later reports of it are dropped.
  std::function<void(uint64_t id)> cancel;
};

class SP_API Module {
 public:
  // A call for the host's Java object: method name, and the one text argument if any. Main
  // thread.
  using HostCallback =
      std::function<void(const std::string& method, const std::optional<std::string>& argument)>;
  // A log line. Mostly on the main thread, but a line may come from any of the module's threads,
  // one at a time. Lines the module logs while it runs come after it returns.
  using LogCallback = std::function<void(bool isError, const std::string& text)>;
  // An error: its code and where it happened. On the thread the error happened on (mostly the
  // main thread; a bad argument on the caller's), one at a time, in every build, beside the log
  // line. An error the callback itself causes is not reported.
  using ErrorCallback = std::function<void(ErrorCode code, const std::string& text)>;
  // The host's share sheet. An exception makes that share fail with its message.
  using ShareCallback = std::function<void(const ShareRequest& request)>;

  // Throws std::runtime_error when the settings are invalid or another module is running. The
  // log callback given here also hears what the module logs while it starts. The thread that
  // creates the module becomes its main thread.
  explicit Module(const Settings& settings, LogCallback log = nullptr);
  // Ends the live run and waits for the frame under way and the calls racing with it. Any
  // thread; not from a callback.
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Register (or, with nullptr, remove) the host and log callbacks. Any thread.
  void SetHostCallback(HostCallback callback);
  void SetLogCallback(LogCallback callback);
  void SetErrorCallback(ErrorCallback callback);

  // A host command: object name, method, one text. Queued; runs at the start of the next frame,
  // where an unknown object or method gives an error line. True when it was queued; false, with
  // an error line, when the queue is full (kMaxQueuedCommands commands, or kMaxQueuedBytes of
  // names and texts, wait), or when there is no module. A frame delivers at most
  // kCommandsPerFrame of them, in order. Any thread, also from a callback.
  bool SendMessage(const std::string& object, const std::string& method, const std::string& text);
  static constexpr size_t kMaxQueuedCommands = SP_MAX_QUEUED_COMMANDS;
  static constexpr size_t kMaxQueuedBytes = SP_MAX_QUEUED_BYTES;
  static constexpr size_t kCommandsPerFrame = SP_COMMANDS_PER_FRAME;

  // One frame of `seconds` of game time, as fast as the machine allows. A step is at most
  // kMaxFrameSeconds (0.25 s): a longer one, as after a stall, counts as that long. False when
  // refused (from a callback, or while another thread runs the frames). Main thread; not from a
  // callback.
  bool Frame(double seconds);
  static constexpr double kMaxFrameSeconds = SP_MAX_FRAME_SECONDS;
  // Frames at the target frame rate on the wall clock, each as long as the time that passed (at
  // most kMaxFrameSeconds), until Stop() or until `maxSeconds` (when above 0) of wall time have
  // gone by. A stop made before the run begins ends it at once. False when refused. Main thread;
  // not from a callback.
  bool RunLive(double maxSeconds = 0);
  // Ends the live run in progress, or the next one when none runs yet. Any thread, also from a
  // callback.
  void Stop();

  // Frames only when needed. After a frame, NextFrameSeconds says when the module next needs
  // one, in seconds: 0 for the next display frame (something moves or waits to be taken in);
  // more for a timed step due then (a countdown's next second, a routine's wait); kNoFrameNeeded
  // when nothing changes until the wake callback is heard (an idle screen). A host that follows
  // it runs and draws a frame only then, and passes the whole time since its last frame: a gap
  // up to the one it was told is taken whole as game time (only the part beyond it is clamped
  // to kMaxFrameSeconds), so game time and the host calls are those of a host that draws every
  // frame. A host that never asks is clamped as before. Calls that act at once between frames
  // (Click, PressAt, Back, AccessibilityAction) act at the game time of the last frame: after a
  // gap, run the frame first. Main thread.
  static constexpr double kNoFrameNeeded = SP_NO_FRAME_NEEDED;
  double NextFrameSeconds();
  // Hears that a frame is needed before the time NextFrameSeconds gave: a command, a touch, a
  // camera frame, a host report, or a download, decode or recognition a background thread
  // finished. Once per frame at most; from any thread, the module's own included, so it only
  // asks for the frame (Android: GLSurfaceView.requestRender(); iOS: unpause the CADisplayLink)
  // and never runs one itself. nullptr: none. Any thread.
  using WakeCallback = std::function<void()>;
  void SetWakeCallback(WakeCallback callback);

  // Main thread.
  int TargetFrameRate() const;  // -1: the platform's default rate
  double Time() const;          // game time in seconds
  uint64_t FrameCount() const;

  // Inspection and scripted input, as a test harness or desktop player needs them. Objects are
  // named by "Name", "Parent/Child" or "Name[i]" (the i-th object of that name). Main thread.
  std::optional<std::string> Dump(const std::string& path) const;  // JSON of its visible state
  bool SetText(const std::string& path, const std::string& text);  // a label's text
  bool Click(const std::string& path);                             // press its button

  // Touch input, safe from any thread and seen in the next frame. Positions are screen pixels with
  // the origin at the bottom-left and y up; phase 0 is down, 1 move, 2 up, 3 cancel (others are
  // ignored). The interface sees a finger first: one that goes down on it reaches no gesture, and
  // one lifted near where it went down on a button presses that button. Cancel (Android's
  // ACTION_CANCEL) lifts the finger without a tap, swipe or press. Fingers are numbered 0 to
  // kMaxFingers - 1 (32 fingers); a touch of another number is refused with an error line.
  // Between two frames the moves of a finger that follow one another count as its last one, and
  // past 256 touches each finger keeps only where it ended (an error line says so).
  static constexpr int kMaxFingers = SP_MAX_FINGERS;
  void Touch(int phase, int finger, float x, float y);
  // The same with the event's time on the host's monotonic clock, in nanoseconds (Android:
  // MotionEvent.getEventTimeNanos(), or getEventTime() x 1000000): how long a finger was down,
  // which tells a tap from a press, is then the time between its events, not between the frames
  // they reached.
  void Touch(int phase, int finger, float x, float y, int64_t eventTimeNs);
  // A swipe with this delta: about unit length for a brisk swipe, y up. Any thread.
  void Swipe(float dx, float dy);

  // Pictures of the current frame from the module's own software renderer; no window needed.
  // Main thread, between frames. RenderFrame fills `rgba` with width x height opaque 8-bit RGBA
  // pixels, rows top to bottom; Screenshot writes them as a PNG file. Both return false for a
  // side outside 1..16384, and Screenshot when the file cannot be written.
  bool RenderFrame(int width, int height, std::vector<uint8_t>& rgba);
  bool Screenshot(const std::string& pngPath, int width = 540, int height = 960);
  // A tap on the interface at a screen point (pixels, origin bottom-left, y up): presses the
  // button under it as a phone's touch would. True when a button was pressed. Main thread.
  bool PressAt(float x, float y);

  // The current frame through OpenGL ES 3.0, into the framebuffer bound in this thread's
  // current context, width x height pixels; true only when it drew: false for a side outside
  // 1..16384, a context without ES 3.0, no current context, or a context other than the one its
  // objects were made in (they are made anew on the next call). Main thread, between frames.
  // GlContextLost: the context and its objects are gone (a new surface); they are made anew on the
  // next RenderGl. The GL state left behind is listed with sp_module_render_gl in stickerplay.h.
  bool RenderGl(int width, int height);
  void GlContextLost();

  // The virtual camera films this picture (PNG or JPEG) from its next frame on. False, keeping
  // the picture shown so far, when the file cannot be read or decoded. Main thread.
  bool SetCameraPicture(const std::string& path);
  // What the user answers when the module next asks for the camera; granted until set. Main
  // thread, like the two calls below.
  void SetCameraPermission(bool granted);
  // What the page in the newest open web view does: sends a message to the module
  // ("uniwebview://video_ended"), or the user presses the view's close button. False when no
  // view is open.
  bool DeliverPageMessage(const std::string& url);
  bool PressWebViewClose();
  // Receives every file the module shares, on the main thread; without one, sharing is not
  // available. The request's texts live until the callback returns. Main thread.
  void SetShareCallback(ShareCallback callback);
  // Opens the app's page in the system settings, where a refused camera can be allowed (the
  // scanner's no-camera screen offers it); without one the button does nothing. Main thread.
  void SetAppSettingsCallback(std::function<void()> callback);

  // --- the host's cameras ---
  // From now on the module's camera is the host's: it lists these devices, asks the host for the
  // permission and to start and stop a device, and shows the frames the host pushes. A running
  // camera is stopped first. Main thread.
  void SetCameraHost(std::vector<CameraDevice> devices, CameraHost host);
  // Back to the virtual camera that films pictures (SetCameraPicture). Main thread.
  void ClearCameraHost();
  // The user's answer, from any thread; the module learns it in the next frame.
  void AnswerCameraPermission(bool granted);
  // A frame of the running device, from any thread; the pixels are copied (and converted) before
  // the call returns, and the newest frame is what the module sees in its next frame. A frame of
  // another size is a camera whose size changed. False, with an error logged (development builds)
  // and a BadArgument error (every build), for a side outside 1..4096, a missing plane or a
  // stride too small for the width.
  bool PushCameraFrameYuv420(const CameraFrameYuv420& frame);
  // RGBA bytes, rows top to bottom, `rowStride` bytes apart (at least width * 4).
  bool PushCameraFrameRgba(int width, int height, const uint8_t* rgba, int rowStride,
                           int rotation = 0, int64_t timestampNs = 0);
  // Frames pushed from now on are mirror images of the scene (a front camera that mirrors, as
  // iOS's videoMirrored does), left and right swapped as they come, before their rotation; false
  // (the start) for a camera that delivers the scene as it is, as Android's do. The preview and
  // the pictures posted for recognition show the scene upright either way. Any thread.
  void SetCameraMirrored(bool mirrored);

  // --- the host's network ---
  // Every request the module makes from now on (configurations, pictures, recognition, sounds,
  // web pages) goes to the host's network; those under way finish where they started. Without
  // one the module's own libcurl carries them. Main thread.
  void SetHttpTransport(HttpTransport transport);
  void ClearHttpTransport();
  // What the host's network did with a request, from any thread; the module takes it in its next
  // frame. First the answer's status and headers, then the body in any number of pieces, then
  // the end; or, without an answer, a failure: ErrorCode::Network, or ErrorCode::Tls when the
  // secure connection failed (the certificate was not trusted), with the platform's message.
  void HttpResponse(uint64_t id, int status, const HttpHeaders& headers);
  void HttpBody(uint64_t id, const uint8_t* data, size_t size);
  void HttpFinished(uint64_t id);
  void HttpFailed(uint64_t id, ErrorCode code, const std::string& message);

  // --- sound out ---
  // The host's output: from now on every playing sound is mixed for RenderAudio at this rate
  // (8000..192000) and channel count (1..8; mono is the mix of left and right, beyond two the
  // first two get left and right), and a sound's position and its end follow the samples
  // rendered. False for another format. Call it again to change the format. Main thread.
  bool AttachAudioOutput(int sampleRate, int channels);
  // Back to sounds that advance with game time. Waits for a RenderAudio under way. Main thread.
  void DetachAudioOutput();
  // Writes `frames` interleaved frames of the mix into `out` (frames x channels samples), or
  // nothing, returning false, when no output is attached. For the host's audio thread: it never
  // waits for the main thread and never allocates. Silence while the module is paused.
  bool RenderAudio(float* out, int frames);
  bool RenderAudio(int16_t* out, int frames);
  // The same into a buffer of `capacity` samples: false, writing nothing, when it holds fewer than
  // frames x the attached channel count.
  bool RenderAudio(float* out, int frames, size_t capacity);
  bool RenderAudio(int16_t* out, int frames, size_t capacity);
  // The attached output's channel count; 0 when none is attached. Any thread.
  int AudioOutputChannels() const;

  // --- the app's life cycle ---
  // The host's own pause (Activity.onPause), not the pauseGame command, which only lowers the
  // frame rate. From the call on, game time stands still and RenderAudio gives silence, with no
  // frame needed: frames while paused run nothing (they return true), so a render thread that
  // stops at once (GLSurfaceView.onPause) leaves the module silent and still. Resume goes on
  // where Pause stopped; the host's first step after it counts at most kMaxFrameSeconds. Any
  // thread, also from a callback.
  void Pause();
  void Resume();
  bool Paused() const;
  // The platform's low-memory signal (onTrimMemory): frees what is made again when needed, the
  // decoded pictures no scene object shows and the renderer's smaller copies of pictures. Main
  // thread.
  void TrimMemory();

  // --- the surface ---
  // The surface as it changes (rotation, a multi-window resize, a new surface): its size in
  // pixels (1..16384 a side), its density in pixels per dp (Android's DisplayMetrics.density,
  // 0.5..16) and its safe-area insets, the pixels system bars and cut-outs cover at each edge
  // (0..16384 each). The interface lays out anew within the safe area, the 3D cameras follow the
  // aspect, touches are read against the new size, and tap and swipe distances follow the
  // density. A new size cancels every finger down (phase 3 of Touch), as the surface under them
  // is gone. A value out of range is refused with an error line and false, keeping the old one.
  // Main thread.
  bool SetScreenSize(int width, int height);
  bool SetScreenDensity(float pixelsPerDp);
  bool SetSafeAreaInsets(int left, int top, int right, int bottom);

  // --- the back key ---
  // The system back action (onBackPressed): presses the Back button of the screen shown, as a
  // tap on it would. False when the screen shows none, so nothing handled it: the host then
  // finishes the activity itself. Main thread.
  bool Back();

  // --- the host's web views ---
  // Web views opened from now on are the host's; without one they are the in-process model the
  // host simulator uses (DeliverPageMessage, PressWebViewClose). Main thread.
  void SetWebViewHost(WebViewHost host);
  // Closes the host's open views and goes back to the model. Main thread.
  void ClearWebViewHost();
  // What the page in a host's view did, from any thread; the view hears it in the next frame.
  // Reports for a view that is gone are dropped.
  void WebViewPageFinished(int view, int statusCode, const std::string& url);
  void WebViewPageFailed(int view, int errorCode, const std::string& message);
  // A message from the page ("uniwebview://video_ended").
  void WebViewMessage(int view, const std::string& url);
  // The user closed the view (back, or the close button).
  void WebViewClosed(int view);

  // --- accessibility ---
  // The system's text size and reduced-motion setting changed (see Settings): labels grow where
  // their rectangles have room, at most `scale` (taken within 1.0..2.0; not a number: 1.0);
  // reduced motion tones down confetti, camera moves and other decoration, never game time or
  // what the host hears. Main thread.
  void SetTextScale(float scale);
  void SetReducedMotion(bool reduced);
  // The screen as a screen reader sees it, for an Android host's AccessibilityNodeProvider: a
  // JSON object {"language":"he","direction":"rtl","width":W,"height":H,"nodes":[...]} whose
  // nodes come in reading order, each {"id":N,"role":"button","label":"...","rect":[x,y,w,h],
  // "actions":["activate"]} with "disabled", "selected", "checked", "value", "min", "max" and
  // "list" (the id of the list it is an item of) when they apply. Roles: button, text, image,
  // slider, progress, list. Labels are in the current language; rectangles in screen pixels,
  // origin top-left, y down. An id stays the same while its element keeps its place. Main thread.
  std::string AccessibilityTree() const;
  // Does `action` ("activate", "increase", "decrease") to the node `id` of the current tree:
  // "activate" is the tap on it. False when the tree has no such node or it takes no such
  // action. Main thread.
  bool AccessibilityAction(uint32_t id, const std::string& action);
  // Hears, after a frame, that the tree changed and how: "screen" (another screen or scene),
  // "language", "text" (elements came, went or say something else) or "state" (disabled,
  // selected, checked, a value). Moves alone are not told. Main thread; nullptr: none.
  using AccessibilityCallback = std::function<void(const std::string& change)>;
  void SetAccessibilityCallback(AccessibilityCallback callback);

 private:
  friend struct ModuleAccess;  // the module library's own doors
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace stickerplay
