#pragma once
// The "Rodiroz" scene: the wall-flick game's room, cards, goal, camera and interface.
#include "platform/math.h"
#include "platform/scene.h"

namespace sp {

// Where things stand, in metres of the physics service: the floor's top is y = 0, flicks go
// along +Z towards the wall, and the camera looks on from behind the launch place.
//
// The goal lies halfway between the launch place and the wall, so a card needs a flick of the
// right strength: one that dies early lands 0.6 to 1 m out and scores about 60, one on the goal
// scores 100, and one that reaches the wall drops at its foot 1.5 m past the goal, a full dMax,
// and scores 20.
struct RodirozLayout {
  static inline const Vec3 kLaunch{0, 0.3f, 0};  // placeholder 0
  static inline const Vec3 kNext1{0.12f, 0.22f, -0.12f};
  static inline const Vec3 kNext2{0.22f, 0.14f, -0.22f};
  static inline const Vec3 kSpawn{0.36f, 0.06f, -0.32f};  // off screen to the right
  static inline const Vec3 kGoal{0, 0, 1.5f};
  static constexpr float kWallFront = 3.0f;  // z of the wall's face
  static constexpr float kFloorHalfWidth = 2.0f;
  static constexpr float kFloorBack = -1.0f;  // z of the floor's near edge
};

void BuildRodirozScene(Scene& scene);

}  // namespace sp
