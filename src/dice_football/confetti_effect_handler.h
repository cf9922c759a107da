#pragma once
// Films the confetti particles with their own camera into a render texture the size of the
// screen's shape, shown by a raw image over the match screen.
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/ui.h"

namespace sp {

class ConfettiEffectHandler : public Component {
 public:
  SP_COMPONENT(ConfettiEffectHandler)

  static constexpr int kTextureHeight = 1024;
  // The one shower that falls when the player asked for less motion.
  static constexpr const char* kCalmShower = "ConfettiCenter";

  Ref<SceneCamera> mConfettiCamera;
  Ref<RawImage> mConfettiTarget;

  // The confetti's three particle systems under "ConfettiEffectNode", far to the side of the
  // die, and the camera that films them (confetti_effect_view.cpp). Returns the node.
  GameObject& BuildRig(Scene& scene);

  void Start() override;
};

}  // namespace sp
