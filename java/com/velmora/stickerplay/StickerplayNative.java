package com.velmora.stickerplay;

/**
 * The stickerplay module, embedded through its JNI library "stickerplay_jni".
 *
 * <p>One module exists at a time; it can be created and destroyed any number of times. {@link
 * #send}, {@link #touch}, {@link #swipe}, {@link #stop}, {@link #destroy}, the log and error
 * listeners, the camera's frames and answers and the host's reports (web views, network) may be
 * called from any thread, {@link #renderAudio} from the audio thread. The frame calls ({@link
 * #frame}, {@link #runLive}, or the module's own thread from {@link #start}) run on one thread at a
 * time, the module's main thread: that is where the host's {@code
 * com.velmora.unity.CustomUnityPlayer} receives its calls and where the camera, web-view, share
 * and network listeners are called; the log and error listeners are called on whichever of the
 * module's threads wrote the line. The calls marked "only while no other thread runs the frames"
 * take the frames' turn for their length. The host class is found through the class loader that
 * loaded this class.
 *
 * <p>Life cycle, the same rule as the C and C++ interfaces: {@link #destroy}, a frame, a live run
 * or {@link #start} from inside a callback (a host method, a listener) throws {@link
 * IllegalStateException} after an error line, and the module goes on. {@link #destroy} from
 * another thread while the frames run (onDestroy on the UI thread while the render thread is in
 * a frame) ends the live run, waits for the frame under way and then frees the module; a callback
 * must not wait for the thread that destroys. A call that races with destroy reaches the whole
 * module or finds none. The frame calls run on one thread at a time: one from a second thread
 * meanwhile throws {@link IllegalStateException}.
 */
public final class StickerplayNative {
  static {
    System.loadLibrary("stickerplay_jni");
  }

  private StickerplayNative() {}

  /** Receives the module's log lines, on the thread that writes them. */
  public interface LogListener {
    void onLog(boolean isError, String text);
  }

  /**
   * Creates the module; it loads its start scene and sends "unityIsReady" on its first frame.
   *
   * @throws IllegalStateException when a module exists already
   * @throws IllegalArgumentException when the settings are invalid
   */
  public static native void create(StickerplaySettings settings);

  /**
   * Ends the live run, waits for the frame under way and frees the module. Any thread, not from a
   * callback. No module: nothing happens.
   */
  public static native void destroy();

  public static native boolean isCreated();

  /** Commands that may wait for the frames; a send beyond is refused. */
  public static final int MAX_QUEUED_COMMANDS = 10000;

  /** Bytes of names and texts that may wait for the frames; a send beyond is refused. */
  public static final int MAX_QUEUED_BYTES = 64 << 20;

  /** Commands a frame delivers at most, in order; the rest wait for the next frames. */
  public static final int COMMANDS_PER_FRAME = 1000;

  /**
   * A host command: the object's name ("Bridge"), the method and its one text. Queued for the next
   * frame. True when it was queued; false when there is no module to take it, or when the queue is
   * full ({@link #MAX_QUEUED_COMMANDS} commands or {@link #MAX_QUEUED_BYTES} wait): the command is
   * lost then, with an error line. Any thread.
   */
  public static native boolean send(String object, String method, String text);

  /** The longest step of game time a frame takes, in seconds. */
  public static final double MAX_FRAME_SECONDS = 0.25;

  /**
   * One frame of {@code seconds} of game time, on the calling thread; a step longer than {@link
   * #MAX_FRAME_SECONDS} counts as that long. While {@link #pause paused} it runs nothing.
   */
  public static native void frame(double seconds);

  /**
   * Frames at the target frame rate on the calling thread, until {@link #stop} or until {@code
   * maxSeconds} (when above 0) have gone by.
   */
  public static native void runLive(double maxSeconds);

  /** Runs live frames on a thread of the module's own, attached to this VM, until stopped. */
  public static native void start();

  /**
   * Ends the live run in progress, or the next one when none runs yet; waits for the module's own
   * thread when it runs.
   */
  public static native void stop();

  /** {@link #nextFrameSeconds} when nothing changes until the wake listener is heard. */
  public static final double NO_FRAME_NEEDED = -1;

