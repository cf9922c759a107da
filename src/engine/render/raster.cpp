/*
 * Draws quads, coverage masks and textured triangles into an RGBA buffer on the CPU, with a depth
 * per pixel in which larger means nearer. DrawList and TriangleBatch only record; their Draw
 * replays the record for separate groups of rows, which RenderWorkers::Run hands to its threads
 * and the caller. Groups never share a row and keep the recorded order, so pixels need no lock and
 * the thread count does not change the picture. Recorded pixels and coverage are pointed to, not
 * copied, and must stay alive until Draw returns. MipCache supplies reduced levels for pictures
 * drawn small.
 */
#include "engine/render/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/picture/texture.h"

namespace sp {
namespace {

// 0..1, and 0 for what is not a number.
float Clamp01(float v) {
  return v > 0 ? (v < 1 ? v : 1) : 0;
}

// A colour factor of 0..1 as 0..256, so that (byte * factor) >> 8 scales a channel.
uint32_t Factor(float v) {
  return static_cast<uint32_t>(Clamp01(v) * 256.0f + 0.5f);
}

struct Px {
  uint32_t r, g, b, a;  // 0..255
};

// "Over" with integer weights; `a` 0..255.
inline void BlendInt(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return;
  if (a >= 255) {
    dst[0] = static_cast<uint8_t>(r);
    dst[1] = static_cast<uint8_t>(g);
    dst[2] = static_cast<uint8_t>(b);
    dst[3] = 255;
    return;
  }
  // Alpha of 128 and more is raised by one so that it weighs against 256 and the division is a
  // shift. With a = 128, 200 over 100 gives (200 * 129 + 100 * 127) >> 8 = 150. Colours passed in
  // must not exceed 255, or the result would not fit its byte.
  const uint32_t w = a + (a >> 7), keep = 256 - w;
  dst[0] = static_cast<uint8_t>((r * w + dst[0] * keep) >> 8);
  dst[1] = static_cast<uint8_t>((g * w + dst[1] * keep) >> 8);
  dst[2] = static_cast<uint8_t>((b * w + dst[2] * keep) >> 8);
  dst[3] = static_cast<uint8_t>(a + ((dst[3] * keep) >> 8));
}

// The copy reads four bytes at whatever alignment, in memory order. LerpPacked treats all four
// bytes alike, so the machine's byte order does not matter.
inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Two pixels mixed channel by channel, t of 256 towards y: two channels per multiply.
inline uint32_t LerpPacked(uint32_t x, uint32_t y, uint32_t t) {
  // The weights sum to 256, so a channel reaches at most 255 * 256 = 65280 and stays in its 16-bit
  // lane without carrying into the neighbour. The second pair is shifted down before the multiply,
  // which leaves its result in the upper bytes already, so it only needs the mask. At t = 0 the
  // result is exactly x.
  const uint32_t s = 256 - t;
  const uint32_t rb = (((x & 0x00FF00FFu) * s + (y & 0x00FF00FFu) * t) >> 8) & 0x00FF00FFu;
  const uint32_t ga = (((x >> 8) & 0x00FF00FFu) * s + ((y >> 8) & 0x00FF00FFu) * t) & 0xFF00FF00u;
  return rb | ga;
}

// Bilinear, pixel centres at half-integers, edges clamped; (u, v) with v up.
inline Px Sample(const TexView& tex, float u, float v) {
  // The negated comparisons also catch NaN, which becomes -1. The limits keep the fixed-point
  // product below within an int: a side of 16384 reaches 2 * 16384 * 256 = 8388608.
  if (!(u >= -1.0f)) u = -1.0f;
  if (!(u <= 2.0f)) u = 2.0f;
  if (!(v >= -1.0f)) v = -1.0f;
  if (!(v <= 2.0f)) v = 2.0f;
  // Position in 1/256 of a texel, moved back by half a texel so that whole numbers fall on texel
  // centres. In a picture 4 wide, u = 0.5 gives 512 - 128 = 384, which is texel 1 with weight 128,
  // halfway to texel 2. v is turned over because rows start at the top.
  const int fx = static_cast<int>(u * static_cast<float>(tex.width) * 256.0f) - 128;
  const int fy = static_cast<int>((1 - v) * static_cast<float>(tex.height) * 256.0f) - 128;
  const int maxX = tex.width - 1, maxY = tex.height - 1;
  int x0 = fx >> 8, y0 = fy >> 8;
  uint32_t tx = static_cast<uint32_t>(fx & 255), ty = static_cast<uint32_t>(fy & 255);
  // The weight is cleared along with the index: left of the first centre, clamping the index alone
  // would still mix in texel 1 and the border colour would waver.
  if (x0 < 0) x0 = 0, tx = 0;
  if (y0 < 0) y0 = 0, ty = 0;
  if (x0 >= maxX) x0 = maxX, tx = 0;
  if (y0 >= maxY) y0 = maxY, ty = 0;
  const int x1 = std::min(x0 + 1, maxX), y1 = std::min(y0 + 1, maxY);
  const size_t stride = static_cast<size_t>(tex.width) * 4;
  const uint8_t* row0 = tex.rgba + static_cast<size_t>(y0) * stride;
  const uint8_t* row1 = tex.rgba + static_cast<size_t>(y1) * stride;
  const uint32_t top = LerpPacked(Load(row0 + x0 * 4), Load(row0 + x1 * 4), tx);
  const uint32_t bottom = LerpPacked(Load(row1 + x0 * 4), Load(row1 + x1 * 4), tx);
  uint8_t p[4];
  const uint32_t mixed = LerpPacked(top, bottom, ty);
  std::memcpy(p, &mixed, 4);
  return {p[0], p[1], p[2], p[3]};
}

// The two levels around `lod` (log2 of texels per pixel of mips[0]), blended only in the middle
// half between them: the seam between levels stays soft, and three quarters of the pixels take
// one bilinear sample, not two.
Px SampleMip(std::span<const TexView> mips, float lod, float u, float v) {
  // NaN takes this way too. In a long enough chain, a lod of 2.2 reads level 2 alone, 2.5 mixes
  // levels 2 and 3 equally and 2.8 reads level 3 alone.
  if (!(lod > 0)) return Sample(mips[0], u, v);
  const int last = static_cast<int>(mips.size()) - 1;
  const int l = static_cast<int>(lod);
  if (l >= last) return Sample(mips[last], u, v);
  const float f = lod - static_cast<float>(l);
  if (f <= 0.25f) return Sample(mips[l], u, v);
  if (f >= 0.75f) return Sample(mips[l + 1], u, v);
  // Stretches 0.25..0.75 to 0..256, so the mix meets the single-level cases at both ends without a
  // jump.
  const uint32_t t = static_cast<uint32_t>((f - 0.25f) * 512.0f);
  const Px a = Sample(mips[l], u, v);
  const Px b = Sample(mips[l + 1], u, v);
  const uint32_t s = 256 - t;
  return {(a.r * s + b.r * t) >> 8, (a.g * s + b.g * t) >> 8, (a.b * s + b.b * t) >> 8,
          (a.a * s + b.a * t) >> 8};
}

// log2 of the texels of `tex` one pixel step covers, the longer of the two steps.
float Lod(const TexView& tex, float dudx, float dvdx, float dudy, float dvdy) {
  // Lengths stay squared, which saves two roots; the factor 0.5 at the end turns the log2 of the
  // square into that of the length.
  const float w = static_cast<float>(tex.width), h = static_cast<float>(tex.height);
  const float x = dudx * dudx * w * w + dvdx * dvdx * h * h;
  const float y = dudy * dudy * w * w + dvdy * dvdy * h * h;
  const float rho2 = std::max(x, y);
  // A step of one texel or less, or NaN, means full size. A huge or infinite step gives 64, past
  // the end of the chain, where SampleMip settles on the last level.
  if (!(rho2 > 1) || !(rho2 < 1e30f)) return rho2 > 1 ? 64.0f : 0.0f;
  // log2 from the float's bits, the mantissa taken as linear: off by under 0.09, which only
  // moves the blend between two levels a little, at a fraction of std::log2's cost.
  uint32_t bits;
  std::memcpy(&bits, &rho2, 4);
  // A float's exponent sits above 23 mantissa bits with a bias of 127. For a step of 4 texels rho2
  // is 16 and its bits scale to 131; 131 - 127 = 4, halved is 2, the quarter-size level.
  return 0.5f * (static_cast<float>(bits) * (1.0f / 8388608.0f) - 127.0f);
}

// Averages blocks of 2 x 2 pixels, adding 2 so that the division rounds: 10, 11, 12, 12 give 47 /
// 4 = 11. A side of 1 stays 1 and reads its single row or column twice; a side of 5 becomes 2,
// from pixels 0 to 3.
Bitmap Halve(const uint8_t* rgba, int width, int height) {
  Bitmap out;
  out.width = std::max(1, width / 2);
  out.height = std::max(1, height / 2);
  out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
  for (int y = 0; y < out.height; ++y) {
    const int sy0 = std::min(2 * y, height - 1), sy1 = std::min(2 * y + 1, height - 1);
    for (int x = 0; x < out.width; ++x) {
      const int sx0 = std::min(2 * x, width - 1), sx1 = std::min(2 * x + 1, width - 1);
      const uint8_t* p[4] = {rgba + (static_cast<size_t>(sy0) * width + sx0) * 4,
                             rgba + (static_cast<size_t>(sy0) * width + sx1) * 4,
                             rgba + (static_cast<size_t>(sy1) * width + sx0) * 4,
                             rgba + (static_cast<size_t>(sy1) * width + sx1) * 4};
      uint8_t* d = &out.rgba[(static_cast<size_t>(y) * out.width + x) * 4];
      for (int i = 0; i < 4; ++i)
        d[i] = static_cast<uint8_t>((p[0][i] + p[1][i] + p[2][i] + p[3][i] + 2) / 4);
    }
  }
  return out;
}

// Lets EntryOf notice pixels rewritten at the same address. It reads words at even steps, 121 of
// them at most, so looking up a large picture costs no more than a small one; the byte count is
// mixed in as well.
uint64_t Checksum(const std::vector<uint8_t>& rgba) {
  uint64_t hash = 1469598103934665603ull ^ rgba.size();
  const size_t words = rgba.size() / 4;
  const size_t step = std::max<size_t>(1, words / 61);
  for (size_t i = 0; i < words; i += step) {
    uint32_t word;
    std::memcpy(&word, &rgba[i * 4], 4);
    hash = (hash ^ word) * 1099511628211ull;
  }
  return hash;
}

}  // namespace

// Rectangles that do not overlap give ends at or before their starts, so callers ask empty()
// before they loop or index.
PixelRect PixelRect::Intersect(const PixelRect& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

RenderTarget::RenderTarget(int width, int height) : width_(width), height_(height) {
  if (width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension)
    throw std::invalid_argument("RenderTarget: size " + std::to_string(width) + " x " +
                                std::to_string(height));
  // Depth 0 stands for nothing drawn yet: the depth test wants a larger value, and visible
  // surfaces have a positive one.
  rgba_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  depth_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
}

// Colour only; the depths stay as they were until ClearDepth. The added 0.5 rounds, so 0.5 becomes
// 128.
void RenderTarget::Clear(const Color& color) {
  const uint8_t px[4] = {static_cast<uint8_t>(Clamp01(color.r) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.g) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.b) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.a) * 255 + 0.5f)};
  for (size_t i = 0; i < rgba_.size(); i += 4) std::memcpy(&rgba_[i], px, 4);
}

