#pragma once
// The "Rodiroz" scene: the wall-flick game's room, cards, goal, camera and interface.
#include "engine/base/math.h"
#include "engine/core/scene.h"

namespace sp {

// Where things stand, in metres of the physics service: the floor's top is y = 0, flicks go
// along +Z towards the wall, and the camera looks on from behind the launch place.
//
// dMax, the launch place's distance to the goal, is 2.3 m and the wall stands two dMax out, so
// a flick needs the right strength as well as the right length: weak or sloppy flicks stop 0.5
// to 1.3 m out for 40 to 75 points, a measured one lands on the goal for 100, and one that
// reaches the wall drops at its foot, a full dMax past the goal, for 20.
struct RodirozLayout {
  static inline const Vec3 kLaunch{0, 0.3f, 0};  // placeholder 0
  static inline const Vec3 kNext1{0.12f, 0.22f, -0.12f};
  static inline const Vec3 kNext2{0.22f, 0.14f, -0.22f};
  static inline const Vec3 kSpawn{0.5f, 0.06f, -0.32f};  // off screen to the right
  static inline const Vec3 kGoal{0, 0, 2.3f};
  static constexpr float kWallFront = 4.6f;  // z of the wall's face: two dMax out
  static constexpr float kFloorHalfWidth = 2.0f;
  static constexpr float kFloorBack = -1.0f;  // z of the floor's near edge
};

void BuildRodirozScene(Scene& scene);

}  // namespace sp
