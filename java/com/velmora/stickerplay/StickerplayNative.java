package com.velmora.stickerplay;

/**
 * The stickerplay module, embedded through its JNI library "stickerplay_jni".
 *
 * <p>One module exists at a time; it can be created and destroyed any number of times. {@link
 * #send}, {@link #touch}, {@link #swipe} and {@link #stop} may be called from any thread. The frame
 * calls ({@link #frame}, {@link #runLive}, or the module's own thread from {@link #start}) run on
 * one thread at a time, the module's main thread: that is where the host's {@code
 * com.velmora.unity.CustomUnityPlayer} receives its calls and where the log listener is called.
 * The host class is found through the class loader that loaded this class.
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

  /** Stops the frames, waits for them to end and frees the module. No module: nothing happens. */
  public static native void destroy();

  public static native boolean isCreated();

  /**
   * A host command: the object's name ("Bridge"), the method and its one text. Queued for the next
   * frame; false when there is no module to take it.
   */
  public static native boolean send(String object, String method, String text);

  /** One frame of {@code seconds} of game time, on the calling thread. */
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

  /** A finger: phase 0 down, 1 move, 2 up; screen pixels, origin bottom-left, y up. */
  public static native void touch(int phase, int finger, float x, float y);

  /** A swipe with this delta: about unit length for a brisk swipe, y up. */
  public static native void swipe(float dx, float dy);

  /**
   * Draws the current frame with OpenGL ES 3.0 into the framebuffer bound in the calling thread's
   * current context, {@code width} x {@code height} pixels: from a GLSurfaceView.Renderer's
   * onDrawFrame, after that thread's {@link #frame}. False when a side is outside 1..16384 or the
   * context has no ES 3.0. Only while no other thread runs the frames.
   */
  public static native boolean renderGl(int width, int height);

  /**
   * The GL context and everything in it are gone (onSurfaceCreated of a new surface): the
   * module makes its GPU objects anew on the next {@link #renderGl}. On the thread that renders.
   */
  public static native void glContextLost();

  /** Null: the log lines are dropped. */
  public static native void setLogListener(LogListener listener);
}