void RenderTarget::ClearDepth() {
  std::fill(depth_.begin(), depth_.end(), 0.0f);
}

// Unlike the clear of the whole target, this one also resets the depths inside the area, row by
// row. The area is cut to the target first, so it may reach outside.
void RenderTarget::Clear(const Color& color, const PixelRect& area) {
  const PixelRect a = bounds().Intersect(area);
  if (a.empty()) return;
  const uint8_t px[4] = {static_cast<uint8_t>(Clamp01(color.r) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.g) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.b) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.a) * 255 + 0.5f)};
  for (int y = a.y0; y < a.y1; ++y) {
    const size_t row = static_cast<size_t>(y) * width_;
    for (int x = a.x0; x < a.x1; ++x) std::memcpy(&rgba_[(row + x) * 4], px, 4);
    std::fill(depth_.begin() + static_cast<ptrdiff_t>(row + a.x0),
              depth_.begin() + static_cast<ptrdiff_t>(row + a.x1), 0.0f);
  }
}

// A point outside the target reads as transparent black, so callers may probe past the edges.
Color RenderTarget::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  const uint8_t* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Bitmap RenderTarget::ToBitmap(bool opaque) const {
  Bitmap out{width_, height_, rgba_};
  if (opaque)
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return out;
}

// ---- pictures drawn small ----

