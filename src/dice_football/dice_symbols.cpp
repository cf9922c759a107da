/*
 * Builds each die colour's shape as a flat list of triangles, then runs the point test and paints
 * the picture from that same list, so the two cannot disagree about a shape. Outlines are rings of
 * corners fanned around the centre, or boxes. The point test walks the list three points at a
 * time, and the picture asks it for each pixel it colours.
 */
#include "dice_football/dice_symbols.h"

#include <cmath>
#include <string>

#include "dice_football/dice_style.h"

namespace sp::dice {
namespace {

constexpr float kPi = 3.14159265f;

// A fan from the centre over `points` (a star or a convex outline).
std::vector<Vec2> Fan(const std::vector<Vec2>& points) {
  std::vector<Vec2> out;
  for (size_t i = 0; i < points.size(); ++i) {
    out.push_back({0, 0});
    out.push_back(points[i]);
    // The modulo closes the outline: with 3 points the last triangle is centre, points[2],
    // points[0].
    out.push_back(points[(i + 1) % points.size()]);
  }
  return out;
}

// `n` corners on a circle of `radius`, the first at `start` radians; a star alternates with
// `inner`.
std::vector<Vec2> Ring(int n, float radius, float start, float inner = 0) {
  std::vector<Vec2> points;
  const int steps = inner > 0 ? 2 * n : n;
  for (int i = 0; i < steps; ++i) {
    // The star has n = 5, so 10 steps of 36 degrees: even corners at 0.85, odd ones at 0.38. With
    // `inner` at 0 each corner lies on `radius`.
    const float r = inner > 0 && i % 2 ? inner : radius;
    const float a = start + 2 * kPi * static_cast<float>(i) / static_cast<float>(steps);
    points.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return points;
}

void Box(std::vector<Vec2>& out, Vec2 lo, Vec2 hi) {
  for (Vec2 p : {lo, Vec2(hi.x, lo.y), hi, lo, hi, Vec2(lo.x, hi.y)}) out.push_back(p);
}

// Positive when `p` lies left of the line from `a` to `b` (y up), negative on the right, zero on
// the line.
float Cross(Vec2 a, Vec2 b, Vec2 p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

}  // namespace

std::vector<Vec2> SymbolTriangles(GSDiceColor color) {
  switch (color) {
    case GSDiceColor_Green:
      // Starting at a quarter turn puts the first corner at the top, so the triangle points up.
      return Fan(Ring(3, 0.8f, kPi / 2));
    case GSDiceColor_Red: {
      std::vector<Vec2> out;
      Box(out, {-0.6f, -0.6f}, {0.6f, 0.6f});
      return out;
    }
    case GSDiceColor_Yellow:
      return Fan(Ring(24, 0.7f, 0));
    case GSDiceColor_Blue:
      // Starting at 0 puts the four corners on the axes, which makes a diamond and not an upright
      // square.
      return Fan(Ring(4, 0.8f, 0));
    case GSDiceColor_Orange:
      return Fan(Ring(5, 0.85f, kPi / 2, 0.38f));
    case GSDiceColor_Purple: {
      std::vector<Vec2> out;
      Box(out, {-0.75f, -0.22f}, {0.75f, 0.22f});
      Box(out, {-0.22f, -0.75f}, {0.22f, 0.75f});
      return out;
    }
  }
  // A value without a case gets no triangles: OnSymbol is then false everywhere and the picture
  // fully clear.
  return {};
}

bool OnSymbol(GSDiceColor color, Vec2 p) {
  const std::vector<Vec2> t = SymbolTriangles(color);
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    const float a = Cross(t[i], t[i + 1], p), b = Cross(t[i + 1], t[i + 2], p),
                c = Cross(t[i + 2], t[i], p);
    // Either sign will do, so the winding of a triangle does not matter. Zero counts as inside, so
    // edges shared by two triangles leave no gap.
    if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0)) return true;
  }
  return false;
}

std::shared_ptr<Texture> SymbolPicture(GSDiceColor color, int size) {
  return PaintTexture(
      std::string("DiceSymbol") + GSDiceColorName(color), size, size, [color](float u, float v) {
        // Maps u, v to the symbol's square and turns v over: u = 0.5, v = 0 becomes (0, 1), the
        // top middle.
        return OnSymbol(color, {2 * u - 1, 1 - 2 * v}) ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0};
      });
}

}  // namespace sp::dice
