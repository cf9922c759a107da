#include "dice_football/gs_game_play_handler.h"

#include <string>

#include "dice_football/dice_access.h"
#include "dice_football/dice_style.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"

namespace sp {
namespace {

using dice::kBand;
using dice::kGold;
using dice::kWhite;
using dice::MakeKeyButton;
using dice::MakeKeyLabel;
using dice::Mirrored;
using style::ButtonKind;
using S = GSGamePlayState;

struct Board {
  RichTextLabel& myScore;
  RichTextLabel& oppScore;
  GameObject& round;
};

// The score along the top and the round under it.
Board MakeBoard(GameObject& screen, GSGamePlayHandler& play) {
  GameObject& board = MakeRectObject(screen, "ScoreBoard", style::TopCenter(30, 760, 200));
  board.AddComponent<Image>().color = kBand;
  auto& myScore = MakeLabel(board, "MyScoreText", CenterRect(-240, 0, 220, 170), "0", 120, kWhite);
  MakeLabel(board, "ScoreSeparator", CenterRect(0, 0, 80, 170), "-", 110, kGold);
  auto& oppScore = MakeLabel(board, "OppScoreText", CenterRect(240, 0, 220, 170), "0", 120, kWhite);
  GameObject& round = MakeRectObject(screen, "RoundPanel", FullRect());
  play.myScoreText = &myScore;
  play.oppScoreText = &oppScore;
  play.roundText = &MakeLabel(round, "RoundText", TopRect(250, 90), "", 60, kWhite);
  play.roundSubTitle = &MakeLabel(round, "RoundSubTitle", TopRect(340, 70), "", 44, kGold);
  return {myScore, oppScore, round};
}

struct Glows {
  GameObject& mine;
  GameObject& theirs;
};

// The two cards, each on a plain frame and its glow; a round's sticker downloads on the
// placeholder card. The glow, tinted with the roll's colour, shows only while that roll's scores
// do, so a new roll (or a new match) starts on the plain frame. The sides, the board's scores
// with them, swap for right-to-left readers.
Glows MakeCards(GameObject& screen, GSGamePlayHandler& play, const dice::Pictures& pictures,
                const Board& board) {
  const RectSpec mySide = CenterRect(-255, 220, 470, 610), oppSide = CenterRect(255, 220, 470, 610);
  auto& myFrame = MakePanel(screen, "MyCardFrame", mySide, Color{1, 1, 1, 0.85f});
  auto& myGlow = MakePanel(screen, "MyCardGlow", mySide, Color{1, 1, 1, 0.85f});
  auto& myCard = MakeRawImage(screen, "MyCard", CenterRect(-255, 220, 420, 560));
  auto& oppFrame = MakePanel(screen, "OppCardFrame", oppSide, Color{1, 1, 1, 0.85f});
  auto& oppGlow = MakePanel(screen, "OppCardGlow", oppSide, Color{1, 1, 1, 0.85f});
  auto& oppCard = MakeRawImage(screen, "OppCard", CenterRect(255, 220, 420, 560));
  for (RawImage* card : {&myCard, &oppCard}) {
    card->texture = pictures.stickerFallback;
    auto& loading = card->gameObject().AddComponent<LoadingWhilePlaceholder>();
    loading.image = card;
    loading.placeholder = pictures.stickerFallback;
    loading.whileShown = &board.round;  // the rounds ask for the stickers, the kick-off does not
    loading.spinner =
        &MakeLoadingSpinner(card->gameObject(), "Loading", 120, kWhite, pictures.ring);
    auto& fitter = card->gameObject().AddComponent<AspectRatioFitter>();
    fitter.aspectMode = AspectRatioFitter::AspectMode::HeightControlsWidth;
    fitter.aspectRatio = 0.75f;
  }
  for (GameObject* side : {&board.myScore.gameObject(), &board.oppScore.gameObject(),
                           &myFrame.gameObject(), &myGlow.gameObject(), &myCard.gameObject(),
                           &oppFrame.gameObject(), &oppGlow.gameObject(), &oppCard.gameObject()})
    side->AddComponent<RightToLeftLayout>();
  play.myCardImage = &myCard;
  play.oppCardImage = &oppCard;
  // The rolled colour's symbol on each frame's top edge, over no card, shown with the glow.
  for (Image* glow : {&myGlow, &oppGlow})
    MakePanel(glow->gameObject(), "ColourSymbol", {{0.5f, 1}, {0.5f, 1}, {0, 20}, {56, 56}},
              Color{1, 1, 1, 1})
        .raycastTarget = false;
  play.myCardGlowImage = &myGlow;
  play.oppCardGlowImage = &oppGlow;
  return {myGlow.gameObject(), oppGlow.gameObject()};
}

// The two stickers' scores for the rolled colour; returns their panel.
GameObject& MakeActionScores(GameObject& screen, GSGamePlayHandler& play) {
  GameObject& scores = MakeRectObject(screen, "ActionScores", FullRect());
  auto& mine = MakeLabel(scores, "MyActionScore", CenterRect(-255, -130, 240, 120), "", 96, kWhite);
  auto& theirs =
      MakeLabel(scores, "OppActionScore", CenterRect(255, -130, 240, 120), "", 96, kWhite);
  mine.gameObject().AddComponent<RightToLeftLayout>();
  theirs.gameObject().AddComponent<RightToLeftLayout>();
  // What the two numbers are: without it a "0 0" after a roll means nothing to a player.
  MakeKeyLabel(scores, "ActionScoreHint", CenterRect(0, -228, 1000, 72), "dice_action_hint",
               style::kCaption, kWhite);
  play.myActionScoreText = &mine;
  play.oppActionScoreText = &theirs;
  return scores;
}

// A band across the middle with one big word: the kick-off, half time.
GameObject& MakeBanner(GameObject& screen, const std::string& name, const std::string& title,
                       const std::string& key) {
  GameObject& banner = MakeRectObject(screen, name, CenterRect(0, 0, 1080, 260));
  banner.AddComponent<Image>().color = kBand;
  MakeKeyLabel(banner, title, FullRect(), key, 96, kGold);
  return banner;
}

struct EndGame {
  GameObject* veil;
  GameObject* panel;
};

// The result covers the match, die included; the confetti falls between that veil and the
// result's panel, so it never hides the panel's text and buttons.
EndGame MakeEndGame(GameObject& screen, GSGamePlayHandler& play, const dice::ScreenKit& kit) {
  EndGame end{};
  end.veil = &style::MakeVeil(screen, "EndGameVeil", style::kScrim).gameObject();
  auto& confetti = MakeRawImage(screen, "ConfettiImage", FullRect(), Color{1, 1, 1, 0});
  confetti.raycastTarget = false;
  play.mConfettiEffectImage = &confetti;
  GameObject& panel = style::MakeCard(screen, "EndGamePanel", CenterRect(0, 0, 960, 860));
  play.endGameTitle =
      &MakeLabel(panel, "EndGameTitle", CenterRect(0, 250, 880, 240), "", 72, style::kInk);
  play.endGameSubTitle = &MakeLabel(panel, "EndGameSubTitle", CenterRect(0, 60, 880, 112), "",
                                    style::kBody, style::kInkSoft);
  Button& again = MakeKeyButton(
      panel, "PlayAgainButton", CenterRect(0, -128, style::kWideButton, style::kButtonHeight),
      "play", ButtonKind::Primary, kit.Call(&ZoruzaVedevideSceneHandler::StartNewGame));
  Button& back = MakeKeyButton(
      panel, "EndGameBackButton", CenterRect(0, -296, style::kWideButton, style::kButtonHeight),
      "back", ButtonKind::Quiet, kit.Call(&ZoruzaVedevideSceneHandler::RestartGame));
  style::StackButtons(again, back);
  end.panel = &panel;
  return end;
}

}  // namespace

GameObject& GSGamePlayHandler::BuildScreen(const dice::ScreenKit& kit, Animator& states,
                                           RandomizedDiceRoller& roller, GameObject& confettiNode) {
  states.FollowStates(kStateParameter, S::GSGamePlayState_InitState);
  GameObject& screen = kit.Screen("MatchScreen");
  const Board board = MakeBoard(screen, *this);
  const Glows glows = MakeCards(screen, *this, kit.pictures, board);
  GameObject& actionScores = MakeActionScores(screen, *this);

  Animator& help = dice::MakeSwipeHelp(screen, "SwipeHelpOverlay", kit.pictures.arrow, true);
  if (GameObject* hint = help.gameObject().FindChild("SwipeHelpOverlayHint"))
    // Beside the back button, clear of the die.
    Mirrored(MakeKeyLabel(*hint, "DiceColourHint", {{0, 0}, {1, 0}, {160, 112}, {-400, 128}},
                          "dice_colour_hint", style::kCaption, kWhite));
  mSwipeHelpOverlayAnimator = &help;
  dice::MakeRollAction(screen, roller);
  dice::MakeDieResult(screen, roller);

  GameObject& intro = MakeBanner(screen, "IntroPanel", "IntroTitle", "dice_title");
  GameObject& halfTime = MakeBanner(screen, "HalfTimePanel", "HalfTimeTitle", "dice_halftime");
  GameObject& back =
      Mirrored(MakeKeyButton(screen, "MatchBackButton",
                             {{0, 0}, {0, 0}, {160, 112}, {240, style::kButtonHeight}}, "back",
                             ButtonKind::Quiet, kit.Call(&ZoruzaVedevideSceneHandler::RestartGame)))
          .gameObject();
  const EndGame end = MakeEndGame(screen, *this, kit);

  states.BindScreen(
      {S::GSGamePlayState_StartRound, S::GSGamePlayState_DiceRolling, S::GSGamePlayState_EndRound,
       S::GSGamePlayState_PrepareNewRound, S::GSGamePlayState_StartRound_Opponent,
       S::GSGamePlayState_DiceRolling_Opponent, S::GSGamePlayState_EndRound_Opponent,
       S::GSGamePlayState_PrepareNewRound_Opponent},
      board.round);
  for (GameObject* scored : {&actionScores, &glows.mine, &glows.theirs})
    states.BindScreen(
        {S::GSGamePlayState_EndRound, S::GSGamePlayState_PrepareNewRound,
         S::GSGamePlayState_EndRound_Opponent, S::GSGamePlayState_PrepareNewRound_Opponent},
        *scored);
  states.BindScreen(S::GSGamePlayState_IntroState, intro);
  states.BindScreen(S::GSGamePlayState_HalfTime, halfTime);
  states.BindScreen(S::GSGamePlayState_EndGame, *end.panel);
  states.BindScreen(S::GSGamePlayState_EndGame, *end.veil);
  // The result's panel has its own back button.
  for (S state : EnumMembers<S>())
    if (state != S::GSGamePlayState_EndGame) states.BindScreen(state, back);

  mDiceRoller = &roller;
  mConfettiEffectNode = &confettiNode;
  fallbackTexture = kit.pictures.stickerFallback;
  return screen;
}

}  // namespace sp