MipCache::Entry& MipCache::EntryOf(const std::shared_ptr<Texture>& texture, const TexView& full) {
  // The address is compared first because it is cheap, and the weak reference then confirms it: a
  // new texture may be given the address of a destroyed one, whose reference locks to null and
  // cannot match. Holding textures weakly also keeps the cache from prolonging their life.
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.key == texture.get() && e.texture.lock() == texture;
  });
  if (it == entries_.end()) {
    Entry entry;
    entry.texture = texture;
    entry.key = texture.get();
    entries_.push_back(std::move(entry));
    it = entries_.end() - 1;
  }
  Entry& e = *it;
  const uint64_t checksum = Checksum(texture->pixels());
  // Levels and chain are dropped together, since the chain's views point into the levels. The new
  // state is noted at once, so the next lookup of an unchanged picture keeps what Grow has built.
  if (e.data != full.rgba || e.width != full.width || e.height != full.height ||
      e.checksum != checksum) {
    e.levels.clear();
    e.chain.clear();
    e.data = full.rgba;
    e.width = full.width;
    e.height = full.height;
    e.checksum = checksum;
  }
  return e;
}

// Adds levels until there are `wanted` or the picture is down to 1 x 1. levels[0] is half size,
// and later ones are made from the level before, so a longer chain continues the work already
// done.
void MipCache::Grow(Entry& e, const TexView& full, int wanted) {
  while (static_cast<int>(e.levels.size()) < wanted) {
    const TexView from = e.levels.empty() ? full
                                          : TexView{e.levels.back().rgba.data(),
                                                    e.levels.back().width, e.levels.back().height};
    if (from.width == 1 && from.height == 1) break;
    e.levels.push_back(Halve(from.rgba, from.width, from.height));
  }
}

TexView MipCache::Level(const std::shared_ptr<Texture>& texture, float scale) {
  if (!texture || texture->pixels().empty()) return {};
  const TexView full{texture->pixels().data(), texture->width(), texture->height()};
  if (!(scale < 0.75f)) return full;
  // Takes the last level that is not smaller than the drawn size. A scale of 0.2 gives log2(5) =
  // 2.3, so level 2, a quarter of the size, which is then drawn at 0.8. A scale of 0.6 gives 0 and
  // the full picture.
  const int wanted = std::min(12, static_cast<int>(std::floor(std::log2(1.0f / scale))));
  if (wanted < 1) return full;
  Entry& e = EntryOf(texture, full);
  Grow(e, full, wanted);
  if (e.levels.empty()) return full;
  // Level 1 is stored at index 0, and a small picture may run out of levels before `wanted`; the
  // smallest one serves then.
  const Bitmap& level = e.levels[std::min<size_t>(wanted, e.levels.size()) - 1];
  return {level.rgba.data(), level.width, level.height};
}

// Returns views with the full picture at index 0 and level i at index i, the numbering SampleMip
// expects. The span points into the cache entry, so it is for use before the picture changes or
// Trim drops the entry.
std::span<const TexView> MipCache::Chain(const std::shared_ptr<Texture>& texture) {
  if (!texture || texture->pixels().empty()) return {};
  const TexView full{texture->pixels().data(), texture->width(), texture->height()};
  Entry& e = EntryOf(texture, full);
  if (e.chain.empty()) {
    // More than can be needed: a side of 16384 is down to 1 after 14 halvings, and Grow stops
    // there.
    Grow(e, full, 32);
    e.chain.push_back(full);
    for (const Bitmap& level : e.levels)
      e.chain.push_back({level.rgba.data(), level.width, level.height});
  }
  return e.chain;
}

void MipCache::Trim() {
  std::erase_if(entries_, [](const Entry& e) { return e.texture.expired(); });
}

// ---- the interface ----