  /**
   * Frames only when needed: after a frame, when the module next needs one, in seconds. 0: the
   * next display frame (something moves or waits to be taken in); more: a timed step due then;
   * {@link #NO_FRAME_NEEDED}: nothing changes until the wake listener is heard (an idle screen;
   * also while paused). A host that follows it (GLSurfaceView in RENDERMODE_WHEN_DIRTY) runs and
   * draws a frame only then and passes {@link #frame} the whole time since its last one: a gap up
   * to the one it was told is taken whole as game time, only the part beyond it is clamped to
   * {@link #MAX_FRAME_SECONDS}. Calls that act at once between frames (back, accessibility
   * actions) act at the game time of the last frame: after a gap, run the frame first. Only
   * while no other thread runs the frames.
   */
  public static native double nextFrameSeconds();

  /**
   * Hears that a frame is needed before the time {@link #nextFrameSeconds} gave: a command, a
   * touch, a camera frame, a host report, or a download or decode a background thread finished.
   * At most once per frame, on any thread (the module's own included, attached to this VM): it
   * only asks for the frame (GLSurfaceView.requestRender()) and never runs one. Null: none. Any
   * thread.
   */
  public static native void setWakeListener(Runnable listener);

  /**
   * The target frame rate; -1 is the platform's default rate. Only while no other thread runs the
   * frames.
   */
  public static native int targetFrameRate();

  /**
   * The visible state of a named object as JSON ("Name", "Parent/Child", "Name[i]"); null when
   * there is none. Only while no other thread runs the frames.
   */
  public static native String dump(String path);

  /** Fingers are numbered 0 to {@code MAX_FINGERS - 1}; a touch of another is refused. */
  public static final int MAX_FINGERS = 32;

  /**
   * A finger: phase 0 down, 1 move, 2 up, 3 cancel (ACTION_CANCEL: lifted without a tap, swipe or
   * press); screen pixels, origin bottom-left, y up. A finger numbered outside 0 to {@link
   * #MAX_FINGERS} - 1 is refused with an error line. Between two frames the moves of a finger
   * that follow one another count as its last one, and past 256 touches each finger keeps only
   * where it ended.
   */
  public static native void touch(int phase, int finger, float x, float y);

  /**
   * The same with the event's time, {@code MotionEvent.getEventTimeNanos()} (or {@code
   * getEventTime()} x 1000000): how long a finger was down, which tells a tap from a press, is
   * then the time between its events, not between the frames they reached. Any thread.
   */
  public static native void touchAt(int phase, int finger, float x, float y, long eventTimeNanos);

  /** A swipe with this delta: about unit length for a brisk swipe, y up. */
  public static native void swipe(float dx, float dy);

  /**
   * Draws the current frame with OpenGL ES 3.0 into the framebuffer bound in the calling thread's
   * current context, {@code width} x {@code height} pixels: from a GLSurfaceView.Renderer's
   * onDrawFrame, after that thread's {@link #frame}. True only when it drew: false when a side is
   * outside 1..16384, the context has no ES 3.0, no context is current, or the context is not the
   * one the module's objects were made in (they are made anew on the next call). Only while no
   * other thread runs the frames.
   */
  public static native boolean renderGl(int width, int height);

  /**
   * The GL context and everything in it are gone (onSurfaceCreated of a new surface): the
   * module makes its GPU objects anew on the next {@link #renderGl}. On the thread that renders.
   */
  public static native void glContextLost();

  /** Null: the log lines are dropped. */
  public static native void setLogListener(LogListener listener);

  // --- errors a host can act on ---

  /** No answer: no connection, name lookup, timeout. */
  public static final int ERROR_NETWORK = 1;
  /** The secure connection failed: the certificate is not trusted, the handshake failed. */
  public static final int ERROR_TLS = 2;
  /** The server answered with a status of 400 or more. */
  public static final int ERROR_HTTP_STATUS = 3;
  /** A download or file does not decode (JSON, picture, sound). */
  public static final int ERROR_DECODE = 4;
  /** The data folder cannot be written or read. */
  public static final int ERROR_STORAGE = 5;
  /** A call with a value outside its range (a camera frame of a bad size or stride). */
  public static final int ERROR_BAD_ARGUMENT = 6;
  /** {@link #renderGl} drew nothing. */
  public static final int ERROR_GL = 7;

