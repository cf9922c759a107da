/*
 * Lays out the dice football scene in one pass and links its parts. The controller and its screen
 * animator come first, then the handlers, the 3D rigs, the interface screens and last the item
 * templates; later steps take references to what earlier ones made, so the order matters. At run
 * time the controller writes the current GSState into the animator, which follows it to whatever
 * is bound to that state. The screen builders share one ScreenKit, which carries the canvas, the
 * controller and the pictures.
 */
#include "dice_football/zoruza_vedevide_scene.h"

#include <cmath>
#include <memory>

#include "dice_football/club_item_behaviour.h"
#include "dice_football/club_selection_item_behaviour.h"
#include "dice_football/confetti_effect_handler.h"
#include "dice_football/dice_style.h"
#include "dice_football/gs_club_choice_handler.h"
#include "dice_football/gs_club_selection_handler.h"
#include "dice_football/gs_dashboard_handler.h"
#include "dice_football/gs_dice_roll_handler.h"
#include "dice_football/gs_game_play_handler.h"
#include "dice_football/gs_players_handler.h"
#include "dice_football/randomized_dice_roller.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"
#include "localisation/localized_notice.h"

namespace sp {
namespace {

using dice::kGold;
using dice::kWhite;
using dice::MakeKeyButton;
using dice::MakeKeyLabel;
using S = GSState;

// A white ball with a dark ring, for the loading screen.
std::shared_ptr<Texture> MakeBallTexture() {
  // r is the distance from the texture's middle, so the shape does not depend on the size in
  // pixels. The transparent test must precede the dark one, since r > 0.44 holds outside the ball
  // too. At u = 0.96, v = 0.5, r is 0.46 and falls in the ring; below 0.12 lies a dark spot at the
  // centre.
  return dice::PaintTexture("Ball", 96, 96, [](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    if (r > 0.48f) return Color{0, 0, 0, 0};
    if (r > 0.44f || r < 0.12f) return Color{0.08f, 0.08f, 0.1f, 1};
    return kWhite;
  });
}

GameObject& BuildLoadingScreen(const dice::ScreenKit& kit) {
  GameObject& screen = kit.Screen("LoadingScreen");
  kit.Ground(screen, "LoadingBackground");
  MakeKeyLabel(screen, "LoadingTitle", style::TopCenter(620, 960, 160), "dice_title", 96);
  MakePanel(screen, "LoadingBall", CenterRect(0, -40, 180, 180), kWhite).sprite = MakeBallTexture();
  // Same centre as the ball and 260 across against its 180, which leaves 40 units on each side for
  // the ring; move one and the other has to follow.
  GameObject& ringHolder =
      MakeRectObject(screen, "LoadingRingHolder", CenterRect(0, -40, 260, 260));
  MakeLoadingSpinner(ringHolder, "LoadingRing", 260, kGold, kit.pictures.ring);
  return screen;
}

// The "!" is a fixed character, while the text and the button take keys. The button leads to
// RetryInit, which goes back to the loading state and downloads again from the same address.
GameObject& BuildConfigErrorScreen(const dice::ScreenKit& kit) {
  GameObject& screen = kit.Screen("ConfigErrorScreen");
  kit.Ground(screen, "ConfigErrorBackground");
  GameObject& card = style::MakeCard(screen, "ConfigErrorPanel", CenterRect(0, 120, 960, 860));
  MakeLabel(card, "ConfigErrorIcon", CenterRect(0, 280, 200, 200), "!", 160, style::kPrimaryFill);
  MakeKeyLabel(card, "ConfigErrorText", CenterRect(0, 20, 880, 320), "dice_config_error",
               style::kHeading, style::kInk);
  MakeKeyButton(card, "RetryButton", CenterRect(0, -300, style::kWideButton, style::kButtonHeight),
                "retry", style::ButtonKind::Primary,
                kit.Call(&ZoruzaVedevideSceneHandler::RetryInit));
  return screen;
}

}  // namespace

void BuildZoruzaVedevideScene(Scene& scene) {
  // Drawn once, then shared by the screens and the item templates.
  const dice::Pictures pictures = dice::DrawPictures();

  // The controller and its screen animator: one screen per GSState.
  GameObject& controllerObject = scene.CreateObject("ZoruzaVedevideSceneHandler");
  controllerObject.tag = "ZoruzaVedevideSceneHandler";
  auto& controller = controllerObject.AddComponent<ZoruzaVedevideSceneHandler>();
  Animator& screens = controllerObject.AddComponent<Animator>();
  // The controller's SetState writes the state's number under this same parameter name, so both
  // sides have to use kStateParameter.
  screens.FollowStates(ZoruzaVedevideSceneHandler::kStateParameter, S::GSState_Init);
  screens.ShowsNoScreen(S::GSState_End);  // nothing enters it
  controller.mUIAnimator = &screens;

  // The handlers, on objects that stay active so that their timed routines run. The club choice
  // and the match carry animators of their own.
  auto& dashboard = scene.CreateObject("GSDashboardHandler").AddComponent<GSDashboardHandler>();
  GameObject& choiceObject = scene.CreateObject("GSClubChoiceHandler");
  Animator& choiceStates = choiceObject.AddComponent<Animator>();
  auto& choice = choiceObject.AddComponent<GSClubChoiceHandler>();
  auto& selection =
      scene.CreateObject("GSClubSelectionHandler").AddComponent<GSClubSelectionHandler>();
  auto& players = scene.CreateObject("GSPlayersHandler").AddComponent<GSPlayersHandler>();
  GameObject& playObject = scene.CreateObject("GSGamePlayHandler");
  Animator& playStates = playObject.AddComponent<Animator>();
  auto& play = playObject.AddComponent<GSGamePlayHandler>();
  auto& freeRoll = scene.CreateObject("GSDiceRollHandler").AddComponent<GSDiceRollHandler>();
  auto& confetti =
      scene.CreateObject("ConfettiEffectHandler").AddComponent<ConfettiEffectHandler>();
  // Of the handlers, the controller holds only these four. The selection and players handlers go
  // to choice.BuildScreen instead.
  controller.mDashboardHandler = &dashboard;
  controller.mClubChoiceHandler = &choice;
  controller.mGamePlayHandler = &play;
  controller.mDiceRollHandler = &freeRoll;

  // 3D: the main camera and the die, shown in the match and the free roll; the confetti rig.
  RandomizedDiceRoller& roller = RandomizedDiceRoller::BuildRig(scene);
  // One object serves two states, so the die is bound apart from the screens of the match and the
  // free roll, which are both given the same roller.
  if (GameObject* die = roller.target.get())
    screens.BindScreen({S::GSState_Play, S::GSState_RollDice}, *die);
  // Built before the screens because play.BuildScreen takes this node.
  GameObject& confettiNode = confetti.BuildRig(scene);

  // The interface, a screen per state.
  const dice::ScreenKit kit{MakeCanvas(scene, "Canvas"), controller, pictures};
  screens.BindScreen(S::GSState_Init, BuildLoadingScreen(kit));
  screens.BindScreen(S::GSState_Start, dashboard.BuildScreen(kit));
  screens.BindScreen(S::GSState_ClubSelection,
                     choice.BuildScreen(kit, choiceStates, selection, players));
  screens.BindScreen(S::GSState_Play, play.BuildScreen(kit, playStates, roller, confettiNode));
  screens.BindScreen(S::GSState_ConfigDownloadError, BuildConfigErrorScreen(kit));
  screens.BindScreen(S::GSState_RollDice, freeRoll.BuildScreen(kit, roller));
  // Copied after play.BuildScreen has run, so that an image set there reaches the confetti.
  confetti.mConfettiTarget = play.mConfettiEffectImage;
  LocalizedNotice::Build(scene);

  // Templates, last, so that "Name[0]" is the first copy.
  GameObject& templates = scene.CreateObject("Templates");
  // Switched off before the templates go in, so that none is added under an active parent.
  templates.SetActive(false);
  GameObject& clubItem = templates.AddChild("ClubItem");
  // The closure keeps its own copies of the pictures, because the local they come from ends with
  // this function while the builder can be called later.
  clubItem.MakeTemplate(
      [sticker = pictures.stickerFallback, look = pictures.slotLook](GameObject& g) {
        ClubItemBehaviour::BuildTemplate(g, sticker, ClubItemBehaviour::kDefaultSlots, look);
      });
  dashboard.clubItemPrefab = &clubItem;
  GameObject& selectionItem = templates.AddChild("ClubSelectionItem");
  selectionItem.MakeTemplate([crest = pictures.crestFallback](GameObject& g) {
    ClubSelectionItemBehaviour::BuildTemplate(g, crest);
  });
  selection.clubItemPrefab = &selectionItem;
}

}  // namespace sp
