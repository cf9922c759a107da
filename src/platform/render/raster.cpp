#include "platform/render/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/texture.h"

namespace sp {
namespace {

float Clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

void Blend(uint8_t* dst, const Vec4& c) {
  BlendPixel(dst, Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), Clamp01(c.a));
}

// Bilinear, pixel centres at half-integers, edges clamped; (u, v) with v up.
Vec4 Sample(const TexView& tex, float u, float v) {
  float fx = u * static_cast<float>(tex.width) - 0.5f;
  float fy = (1 - v) * static_cast<float>(tex.height) - 0.5f;
  if (!(fx == fx) || !(fy == fy)) return {1, 1, 1, 1};
  fx = std::clamp(fx, 0.0f, static_cast<float>(tex.width - 1));
  fy = std::clamp(fy, 0.0f, static_cast<float>(tex.height - 1));
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, tex.width - 1), y1 = std::min(y0 + 1, tex.height - 1);
  const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  const size_t stride = static_cast<size_t>(tex.width) * 4;
  const uint8_t* p00 = tex.rgba + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
  const uint8_t* p10 = tex.rgba + static_cast<size_t>(y0) * stride + static_cast<size_t>(x1) * 4;
  const uint8_t* p01 = tex.rgba + static_cast<size_t>(y1) * stride + static_cast<size_t>(x0) * 4;
  const uint8_t* p11 = tex.rgba + static_cast<size_t>(y1) * stride + static_cast<size_t>(x1) * 4;
  Vec4 out;
  for (int i = 0; i < 4; ++i) {
    const float top = p00[i] + (p10[i] - p00[i]) * tx;
    const float bottom = p01[i] + (p11[i] - p01[i]) * tx;
    out[i] = (top + (bottom - top) * ty) * (1.0f / 255.0f);
  }
  return out;
}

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
      for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>((p[0][i] + p[1][i] + p[2][i] + p[3][i] + 2) / 4);
    }
  }
  return out;
}

uint64_t Checksum(const std::vector<uint8_t>& rgba) {
  uint64_t hash = 1469598103934665603ull ^ rgba.size();
  const size_t words = rgba.size() / 4;
  // Large buffers are sampled at even distances, so the cost stays bounded: 6100 pixels give a
  // step of 100 and 61 reads. Below 122 pixels the step is 1 and the whole buffer is read.
  const size_t step = std::max<size_t>(1, words / 61);
  for (size_t i = 0; i < words; i += step) {
    uint32_t word;
    std::memcpy(&word, &rgba[i * 4], 4);
    hash = (hash ^ word) * 1099511628211ull;
  }
  return hash;
}

}  // namespace

PixelRect PixelRect::Intersect(const PixelRect& o) const {
  // Rectangles that do not overlap give one whose end lies before its start, so callers test
  // empty() before using the result.
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

RenderTarget::RenderTarget(int width, int height) : width_(width), height_(height) {
  if (width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension)
    throw std::invalid_argument("RenderTarget: size " + std::to_string(width) + " x " +
                                std::to_string(height));
  rgba_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  // Depth holds closeness, larger meaning nearer, so 0 is the farthest value and whatever has
  // positive closeness passes against it.
  depth_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
}

void RenderTarget::Clear(const Color& color) {
  const uint8_t px[4] = {static_cast<uint8_t>(Clamp01(color.r) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.g) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.b) * 255 + 0.5f),
                         static_cast<uint8_t>(Clamp01(color.a) * 255 + 0.5f)};
  // Depth is left as it is; a new 3D picture needs ClearDepth as well.
  for (size_t i = 0; i < rgba_.size(); i += 4) std::memcpy(&rgba_[i], px, 4);
}

void RenderTarget::ClearDepth() {
  std::fill(depth_.begin(), depth_.end(), 0.0f);
}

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