  /**
   * Receives the errors a host can act on, in every build (the log goes quiet outside development
   * builds), beside the log line that says the same: one of the {@code ERROR_} codes and where it
   * happened. On the thread the error happened on: mostly the module's main thread; a bad argument
   * on the thread of the call that had it. One at a time.
   */
  public interface ErrorListener {
    void onError(int code, String text);
  }

  /** Null: the errors are dropped. Any thread. */
  public static native void setErrorListener(ErrorListener listener);

  // --- the host's network ---

  /**
   * The host's network: an OkHttp {@code Call} or an {@code HttpURLConnection} per request, on
   * the app's own threads, with the platform's trust store, network security config and proxy.
   * Called on the module's main thread, inside a frame ({@code cancel} also while the module is
   * destroyed).
   */
  public interface HttpTransport {
    /**
     * Send the request as it is: the method (GET or POST), the address, the headers (an empty value
     * as an empty header) and the body. Follow no redirect (OkHttp: {@code followRedirects(false)};
     * HttpURLConnection: {@code setInstanceFollowRedirects(false)}): the module follows them by its
     * own rules (at most five, http and https only, from https to https only). Keep no cache. The
     * module keeps the transfer timeout and the body limit itself; the connect timeout is yours.
     * Report with {@link #httpResponse}, {@link #httpBody} and {@link #httpFinished}, or {@link
     * #httpFailed}, from any thread, also from inside this call.
     */
    void start(
        long id,
        String method,
        String url,
        String[] headerNames,
        String[] headerValues,
        byte[] body,
        int connectTimeoutMs,
        int timeoutMs);

    /** The module no longer wants the request: stop it; later reports of it are dropped. */
    void cancel(long id);
  }

  /**
   * Every request the module makes from now on (configurations, pictures, recognition, sounds, web
   * pages) goes to the transport; those under way finish where they started. Null: back to the
   * module's own libcurl. Only while no other thread runs the frames.
   */
  public static native void setHttpTransport(HttpTransport transport);

  /** The answer's status and headers (two arrays of one length); any thread. */
  public static native void httpResponse(
      long id, int status, String[] headerNames, String[] headerValues);

  /** A piece of the answer's body: {@code length} bytes of {@code data} from {@code offset}. */
  public static native void httpBody(long id, byte[] data, int offset, int length);

  /** The whole body has come. */
  public static native void httpFinished(long id);

  /**
   * No answer: {@link #ERROR_NETWORK}, or {@link #ERROR_TLS} when the secure connection failed (an
   * {@code SSLException}), with the platform's message.
   */
  public static native void httpFailed(long id, int errorCode, String message);

  // --- the host's cameras ---

  /** The host's camera layer, called on the module's main thread. */
  public interface CameraListener {
    /** Ask the user; answer with {@link #answerCameraPermission}, now or later. */
    void onPermissionRequest();

    /** Open the device and push its frames; size and rate are wishes, the frames say what came. */
    void onStart(String device, int width, int height, int fps);

    void onStop(String device);
  }

  /**
   * From now on the module's camera is the host's: these devices (names and which face the user),
   * this listener. Null listener: back to the virtual camera that films pictures. A running camera
   * is stopped first. Only while no other thread runs the frames.
   */
  public static native void setCameraHost(
      String[] names, boolean[] frontFacing, CameraListener listener);

  /** The user's answer, from any thread; the module learns it in its next frame. */
  public static native void answerCameraPermission(boolean granted);

  /**
   * Frames pushed from now on are mirror images of the scene (a front camera that mirrors), left
   * and right swapped as they come, before their rotation; false (the start) for a camera that
   * delivers the scene as it is, as Android's Camera2 and CameraX do. The preview and the pictures
   * posted for recognition show the scene upright either way. Any thread.
   */
  public static native void setCameraMirrored(boolean mirrored);

