#include "engine/base/math.h"

#include <algorithm>
#include <cmath>

namespace sp {
namespace {
float Wrap360(float deg) {
  float w = std::fmod(deg, 360.0f);
  if (w < 0) w += 360.0f;
  if (w >= 360.0f) w -= 360.0f;
  return w;
}
}  // namespace

Quat AngleAxisDegrees(float degrees, const Vec3& axis) {
  return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

Quat EulerDegrees(const Vec3& d) {
  Quat qx = AngleAxisDegrees(d.x, {1, 0, 0});
  Quat qy = AngleAxisDegrees(d.y, {0, 1, 0});
  Quat qz = AngleAxisDegrees(d.z, {0, 0, 1});
  return qy * qx * qz;
}

Vec3 ToEulerDegrees(const Quat& q) {
  // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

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

}  // namespace sp
