package com.velmora.stickerplay.test;

/** The test's GL surface: a headless OpenGL ES 3.0 context current on the calling thread. */
final class GlHarness {
  static {
    System.loadLibrary("sp_gl_harness");
  }

  private GlHarness() {}

  /** Null when made, else why not. */
  static native String create(int width, int height);

  /** A new context in place of the old one, as a recreated surface gives. */
  static native boolean recreate();

  /** Binds the framebuffer, as a GLSurfaceView does before onDrawFrame. */
  static native void bind();

  /** 0xRRGGBB at (x, y), y down. */
  static native int pixel(int x, int y);

  static native void destroy();
}