TexView MipCache::Level(const std::shared_ptr<Texture>& texture, float scale) {
  if (!texture || texture->pixels().empty()) return {};
  const TexView full{texture->pixels().data(), texture->width(), texture->height()};
  if (!(scale < 0.75f)) return full;
  const int wanted = std::min(12, static_cast<int>(std::floor(std::log2(1.0f / scale))));
  if (wanted < 1) return full;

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
  if (e.data != full.rgba || e.width != full.width || e.height != full.height ||
      e.checksum != checksum) {
    e.levels.clear();
    e.data = full.rgba;
    e.width = full.width;
    e.height = full.height;
    e.checksum = checksum;
  }
  while (static_cast<int>(e.levels.size()) < wanted) {
    const TexView from = e.levels.empty()
                             ? full
                             : TexView{e.levels.back().rgba.data(), e.levels.back().width,
                                       e.levels.back().height};
    if (from.width == 1 && from.height == 1) break;
    e.levels.push_back(Halve(from.rgba, from.width, from.height));
  }
  if (e.levels.empty()) return full;
  const Bitmap& level = e.levels[std::min<size_t>(wanted, e.levels.size()) - 1];
  return {level.rgba.data(), level.width, level.height};
}

void MipCache::Trim() {
  std::erase_if(entries_, [](const Entry& e) { return e.texture.expired(); });
}

// ---- the interface ----

Affine2 Affine2::operator*(const Affine2& inner) const {
  return {Apply(inner.origin), axisX * inner.axisX.x + axisY * inner.axisX.y,
          axisX * inner.axisY.x + axisY * inner.axisY.y};
}

bool Affine2::Invert(Affine2& out) const {
  const float det = axisX.x * axisY.y - axisY.x * axisX.y;
  if (!(std::abs(det) > 1e-12f) || !std::isfinite(det)) return false;
  const float inv = 1 / det;
  out.axisX = Vec2(axisY.y, -axisX.y) * inv;
  out.axisY = Vec2(-axisY.x, axisX.x) * inv;
  out.origin = -(out.axisX * origin.x + out.axisY * origin.y);
  return true;
}

void DrawQuad(RenderTarget& target, const Affine2& toPixels, Vec2 min, Vec2 max,
              const QuadPaint& paint, const PixelRect& clip) {
  if (!(max.x > min.x) || !(max.y > min.y) || paint.tint.a <= 0) return;
  Affine2 inv;
  if (!toPixels.Invert(inv)) return;
  const Vec2 corners[4] = {toPixels.Apply(min), toPixels.Apply({max.x, min.y}),
                           toPixels.Apply(max), toPixels.Apply({min.x, max.y})};
  float bx0 = corners[0].x, bx1 = corners[0].x, by0 = corners[0].y, by1 = corners[0].y;
  for (const Vec2& c : corners) {
    bx0 = std::min(bx0, c.x);
    bx1 = std::max(bx1, c.x);
    by0 = std::min(by0, c.y);
    by1 = std::max(by1, c.y);
  }
  if (!std::isfinite(bx0) || !std::isfinite(bx1) || !std::isfinite(by0) || !std::isfinite(by1))
    return;
  PixelRect area = clip.Intersect(target.bounds());
  area = area.Intersect({static_cast<int>(std::floor(bx0)), static_cast<int>(std::floor(by0)),
                         static_cast<int>(std::ceil(bx1)) + 1, static_cast<int>(std::ceil(by1)) + 1});
  if (area.empty()) return;

  const Vec4 tint{paint.tint.r, paint.tint.g, paint.tint.b, paint.tint.a};
  const bool flat = !paint.texture;
  const bool opaqueFlat = flat && tint.a >= 1;
  uint8_t flatPixel[4];
  if (opaqueFlat)
    for (int i = 0; i < 4; ++i) flatPixel[i] = static_cast<uint8_t>(Clamp01(tint[i]) * 255 + 0.5f);
  const Vec2 size = max - min;
  const Vec2 uvSpan = paint.uvMax - paint.uvMin;
  const Vec2 d = inv.axisX;  // local step per pixel to the right
  const int width = target.width();

  for (int y = area.y0; y < area.y1; ++y) {
    const Vec2 base = inv.Apply({0.0f, static_cast<float>(y) + 0.5f});
    // The pixel centres px + 0.5 whose local point lies in [min, max), per axis.
    float lo = -1e30f, hi = 1e30f;
    bool empty = false;
    for (int k = 0; k < 2 && !empty; ++k) {
      if (std::abs(d[k]) < 1e-12f) {
        empty = base[k] < min[k] || base[k] >= max[k];
      } else {
        float a = (min[k] - base[k]) / d[k], b = (max[k] - base[k]) / d[k];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
      }
    }
    if (empty || !(hi > lo)) continue;
    const int x0 = std::max(area.x0, static_cast<int>(std::ceil(std::max(lo, -1e9f) - 0.5f)));
    const int x1 = std::min(area.x1, static_cast<int>(std::ceil(std::min(hi, 1e9f) - 0.5f)));
    if (x1 <= x0) continue;
    uint8_t* row = &target.rgba()[(static_cast<size_t>(y) * width) * 4];
    if (opaqueFlat) {
      for (int x = x0; x < x1; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, flatPixel, 4);
      continue;
    }
    for (int x = x0; x < x1; ++x) {
      if (flat) {
        Blend(row + static_cast<size_t>(x) * 4, tint);
        continue;
      }
      const Vec2 local = base + d * (static_cast<float>(x) + 0.5f);
      const Vec2 t = (local - min) / size;
      const Vec2 uv = paint.uvMin + t * uvSpan;
      Blend(row + static_cast<size_t>(x) * 4, Sample(paint.texture, uv.x, uv.y) * tint);
    }
  }
}

