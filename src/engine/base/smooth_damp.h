#pragma once
// Critically damped smoothing towards a moving target: the glide of a value that carries its
// own velocity, settling in about smoothTime seconds without overshooting.
#include <limits>

#include "engine/base/math.h"

namespace sp {

// One step of `deltaTime` seconds from `current` towards `target`. `velocity` is the smoothing
// state the caller keeps between steps; maxSpeed limits the distance covered per smoothTime.
// smoothTime is at least 0.0001; a step of no time leaves everything as it is.
Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float maxSpeed, float deltaTime);
inline Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                       float deltaTime) {
  return SmoothDamp(current, target, velocity, smoothTime, std::numeric_limits<float>::infinity(),
                    deltaTime);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime);

}  // namespace sp
