#pragma once
// The software renderer: draws the loaded scenes from their own state, as a phone shows them,
// into a CPU picture. What is drawn, and in which order, comes from the scene walk
// (platform/render/scene_walk.h) that the GPU renderer shares; this side rasterises it on a few
// threads.
#include <memory>
#include <string>

#include "engine/render/raster.h"
#include "engine/render/text.h"

namespace sp {

class Engine;
class Button;

class SceneRenderer {
 public:
  explicit SceneRenderer(FontLoader fonts = {});
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // One frame of every loaded scene into `target`. Main thread, between frames.
  void Render(Engine& engine, RenderTarget& target);

  // The button a tap at `pixel` (target pixels, y down) would press on a target of this size:
  // the topmost graphic that takes rays decides, and the button is found on it or above it.
  // Null when that graphic has none, or nothing is hit.
  Button* ButtonAt(Engine& engine, int width, int height, Vec2 pixel);

  TextRenderer& text() { return *text_; }
  // Forgets the smaller copies of pictures; they are made again when drawn.
  void TrimMemory();
  // Threads that share a frame's pixels; 0 (the default): half the cores, up to 4.
  void SetThreads(int threads);
  // The screen's 3D view is drawn this many times wider and taller and averaged down, so that
  // its edges are smooth (1: drawn at the screen's size). 2 by default; the interface is drawn
  // at the screen's size either way.
  void SetSupersampling(int factor);

 private:
  struct Impl;
  std::unique_ptr<TextRenderer> text_;
  std::unique_ptr<Impl> impl_;
};

// The engine's own renderer (a Service of the engine), for screenshots and desktop players.
class ScreenRenderer {
 public:
  // Its fonts come from the engine's resources.
  explicit ScreenRenderer(Engine& engine);

  // The current frame at this size, opaque. Throws std::invalid_argument for a side outside
  // 1..kMaxImageDimension.
  Bitmap Capture(int width, int height);
  // A tap on the interface at a point of the engine's screen (pixels, origin bottom-left, y
  // up): presses the button there. True when one was pressed.
  bool PressAt(Vec2 screenPoint);

  SceneRenderer& renderer() { return renderer_; }

 private:
  Engine& engine_;
  SceneRenderer renderer_;
};

}  // namespace sp
