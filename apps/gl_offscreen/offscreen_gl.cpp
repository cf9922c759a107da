/*
 * Opens an OpenGL ES 3 context through EGL with no surface and draws into renderbuffers it owns.
 * Create makes the context and then binds a framebuffer of the asked size; Bind rebuilds that
 * framebuffer when the size changes, and Read copies the picture back to memory. The GL calls act
 * on whatever context is current on the calling thread, so Bind and Read need this one current
 * there. A framebuffer name of 0 means there is none yet, and a null context_ means there is no
 * usable context.
 */
#include "offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

namespace sp::gl {
namespace {

EGLDisplay SurfacelessDisplay() {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // The entry point belongs to an extension and is looked up at run time. A missing one gives the
  // same value as a missing display, so MakeContext needs a single test for both.
  if (!getPlatformDisplay) return EGL_NO_DISPLAY;
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

std::unique_ptr<OffscreenGl> OffscreenGl::Create(int width, int height, int samples,
                                                 std::string& error) {
  std::unique_ptr<OffscreenGl> gl(new OffscreenGl());
  gl->samples_ = std::max(0, samples);
  // On failure context_ is still null, so destroying the half-made object makes no EGL or GL call.
  if (!gl->MakeContext(error)) return nullptr;
  gl->Bind(width, height);
  return gl;
}

bool OffscreenGl::MakeContext(std::string& error) {
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) {
    error = "no EGL surfaceless display";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    error = "eglInitialize failed";
    return false;
  }
  display_ = display;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    error = "no OpenGL ES through EGL";
    return false;
  }
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // eglChooseConfig may succeed and still match nothing, hence the test of count as well.
  if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
    // Surfaceless drawing needs no surface type; some drivers list no pbuffer configs.
    const EGLint any[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    if (!eglChooseConfig(display, any, &config, 1, &count) || count < 1) {
      error = "no EGL config for OpenGL ES 3";
      return false;
    }
  }
  config_ = config;
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    error = "cannot create an OpenGL ES 3.0 context";
    return false;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    // context_ is not set yet, so the destructor would not free this context.
    eglDestroyContext(display, context);
    error = "cannot make the context current without a surface";
    return false;
  }
  // Set only after every step has worked: the destructor, Recreate and MakeCurrent take a non-null
  // context_ as a finished one.
  context_ = context;
  return true;
}

OffscreenGl::~OffscreenGl() {
  if (context_) {
    DropFramebuffer();
    // EGL puts off destroying a context while it is current, so it is released first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // The display stays initialised: EGL shares it in the process, and others may use it.
}

bool OffscreenGl::Recreate(std::string& error) {
  if (context_) {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    context_ = nullptr;
  }
  // These objects went with the old context. Their names are only forgotten, because deleting them
  // later could hit objects of the new context that have the same numbers.
  framebuffer_ = color_ = depth_ = resolveFramebuffer_ = resolveColor_ = 0;
  const int w = width_, h = height_;
  // The size is kept aside in w and h and put back by Bind. If MakeContext fails, the object stays
  // at 0 x 0 with no context.
  width_ = height_ = 0;
  if (!MakeContext(error)) return false;
  Bind(w, h);
  return true;
}

void OffscreenGl::ReleaseCurrent() {
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool OffscreenGl::MakeCurrent() {
  return context_ && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

void OffscreenGl::DropFramebuffer() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (color_) glDeleteRenderbuffers(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  if (resolveFramebuffer_) glDeleteFramebuffers(1, &resolveFramebuffer_);
  if (resolveColor_) glDeleteRenderbuffers(1, &resolveColor_);
  // With the names cleared, a second call deletes nothing and Bind sees that it must build anew.
  framebuffer_ = color_ = depth_ = resolveFramebuffer_ = resolveColor_ = 0;
}

void OffscreenGl::MakeFramebuffer() {
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // With a limit of 8, a request for 4 gives 4, 16 gives 8, and 1 or 0 gives 0, which is plain
  // single-sampled storage. Colour and depth must use the same count or the framebuffer is
  // incomplete.
  const int samples = samples_ > 1 ? std::min(samples_, static_cast<int>(maxSamples)) : 0;
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width_, height_);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  // glReadPixels cannot read a multisampled framebuffer, so Read first resolves into this
  // single-sampled one. It holds colour only, as depth is not read back.
  if (samples > 0) {
    glGenRenderbuffers(1, &resolveColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glGenFramebuffers(1, &resolveFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

void OffscreenGl::Bind(int width, int height) {
  // The last test covers the first call and the one from Recreate, where no framebuffer exists
  // whatever the size.
  if (width != width_ || height != height_ || !framebuffer_) {
    DropFramebuffer();
    width_ = width;
    height_ = height;
    MakeFramebuffer();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
}

std::vector<uint8_t> OffscreenGl::Read() {
  GLuint from = framebuffer_;
  if (resolveFramebuffer_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    // A multisample resolve needs equal source and destination rectangles, so this blit neither
    // scales nor flips.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    from = resolveFramebuffer_;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, from);
  const size_t row = static_cast<size_t>(width_) * 4;
  std::vector<uint8_t> bottomUp(row * height_), rgba(row * height_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  // GL returns the bottom row first. With a height of 3, output row 0 comes from row 2, row 1 from
  // row 1 and row 2 from row 0.
  for (int y = 0; y < height_; ++y)
    std::memcpy(&rgba[row * y], &bottomUp[row * (height_ - 1 - y)], row);
  // Puts the drawing framebuffer back, so that drawing can go on after a read without another
  // Bind.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  return rgba;
}

}  // namespace sp::gl