void DrawQuad(RenderTarget& target, const Affine2& toPixels, Vec2 min, Vec2 max,
              const QuadPaint& paint, const PixelRect& clip) {
  // Works backwards: pixel centres are taken through the inverse transform into the quad's own
  // space, where the test is against a plain rectangle whatever the rotation. An empty quad, NaN
  // corners or a transform without an inverse draw nothing.
  if (!(max.x > min.x) || !(max.y > min.y) || paint.tint.a <= 0) return;
  Affine2 inv;
  if (!toPixels.Invert(inv)) return;
  const Vec2 corners[4] = {toPixels.Apply(min), toPixels.Apply({max.x, min.y}), toPixels.Apply(max),
                           toPixels.Apply({min.x, max.y})};
  float bx0 = corners[0].x, bx1 = corners[0].x, by0 = corners[0].y, by1 = corners[0].y;
  for (const Vec2& c : corners) {
    bx0 = std::min(bx0, c.x);
    bx1 = std::max(bx1, c.x);
    by0 = std::min(by0, c.y);
    by1 = std::max(by1, c.y);
  }
  // NaN and infinity have no int value, so they must be turned away before the box is converted.
  if (!std::isfinite(bx0) || !std::isfinite(bx1) || !std::isfinite(by0) || !std::isfinite(by1))
    return;
  PixelRect area = clip.Intersect(target.bounds());
  area =
      area.Intersect({static_cast<int>(std::floor(bx0)), static_cast<int>(std::floor(by0)),
                      static_cast<int>(std::ceil(bx1)) + 1, static_cast<int>(std::ceil(by1)) + 1});
  if (area.empty()) return;

  const bool flat = !paint.texture;
  const uint32_t tr = Factor(paint.tint.r), tg = Factor(paint.tint.g), tb = Factor(paint.tint.b),
                 ta = Factor(paint.tint.a);
  // Factors run to 256 but a channel ends at 255: 256 becomes 255 and 128 becomes 127.
  const uint32_t fr = std::min(255u, tr * 255 / 256), fg = std::min(255u, tg * 255 / 256),
                 fb = std::min(255u, tb * 255 / 256), fa = std::min(255u, ta * 255 / 256);
  const uint8_t flatPixel[4] = {static_cast<uint8_t>(fr), static_cast<uint8_t>(fg),
                                static_cast<uint8_t>(fb), 255};
  const Vec2 size = max - min;
  const Vec2 uvSpan = paint.uvMax - paint.uvMin;
  const Vec2 d = inv.axisX;  // local step per pixel to the right
  const Vec2 uvStep = d / size * uvSpan;
  const int width = target.width();

  for (int y = area.y0; y < area.y1; ++y) {
    // Local point of this row at x = 0; the point at pixel position s is base + d * s, so the row
    // needs one transform and additions after that.
    const Vec2 base = inv.Apply({0.0f, static_cast<float>(y) + 0.5f});
    // The pixel centres px + 0.5 whose local point lies in [min, max), per axis.
    float lo = -1e30f, hi = 1e30f;
    bool empty = false;
    for (int k = 0; k < 2 && !empty; ++k) {
      // The row runs parallel to this pair of sides, so it is inside or outside as a whole, and
      // dividing by d would be useless.
      if (std::abs(d[k]) < 1e-12f) {
        empty = base[k] < min[k] || base[k] >= max[k];
      } else {
        // Positions where the row crosses the two sides of this axis, swapped when the local axis
        // runs leftwards. With min 0, max 10, base -3 and d 0.5 they are 6 and 26, which makes x0
        // = 6 and x1 = 26, centres 6.5 to 25.5.
        float a = (min[k] - base[k]) / d[k], b = (max[k] - base[k]) / d[k];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
      }
    }
    if (empty || !(hi > lo)) continue;
    // Rounding up at both ends lets a centre exactly on the left crossing count and one on the
    // right not, so two quads that meet there do not both blend it. The limits of 1e9 keep the
    // conversion within int.
    const int x0 = std::max(area.x0, static_cast<int>(std::ceil(std::max(lo, -1e9f) - 0.5f)));
    const int x1 = std::min(area.x1, static_cast<int>(std::ceil(std::min(hi, 1e9f) - 0.5f)));
    if (x1 <= x0) continue;
    uint8_t* px = &target.rgba()[(static_cast<size_t>(y) * width + x0) * 4];
    // An opaque flat colour replaces what is there, so nothing needs to be read or blended.
    if (flat && fa >= 255) {
      for (int x = x0; x < x1; ++x, px += 4) std::memcpy(px, flatPixel, 4);
      continue;
    }
    if (flat) {
      for (int x = x0; x < x1; ++x, px += 4) BlendInt(px, fr, fg, fb, fa);
      continue;
    }
    // Texture coordinates are worked out afresh at the first centre of a row and then stepped, so
    // rounding errors do not carry over from row to row.
    const Vec2 local = base + d * (static_cast<float>(x0) + 0.5f);
    Vec2 uv = paint.uvMin + (local - min) / size * uvSpan;
    for (int x = x0; x < x1; ++x, px += 4, uv += uvStep) {
      const Px t = Sample(paint.texture, uv.x, uv.y);
      BlendInt(px, (t.r * tr) >> 8, (t.g * tg) >> 8, (t.b * tb) >> 8, (t.a * ta) >> 8);
    }
  }
}

void DrawMask(RenderTarget& target, const uint8_t* coverage, int width, int height, int x, int y,
              const Color& color, const PixelRect& clip) {
  // The mask is one byte of coverage per pixel, unscaled, with its top left corner at (x, y),
  // which may lie outside the target.
  if (!coverage || width <= 0 || height <= 0 || color.a <= 0) return;
  const PixelRect area = clip.Intersect(target.bounds()).Intersect({x, y, x + width, y + height});
  if (area.empty()) return;
  const uint32_t r = std::min(255u, Factor(color.r) * 255 / 256),
                 g = std::min(255u, Factor(color.g) * 255 / 256),
                 b = std::min(255u, Factor(color.b) * 255 / 256), a = Factor(color.a);
  for (int py = area.y0; py < area.y1; ++py) {
    // Source rows and columns count from the mask's corner, not from the clipped area, so cutting
    // off the top or left does not shift the shape.
    const uint8_t* src = coverage + static_cast<size_t>(py - y) * width;
    uint8_t* row = &target.rgba()[static_cast<size_t>(py) * target.width() * 4];
    for (int px = area.x0; px < area.x1; ++px) {
      const uint32_t c = src[px - x];
      // Coverage is scaled by the colour's alpha: 128 at an alpha factor of 128 gives 64.
      // Uncovered pixels are skipped early, as a mask may be mostly empty.
      if (c) BlendInt(row + static_cast<size_t>(px) * 4, r, g, b, (c * a) >> 8);
    }
  }
}

