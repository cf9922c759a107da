#pragma once
// Software rasteriser: an RGBA colour buffer with a depth buffer, alpha-blended quads for the
// interface, coverage masks for glyphs and perspective-correct textured triangles for 3D.
//
// Pixel space: x to the right, y down, (0, 0) the top-left corner of the top-left pixel; a pixel
// is covered when its centre is. Colours are straight (not premultiplied) RGBA.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/picture/image.h"

namespace sp {

class Texture;

// Pixels [x0, x1) x [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  PixelRect Intersect(const PixelRect& other) const;
};

class RenderTarget {
 public:
  // Throws std::invalid_argument for a side outside 1..kMaxImageDimension.
  RenderTarget(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelRect bounds() const { return {0, 0, width_, height_}; }
  std::vector<uint8_t>& rgba() { return rgba_; }
  const std::vector<uint8_t>& rgba() const { return rgba_; }
  // 1 / view depth of what each pixel shows; 0 is nothing (infinitely far).
  std::vector<float>& depth() { return depth_; }

  void Clear(const Color& color);
  void ClearDepth();
  // Both within `area` only.
  void Clear(const Color& color, const PixelRect& area);
  Color PixelAt(int x, int y) const;  // out of range: transparent black
  // The picture; `opaque` sets every alpha to 255, as a screen shows it.
  Bitmap ToBitmap(bool opaque) const;

 private:
  int width_, height_;
  std::vector<uint8_t> rgba_;
  std::vector<float> depth_;
};

// Pixels of a picture to sample, rows top to bottom.
struct TexView {
  const uint8_t* rgba = nullptr;
  int width = 0, height = 0;
  explicit operator bool() const { return rgba && width > 0 && height > 0; }
};

// Keeps halved copies of pictures that are drawn much smaller than they are, so they do not
// shimmer. A copy is remade when its picture's pixels change.
class MipCache {
 public:
  // The copy of `texture` nearest in size to `scale` times the picture (1: the picture itself).
  TexView Level(const std::shared_ptr<Texture>& texture, float scale);
  // Every level of `texture`, the picture itself first, down to one pixel. Valid until the next
  // call for a picture whose pixels changed, or the next Trim.
  std::span<const TexView> Chain(const std::shared_ptr<Texture>& texture);
  // Forgets the copies of pictures nobody holds any more.
  void Trim();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<Texture> texture;
    const Texture* key = nullptr;
    const uint8_t* data = nullptr;
    int width = 0, height = 0;
    uint64_t checksum = 0;
    std::vector<Bitmap> levels;  // levels[0] is half the picture
    std::vector<TexView> chain;  // the picture, then levels
  };
  Entry& EntryOf(const std::shared_ptr<Texture>& texture, const TexView& full);
  static void Grow(Entry& e, const TexView& full, int wanted);
  std::vector<Entry> entries_;
};

struct QuadPaint {
  TexView texture;  // none: flat tint
  // The picture `texture` shows (or a smaller copy of): what a GPU renderer uploads.
  std::shared_ptr<Texture> picture;
  Vec2 uvMin{0, 0}, uvMax{1, 1};  // texture coordinates at the quad's corners, v up
  Color tint{1, 1, 1, 1};
};

// Fills the local rectangle [min, max] as `toPixels` places it, within `clip`.
void DrawQuad(RenderTarget& target, const Affine2& toPixels, Vec2 min, Vec2 max,
              const QuadPaint& paint, const PixelRect& clip);

// Blends `color` through an 8-bit coverage mask whose top-left pixel lands at (x, y).
void DrawMask(RenderTarget& target, const uint8_t* coverage, int width, int height, int x, int y,
              const Color& color, const PixelRect& clip);

// Threads that share the drawing of a picture. Work comes in parts; the calling thread takes
// parts too, so a picture never waits for a worker that is slow to wake.
class RenderWorkers {
 public:
  // `threads` counts the caller: 0 is half the cores, up to 4.
  explicit RenderWorkers(int threads = 0);
  ~RenderWorkers();
  RenderWorkers(const RenderWorkers&) = delete;
  RenderWorkers& operator=(const RenderWorkers&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }
  // Runs fn(0) .. fn(parts - 1), each once, and returns when all are done.
  void Run(int parts, const std::function<void(int)>& fn);

 private:
  void Work();
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int parts_ = 0, next_ = 0, running_ = 0;
  uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Interface drawing recorded in order, then replayed by several threads, each over its own
// rows of the target; the picture is the same for any number of threads. Pictures and glyph
// masks are referred to, not copied: they must outlive Draw.
class DrawList {
 public:
  void Quad(const Affine2& toPixels, Vec2 min, Vec2 max, const QuadPaint& paint);
  void Mask(const uint8_t* coverage, int width, int height, int x, int y, const Color& color);
  // Without workers: on this thread alone.
  void Draw(RenderTarget& target, RenderWorkers* workers = nullptr) const;
  size_t size() const { return commands_.size(); }