void DrawMask(RenderTarget& target, const uint8_t* coverage, int width, int height, int x, int y,
              const Color& color, const PixelRect& clip) {
  if (!coverage || width <= 0 || height <= 0 || color.a <= 0) return;
  const PixelRect area = clip.Intersect(target.bounds()).Intersect({x, y, x + width, y + height});
  if (area.empty()) return;
  const float r = Clamp01(color.r), g = Clamp01(color.g), b = Clamp01(color.b);
  const float a = Clamp01(color.a) / 255.0f;
  for (int py = area.y0; py < area.y1; ++py) {
    const uint8_t* src = coverage + static_cast<size_t>(py - y) * width;
    uint8_t* row = &target.rgba()[static_cast<size_t>(py) * target.width() * 4];
    for (int px = area.x0; px < area.x1; ++px) {
      const uint8_t c = src[px - x];
      if (c) BlendPixel(row + static_cast<size_t>(px) * 4, r, g, b, c * a);
    }
  }
}

// ---- 3D ----

namespace {

// Mixes before the division by w, where position, uv and colour still change linearly along an
// edge.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  return {a.position + (b.position - a.position) * t, a.uv + (b.uv - a.uv) * t,
          a.color + (b.color - a.color) * t};
}

// Keeps the part of the polygon where sign * (z - plane) >= 0.
int ClipAgainst(const ClipVertex* in, int count, ClipVertex* out, float plane, float sign) {
  // Walks the edges once, keeping inside corners and adding a point where an edge crosses the
  // plane. A plane adds at most one corner to a convex polygon, so out needs room for count + 1.
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % count];
    const float da = sign * (a.position.z - plane), db = sign * (b.position.z - plane);
    if (da >= 0) out[n++] = a;
    // The signs differ here, so da - db cannot be 0. With da = 1 and db = -3 the crossing lies at
    // t = 0.25.
    if ((da >= 0) != (db >= 0)) out[n++] = Lerp(a, b, da / (da - db));
  }
  return n;
}

struct ScreenVertex {
  float x, y, invW;
  float zw;   // depth / w
  Vec2 uvw;   // uv / w
  Vec4 colw;  // colour / w
};

