#pragma once
// Draws the loaded scenes with OpenGL ES 3.0 into the host's current context and framebuffer,
// from the same scene walk as the software renderer (platform/render/scene_walk.h), so both
// show the same things in the same order.
//
// GPU objects are made on first use and kept: a picture is uploaded once and again only when its
// pixels change (with its smaller levels, made on the CPU; a picture renewed every frame, as a
// camera's, without them), glyphs go once into an atlas, render textures get a framebuffer of
// their own.
// After the host reports a lost context, ContextLost() forgets every object without deleting it
// (the names died with the context); the next frame makes them anew.
//
// The GL state left behind for a host that shares the context: the framebuffer bound on entry
// is bound again, the viewport is (0, 0, width, height); no program, vertex array, array buffer
// or texture (unit 0 active) is bound; blending, depth test, scissor test and face culling are
// off, depth writes are on, the unpack alignment is 4, the clear colour is (0, 0, 0, 0) and the
// clear depth 1. Pictures are drawn with premultiplied blending off (straight alpha).
#include <cstddef>
#include <memory>
#include <string>

#include "engine/render/text.h"

namespace sp {

class Engine;

class GlRenderer {
 public:
  explicit GlRenderer(FontLoader fonts = {});
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // One frame of every loaded scene into the framebuffer bound now, `width` x `height` pixels.
  // Main thread, between frames, with the host's context current. True only when it drew. False,
  // with an error line, when no context is current, or when the current context is not the one
  // its objects were made in (a new context without ContextLost(): the objects are forgotten
  // and made anew on the next call, and the host's objects of the same names are left alone);
  // false too when the context has no OpenGL ES 3.0 or a side is outside 1..16384.
  bool Render(Engine& engine, int width, int height);
  // The context is gone: its objects are forgotten, not deleted.
  void ContextLost();
  // Deletes the objects while the context is still current (before it is destroyed).
  void Release();

  struct FrameStats {
    int drawCalls = 0;
    int textureUploads = 0;  // whole pictures and glyphs written into GPU textures
    size_t textures = 0;     // pictures kept on the GPU
  };
  const FrameStats& lastFrame() const { return stats_; }

 private:
  struct Gpu;
  bool Refuse(const char* reason);
  TextRenderer text_;
  std::unique_ptr<Gpu> gpu_;
  FrameStats stats_;
  std::string refusal_;  // why the last call drew nothing; empty after a drawn frame
};

// The engine's GL renderer (a Service of the engine), for hosts that draw through GL.
class GlScreenRenderer {
 public:
  // Its fonts come from the engine's resources.
  explicit GlScreenRenderer(Engine& engine);
  bool Render(int width, int height) { return renderer_.Render(engine_, width, height); }
  void ContextLost() { renderer_.ContextLost(); }
  GlRenderer& renderer() { return renderer_; }

 private:
  Engine& engine_;
  GlRenderer renderer_;
};

}  // namespace sp
