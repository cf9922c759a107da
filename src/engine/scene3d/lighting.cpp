/*
 * Names lights for the state dump, aims them, adds them to a scene, and writes the fields of
 * lights and contact shadows as JSON. The numbers all go out through JsonFloat.
 */
#include "engine/scene3d/lighting.h"

#include <cmath>

#include "engine/base/json_codec.h"

namespace sp {

const char* LightTypeName(Light::Type type) {
  switch (type) {
    case Light::Type::Ambient:
      return "Ambient";
    case Light::Type::Directional:
      return "Directional";
    case Light::Type::Point:
      return "Point";
  }
  return "";
}

// The direction is scaled to unit length first: (3, 0, 4) has length 5 and turns +Z to (0.6, 0,
// 0.8). A zero, NaN or infinite length leaves the rotation as it was.
void Light::ShineAlong(const Vec3& direction) {
  const float length = glm::length(direction);
  if (length > 0 && std::isfinite(length))
    transform().localRotation = Quat(Vec3(0, 0, 1), direction / length);
}

Light& AddLight(Scene& scene, const std::string& name, Light::Type type, float intensity) {
  Light& light = scene.CreateObject(name).AddComponent<Light>();
  light.type = type;
  light.intensity = intensity;
  return light;
}

void Light::DumpState(boost::json::object& out) const {
  out["type"] = LightTypeName(type);
  out["color"] = boost::json::array{JsonFloat(color.r), JsonFloat(color.g), JsonFloat(color.b)};
  out["intensity"] = JsonFloat(intensity);
  out["range"] = JsonFloat(range);
}

void ContactShadow::DumpState(boost::json::object& out) const {
  out["groundHeight"] = JsonFloat(groundHeight);
  out["opacity"] = JsonFloat(opacity);
  out["softness"] = JsonFloat(softness);
  out["fadeHeight"] = JsonFloat(fadeHeight);
}

}  // namespace sp
