#pragma once
// The die: a swipe spins the cube, the spin dies down, and the cube turns so that the face most
// nearly towards the viewer faces the viewer squarely; that face's colour is the result.
#include <array>
#include <functional>
#include <vector>

#include "dice_football/dice_color.h"
#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/input/gestures.h"
#include "engine/ui/ui_access.h"

namespace sp {

class RandomizedDiceRoller : public Component {
 public:
  SP_COMPONENT(RandomizedDiceRoller)

  Ref<GameObject> target;  // the cube that turns; without it the die does nothing
  float multiplier = 50;   // degrees per frame per unit of swipe
  float spinAngleA = 0;    // degrees per frame about the world's downward axis
  float spinAngleB = 0;    // ... about the world's right axis
  float spinAngleC = 0;    // ... about the world's forward axis
  bool mRollEnabled = false;
  bool spinning = false;
  bool slerping = false;
  float slerpTimeCount = 0;
  Quat slerpFromRotation{0, 0, 0, 0};
  Quat slerpToRotation{0, 0, 0, 0};
  // One listener each: assigning replaces the previous one.
  std::function<void()> OnDiceStartRolling;
  std::function<void(GSDiceColor)> OnDiceFinishedRolling;
  GSDiceColor currentDiceColor = GSDiceColor_Orange;
  std::array<Color, kGSDiceColorCount> mColorMapping{{
      {0 / 255.0f, 152 / 255.0f, 74 / 255.0f, 1},
      {217 / 255.0f, 35 / 255.0f, 42 / 255.0f, 1},
      {229 / 255.0f, 198 / 255.0f, 32 / 255.0f, 1},
      {0 / 255.0f, 163 / 255.0f, 218 / 255.0f, 1},
      {235 / 255.0f, 139 / 255.0f, 45 / 255.0f, 1},
      {129 / 255.0f, 44 / 255.0f, 124 / 255.0f, 1},
  }};

  void OnSwipe(Vec2 delta);
  // A roll for the computer opponent: it rolls even while rolls are disabled.
  void SimulateDiceRoll();
  // The roll a screen reader's user asks for instead of the swipe: a brisk upward one.
  void RollByActivation() { OnSwipe({0, 1}); }
  // Spoken where the die lies: the colour it last settled on, nothing while it turns or before
  // the first roll of a match or free roll.
  std::vector<Ref<AccessibleElement>> resultLabels;
  // Shown while the die takes a roll: what a screen reader activates instead of the swipe.
  std::vector<Ref<GameObject>> rollActions;
  void SetRollEnabled(bool enable) { mRollEnabled = enable; }
  // Euler (45, 45, 0); a spin under way goes on.
  void ResetOrientation();
  // Throws std::out_of_range for a value outside the enumeration.
  Color getColorForDiceFace(GSDiceColor color) const;

  // The resting orientation that shows a face, chosen from the dot products of the cube's up,
  // forward and right axes with the axis towards the viewer.
  struct Rest {
    const char* log;
    Vec3 eulerDegrees;
    GSDiceColor color;
  };
  // The largest magnitude wins; on an exact tie up beats forward and forward beats right, so a
  // cube balanced on an edge or a corner still settles and reports.
  static const Rest& ChooseRest(float up, float forward, float right);

  // The main camera, the die ("Dice") and its roller, in that order
  // (randomized_dice_roller_view.cpp).
  static RandomizedDiceRoller& BuildRig(Scene& scene);

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  // The die moves while it spins and settles; the roll actions follow other state.
  double NextFrameIn() const override { return spinning || slerping ? 0 : kNoFrame; }
  void DumpState(boost::json::object& out) const override;

 private:
  void Settle(Transform& cube);
  // Shows the roll actions while the die takes a roll.
  void OfferRoll();
  void ForgetResult();
  Subscription mSwipeSubscription;
};

}  // namespace sp