RenderWorkers::RenderWorkers(int threads) {
  // Half the cores, up to four: the host app and the module's own frame need the rest.
  if (threads <= 0)
    threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
  // Starts at 1 because the thread that calls Run works too: 8 cores give 4 threads, 3 of them
  // started here. If the core count is unknown (0), none start and Run does everything itself.
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

RenderWorkers::~RenderWorkers() {
  {
    // The flag is set under the lock, otherwise a worker that has just tested it and is about to
    // sleep could miss the wake-up and the join would never return.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// Loop of a worker thread. The mutex guards the job, the counters and the flag, and is let go only
// while a part runs. A job must not throw, since an exception leaving a thread's function ends the
// program.
void RenderWorkers::Work() {
  uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // Comparing generations tells a new job from a stray wake-up. A worker that wakes after the
    // job is over finds no parts left and goes back to sleep.
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    while (next_ < parts_) {
      const int part = next_++;
      ++running_;
      lock.unlock();
      (*job_)(part);
      lock.lock();
      // The last part to finish on a worker wakes Run, which may be waiting for it after the
      // remaining parts have been handed out.
      if (--running_ == 0 && next_ >= parts_) done_.notify_all();
    }
  }
}

// Returns when all parts are done. Parts are handed out one at a time, so a thread with a quick
// part simply takes another. There is room for one job only: calls must not overlap, nor come from
// inside a part.
void RenderWorkers::Run(int parts, const std::function<void(int)>& fn) {
  if (parts <= 0) return;
  if (workers_.empty() || parts == 1) {
    for (int i = 0; i < parts; ++i) fn(i);
    return;
  }
  std::unique_lock lock(mutex_);
  job_ = &fn;
  parts_ = parts;
  next_ = 0;
  ++generation_;
  wake_.notify_all();
  while (next_ < parts_) {
    const int part = next_++;
    ++running_;
    lock.unlock();
    fn(part);
    lock.lock();
    // No signal here: the one that waits for the count to reach 0 is this same thread, just below.
    --running_;
  }
  // Workers may still be inside `fn`, which belongs to the caller and may refer to its locals, so
  // returning earlier would leave them with a dead function.
  done_.wait(lock, [&] { return running_ == 0; });
  job_ = nullptr;
  parts_ = 0;
}

void DrawList::Quad(const Affine2& toPixels, Vec2 min, Vec2 max, const QuadPaint& paint) {
  commands_.push_back({true, toPixels, min, max, paint, nullptr, 0, 0, 0, 0});
}

// Shares the command record with quads: the colour travels as the tint and the transform stays
// unused. Only the pointer to the coverage is stored.
void DrawList::Mask(const uint8_t* coverage, int width, int height, int x, int y,
                    const Color& color) {
  QuadPaint paint;
  paint.tint = color;
  commands_.push_back({false, {}, {}, {}, paint, coverage, width, height, x, y});
}

void DrawList::Draw(RenderTarget& target, RenderWorkers* workers) const {
  if (commands_.empty()) return;
  // Strips of rows, a few per thread, so that a busy strip does not hold up the rest.
  const int count = workers ? std::clamp(target.height() / 32, 1, 4 * workers->threads()) : 1;
  // Rounded up so that no row is left over: 100 rows in 3 strips make 34 each, and the last strip
  // is cut to 32.
  const int rows = (target.height() + count - 1) / count;
  const std::function<void(int)> strip = [&](int part) {
    const PixelRect clip{0, part * rows, target.width(),
                         std::min(target.height(), (part + 1) * rows)};
    // Commands run in recorded order inside a strip, which is what puts later ones on top; the
    // clip keeps them off the rows of other strips.
    for (const Command& c : commands_) {
      if (c.quad)
        DrawQuad(target, c.toPixels, c.min, c.max, c.paint, clip);
      else
        DrawMask(target, c.coverage, c.width, c.height, c.x, c.y, c.paint.tint, clip);
    }
  };
  if (workers)
    workers->Run(count, strip);
  else
    strip(0);
}

// ---- 3D ----

namespace {

// Runs before the division by w, while position, texture coordinates and colour still vary
// linearly along an edge, so one t suits all three.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  return {a.position + (b.position - a.position) * t, a.uv + (b.uv - a.uv) * t,
          a.color + (b.color - a.color) * t};
}

// Keeps the part of the polygon where sign * (z - plane) >= 0.
int ClipAgainst(const ClipVertex* in, int count, ClipVertex* out, float plane, float sign) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % count];
    // Distances to the plane, positive on the kept side. An edge that changes sides gains a vertex
    // at the crossing: da = 2 and db = -1 give t = 2/3. The signs differ there, so the divisor is
    // not 0. A convex polygon grows by at most one vertex.
    const float da = sign * (a.position.z - plane), db = sign * (b.position.z - plane);
    if (da >= 0) out[n++] = a;
    if ((da >= 0) != (db >= 0)) out[n++] = Lerp(a, b, da / (da - db));
  }
  return n;
}

// A quantity over the triangle's plane: value = base + dx * x + dy * y at pixel point (x, y).
struct Gradient {
  float base = 0, dx = 0, dy = 0;
  float At(float x, float y) const { return base + dx * x + dy * y; }
};

// Barycentric weights as planes: weight i is 1 at vertex i, 0 on the opposite edge.
struct Weights {
  Gradient w[3];
  // Plane of a quantity that is a, b and c at the three vertices: the weight planes scaled by the
  // values and added. Where the weights are equal, 2, 4 and 6 give 4.
  Gradient Of(float a, float b, float c) const {
    return {w[0].base * a + w[1].base * b + w[2].base * c, w[0].dx * a + w[1].dx * b + w[2].dx * c,
            w[0].dy * a + w[1].dy * b + w[2].dy * c};
  }
};

// Rows go in bands of kBandRows; a thread draws the bands whose number is `band` modulo `bands`.
constexpr int kBandRows = 8;

