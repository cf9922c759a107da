#pragma once
// A flat coloured square for the renderers' tests, turned to face a camera that looks along -Z.
#include <memory>
#include <string>
#include <utility>

#include "engine/core/scene.h"
#include "engine/scene3d/mesh.h"

namespace sp::testing {

inline GameObject& AddFacingQuad(Scene& scene, const std::string& name, Vec3 at, float size,
                                 Color color, std::shared_ptr<Texture> texture = nullptr) {
  GameObject& quad = scene.CreateObject(name);
  quad.transform.localPosition = at;
  quad.transform.SetLocalEulerAngles({-90, 0, 0});
  quad.AddComponent<MeshFilter>().mesh = MakePlaneMesh(size, size);
  auto material = std::make_shared<Material>();
  material->color = color;
  material->mainTexture = std::move(texture);
  quad.AddComponent<MeshRenderer>().material = material;
  return quad;
}

}  // namespace sp::testing
