#pragma once
// Lights of the 3D scenes and the soft shadows objects leave on the ground.
//
// Renderers light each vertex: the sum of every active light's colour times its intensity, times
// the diffuse term for a directional or point light, plus a highlight on materials with a
// specular strength. A scene with no light is lit by a light over the viewer's shoulder.
#include <boost/json/object.hpp>
#include <string>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace sp {

class Light : public Component {
 public:
  SP_COMPONENT(Light)
  enum class Type {
    Ambient,      // the same from every side
    Directional,  // travels along the object's +Z axis
    Point,        // from the object's position, fading to nothing at `range`
  };
  Type type = Type::Directional;
  Color color{1, 1, 1, 1};
  float intensity = 1;
  float range = 10;  // world units

  // Turns its object so that a directional light shines along `direction`.
  void ShineAlong(const Vec3& direction);
  void DumpState(boost::json::object& out) const override;
};

const char* LightTypeName(Light::Type type);
// A light of `type` on an object of its own, at the root of `scene`.
Light& AddLight(Scene& scene, const std::string& name, Light::Type type, float intensity);

// A soft dark patch on the horizontal ground at `groundHeight` under the object's mesh, as an
// overhead light leaves it: the mesh's outline seen from above, blurred by `softness` (world
// units) on the ground and up to four times that as the object rises, fading out by
// `fadeHeight` above the ground. The object itself is drawn over it.
class ContactShadow : public Component {
 public:
  SP_COMPONENT(ContactShadow)
  float groundHeight = 0;
  float opacity = 0.5f;
  float softness = 0.05f;
  float fadeHeight = 1;

  void DumpState(boost::json::object& out) const override;
};

}  // namespace sp