  /**
   * A frame of the running device in the layout of {@code android.media.Image}'s YUV_420_888
   * planes: direct buffers, chroma of half the width and height (rounded up), {@code uvPixelStride}
   * bytes between chroma samples. {@code rotation}: degrees clockwise the picture must turn to
   * stand upright (CameraX's {@code ImageInfo.getRotationDegrees()}; with Camera2 the sensor
   * orientation corrected for the display's rotation): the preview and the pictures posted for
   * recognition are turned so. Any thread; the pixels are converted before the call returns, so the buffers
   * may be reused at once. False, with an error logged (development builds) and {@link
   * #ERROR_BAD_ARGUMENT} (every build), for a side outside 1..4096.
   *
   * @throws IllegalArgumentException for a buffer that is not direct or too small for the strides
   */
  public static native boolean pushCameraFrameYuv420(
      int width,
      int height,
      java.nio.ByteBuffer y,
      int yRowStride,
      java.nio.ByteBuffer u,
      java.nio.ByteBuffer v,
      int uvRowStride,
      int uvPixelStride,
      int rotation,
      long timestampNs);

  /** The same for RGBA bytes in a direct buffer, rows {@code rowStride} bytes apart. */
  public static native boolean pushCameraFrameRgba(
      int width,
      int height,
      java.nio.ByteBuffer rgba,
      int rowStride,
      int rotation,
      long timestampNs);

  // --- sound out ---

  /**
   * The host's output (an AudioTrack): from now on every playing sound is mixed for {@link
   * #renderAudio} at this rate (8000..192000) and channel count (1..8), and a sound's position and
   * end follow the samples rendered. False for another format. Only while no other thread runs the
   * frames.
   */
  public static native boolean attachAudioOutput(int sampleRate, int channels);

  /** Back to sounds that advance with game time. */
  public static native void detachAudioOutput();

  /**
   * For the host's audio thread: fills {@code frames} interleaved frames of the attached channel
   * count into {@code out}. Never waits for the module's frames. Silence while {@link #pause
   * paused}. False, writing nothing, when no output is attached.
   *
   * @throws IllegalArgumentException when {@code out} holds fewer than {@code frames} times the
   *     attached channel count (or {@code channels}, when more) samples; nothing is written
   */
  public static native boolean renderAudio(float[] out, int frames, int channels);

  /** The same as 16-bit samples. */
  public static native boolean renderAudio(short[] out, int frames, int channels);

  // --- the host's web views ---

  /** The host's web views, called on the module's main thread; {@code view} names the view. */
  public interface WebViewListener {
    void onCreate(int view);

    void onLoad(int view, String url);

    /** Screen pixels, origin at the top-left; the whole screen for a full-screen view. */
    void onPlace(int view, int x, int y, int width, int height);

    void onShow(int view);

    void onHide(int view);

    void onDestroy(int view);
  }

  /**
   * Web views opened from now on are the host's. Null: the host's views close and the module's
   * in-process model takes over again. Only while no other thread runs the frames.
   */
  public static native void setWebViewListener(WebViewListener listener);

  /** The page of a host's view finished loading; from any thread. */
  public static native void webViewPageFinished(int view, int statusCode, String url);

  public static native void webViewPageFailed(int view, int errorCode, String message);

  /** A message URL from the page ("uniwebview://video_ended"). */
  public static native void webViewMessage(int view, String url);

  /** The user closed the view. */
  public static native void webViewClosed(int view);

  // --- the app's life cycle ---

  /**
   * The app's own pause (Activity.onPause), not the pauseGame command, which only lowers the frame
   * rate. From the call on, game time stands still and {@link #renderAudio} gives silence, with no
   * frame needed: frames while paused run nothing, so the render thread may stop at once, as
   * GLSurfaceView.onPause does. Any thread, also from a callback.
   */
  public static native void pause();

  /**
   * Goes on where {@link #pause} stopped (Activity.onResume); the first step after it counts at most
   * {@link #MAX_FRAME_SECONDS}. Any thread, also from a callback.
   */
  public static native void resume();

  public static native boolean isPaused();