// Fills one triangle, limited to the bands of one thread. Attributes arrive divided by w, which
// makes them linear on the screen; dividing by the interpolated 1/w gives the true value at a
// pixel. Vertices must lie in front of the viewer (invW > 0), as TriangleBatch::Add ensures.
void RasterTriangle(RenderTarget& target, const ScreenVertex& v0, const ScreenVertex& v1,
                    const ScreenVertex& v2, const TriangleState& state, bool orthographic, int band,
                    int bands, bool pairs) {
  const ScreenVertex* p[3] = {&v0, &v1, &v2};
  // Twice the signed area, in double because the products of large coordinates would lose too much
  // in float. Slivers and NaN are dropped, since the weights are divided by it.
  double area =
      (double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v2.x) - v0.x) * (double(v1.y) - v0.y);
  if (!(std::abs(area) > 1e-9) || !std::isfinite(area)) return;
  // Both windings are drawn: swapping two corners makes the area positive, and the edge tests
  // below rely on that.
  if (area < 0) {
    std::swap(p[1], p[2]);
    area = -area;
  }
  const PixelRect box = target.bounds().Intersect(
      {static_cast<int>(std::floor(std::min({p[0]->x, p[1]->x, p[2]->x}))),
       static_cast<int>(std::floor(std::min({p[0]->y, p[1]->y, p[2]->y}))),
       static_cast<int>(std::ceil(std::max({p[0]->x, p[1]->x, p[2]->x}))) + 1,
       static_cast<int>(std::ceil(std::max({p[0]->y, p[1]->y, p[2]->y}))) + 1});
  if (box.empty()) return;
  // None of its rows in this thread's bands: nothing to set up.
  if (const int first = box.y0 / kBandRows, last = (box.y1 - 1) / kBandRows;
      last - first + 1 < bands) {
    // First band from `first` on that belongs to this thread: first 5, bands 4, band 2 give 5 + 1
    // = 6. A triangle that spans at least `bands` bands has one for each thread and skips the
    // test.
    const int next = first + ((band - first % bands) + bands) % bands;
    if (next > last) return;
  }

  // Edge i faces vertex i: A x + B y + C >= 0 inside, and equals the area at vertex i.
  double A[3], B[3], C[3];
  Weights weights;
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex& s = *p[(i + 1) % 3];
    const ScreenVertex& t = *p[(i + 2) % 3];
    // The cross product of the edge s to t with the vector from s to the point, sorted by x and y.
    // Divided by the area it is the weight of the opposite vertex.
    A[i] = -(double(t.y) - s.y);
    B[i] = double(t.x) - s.x;
    C[i] = -B[i] * s.y - A[i] * s.x;
    weights.w[i] = {static_cast<float>(C[i] / area), static_cast<float>(A[i] / area),
                    static_cast<float>(B[i] / area)};
  }
  const ScreenVertex &a = *p[0], &b = *p[1], &c = *p[2];
  const Gradient gInvW = weights.Of(a.invW, b.invW, c.invW);
  const Gradient gZw = weights.Of(a.zw, b.zw, c.zw);
  const Gradient gU = weights.Of(a.uvw.x, b.uvw.x, c.uvw.x);
  const Gradient gV = weights.Of(a.uvw.y, b.uvw.y, c.uvw.y);
  Gradient gColor[4];
  for (int k = 0; k < 4; ++k) gColor[k] = weights.Of(a.colw[k], b.colw[k], c.colw[k]);
  // Most triangles have one colour (a material under one light): no need to follow it.
  const Vec4 ca = a.colw / a.invW, cb = b.colw / b.invW, cc = c.colw / c.invW;
  const bool oneColor = glm::all(glm::lessThan(glm::abs(ca - cb), Vec4(1e-3f))) &&
                        glm::all(glm::lessThan(glm::abs(ca - cc), Vec4(1e-3f)));
  // For a single colour these factors hold for the whole triangle; otherwise the pixel loops
  // overwrite them.
  uint32_t fr = Factor(ca.r), fg = Factor(ca.g), fb = Factor(ca.b), fa = Factor(ca.a);
  const bool textured = static_cast<bool>(state.texture);
  const bool mipped = textured && state.mips.size() > 1;
  // The common case, an opaque picture in perspective, has a loop of its own.
  const bool fastPath = textured && !orthographic && !state.blend && state.depthTest &&
                        a.invW > 0 && b.invW > 0 && c.invW > 0;
  constexpr int kRun = 16;

  const int width = target.width();
  std::vector<float>& depth = target.depth();
  for (int y = box.y0; y < box.y1; ++y) {
    if (const int at = y / kBandRows; at % bands != band) {
      // One less than the band's first row, because the loop adds 1. With 4 bands and band 2, row
      // 8 is in band 1 and y becomes 15, so work goes on at row 16.
      y = (at + ((band - at % bands) + bands) % bands) * kBandRows - 1;  // this thread's next band
      continue;
    }
    const double py = y + 0.5;
    // The span of pixel centres inside all three edges.
    double lo = box.x0 + 0.5, hi = box.x1 - 0.5;
    bool empty = false;
    for (int i = 0; i < 3 && !empty; ++i) {
      // On this row the edge test is A x + rest >= 0, which bounds x from the left when A is
      // positive and from the right when negative. A = 2 and rest = -9 give x >= 4.5, so pixel 4
      // is the first. A level edge accepts or rejects the whole row.
      const double rest = B[i] * py + C[i];
      if (A[i] == 0) {
        empty = rest < 0;
      } else if (A[i] > 0) {
        lo = std::max(lo, -rest / A[i]);
      } else {
        hi = std::min(hi, -rest / A[i]);
      }
    }
    if (empty || hi < lo) continue;
    const int x0 = std::max(box.x0, static_cast<int>(std::ceil(lo - 0.5)));
    const int x1 = std::min(box.x1, static_cast<int>(std::floor(hi - 0.5)) + 1);
    if (x1 <= x0) continue;

    const float fx = static_cast<float>(x0) + 0.5f, fy = static_cast<float>(py);
    float invW = gInvW.At(fx, fy), zw = gZw.At(fx, fy), uw = gU.At(fx, fy), vw = gV.At(fx, fy);
    Vec4 colw{0, 0, 0, 0};
    if (!oneColor)
      for (int k = 0; k < 4; ++k) colw[k] = gColor[k].At(fx, fy);
    uint8_t* px = &target.rgba()[(static_cast<size_t>(y) * width + x0) * 4];
    float* z = &depth[static_cast<size_t>(y) * width + x0];
    if (fastPath) {
      // Texture coordinates exact at both ends of short runs and straight between: one divide
      // per run instead of one per pixel.
      Px t{0, 0, 0, 0};
      // Starts at -2 so that not even pixel 0 takes its left neighbour for sampled.
      int sampled = -2;  // the pixel `t` was sampled for
      for (int x = x0; x < x1;) {
        const int n = std::min(kRun, x1 - x);
        // The run is measured to its last pixel, not to the start of the next: that pixel is
        // inside the triangle, while one step further 1/w may belong to no visible point.
        const float last = static_cast<float>(n - 1);
        const float w0 = 1 / invW, w1 = 1 / (invW + gInvW.dx * last);
        float u = uw * w0, v = vw * w0;
        const float du = n > 1 ? ((uw + gU.dx * last) * w1 - u) / last : 0;
        const float dv = n > 1 ? ((vw + gV.dx * last) * w1 - v) / last : 0;
        // Steps of the texture coordinates for the level choice. Across, a run uses its own slope;
        // down, and for a run of one pixel, the slope of a quotient applies: (change of u/w - u *
        // change of 1/w) * w.
        const float lod = mipped ? Lod(state.mips[0], n > 1 ? du : (gU.dx - u * gInvW.dx) * w0,
                                       n > 1 ? dv : (gV.dx - v * gInvW.dx) * w0,
                                       (gU.dy - u * gInvW.dy) * w0, (gV.dy - v * gInvW.dy) * w0)
                                 : 0;
        // Light that varies over the triangle: straight along the run too.
        Vec4 color{0}, dcolor{0};
        if (!oneColor) {
          color = colw * w0;
          const Vec4 end =
              (colw + Vec4(gColor[0].dx, gColor[1].dx, gColor[2].dx, gColor[3].dx) * last) * w1;
          if (n > 1) dcolor = (end - color) / last;
          // Moves on to the next run's start, after the end colour was taken from the old
          // position.
          colw +=
              Vec4(gColor[0].dx, gColor[1].dx, gColor[2].dx, gColor[3].dx) * static_cast<float>(n);
        }
        for (int i = 0; i < n;
             ++i, px += 4, ++z, u += du, v += dv, invW += gInvW.dx, color += dcolor) {
          // In perspective 1/w is the closeness that is stored as depth. Equal closeness fails, so
          // the surface drawn first stays.
          if (!(invW > *z)) continue;
          if (!oneColor) {
            fr = Factor(color.r);
            fg = Factor(color.g);
            fb = Factor(color.b);
            fa = Factor(color.a);
          }
          // With `pairs`, an odd pixel reuses the sample of the even one to its left: 7 takes the
          // colour of 6. If 6 was hidden it was not sampled, and 7 samples for itself.
          if (const int at = x + i; !(pairs && (at & 1) && sampled == at - 1)) {
            t = mipped ? SampleMip(state.mips, lod, u, v) : Sample(state.texture, u, v);
            sampled = at;
          }
          // Without blending, alpha only decides: below one half the pixel is a hole that also
          // leaves the depth alone, so what lies behind can still show.
          if (((t.a * fa) >> 8) < 128) continue;
          px[0] = static_cast<uint8_t>(std::min(255u, (t.r * fr) >> 8));
          px[1] = static_cast<uint8_t>(std::min(255u, (t.g * fg) >> 8));
          px[2] = static_cast<uint8_t>(std::min(255u, (t.b * fb) >> 8));
          px[3] = 255;
          if (state.depthWrite) *z = invW;
        }
        // The pixel loop has already moved invW on by n; these follow by the same distance so that
        // all stand at the next run.
        uw += gU.dx * static_cast<float>(n);
        vw += gV.dx * static_cast<float>(n);
        x += n;
      }
      continue;
    }
    // One level for the span, from its first pixel.
    float spanLod = 0;
    if (mipped && invW > 0) {
      const float w = 1 / invW, u = uw * w, v = vw * w;
      spanLod = Lod(state.mips[0], (gU.dx - u * gInvW.dx) * w, (gV.dx - v * gInvW.dx) * w,
                    (gU.dy - u * gInvW.dy) * w, (gV.dy - v * gInvW.dy) * w);
    }
    for (int x = x0; x < x1; ++x, px += 4, ++z) {
      // In perspective w equals z, so 1/w is already 1/z. In orthographic views w says nothing of
      // distance, and (1/w) / (z/w) yields 1/z as well. Both kinds of triangle can therefore share
      // one depth buffer: z = 4 stores 0.25 either way.
      const float closeness = orthographic ? invW / zw : invW;
      const bool visible = invW > 0 && closeness > 0 && (!state.depthTest || closeness > *z);
      if (visible) {
        const float w = 1 / invW;
        if (!oneColor) {
          const Vec4 color = colw * w;
          fr = Factor(color.r);
          fg = Factor(color.g);
          fb = Factor(color.b);
          fa = Factor(color.a);
        }
        uint32_t r = 255, g = 255, bl = 255, al = 255;
        if (textured) {
          const Px t = mipped ? SampleMip(state.mips, spanLod, uw * w, vw * w)
                              : Sample(state.texture, uw * w, vw * w);
          r = t.r, g = t.g, bl = t.b, al = t.a;
        }
        r = std::min(255u, (r * fr) >> 8);
        g = std::min(255u, (g * fg) >> 8);
        bl = std::min(255u, (bl * fb) >> 8);
        al = std::min(255u, (al * fa) >> 8);
        if (state.blend) {
          BlendInt(px, r, g, bl, al);
          // Blended surfaces write depth only where they leave something to see, so fully clear
          // parts hide nothing.
          if (state.depthWrite && al > 0) *z = closeness;
        } else if (al >= 128) {
          px[0] = static_cast<uint8_t>(r);
          px[1] = static_cast<uint8_t>(g);
          px[2] = static_cast<uint8_t>(bl);
          px[3] = 255;
          if (state.depthWrite) *z = closeness;
        }
      }
      // Stepped for hidden pixels as well, or the values would lag behind the position.
      invW += gInvW.dx;
      zw += gZw.dx;
      uw += gU.dx;
      vw += gV.dx;
      if (!oneColor)
        for (int k = 0; k < 4; ++k) colw[k] += gColor[k].dx;
    }
  }
}

}  // namespace

