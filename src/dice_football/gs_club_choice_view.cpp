/*
 * Builds the club choice screen once and leaves it to the animator's states to show and hide its
 * titles and controls. The grid container goes to the selection handler, which fills it on each
 * picking state, and the players handler adds its own panel. The opponent buttons call this
 * handler, while play and back go to the scene controller. The links to both helper handlers are
 * set here, so this has to run before Start, which logs them as missing, and before StartNewGame.
 */
#include "dice_football/gs_club_choice_handler.h"

#include "dice_football/dice_style.h"
#include "dice_football/gs_club_selection_handler.h"
#include "dice_football/gs_players_handler.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"

namespace sp {
namespace {

using dice::MakeKeyButton;
using dice::MakeKeyLabel;
using dice::Mirrored;
using style::ButtonKind;
using S = GSClubChoiceState;

}  // namespace

GameObject& GSClubChoiceHandler::BuildScreen(const dice::ScreenKit& kit, Animator& states,
                                             GSClubSelectionHandler& selection,
                                             GSPlayersHandler& players) {
  // Follows the same integer that SetState writes, so the enum's numbers tie the handler to the
  // bindings below.
  states.FollowStates(kStateParameter, S::GSClubChoiceState_Init);
  GameObject& screen = kit.Screen("ClubChoiceScreen");
  kit.Ground(screen, "ClubChoiceBackground");
  MakePanel(screen, "ClubChoiceHeader", TopRect(0, 140, 0), dice::kBand);
  // Both titles occupy the same rectangle. The bindings below split the five states between them,
  // so exactly one fits each state.
  auto& chooseClub =
      MakeKeyLabel(screen, "ChooseClubTitle", TopRect(20, 100), "dice_choose_club", 60);
  auto& chooseOpponent =
      MakeKeyLabel(screen, "ChooseOpponentTitle", TopRect(20, 100), "dice_choose_opponent", 60);
  players.BuildPanel(screen, kit);

  // Four cells of 236 and three gaps of 12 make the width of 980; two rows and one gap make the
  // height of 484, room for eight clubs.
  selection.clubListContainer =
      &Mirrored(
           MakeGrid(screen, "ClubGrid", style::TopCenter(896, 980, 484), {236, 236}, {12, 12}, 4))
           .gameObject();
  // The two buttons fill the 1000 units: 490 wide and centred at -255 and 255, they span -500 to
  // -10 and 10 to 500, with a gap of 20.
  GameObject& opponentChoice =
      MakeRectObject(screen, "OpponentChoice", style::TopCenter(1424, 1000, 160));
  // The clicks hold a Ref instead of `this`, so a tap after the handler is destroyed does nothing.
  const Ref<GSClubChoiceHandler> self(this);
  Mirrored(MakeKeyButton(opponentChoice, "ManualOpponentButton",
                         CenterRect(-255, 0, 490, style::kButtonHeight), "dice_opponent_manual",
                         ButtonKind::Secondary, [self] {
                           if (GSClubChoiceHandler* h = self.get()) h->SelectOpponentManually();
                         }));
  Mirrored(MakeKeyButton(opponentChoice, "RandomOpponentButton",
                         CenterRect(255, 0, 490, style::kButtonHeight), "dice_opponent_random",
                         ButtonKind::Primary, [self] {
                           if (GSClubChoiceHandler* h = self.get()) h->SelectOpponentRandomly();
                         }));
  // Takes nearly the same place as the opponent buttons, which works because the two are bound to
  // different states.
  Button& play = MakeKeyButton(
      screen, "PlayButton", style::TopCenter(1432, style::kWideButton, style::kButtonHeight),
      "play", ButtonKind::Primary, kit.Call(&ZoruzaVedevideSceneHandler::PlayWithSelectedClubs));
  GameObject& playButton = play.gameObject();
  // Not bound to a state, so the way back stays available throughout the choice.
  MakeKeyButton(screen, "ClubChoiceBackButton",
                dice::BottomCenter(0, 56, 400, style::kButtonHeight), "back", ButtonKind::Quiet,
                kit.Call(&ZoruzaVedevideSceneHandler::RestartGame));
  // Between the grid and the back button, it grows into the room on both sides.
  play.gameObject().GetComponent<style::TouchTarget>()->grow = style::TouchTarget::Grow::Middle;

  // Once the user's club is chosen, the buttons ask for the opponent: so does the title.
  states.BindScreen({S::GSClubChoiceState_Init, S::GSClubChoiceState_MyClubSelection},
                    chooseClub.gameObject());
  states.BindScreen({S::GSClubChoiceState_WaitForOtherClubSelection,
                     S::GSClubChoiceState_OpponentClubSelection, S::GSClubChoiceState_ReadyToPlay},
                    chooseOpponent.gameObject());
  states.BindScreen(S::GSClubChoiceState_WaitForOtherClubSelection, opponentChoice);
  states.BindScreen(S::GSClubChoiceState_ReadyToPlay, playButton);
  mGSClubSelectionHandler = &selection;
  mGSPlayersHandler = &players;
  return screen;
}

}  // namespace sp