  /**
   * The platform's low-memory signal (onTrimMemory, onLowMemory): frees what is made again when
   * needed, the decoded pictures no scene object shows and the renderer's smaller copies of
   * pictures. Only while no other thread runs the frames.
   */
  public static native void trimMemory();

  // --- the surface ---

  /**
   * The surface's new size in pixels, 1..16384 a side (onSurfaceChanged): the interface lays out
   * anew, the 3D cameras follow the aspect and touches are read against it. False, with an error
   * line and the old size kept, for a side out of range. Only while no other thread runs the
   * frames.
   */
  public static native boolean setScreenSize(int width, int height);

  /**
   * Pixels per dp (DisplayMetrics.density), 0.5..16: tap and swipe distances follow it. False, with
   * an error line, out of range. Only while no other thread runs the frames.
   */
  public static native boolean setScreenDensity(float pixelsPerDp);

  /**
   * The pixels system bars and cut-outs cover at each edge (WindowInsets), 0..16384 each: the
   * interface lays out within the rest. False, with an error line, out of range. Only while no
   * other thread runs the frames.
   */
  public static native boolean setSafeAreaInsets(int left, int top, int right, int bottom);

  // --- the back key ---

  /**
   * The system back action (onBackPressed): presses the Back button of the screen shown, as a tap
   * would. False when the screen shows none, so nothing handled it: finish the activity then. Only
   * while no other thread runs the frames.
   */
  public static native boolean back();

  // --- share ---

  /** The system's share sheet, called on the module's main thread. */
  public interface ShareListener {
    /**
     * Offer the file; {@code subject} and {@code text} may be null. Return false (or throw) to make
     * the share fail.
     */
    boolean onShare(String path, String mimeType, String subject, String text);
  }

  /** Null: sharing is not available. Only while no other thread runs the frames. */
  public static native void setShareListener(ShareListener listener);

  /** Opens the app's page in the system settings, called on the module's main thread. */
  public interface AppSettingsListener {
    /** Android: start ACTION_APPLICATION_DETAILS_SETTINGS for the app's package. */
    void onOpenAppSettings();
  }

  /**
   * The scanner's no-camera screen offers the settings, where a refused camera can be allowed.
   * Null: its button does nothing. Only while no other thread runs the frames.
   */
  public static native void setAppSettingsListener(AppSettingsListener listener);

  /**
   * Presses the button on a named object, as a test host scripts a tap; false when there is no
   * such button or it did not take the press. Only while no other thread runs the frames.
   */
  public static native boolean click(String path);

  // --- accessibility ---

  /**
   * The system's text size changed: labels grow where their rectangles have room, at most
   * {@code scale} (taken within 1.0 to 2.0). Only while no other thread runs the frames.
   */
  public static native void setTextScale(float scale);

  /**
   * The system's reduced-motion setting changed: confetti, camera moves and other decoration are
   * toned down; game time and the host's calls stay the same. Only while no other thread runs
   * the frames.
   */
  public static native void setReducedMotion(boolean reduced);

  /**
   * The screen as a screen reader sees it, for an AccessibilityNodeProvider: a JSON object
   * {"language":"he","direction":"rtl","width":W,"height":H,"nodes":[...]} whose nodes come in
   * reading order, each {"id":N,"role":"button","label":"...","rect":[x,y,w,h],
   * "actions":["activate"]} with "disabled", "selected", "checked", "value", "min", "max" and
   * "list" when they apply. Labels are in the current language, rectangles in screen pixels
   * from the top-left; an id stays while its element keeps its place. Only while no other
   * thread runs the frames.
   */
  public static native String accessibilityTree();

  /**
   * Does "activate" (the tap on it), "increase" or "decrease" to a node of the current tree;
   * false when there is no such node or it takes no such action. Only while no other thread runs
   * the frames.
   */
  public static native boolean accessibilityAction(int id, String action);

  /** Told, on the module's main thread after a frame, that the tree changed. */
  public interface AccessibilityListener {
    /** {@code change}: "screen", "language", "text" or "state". */
    void onAccessibilityChanged(String change);
  }

  /** Null: none. Only while no other thread runs the frames. */
  public static native void setAccessibilityListener(AccessibilityListener listener);
}
