#pragma once
// A match: two halves of six rounds. In each round one action sticker of each club is shown as
// a card; the die's colour picks each sticker's score for the round and the higher one scores a
// goal. The user rolls in the first half, the opponent (or the computer) in the second.
//
// Settled here:
// - Data a match cannot play is played as far as it goes: an action sticker that a club lacks
//   (fewer than six, or a null entry) shows the fallback card, and a score missing from
//   `actions_values` (fewer than six values) counts 0; so does a missing club. Both are logged
//   as errors. A match always runs its twelve rounds to the end.
// - Every StartPlaying begins a new match: delayed transitions, score updates and computer rolls
//   of an earlier match that are still waiting find their match gone and do nothing.
// - The computer rolls only while the die still reports to this match: once another flow (the
//   free roll) has taken the die's listeners, a match left behind does not roll it.
// - A card shows the picture of its latest request only; a slower picture of an earlier round
//   does not replace it.
#include <cstdint>
#include <memory>
#include <string>

#include "dice_football/dice_color.h"
#include "dice_football/randomized_dice_roller.h"
#include "dice_football/records.h"
#include "engine/base/enum_name.h"
#include "engine/core/object.h"
#include "engine/picture/texture.h"
#include "engine/ui/animator.h"
#include "engine/ui/text_material.h"
#include "engine/ui/ui.h"

namespace sp {
namespace dice {
struct ScreenKit;
}

enum class GSGamePlayState {
  GSGamePlayState_InitState = 0,
  GSGamePlayState_IntroState = 1,
  GSGamePlayState_StartRound = 2,
  GSGamePlayState_DiceRolling = 3,
  GSGamePlayState_EndRound = 4,
  GSGamePlayState_PrepareNewRound = 5,
  GSGamePlayState_HalfTime = 6,
  GSGamePlayState_StartRound_Opponent = 7,
  GSGamePlayState_DiceRolling_Opponent = 8,
  GSGamePlayState_EndRound_Opponent = 9,
  GSGamePlayState_PrepareNewRound_Opponent = 10,
  GSGamePlayState_EndGame = 11,
};
BOOST_DESCRIBE_ENUM(GSGamePlayState, GSGamePlayState_InitState, GSGamePlayState_IntroState,
                    GSGamePlayState_StartRound, GSGamePlayState_DiceRolling,
                    GSGamePlayState_EndRound, GSGamePlayState_PrepareNewRound,
                    GSGamePlayState_HalfTime, GSGamePlayState_StartRound_Opponent,
                    GSGamePlayState_DiceRolling_Opponent, GSGamePlayState_EndRound_Opponent,
                    GSGamePlayState_PrepareNewRound_Opponent, GSGamePlayState_EndGame)

enum class GSTurnState {
  GSTurnState_Mine = 0,
  GSTurnState_Opponent = 1,
};

const char* GSGamePlayStateName(GSGamePlayState state);
// The match animator's states: "00_InitState", "01_IntroState" and so on.
inline std::string AnimatorStateName(GSGamePlayState state) {
  return NumberedStateName(state);
}

class GSGamePlayHandler : public Component {
 public:
  SP_COMPONENT(GSGamePlayHandler)

  static constexpr int32_t MAX_ROUNDS = 6;
  static constexpr int32_t kMaxCardHeight = 256;
  static constexpr const char* kInitAnimationState = "00_InitState";
  static constexpr const char* kStateParameter = "state";  // of the animator
  // Delays of the timed transitions, in seconds of game time.
  static constexpr double kIntroDelay = 0.1;
  static constexpr double kStartRoundDelay = 1;
  static constexpr double kEndRoundDelay = 4;
  static constexpr double kPrepareRoundDelay = 1;
  static constexpr double kHalfTimeDelay = 4;
  static constexpr double kScoreLabelDelay = 2.5;
  static constexpr double kComputerRollDelay = 1;

