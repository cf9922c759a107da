#include "engine/base/smooth_damp.h"

#include <algorithm>
#include <cmath>

namespace sp {
namespace {

// The spring's decay over one step, a Taylor approximation of exp(-omega * dt).
float Decay(float omega, float dt) {
  float x = omega * dt;
  return 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
}

}  // namespace

Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float maxSpeed, float deltaTime) {
  if (!(deltaTime > 0)) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float decay = Decay(omega, deltaTime);

  Vec3 change = current - target;
  if (maxSpeed < 0) maxSpeed = 0;
  float maxChange = maxSpeed * smoothTime;
  float distance = glm::length(change);
  if (distance > maxChange && distance > 0) change *= maxChange / distance;
  Vec3 goal = current - change;

  Vec3 temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  Vec3 output = goal + (change + temp) * decay;

  // Passing the target: stop on it.
  if (glm::dot(target - current, output - target) > 0) {
    output = target;
    velocity = Vec3(0);
  }
  return output;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
  Vec3 v(velocity, 0, 0);
  float out =
      SmoothDamp(Vec3(current, 0, 0), Vec3(target, 0, 0), v, smoothTime, maxSpeed, deltaTime).x;
  velocity = v.x;
  return out;
}

}  // namespace sp
