#pragma once
#include "engine/core/scene.h"

namespace sp {

// "ZoruzaVedevide", the dice football game, laid out for a 1080 x 1920 portrait screen: the
// screens of the controller's states (loading, dashboard, club choice, match, download error,
// free roll), the die and its camera, the confetti rig, and the object tagged
// "ZoruzaVedevideSceneHandler" that carries the controller. docs/scenes.md lists the objects.
void BuildZoruzaVedevideScene(Scene& scene);

}  // namespace sp