  // A quad (with toPixels, min, max, paint) or a mask (coverage, width, height, x, y and the
  // colour in paint.tint).
  struct Command {
    bool quad;
    Affine2 toPixels;
    Vec2 min, max;
    QuadPaint paint;
    const uint8_t* coverage;
    int width, height, x, y;
  };
  const std::vector<Command>& commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
};

// A corner of a triangle in clip space: x and y scaled so that -w..w spans the target, z its
// depth in front of the camera, w the divisor (z for a perspective view, 1 for an orthographic
// one).
struct ClipVertex {
  Vec4 position{0, 0, 0, 1};
  Vec2 uv{0, 0};
  Vec4 color{1, 1, 1, 1};  // multiplies the texture
};

struct TriangleState {
  TexView texture;
  // When set, `texture` and its smaller copies (MipCache::Chain): each run of pixels blends the
  // two levels its texel footprint lies between, so a plane seen at a slant stays smooth far off.
  std::span<const TexView> mips;
  std::shared_ptr<Texture> picture;  // what `texture` shows, for a GPU renderer
  // Depths kept, in front of the camera.
  float nearPlane = 0.01f;
  float farPlane = 1000;
  bool depthTest = true;
  bool depthWrite = true;
  bool blend = false;  // false: pixels below half alpha are dropped, the rest written opaque
};

// A triangle after the cut at the near and far planes and the divide, in target pixels.
struct ScreenVertex {
  float x, y;
  float invW;
  float zw;   // depth / w
  Vec2 uvw;   // uv / w
  Vec4 colw;  // colour / w
};

// The triangles of one view, drawn together: the target's rows are shared among threads, and
// each pixel sees its triangles in the order they were added, so the picture is the same for
// any number of threads.
class TriangleBatch {
 public:
  TriangleBatch(int width, int height) : width_(width), height_(height) {}
  // Either winding; the parts before the near or beyond the far plane are cut off.
  void Add(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
           const TriangleState& state);
  // Without workers: on this thread alone.
  void Draw(RenderTarget& target, RenderWorkers* workers = nullptr) const;
  size_t size() const { return triangles_.size(); }
  // The pixels its triangles may touch, within the target it was made for.
  PixelRect bounds() const;
  // Opaque pictures sampled once for each two pixels side by side (the even one and the next):
  // for a view drawn at twice its size and averaged down, at half the sampling.
  void SamplePairs(bool pairs) { pairs_ = pairs; }

 private:
  struct Triangle {
    ScreenVertex v[3];
    uint32_t state;
    bool orthographic;
  };
  int width_, height_;
  bool pairs_ = false;
  float minX_ = 1e30f, minY_ = 1e30f, maxX_ = -1e30f, maxY_ = -1e30f;
  std::vector<TriangleState> states_;
  std::vector<Triangle> triangles_;
};

// `from`, `factor` times the size of `to` on each side, averaged down into `to` within `area`
// (of `to`; all of it when empty): each pixel the mean of the factor x factor pixels it covers.
// Drawn so, edges come out smooth.
void Downsample(const RenderTarget& from, RenderTarget& to, int factor,
                RenderWorkers* workers = nullptr, PixelRect area = {});
// The reverse, each pixel repeated: what a view that does not clear starts from.
void Upsample(const RenderTarget& from, RenderTarget& to, int factor);

// One triangle at once, on this thread.
void DrawTriangle(RenderTarget& target, const ClipVertex& a, const ClipVertex& b,
                  const ClipVertex& c, const TriangleState& state);

// Straight-alpha "over" of one colour onto a pixel.
inline void BlendPixel(uint8_t* dst, float r, float g, float b, float a) {
  if (a <= 0) return;
  if (a >= 1) {
    dst[0] = static_cast<uint8_t>(r * 255.0f + 0.5f);
    dst[1] = static_cast<uint8_t>(g * 255.0f + 0.5f);
    dst[2] = static_cast<uint8_t>(b * 255.0f + 0.5f);
    dst[3] = 255;
    return;
  }
  const float keep = 1 - a;
  dst[0] = static_cast<uint8_t>(r * 255.0f * a + dst[0] * keep + 0.5f);
  dst[1] = static_cast<uint8_t>(g * 255.0f * a + dst[1] * keep + 0.5f);
  dst[2] = static_cast<uint8_t>(b * 255.0f * a + dst[2] * keep + 0.5f);
  dst[3] = static_cast<uint8_t>(a * 255.0f + dst[3] * keep + 0.5f);
}

}  // namespace sp
