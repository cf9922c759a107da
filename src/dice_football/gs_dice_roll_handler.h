#pragma once
// The free roll of the start screen: the user rolls the die as often as they like, and each
// result goes to analytics.
#include "dice_football/dice_color.h"
#include "dice_football/randomized_dice_roller.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace sp {

class GSDiceRollHandler : public Component {
 public:
  SP_COMPONENT(GSDiceRollHandler)

  Ref<Animator> mSwipeHelpOverlayAnimator;  // boolean parameter "show_help"
  Ref<RandomizedDiceRoller> mDiceRoller;
  Ref<RichTextLabel> mTitleText;  // hidden while the die rolls

  void Start() override;

  // Makes this handler the die's listener and offers a roll.
  void PrepareRoll();
  void OnDiceStartedRolling();
  void OnDiceFinishedRolling(GSDiceColor color);
};

}  // namespace sp
