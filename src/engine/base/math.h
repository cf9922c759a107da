#pragma once
// 3D math on GLM. The camera looks along +Z; Euler angles (x, y, z) in degrees turn about Z
// first, then X, then Y.
#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sp {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

Quat EulerDegrees(const Vec3& degrees);
Vec3 ToEulerDegrees(const Quat& q);  // each angle in [0, 360)
Quat AngleAxisDegrees(float degrees, const Vec3& axis);

// Local coordinates to target pixels: p' = origin + x * axisX + y * axisY.
struct Affine2 {
  Vec2 origin{0, 0}, axisX{1, 0}, axisY{0, 1};
  Vec2 Apply(Vec2 p) const { return origin + p.x * axisX + p.y * axisY; }
  Affine2 operator*(const Affine2& inner) const;
  // False when it flattens the plane (no inverse).
  bool Invert(Affine2& out) const;
};

}  // namespace sp
