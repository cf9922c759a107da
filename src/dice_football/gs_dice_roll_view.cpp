#include "dice_football/gs_dice_roll_handler.h"

#include <string>

#include "dice_football/dice_access.h"
#include "dice_football/dice_style.h"
#include "dice_football/dice_symbols.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"

namespace sp {

GameObject& GSDiceRollHandler::BuildScreen(const dice::ScreenKit& kit,
                                           RandomizedDiceRoller& roller) {
  GameObject& screen = kit.Screen("FreeRollScreen");
  dice::MakeKeyLabel(screen, "FreeRollHeading", TopRect(64, 110), "dice_free_roll", style::kTitle);
  // The die's six colours and what they decide in a match, in the room above the die.
  GameObject& colours =
      MakeRectObject(screen, "DiceColours", style::TopCenter(480, 6 * 96 + 5 * 24, 96));
  const GSDiceColor faces[] = {GSDiceColor_Green, GSDiceColor_Red,    GSDiceColor_Yellow,
                               GSDiceColor_Blue,  GSDiceColor_Orange, GSDiceColor_Purple};
  for (int i = 0; i < 6; ++i) {
    Image& swatch = MakePanel(colours, std::string("DiceColour") + std::to_string(i),
                              {{0, 0.5f}, {0, 0.5f}, {48 + i * 120.0f, 0}, {96, 96}},
                              roller.getColorForDiceFace(faces[i]));
    // Each colour with the symbol its die face carries.
    Image& symbol =
        MakePanel(swatch.gameObject(), "Symbol", CenterRect(0, 0, 48, 48), dice::kWhite);
    symbol.raycastTarget = false;
    symbol.sprite = dice::SymbolPicture(faces[i]);
  }
  dice::MakeKeyLabel(screen, "FreeRollColourHint", TopRect(616, 176, 90), "dice_colour_hint",
                     style::kBody, dice::kWhite);
  // Just over the swipe arrow, so that the words and the arrow read as one hint.
  mTitleText = &dice::MakeKeyLabel(screen, "FreeRollTitle", TopRect(1000, 90), "dice_roll_title",
                                   style::kHeading, dice::kGold);
  mSwipeHelpOverlayAnimator =
      &dice::MakeSwipeHelp(screen, "FreeRollSwipeHelp", kit.pictures.arrow, false);
  dice::MakeRollAction(screen, roller);
  dice::MakeDieResult(screen, roller);
  // Where the match has its back button, beside the die rather than under it: grown to a
  // finger's size on a sideways screen it still leaves the die to swipe.
  dice::Mirrored(dice::MakeKeyButton(
      screen, "FreeRollBackButton", {{0, 0}, {0, 0}, {160, 112}, {240, style::kButtonHeight}},
      "back", style::ButtonKind::Quiet, kit.Call(&ZoruzaVedevideSceneHandler::RestartGame)));
  mDiceRoller = &roller;
  return screen;
}

}  // namespace sp
