#pragma once
// Films the confetti particles with their own camera into a render texture the size of the
// screen's shape, shown by a raw image over the match screen.
#include "engine/core/object.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/ui.h"

namespace sp {

class ConfettiEffectHandler : public Component {
 public:
  SP_COMPONENT(ConfettiEffectHandler)

  static constexpr int kTextureHeight = 1024;

  Ref<SceneCamera> mConfettiCamera;
  Ref<RawImage> mConfettiTarget;

  void Start() override;
};

}  // namespace sp
