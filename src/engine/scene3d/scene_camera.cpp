/*
 * Keeps the created state of render textures and works out where a camera shows a point of the
 * world. WorldToViewportPoint moves the point into the camera's axes, then divides by half the
 * view's size, which comes from the field of view or orthographic size, HeightScale and aspect.
 * The target texture or screen is asked on each call, so results follow a change of either.
 */
#include "engine/scene3d/scene_camera.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/base/json_codec.h"
#include "engine/core/engine.h"

namespace sp {

RenderTexture::RenderTexture(std::string name, int width, int height, int depth,
                             RenderTextureFormat format)
    : Texture(std::move(name), width, height), depth_(depth), format_(format) {
  if (depth != 0 && depth != 16 && depth != 24)
    throw std::invalid_argument("RenderTexture: depth buffer of " + std::to_string(depth) +
                                " bits");
}

bool RenderTexture::Create() {
  if (!created_) {
    SetPixels(width(), height(), std::vector<uint8_t>(size_t(width()) * size_t(height()) * 4, 0));
    created_ = true;
  }
  return true;
}

void RenderTexture::Release() {
  // Only the flag changes here; the pixels stay until the next Create zeroes them.
  created_ = false;
}

float SceneCamera::aspect() const {
  if (targetTexture) return float(targetTexture->width()) / float(targetTexture->height());
  const Engine& engine = Engine::Get();
  return engine.screenHeight() > 0 ? float(engine.screenWidth()) / float(engine.screenHeight())
                                   : 1.0f;
}

float SceneCamera::HeightScale(float aspect) const {
  // The negated test also turns away NaN. At aspect 0.45 the result is 0.5625 / 0.45 = 1.25, which
  // brings the width back to that of the reference aspect.
  if (targetTexture || !(aspect > 0) || !(aspect < kReferenceAspect)) return 1;
  return kReferenceAspect / aspect;
}

Vec3 SceneCamera::WorldToViewportPoint(const Vec3& world) const {
  const Transform& t = transform();
  const Vec3 v = glm::inverse(t.rotation()) * (world - t.position());
  float halfHeight = orthographicSize;
  float scale = 1;
  if (!orthographic) {
    halfHeight = std::tan(glm::radians(fieldOfView) / 2);
    // A point level with the camera has no projection, so scale 0 puts it at the centre. Behind
    // the camera the scale is negative and mirrors x and y, so callers need to check z. With a 90
    // degree field of view and HeightScale 1, y = 1 at z = 2 lands at 0.75.
    scale = v.z != 0 ? 1 / v.z : 0;
  }
  halfHeight *= HeightScale(aspect());
  const float halfWidth = halfHeight * aspect();
  return {0.5f + 0.5f * v.x * scale / halfWidth, 0.5f + 0.5f * v.y * scale / halfHeight, v.z};
}

const char* ClearFlagsName(SceneCamera::ClearFlags flags) {
  switch (flags) {
    case SceneCamera::ClearFlags::Skybox:
      return "skybox";
    case SceneCamera::ClearFlags::SolidColor:
      return "solidColor";
    case SceneCamera::ClearFlags::Depth:
      return "depth";
    case SceneCamera::ClearFlags::Nothing:
      return "nothing";
  }
  return "solidColor";
}

void SceneCamera::DumpState(boost::json::object& out) const {
  out["fieldOfView"] = JsonFloat(fieldOfView);
  out["orthographic"] = orthographic;
  out["clearFlags"] = ClearFlagsName(clearFlags);
  out["backgroundColor"] =
      boost::json::array{JsonFloat(backgroundColor.r), JsonFloat(backgroundColor.g),
                         JsonFloat(backgroundColor.b), JsonFloat(backgroundColor.a)};
  if (targetTexture) {
    out["targetTexture"] = targetTexture->name;
    out["targetTextureSize"] = boost::json::array{targetTexture->width(), targetTexture->height()};
    out["targetTextureCreated"] = targetTexture->IsCreated();
  }
}

}  // namespace sp