void RasterTriangle(RenderTarget& target, const ScreenVertex& v0, const ScreenVertex& v1,
                    const ScreenVertex& v2, const TriangleState& state) {
  float area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
  if (!(std::abs(area) > 1e-9f) || !std::isfinite(area)) return;
  const ScreenVertex* p[3] = {&v0, &v1, &v2};
  if (area < 0) {
    std::swap(p[1], p[2]);
    area = -area;
  }
  const ScreenVertex &a = *p[0], &b = *p[1], &c = *p[2];
  const PixelRect area2 = target.bounds().Intersect(
      {static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))),
       static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))),
       static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))) + 1,
       static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))) + 1});
  if (area2.empty()) return;
  const float invArea = 1 / area;
  // Edge functions: e_i(x, y) >= 0 inside; e0 faces vertex a, e1 b, e2 c.
  auto edge = [](const ScreenVertex& s, const ScreenVertex& t, float x, float y) {
    return (t.x - s.x) * (y - s.y) - (t.y - s.y) * (x - s.x);
  };
  const float e0dx = -(c.y - b.y), e1dx = -(a.y - c.y), e2dx = -(b.y - a.y);
  const int width = target.width();
  std::vector<float>& depth = target.depth();
  for (int y = area2.y0; y < area2.y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f, px0 = static_cast<float>(area2.x0) + 0.5f;
    float e0 = edge(b, c, px0, py), e1 = edge(c, a, px0, py), e2 = edge(a, b, px0, py);
    uint8_t* row = &target.rgba()[static_cast<size_t>(y) * width * 4];
    float* depthRow = &depth[static_cast<size_t>(y) * width];
    for (int x = area2.x0; x < area2.x1; ++x, e0 += e0dx, e1 += e1dx, e2 += e2dx) {
      if (e0 < 0 || e1 < 0 || e2 < 0) continue;
      const float l0 = e0 * invArea, l1 = e1 * invArea, l2 = e2 * invArea;
      const float invW = l0 * a.invW + l1 * b.invW + l2 * c.invW;
      if (!(invW > 0)) continue;
      // 1 / depth: larger is nearer, 0 (the cleared value) is nothing.
      const float closeness = invW / (l0 * a.zw + l1 * b.zw + l2 * c.zw);
      if (!(closeness > 0) || (state.depthTest && !(closeness > depthRow[x]))) continue;
      const float w = 1 / invW;
      Vec4 color = (a.colw * l0 + b.colw * l1 + c.colw * l2) * w;
      if (state.texture) {
        const Vec2 uv = (a.uvw * l0 + b.uvw * l1 + c.uvw * l2) * w;
        color *= Sample(state.texture, uv.x, uv.y);
      }
      uint8_t* dst = row + static_cast<size_t>(x) * 4;
      if (state.blend) {
        if (color.a <= 0.002f) continue;
        Blend(dst, color);
      } else {
        if (color.a < 0.5f) continue;
        color.a = 1;
        Blend(dst, color);
      }
      if (state.depthWrite) depthRow[x] = closeness;
    }
  }
}

}  // namespace

void DrawTriangle(RenderTarget& target, const ClipVertex& a, const ClipVertex& b,
                  const ClipVertex& c, const TriangleState& state) {
  std::array<ClipVertex, 8> bufferA{a, b, c}, bufferB;
  int n = ClipAgainst(bufferA.data(), 3, bufferB.data(), state.nearPlane, 1);
  if (n < 3) return;
  n = ClipAgainst(bufferB.data(), n, bufferA.data(), state.farPlane, -1);
  if (n < 3) return;
  std::array<ScreenVertex, 8> screen;
  const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
  for (int i = 0; i < n; ++i) {
    const ClipVertex& v = bufferA[i];
    if (!(v.position.w > 0)) return;
    const float invW = 1 / v.position.w;
    screen[i] = {(v.position.x * invW * 0.5f + 0.5f) * w,
                 (0.5f - v.position.y * invW * 0.5f) * h,
                 invW,
                 v.position.z * invW,
                 v.uv * invW,
                 v.color * invW};
  }
  for (int i = 1; i + 1 < n; ++i) RasterTriangle(target, screen[0], screen[i], screen[i + 1], state);
}

}  // namespace sp