void TriangleBatch::Add(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                        const TriangleState& state) {
  // Two clips turn 3 vertices into at most 5, so 8 places suffice. The polygon goes from A to B at
  // the near plane and back into A at the far plane, where it is projected.
  std::array<ClipVertex, 8> bufferA{a, b, c}, bufferB;
  int n = ClipAgainst(bufferA.data(), 3, bufferB.data(), state.nearPlane, 1);
  if (n < 3) return;
  n = ClipAgainst(bufferB.data(), n, bufferA.data(), state.farPlane, -1);
  if (n < 3) return;
  std::array<ScreenVertex, 8> screen;
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  bool orthographic = false;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& v = bufferA[i];
    // The division below needs a positive w; one vertex without it drops the whole triangle.
    if (!(v.position.w > 0)) return;
    const float invW = 1 / v.position.w;
    // In perspective w equals the distance z; a vertex where they differ by more than a small
    // share of z marks the triangle as orthographic.
    orthographic = orthographic || std::abs(v.position.z - v.position.w) > 1e-4f * v.position.z;
    // Maps -1..1 to the width, and to the height with y turned over, as rows run downwards. On a
    // 200 x 100 target, 0.5 and 0.5 after the division land at x = 150, y = 25.
    screen[i] = {(v.position.x * invW * 0.5f + 0.5f) * w,
                 (0.5f - v.position.y * invW * 0.5f) * h,
                 invW,
                 v.position.z * invW,
                 v.uv * invW,
                 v.color * invW};
  }
  // Off the target altogether: nothing to keep.
  float x0 = screen[0].x, x1 = x0, y0 = screen[0].y, y1 = y0;
  for (int i = 1; i < n; ++i) {
    x0 = std::min(x0, screen[i].x);
    x1 = std::max(x1, screen[i].x);
    y0 = std::min(y0, screen[i].y);
    y1 = std::max(y1, screen[i].y);
  }
  // Written as a negated test so that NaN coordinates are dropped here too.
  if (!(x1 >= 0 && y1 >= 0 && x0 <= w && y0 <= h)) return;
  minX_ = std::min(minX_, x0);
  minY_ = std::min(minY_, y0);
  maxX_ = std::max(maxX_, x1);
  maxY_ = std::max(maxY_, y1);
  const TriangleState* last = states_.empty() ? nullptr : &states_.back();
  // Runs of triangles with the same texture and flags share one stored state. The clip planes are
  // not compared, because clipping is finished by now.
  if (!last || last->texture.rgba != state.texture.rgba || last->blend != state.blend ||
      last->depthTest != state.depthTest || last->depthWrite != state.depthWrite ||
      last->texture.width != state.texture.width || last->texture.height != state.texture.height)
    states_.push_back(state);
  const uint32_t index = static_cast<uint32_t>(states_.size() - 1);
  // The clipped polygon is convex, so a fan from vertex 0 covers it: 5 vertices give (0,1,2),
  // (0,2,3) and (0,3,4).
  for (int i = 1; i + 1 < n; ++i)
    triangles_.push_back({{screen[0], screen[i], screen[i + 1]}, index, orthographic});
}

