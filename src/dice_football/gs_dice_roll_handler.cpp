/*
 * Runs the free roll as a loop driven by the die's two callbacks. PrepareRoll installs them, shows
 * the swipe help and enables the die; the start callback locks the die and hides help and title;
 * the finish callback unlocks it and shows the title again, ready for another roll. A missing
 * reference is logged at Start and skipped wherever it would be used.
 */
#include "dice_football/gs_dice_roll_handler.h"

#include <string>

#include "bridge/bridge.h"
#include "dice_football/analytics.h"
#include "engine/core/log.h"

namespace sp {
namespace {
constexpr const char* kShowHelp = "show_help";
}  // namespace

void GSDiceRollHandler::Start() {
  if (!mDiceRoller) LogError("DiceRollHandler: No mDiceRoller");
  if (!mSwipeHelpOverlayAnimator) LogError("DiceRollHandler: No mSwipeHelpOverlayAnimator");
  if (!mTitleText) LogError("DiceRollHandler: No mTitleText");
}

void GSDiceRollHandler::PrepareRoll() {
  // The die may outlive this handler, so its listeners hold a reference that empties with it.
  Ref<GSDiceRollHandler> self(this);
  if (RandomizedDiceRoller* roller = mDiceRoller.get()) {
    // Assigning replaces the die's earlier listeners, so a match that used the same die no longer
    // hears of its rolls.
    roller->OnDiceStartRolling = [self] {
      if (GSDiceRollHandler* h = self.get()) h->OnDiceStartedRolling();
    };
    roller->OnDiceFinishedRolling = [self](GSDiceColor color) {
      if (GSDiceRollHandler* h = self.get()) h->OnDiceFinishedRolling(color);
    };
  }
  if (Animator* animator = mSwipeHelpOverlayAnimator.get()) animator->SetBool(kShowHelp, true);
  if (RandomizedDiceRoller* roller = mDiceRoller.get()) {
    roller->mRollEnabled = true;
    roller->ResetOrientation();
  }
}

void GSDiceRollHandler::OnDiceStartedRolling() {
  Log("DiceRollHandler: Dice Started Rolling");
  if (Animator* animator = mSwipeHelpOverlayAnimator.get()) animator->SetBool(kShowHelp, false);
  // Locked until the result is in, so that no second roll begins during this one.
  if (RandomizedDiceRoller* roller = mDiceRoller.get()) roller->mRollEnabled = false;
  if (RichTextLabel* title = mTitleText.get()) title->gameObject().SetActive(false);
}

void GSDiceRollHandler::OnDiceFinishedRolling(GSDiceColor color) {
  Log(std::string("DiceRollHandler: Dice Finished Rolling with color: ") + GSDiceColorName(color));
  // The help stays hidden from here on; it returns with the next PrepareRoll.
  if (RandomizedDiceRoller* roller = mDiceRoller.get()) roller->mRollEnabled = true;
  if (RichTextLabel* title = mTitleText.get()) title->gameObject().SetActive(true);
  if (Bridge* bridge = Bridge::GetInstance())
    bridge->SendAnalytics(kDiceFootballAnalyticsCategory, "virtual_dice_roll",
                          std::to_string(static_cast<int>(color)), 0);
}

}  // namespace sp
