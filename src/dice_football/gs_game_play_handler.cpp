/*
 * Plays a match as a state machine. SetState enters a state, does its work at once and, where the
 * state ends by itself, starts a routine that enters the next one after a delay; the two
 * StartRound states and the two DiceRolling states wait for the die's callbacks instead. Those
 * callbacks arrive through listeners that StartPlaying installs. Scoring and cards both pick their
 * stickers from the current half and round counters, so the order in which these change matters.
 * Delayed work carries the number of the match that started it and gives up when mMatch has moved
 * on.
 */
#include "dice_football/gs_game_play_handler.h"

#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "dice_football/analytics.h"
#include "dice_football/confetti_effect_handler.h"
#include "dice_football/dice_access.h"
#include "dice_football/dice_symbols.h"
#include "dice_football/picture_names.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/scene3d/particles.h"
#include "localisation/localization_manager.h"

namespace sp {
namespace {
using S = GSGamePlayState;

constexpr const char* kShowHelp = "show_help";
constexpr const char* kRoundKey = "zoruzavedevide.gameplay.round";
constexpr const char* kTurn1Key = "zoruzavedevide.gameplay.roundsubtitle.turn1";
constexpr const char* kTurn2Key = "zoruzavedevide.gameplay.roundsubtitle.turn2";
constexpr const char* kWonTitleKey = "zoruzavedevide.gameplay.endgame.wontitle";
constexpr const char* kDrawKey = "zoruzavedevide.gameplay.endgame.draw";

// Hands fixed text to the localisation manager, or writes it straight into the label when there is
// no manager. An empty reference is skipped.
void LabelFromString(const Ref<RichTextLabel>& label, const std::string& text) {
  RichTextLabel* l = label.get();
  if (!l) return;
  if (LocalizationManager* manager = LocalizationManager::instance.get())
    manager->LocalizeInstanceWithString(l, text);
  else
    l->text = text;
}

// Without a manager the key itself becomes the visible text.
void LabelFromKey(const Ref<RichTextLabel>& label, const std::string& key) {
  RichTextLabel* l = label.get();
  if (!l) return;
  if (LocalizationManager* manager = LocalizationManager::instance.get())
    manager->LocalizeInstanceWithKey(l, key);
  else
    l->text = key;
}

// Assembled of localised pieces, so it follows a change of language.
void LabelComposed(const Ref<RichTextLabel>& label, LocalizationManager::Composer compose) {
  LocalizeComposed(label.get(), std::move(compose));
}

// For bare numbers, which need no translation and so bypass the manager.
void SetPlainText(const Ref<RichTextLabel>& label, const std::string& text) {
  if (RichTextLabel* l = label.get()) l->text = text;
}

// Width over height: a picture of 192 x 256 gives 0.75. A card without a fitter keeps its shape.
void FitToPicture(RawImage& card, const Texture& picture) {
  if (auto* fitter = card.gameObject().GetComponent<AspectRatioFitter>())
    fitter->aspectRatio = float(picture.width()) / float(picture.height());
}

// A missing club and a club without a name both give an empty string, so callers can join names
// without checks.
std::string ClubName(const std::shared_ptr<const GSClubData>& club) {
  return club ? club->name.value_or("") : "";
}
}  // namespace

const char* GSGamePlayStateName(GSGamePlayState state) {
  return EnumName(state, "");
}

// The die's listeners are functions of these types, so the match can tell whether the die still
// reports to it.
struct GSGamePlayHandler::StartListener {
  Ref<GSGamePlayHandler> handler;
  void operator()() const {
    if (GSGamePlayHandler* h = handler.get()) h->OnDiceStartedRolling();
  }
};

struct GSGamePlayHandler::FinishListener {
  Ref<GSGamePlayHandler> handler;
  void operator()(GSDiceColor color) const {
    if (GSGamePlayHandler* h = handler.get()) h->OnDiceFinishedRolling(color);
  }
};

void GSGamePlayHandler::Start() {
  mUIAnimator = gameObject().GetComponent<Animator>();
  // mUIAnimator is fetched just before this table is built, because each entry records at once
  // whether its reference is set.
  const std::pair<bool, const char*> references[] = {
      {static_cast<bool>(mUIAnimator), "mUIAnimator"},
      {static_cast<bool>(mDiceRoller), "mDiceRoller"},
      {static_cast<bool>(roundText), "roundText"},
      {static_cast<bool>(roundSubTitle), "roundSubTitle"},
      {static_cast<bool>(myScoreText), "myScoreText"},
      {static_cast<bool>(oppScoreText), "oppScoreText"},
      {static_cast<bool>(myActionScoreText), "myActionScoreText"},
      {static_cast<bool>(oppActionScoreText), "oppActionScoreText"},
      {static_cast<bool>(myCardImage), "myCardImage"},
      {static_cast<bool>(oppCardImage), "oppCardImage"},
      {static_cast<bool>(myCardGlowImage), "myCardGlowImage"},
      {static_cast<bool>(oppCardGlowImage), "oppCardGlowImage"},
      {static_cast<bool>(mSwipeHelpOverlayAnimator), "mSwipeHelpOverlayAnimator"},
      {static_cast<bool>(endGameTitle), "endGameTitle"},
      {static_cast<bool>(endGameSubTitle), "endGameSubTitle"},
      {static_cast<bool>(mConfettiEffectNode), "mConfettiEffectNode"},
      {static_cast<bool>(mConfettiEffectImage), "mConfettiEffectImage"},
      {static_cast<bool>(fallbackTexture), "fallbackTexture"},
  };
  // A missing reference is reported but does not stop the match; the methods below check each one
  // before use.
  for (const auto& [present, field] : references)
    if (!present) LogError(std::string("GSGamePlayHandler: No ") + field);

  if (RichTextLabel* label = myActionScoreText.get()) {
    // The glow colour changes with every scored round, so the labels get a copy of the material.
    // Colouring the shared one would tint the other labels that use it.
    const TextMaterialPtr shared = LabelMaterial::SharedMaterialOf(*label);
    mGlowActionScoreMaterial = std::make_shared<TextMaterial>(*shared);
    mGlowActionScoreMaterial->name = shared->name + " (Glow)";
    LabelMaterial::SetFontMaterial(*label, mGlowActionScoreMaterial);
    if (RichTextLabel* other = oppActionScoreText.get())
      LabelMaterial::SetFontMaterial(*other, mGlowActionScoreMaterial);
  }
}

void GSGamePlayHandler::StartPlaying(
    std::shared_ptr<const GSGameConfigData> _gameConfigData,
    std::shared_ptr<const GSCollectionConfigData> _collectionConfig,
    std::shared_ptr<const GSClubData> myClub, std::shared_ptr<const GSClubData> opponentClub,
    bool useAI) {
  // Must come first: it clears the clubs and mUseAI, which are set below, and raises mMatch, which
  // the routine at the end has to carry.
  ResetGame();
  gameConfigData = std::move(_gameConfigData);
  collectionConfig = std::move(_collectionConfig);
  mMyClub = std::move(myClub);
  mOpponendClub = std::move(opponentClub);
  if (!mMyClub) LogError("GSGamePlayHandler: StartPlaying: No club for the user");
  if (!mOpponendClub) LogError("GSGamePlayHandler: StartPlaying: No opponent club");
  if (RandomizedDiceRoller* roller = mDiceRoller.get()) {
    const Ref<GSGamePlayHandler> self(this);
    // Replaces the listeners of whichever flow used the die before, such as the free roll.
    roller->OnDiceStartRolling = StartListener{self};
    roller->OnDiceFinishedRolling = FinishListener{self};
  }
  mUseAI = useAI;
  // The intro begins after 0.1 s, and the first round 1 s after that.
  StartRoutine(EnterStateAfter(kIntroDelay, S::GSGamePlayState_IntroState, mMatch));
}

// A roll counts only in a state that waits for one; in other states the call changes nothing, so a
// stray roll cannot skip a step.
void GSGamePlayHandler::OnDiceStartedRolling() {
  Log("GSGamePlayHandler: Dice Started Rolling");
  if (mCurrentState == S::GSGamePlayState_StartRound)
    SetState(S::GSGamePlayState_DiceRolling);
  else if (mCurrentState == S::GSGamePlayState_StartRound_Opponent)
    SetState(S::GSGamePlayState_DiceRolling_Opponent);
}

void GSGamePlayHandler::OnDiceFinishedRolling(GSDiceColor color) {
  Log(std::string("GSGamePlayHandler: Dice Finished Rolling with color: ") +
      GSDiceColorName(color));
  // Stored before SetState, because entering either EndRound state scores the round with this
  // colour immediately.
  mDiceColor = color;
  if (mCurrentState == S::GSGamePlayState_DiceRolling)
    SetState(S::GSGamePlayState_EndRound);
  else if (mCurrentState == S::GSGamePlayState_DiceRolling_Opponent)
    SetState(S::GSGamePlayState_EndRound_Opponent);
}

// Does not check whether the step from the old state is allowed; the callers see to that. State
// and animator parameter are set before the state's own work, so that work already sees the new
// state.
void GSGamePlayHandler::SetState(GSGamePlayState state) {
  Log(std::string("GSGamePlayHandler: Setting state: ") + GSGamePlayStateName(state) +
      " from state: " + GSGamePlayStateName(mCurrentState));
  mCurrentState = state;
  if (Animator* animator = mUIAnimator.get())
    animator->SetInteger(kStateParameter, static_cast<int>(state));

  switch (state) {
    case S::GSGamePlayState_InitState:
      ShowHelp(false);
      break;
    case S::GSGamePlayState_IntroState:
      ShowHelp(false);
      StartRoutine(EnterStateAfter(kStartRoundDelay, S::GSGamePlayState_StartRound, mMatch));
      break;
    case S::GSGamePlayState_StartRound:
      // Rounds count from 0 inside and from 1 on screen: mMyCurrentRound 0 reads as round 1.
      SetRoundLabel(mMyCurrentRound + 1);
      LabelFromKey(roundSubTitle, kTurn1Key);
      UpdateStickerImages();
      // The swipe help is offered in the first round of a half; starting a roll hides it.
      if (mMyCurrentRound == 0) ShowHelp(true);
      // No timer runs from here: the match waits until the die reports a roll.
      EnableDie(true);
      break;
    case S::GSGamePlayState_DiceRolling:
    case S::GSGamePlayState_DiceRolling_Opponent:
      ShowHelp(false);
      // Swipes are ignored from the start of a roll until the next StartRound state enables the
      // die again.
      EnableDie(false);
      break;
    case S::GSGamePlayState_EndRound:
      // Scores before the counter moves on, because the round's stickers are looked up by that
      // counter.
      UpdateScore();
      // With 6 rounds the counter goes from 0 to 5. At 5 the test 5 + 1 != 6 fails, so it stays at
      // 5 and the half ends.
      if (mMyCurrentRound + 1 != MAX_ROUNDS) {
        ++mMyCurrentRound;
        StartRoutine(EnterStateAfter(kEndRoundDelay, S::GSGamePlayState_PrepareNewRound, mMatch));
      } else {
        StartRoutine(EnterStateAfter(kEndRoundDelay, S::GSGamePlayState_HalfTime, mMatch));
      }
      break;
    case S::GSGamePlayState_PrepareNewRound:
      StartRoutine(EnterStateAfter(kPrepareRoundDelay, S::GSGamePlayState_StartRound, mMatch));
      break;
    case S::GSGamePlayState_HalfTime:
      StartRoutine(EnterStateAfter(kHalfTimeDelay, S::GSGamePlayState_StartRound_Opponent, mMatch));
      // From here on the sticker lookup follows mOpponentCurrentRound, which is still 0. It must
      // flip before StartRound_Opponent shows the cards, and after the last EndRound has scored.
      mCurrentTurn = GSTurnState::GSTurnState_Opponent;
      LabelFromString(roundSubTitle, "");
      break;
    case S::GSGamePlayState_StartRound_Opponent:
      SetRoundLabel(mOpponentCurrentRound + 1);
      LabelFromKey(roundSubTitle, kTurn2Key);
      UpdateStickerImages();
      if (mOpponentCurrentRound == 0) ShowHelp(true);
      // Against the computer the die is not enabled for the user; the roll comes from a routine 1
      // s later. Two people sharing the device swipe as in the first half.
      if (!mUseAI) EnableDie(true);
      if (mUseAI) StartRoutine(PerformAIDiceRollAsync(kComputerRollDelay, mMatch));
      break;
    case S::GSGamePlayState_EndRound_Opponent:
      // Same order as in the first half: score with the current counter, then advance it.
      UpdateScore();
      if (mOpponentCurrentRound + 1 != MAX_ROUNDS) {
        ++mOpponentCurrentRound;
        StartRoutine(
            EnterStateAfter(kEndRoundDelay, S::GSGamePlayState_PrepareNewRound_Opponent, mMatch));
      } else {
        StartRoutine(EnterStateAfter(kEndRoundDelay, S::GSGamePlayState_EndGame, mMatch));
      }
      break;
    case S::GSGamePlayState_PrepareNewRound_Opponent:
      StartRoutine(
          EnterStateAfter(kPrepareRoundDelay, S::GSGamePlayState_StartRound_Opponent, mMatch));
      break;
    case S::GSGamePlayState_EndGame:
      // Starts no further transition, so the result stays up until the game is reset or a new
      // match starts.
      AnnounceResult();
      break;
  }
}

void GSGamePlayHandler::ResetGame() {
  // Raised before anything else, so routines still waiting from the old match no longer match the
  // number they carry.
  ++mMatch;
  mCurrentTurn = GSTurnState::GSTurnState_Mine;
  SetState(S::GSGamePlayState_InitState);
  // Plays the first animation state directly, whichever one the last match was left in.
  if (Animator* animator = mUIAnimator.get()) animator->Play(kInitAnimationState);
  mUseAI = false;
  mMyClub.reset();
  mOpponendClub.reset();
  // mDiceColor keeps its last value; a finished roll overwrites it before the next round is
  // scored.
  mMyCurrentRound = mOpponentCurrentRound = 0;
  mMyScore = mOppScore = 0;
  SetPlainText(myScoreText, "0");
  SetPlainText(oppScoreText, "0");
  if (GameObject* node = mConfettiEffectNode.get()) node->SetActive(false);
  if (RandomizedDiceRoller* roller = mDiceRoller.get()) roller->ResetOrientation();
}

namespace {
// Gives null for a missing club, a missing list and an index outside it, as well as for an empty
// entry: a club with 4 stickers has none at index 5.
std::shared_ptr<const GSActionStickerData> StickerAt(const std::shared_ptr<const GSClubData>& club,
                                                     int32_t index) {
  if (!club || !club->stickers || index < 0) return nullptr;
  const auto& stickers = *club->stickers;
  return static_cast<size_t>(index) < stickers.size() ? stickers[index] : nullptr;
}
}  // namespace

std::shared_ptr<const GSActionStickerData> GSGamePlayHandler::MyRoundSticker() const {
  // The half decides which counter is valid, since the other one stands still: mMyCurrentRound
  // remains 5 throughout the second half.
  const bool firstHalf = mCurrentTurn == GSTurnState::GSTurnState_Mine;
  return StickerAt(mMyClub, firstHalf ? mMyCurrentRound : MAX_ROUNDS - 1 - mOpponentCurrentRound);
}

std::shared_ptr<const GSActionStickerData> GSGamePlayHandler::OpponentRoundSticker() const {
  const bool firstHalf = mCurrentTurn == GSTurnState::GSTurnState_Mine;
  // Example: with counter 2 in the first half, the user's sticker 2 meets the opponent's 5 - 2 =
  // 3. That pair returns in the second half at counter 3, so the same six pairs are played again
  // in reverse order.
  return StickerAt(mOpponendClub,
                   firstHalf ? MAX_ROUNDS - 1 - mMyCurrentRound : mOpponentCurrentRound);
}

void GSGamePlayHandler::UpdateStickerImages() {
  ShowCard(myCardImage, MyRoundSticker(), mMyCardRequest);
  ShowCard(oppCardImage, OpponentRoundSticker(), mOppCardRequest);
}

void GSGamePlayHandler::ShowCard(const Ref<RawImage>& card,
                                 const std::shared_ptr<const GSActionStickerData>& sticker,
                                 uint64_t& requestCounter) {
  RawImage* image = card.get();
  if (!image) return;
  // Counted before the early exits below, so that falling back also outdates a download still
  // under way for this card.
  const uint64_t request = ++requestCounter;
  // Makes the card opaque as well, in case it was transparent so far.
  auto showFallback = [&] {
    image->texture = fallbackTexture;
    image->color.a = 1;
    if (fallbackTexture) FitToPicture(*image, *fallbackTexture);
  };
  if (!sticker) {
    LogError(
        "GSGamePlayHandler: UpdateStickerImages: Missing action sticker for round " +
        std::to_string((mCurrentTurn == GSTurnState::GSTurnState_Mine ? mMyCurrentRound
                                                                      : mOpponentCurrentRound) +
                       1));
    showFallback();
    return;
  }
  const auto collectionSticker =
      collectionConfig ? collectionConfig->getCollectionStickerByID(sticker->id) : nullptr;
  if (!collectionSticker) {
    LogError("GSGamePlayHandler: UpdateStickerImages: Missing Sticker By ID: " +
             sticker->id.value_or(""));
    showFallback();
    return;
  }
  // Without a usable file name there is nothing to download, so the fallback is final for this
  // round.
  if (PictureFileName(collectionSticker->banner_mid.value_or("")).empty()) {
    LogError("GSGamePlayHandler: UpdateStickerImages: No picture for sticker " +
             sticker->id.value_or(""));
    showFallback();
    return;
  }
  // The counter's address tells which card this is. The callback keeps this flag instead of the
  // reference, which would dangle if the handler were destroyed before the picture arrives.
  const bool mine = &requestCounter == &mMyCardRequest;
  dice::NamePicture(image->gameObject(), mine ? "a11y.my_sticker" : "a11y.opp_sticker",
                    collectionSticker->title.value_or(""));
  // Never the last round's picture while this one comes: the sticker's back, with the spinner.
  if (image->texture && image->texture != fallbackTexture) showFallback();
  const Ref<GSGamePlayHandler> self(this);
  DownloadPicture(
      collectionSticker->banner_mid,
      PictureCacheName(*collectionConfig, "/stickers/medium/", collectionSticker->banner_mid),
      fallbackTexture, kMaxCardHeight,
      [self, card, request, mine](std::shared_ptr<Texture> picture) {
        GSGamePlayHandler* handler = self.get();
        RawImage* target = card.get();
        // A failed download leaves the fallback picture in place.
        if (!picture || !handler || !target) return;
        // If round 1 asked as request 1 and round 2 as request 2, a late picture for request 1 is
        // dropped here. ResetGame leaves the counters alone, so the numbers do not repeat in a
        // later match.
        if (request != (mine ? handler->mMyCardRequest : handler->mOppCardRequest)) return;
        target->texture = picture;
        FitToPicture(*target, *picture);
      });
}

int32_t GSGamePlayHandler::ActionValue(const std::shared_ptr<const GSActionStickerData>& sticker,
                                       const char* side) const {
  // The colour's number is the index into actions_values, so the order of the values has to follow
  // the order of the enum. The range is checked before the access.
  const int color = static_cast<int>(mDiceColor);
  if (sticker && sticker->actions_values && color >= 0 &&
      static_cast<size_t>(color) < sticker->actions_values->size())
    return (*sticker->actions_values)[color];
  // A null sticker also scores 0 but is not logged here, because ShowCard reports it when the
  // round's cards are put up.
  if (sticker)
    LogError(std::string("GSGamePlayHandler: UpdateScore: No value for ") +
             GSDiceColorName(mDiceColor) + " on the " + side + " sticker " +
             sticker->id.value_or("") + "; it scores 0");
  return 0;
}

void GSGamePlayHandler::UpdateScore() {
  const int32_t a = ActionValue(MyRoundSticker(), "user's");
  const int32_t b = ActionValue(OpponentRoundSticker(), "opponent's");
  // A tie gives no goal to either side: 7 against 5 raises the user's score, 4 against 4 raises
  // neither.
  if (a > b) ++mMyScore;
  if (b > a) ++mOppScore;
  // The goals are counted already, but the score labels follow after 2.5 s, within the 4 s before
  // the next state. The two action values below appear at once.
  StartRoutine(UpdateScoreLabelsAfter(kScoreLabelDelay, mMatch));
  SetPlainText(myActionScoreText, std::to_string(a));
  SetPlainText(oppActionScoreText, std::to_string(b));

  RandomizedDiceRoller* roller = mDiceRoller.get();
  const int color = static_cast<int>(mDiceColor);
  // Leaves out only the colouring; goals and labels are dealt with by now. The colour must be a
  // real face before the roller is asked for it.
  if (!roller || color < 0 || color >= kGSDiceColorCount) return;
  const Color glow = roller->getColorForDiceFace(mDiceColor);
  if (mGlowActionScoreMaterial) {
    mGlowActionScoreMaterial->underlayColor = glow;
    for (const Ref<RichTextLabel>* label : {&myActionScoreText, &oppActionScoreText})
      if (RichTextLabel* l = label->get())
        LabelMaterial::SetFontMaterial(*l,
                                       std::make_shared<TextMaterial>(*mGlowActionScoreMaterial));
  }
  for (const Ref<Image>* image : {&myCardGlowImage, &oppCardGlowImage})
    if (Image* i = image->get()) {
      // Takes over the colour but keeps the image's own alpha, so tinting does not change how
      // visible the glow is.
      i->color = Color{glow.r, glow.g, glow.b, i->color.a};
      // The symbol shows the rolled colour by shape as well; a glow image without such a child is
      // simply tinted.
      if (GameObject* symbol = i->gameObject().FindChild("ColourSymbol"))
        if (auto* picture = symbol->GetComponent<Image>())
          picture->sprite = dice::SymbolPicture(mDiceColor);
    }
}

void GSGamePlayHandler::AnnounceResult() {
  const std::string myName = ClubName(mMyClub);
  const std::string oppName = ClubName(mOpponendClub);
  bool confetti = false;
  // The composer owns its copy of the name, because it can run again on a change of language, long
  // after this method has returned.
  auto wonBy = [](std::string name) {
    return [name = std::move(name)] { return LocalizedString(kWonTitleKey) + "\n" + name; };
  };
  if (mMyScore > mOppScore) {
    LabelComposed(endGameTitle, wonBy(myName));
    confetti = true;
  } else if (mMyScore < mOppScore) {
    LabelComposed(endGameTitle, wonBy(oppName));
    // The user losing to the computer gets no confetti, but when two people play, either winner
    // does. A draw gets none.
    confetti = !mUseAI;
  } else {
    LabelFromKey(endGameTitle, kDrawKey);
  }
  // Names and goals both list the user first, whoever won, for example "A - B 2 - 5".
  LabelFromString(endGameSubTitle, myName + " - " + oppName + " " + std::to_string(mMyScore) +
                                       " - " + std::to_string(mOppScore));
  LabelFromString(roundSubTitle, "");

  GameObject* node = mConfettiEffectNode.get();
  RawImage* image = mConfettiEffectImage.get();
  if (confetti) {
    if (node) {
      // Activated before the systems are started, since ResetGame leaves the node inactive.
      node->SetActive(true);
      // Less motion asked for: only the middle shower falls.
      const bool calm = Engine::Get().reducedMotion();
      for (ParticleSystem* system : node->GetComponentsInChildren<ParticleSystem>()) {
        // Clears particles left over from an earlier shower, also in the systems that are not
        // played again for reduced motion.
        system->Stop(ParticleSystem::StopBehavior::StopEmittingAndClear);
        if (!calm || system->gameObject().name == ConfettiEffectHandler::kCalmShower)
          system->Play();
      }
    }
    // The image is shown and hidden by its alpha, while the particle node is switched on and off.
    if (image) image->color = Color{1, 1, 1, 1};
  } else {
    if (node) node->SetActive(false);
    if (image) image->color = Color{1, 1, 1, 0};
  }

  if (Bridge* bridge = Bridge::GetInstance())
    bridge->SendAnalytics(kDiceFootballAnalyticsCategory,
                          mUseAI ? "game_end_singleplayer" : "game_end_multiplayer",
                          myName + "," + oppName, 0);
}

// Takes the round counted from 1. The lambda holds the number by value, so a later change of
// language still shows the right round. The total in the text has to agree with MAX_ROUNDS.
void GSGamePlayHandler::SetRoundLabel(int32_t round) {
  LabelComposed(roundText, [round] {
    return LocalizedString(kRoundKey) + " " + std::to_string(round) + " / 6";
  });
}

void GSGamePlayHandler::ShowHelp(bool show) {
  if (Animator* help = mSwipeHelpOverlayAnimator.get()) help->SetBool(kShowHelp, show);
}

void GSGamePlayHandler::EnableDie(bool enable) {
  if (RandomizedDiceRoller* roller = mDiceRoller.get()) roller->mRollEnabled = enable;
}

bool GSGamePlayHandler::DieListensToThisMatch() const {
  const RandomizedDiceRoller* roller = mDiceRoller.get();
  if (!roller) return false;
  // target returns null when the die holds a function of another type, such as the free roll's
  // lambdas. Comparing the handlers then rules out listeners that belong to another match handler.
  const auto* start = roller->OnDiceStartRolling.target<StartListener>();
  const auto* finish = roller->OnDiceFinishedRolling.target<FinishListener>();
  return start && finish && start->handler.get() == this && finish->handler.get() == this;
}

// The caller passes mMatch as it is when the wait begins. A routine started in match 3 wakes after
// a reset to find mMatch at 4 and leaves the state alone.
Routine GSGamePlayHandler::EnterStateAfter(double seconds, GSGamePlayState state, uint64_t match) {
  co_await Seconds{seconds};
  if (match == mMatch) SetState(state);
}

Routine GSGamePlayHandler::UpdateScoreLabelsAfter(double seconds, uint64_t match) {
  co_await Seconds{seconds};
  if (match != mMatch) co_return;
  // Reads the scores on waking; no other round can have been scored by then, as the next state is
  // at least 4 s away from the scoring.
  SetPlainText(myScoreText, std::to_string(mMyScore));
  SetPlainText(oppScoreText, std::to_string(mOppScore));
}

Routine GSGamePlayHandler::PerformAIDiceRollAsync(double delay, uint64_t match) {
  co_await Seconds{delay};
  if (match != mMatch) co_return;
  // Checked after the wait, because the die may change hands during that second.
  if (!DieListensToThisMatch()) {
    Log("GSGamePlayHandler: PerformAIDiceRollAsync: the die belongs to another flow");
    co_return;
  }
  if (RandomizedDiceRoller* roller = mDiceRoller.get()) roller->SimulateDiceRoll();
}

// Rounds are written as the internal counters, so 0 stands for the first round, and a missing club
// appears as an empty name.
void GSGamePlayHandler::DumpState(boost::json::object& out) const {
  out["state"] = GSGamePlayStateName(mCurrentState);
  out["turn"] =
      mCurrentTurn == GSTurnState::GSTurnState_Mine ? "GSTurnState_Mine" : "GSTurnState_Opponent";
  out["myClub"] = ClubName(mMyClub);
  out["opponentClub"] = ClubName(mOpponendClub);
  out["useAI"] = mUseAI;
  out["myRound"] = mMyCurrentRound;
  out["opponentRound"] = mOpponentCurrentRound;
  out["myScore"] = mMyScore;
  out["oppScore"] = mOppScore;
  out["diceColor"] = GSDiceColorName(mDiceColor);
}

}  // namespace sp