PixelRect TriangleBatch::bounds() const {
  if (triangles_.empty()) return {};
  // A pixel is touched when its centre is inside: one more each way keeps the rounding safe.
  const auto at = [](float v, float limit) {
    // The limit comes before the conversion, since a vertex far off the target may exceed the
    // range of int.
    return static_cast<int>(std::clamp(v, -1.0f, limit + 1));
  };
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  return PixelRect{at(std::floor(minX_), w) - 1, at(std::floor(minY_), h) - 1,
                   at(std::ceil(maxX_), w) + 1, at(std::ceil(maxY_), h) + 1}
      .Intersect({0, 0, width_, height_});
}

void TriangleBatch::Draw(RenderTarget& target, RenderWorkers* workers) const {
  if (triangles_.empty()) return;
  // Bands are dealt out in turn, so a crowded region is spread over several parts. A height of 100
  // has 13 bands; with 8 parts, part 0 takes bands 0 and 8, rows 0..7 and 64..71.
  const int bands = (target.height() + kBandRows - 1) / kBandRows;
  const int count = workers ? std::clamp(bands, 1, 4 * workers->threads()) : 1;
  const std::function<void(int)> part = [&](int band) {
    for (const Triangle& t : triangles_)
      RasterTriangle(target, t.v[0], t.v[1], t.v[2], states_[t.state], t.orthographic, band, count,
                     pairs_);
  };
  if (workers)
    workers->Run(count, part);
  else
    part(0);
}

// Replaces each pixel of the area with the mean of a factor x factor block. The area is in pixels
// of `to`, and an empty one means all of it. A source too small for the blocks leaves `to`
// unchanged.
void Downsample(const RenderTarget& from, RenderTarget& to, int factor, RenderWorkers* workers,
                PixelRect area) {
  if (factor < 1 || from.width() < to.width() * factor || from.height() < to.height() * factor)
    return;
  area = area.empty() ? to.bounds() : to.bounds().Intersect(area);
  if (area.empty()) return;
  const int width = area.x1 - area.x0, height = area.y1 - area.y0;
  const size_t stride = static_cast<size_t>(from.width()) * 4;
  const uint32_t count = static_cast<uint32_t>(factor * factor), round = count / 2;
  const int parts = workers ? std::clamp(height / 32, 1, 4 * workers->threads()) : 1;
  // Rows per part, counted from the top of the area and rounded up so that none is missed.
  const int rows = (height + parts - 1) / parts;
  const std::function<void(int)> strip = [&](int part) {
    for (int y = area.y0 + part * rows; y < area.y0 + std::min(height, (part + 1) * rows); ++y) {
      uint8_t* out = &to.rgba()[(static_cast<size_t>(y) * to.width() + area.x0) * 4];
      const uint8_t* in = &from.rgba()[static_cast<size_t>(y) * factor * stride +
                                       static_cast<size_t>(area.x0) * factor * 4];
      if (factor == 2) {
        // Four pixels summed two channels at a time: ten bits each fit in their half-words.
        const uint8_t* below = in + stride;
        for (int x = 0; x < width; ++x, out += 4) {
          const uint32_t p[4] = {Load(in + x * 8), Load(in + x * 8 + 4), Load(below + x * 8),
                                 Load(below + x * 8 + 4)};
          // Both lanes start at 2 so that dividing by 4 rounds. Four times 255 plus 2 is 1022,
          // well inside 16 bits.
          uint32_t rb = 0x00020002u, ga = 0x00020002u;
          for (uint32_t q : p) {
            rb += q & 0x00FF00FFu;
            ga += (q >> 8) & 0x00FF00FFu;
          }
          // The shift pushes low bits of the upper lane into the lower one; the mask removes them
          // before the pairs are joined.
          const uint32_t mean = ((rb >> 2) & 0x00FF00FFu) | (((ga >> 2) & 0x00FF00FFu) << 8);
          std::memcpy(out, &mean, 4);
        }
        continue;
      }
      for (int x = 0; x < width; ++x, out += 4) {
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int j = 0; j < factor; ++j) {
          const uint8_t* p = in + j * stride + static_cast<size_t>(x) * factor * 4;
          for (int i = 0; i < factor; ++i, p += 4)
            for (int k = 0; k < 4; ++k) sum[k] += p[k];
        }
        // Half the block's pixel count is added first to round: a factor of 3 adds 4 before
        // dividing by 9.
        for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((sum[k] + round) / count);
      }
    }
  };
  if (workers)
    workers->Run(parts, strip);
  else
    strip(0);
}

// Repeats pixels without smoothing: at factor 2, columns 6 and 7 both show source column 3.
// Whatever `to` has beyond the enlarged picture is left alone, and a target too small for it is
// not touched.
void Upsample(const RenderTarget& from, RenderTarget& to, int factor) {
  if (factor < 1 || to.width() < from.width() * factor || to.height() < from.height() * factor)
    return;
  for (int y = 0; y < from.height() * factor; ++y) {
    const uint8_t* in = &from.rgba()[static_cast<size_t>(y / factor) * from.width() * 4];
    uint8_t* out = &to.rgba()[static_cast<size_t>(y) * to.width() * 4];
    for (int x = 0; x < from.width() * factor; ++x)
      std::memcpy(out + static_cast<size_t>(x) * 4, in + static_cast<size_t>(x / factor) * 4, 4);
  }
}

// Goes through a batch of one, so clipping and filling match the batched path; it runs on the
// calling thread.
void DrawTriangle(RenderTarget& target, const ClipVertex& a, const ClipVertex& b,
                  const ClipVertex& c, const TriangleState& state) {
  TriangleBatch batch(target.width(), target.height());
  batch.Add(a, b, c, state);
  batch.Draw(target);
}

}  // namespace sp
