#pragma once
// An OpenGL ES 3.0 context without a window, as a host without a screen makes one: EGL's
// surfaceless platform, current on the thread that made it, drawing into a framebuffer of its
// own that can be read back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sp::gl {

class OffscreenGl {
 public:
  // Null, with the reason in `error`, when there is no such context here. `samples` above 1
  // asks for a multisampled framebuffer (resolved when read back).
  static std::unique_ptr<OffscreenGl> Create(int width, int height, int samples,
                                             std::string& error);
  ~OffscreenGl();
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Binds the framebuffer to draw into, making it this size first if it is another.
  void Bind(int width, int height);
  // The picture drawn, width x height RGBA, rows top to bottom.
  std::vector<uint8_t> Read();
  // Drops the context and makes a new one, as an app whose surface is recreated sees it.
  bool Recreate(std::string& error);
  // No context current on this thread, then this one again: a host between two surfaces.
  void ReleaseCurrent();
  bool MakeCurrent();

 private:
  OffscreenGl() = default;
  bool MakeContext(std::string& error);
  void MakeFramebuffer();
  void DropFramebuffer();
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* config_ = nullptr;
  unsigned framebuffer_ = 0, color_ = 0, depth_ = 0;
  unsigned resolveFramebuffer_ = 0, resolveColor_ = 0;
  int width_ = 0, height_ = 0, samples_ = 0;
};

}  // namespace sp::gl
