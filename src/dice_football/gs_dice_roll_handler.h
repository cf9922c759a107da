#pragma once
// The free roll of the start screen: the user rolls the die as often as they like, and each
// result goes to analytics.
#include "dice_football/dice_color.h"
#include "dice_football/randomized_dice_roller.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace sp {
namespace dice {
struct ScreenKit;
}

class GSDiceRollHandler : public Component {
 public:
  SP_COMPONENT(GSDiceRollHandler)

  Ref<Animator> mSwipeHelpOverlayAnimator;  // boolean parameter "show_help"
  Ref<RandomizedDiceRoller> mDiceRoller;
  Ref<RichTextLabel> mTitleText;  // hidden while the die rolls

  // Builds "FreeRollScreen" on the kit's canvas, for rolls of `roller`, and takes its
  // references (gs_dice_roll_view.cpp).
  GameObject& BuildScreen(const dice::ScreenKit& kit, RandomizedDiceRoller& roller);

  void Start() override;

  // Makes this handler the die's listener and offers a roll.
  void PrepareRoll();
  void OnDiceStartedRolling();
  void OnDiceFinishedRolling(GSDiceColor color);
};

}  // namespace sp