  Ref<RandomizedDiceRoller> mDiceRoller;
  Ref<RichTextLabel> roundText;
  Ref<RichTextLabel> roundSubTitle;
  Ref<RichTextLabel> endGameTitle;
  Ref<RichTextLabel> endGameSubTitle;
  Ref<RichTextLabel> myScoreText;
  Ref<RichTextLabel> oppScoreText;
  Ref<RichTextLabel> myActionScoreText;
  Ref<RichTextLabel> oppActionScoreText;
  Ref<RawImage> myCardImage;
  Ref<RawImage> oppCardImage;
  Ref<Image> myCardGlowImage;
  Ref<Image> oppCardGlowImage;
  Ref<Animator> mSwipeHelpOverlayAnimator;  // boolean parameter "show_help"
  Ref<GameObject> mConfettiEffectNode;      // parent of the confetti particle systems
  Ref<RawImage> mConfettiEffectImage;
  std::shared_ptr<Texture> fallbackTexture;
  Ref<Animator> mUIAnimator;  // taken from this object at Start
  GSGamePlayState mCurrentState = GSGamePlayState::GSGamePlayState_InitState;
  std::shared_ptr<const GSCollectionConfigData> collectionConfig;
  std::shared_ptr<const GSGameConfigData> gameConfigData;
  std::shared_ptr<const GSClubData> mMyClub;
  std::shared_ptr<const GSClubData> mOpponendClub;
  int32_t mMyCurrentRound = 0;
  int32_t mOpponentCurrentRound = 0;
  int32_t mMyScore = 0;
  int32_t mOppScore = 0;
  GSTurnState mCurrentTurn = GSTurnState::GSTurnState_Mine;
  GSDiceColor mDiceColor = GSDiceColor_Orange;
  bool mUseAI = false;
  TextMaterialPtr mGlowActionScoreMaterial;

  // Builds "MatchScreen" on the kit's canvas, makes `states` (this object's animator) follow
  // GSGamePlayState, binds the match's panels to its states and takes every reference, the die
  // and the confetti rig included (gs_game_play_view.cpp).
  GameObject& BuildScreen(const dice::ScreenKit& kit, Animator& states,
                          RandomizedDiceRoller& roller, GameObject& confettiNode);

  void Start() override;

  // From the scene controller when it enters its play state.
  void StartPlaying(std::shared_ptr<const GSGameConfigData> _gameConfigData,
                    std::shared_ptr<const GSCollectionConfigData> _collectionConfig,
                    std::shared_ptr<const GSClubData> myClub,
                    std::shared_ptr<const GSClubData> opponentClub, bool useAI);
  // The die's two listeners.
  void OnDiceStartedRolling();
  void OnDiceFinishedRolling(GSDiceColor color);

  void SetState(GSGamePlayState state);
  void ResetGame();

  // The action stickers of the round being played, by the half: the user's sticker r against
  // the opponent's 5 - r in the first half, the other way round in the second. Null for a
  // sticker the club lacks.
  std::shared_ptr<const GSActionStickerData> MyRoundSticker() const;
  std::shared_ptr<const GSActionStickerData> OpponentRoundSticker() const;

  void DumpState(boost::json::object& out) const override;

 private:
  struct StartListener;
  struct FinishListener;

  void UpdateStickerImages();
  void ShowCard(const Ref<RawImage>& card,
                const std::shared_ptr<const GSActionStickerData>& sticker,
                uint64_t& requestCounter);
  void UpdateScore();
  void AnnounceResult();
  void SetRoundLabel(int32_t round);
  void ShowHelp(bool show);
  void EnableDie(bool enable);
  bool DieListensToThisMatch() const;
  int32_t ActionValue(const std::shared_ptr<const GSActionStickerData>& sticker,
                      const char* side) const;
  Routine EnterStateAfter(double seconds, GSGamePlayState state, uint64_t match);
  Routine UpdateScoreLabelsAfter(double seconds, uint64_t match);
  Routine PerformAIDiceRollAsync(double delay, uint64_t match);

  uint64_t mMatch = 0;  // bumped by every reset; waiting routines compare it
  uint64_t mMyCardRequest = 0;
  uint64_t mOppCardRequest = 0;
};

}  // namespace sp
