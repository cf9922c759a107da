/*
 * Runs the wall-flick game from configuration to saved score. A JSON configuration fills the card
 * slots and opens the start screen; a new game starts the countdown and switches the pan gesture
 * on. Pan events collect length, speed and direction, and the end of a pan turns them into a
 * launch that moves the next cards up. Landings add points until the last card is down or the time
 * is up, whichever is first, and the total then goes to the leaderboard. SetState is the hub: it
 * sets the gesture, texts and panels and reports to the bridge, while getSticker makes the cards
 * as they are needed.
 */
#include "wall_flick/rodiroz_scene_handler.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "bridge/bridge.h"
#include "engine/base/date_format.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scene3d/mesh.h"
#include "localisation/localization_manager.h"
#include "shared_ui/downloader_utils.h"

namespace sp {

namespace {

// `from` must not be empty: an empty pattern matches at any position and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern itself
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A text with a number in the place the dictionary marks, following a change of language.
void LocalizeWithNumber(const Ref<RichTextLabel>& label, std::string key, int number) {
  // The function holds its own copies of the key and the number, so it can compose the text again
  // after this call has returned.
  LocalizeComposed(label.get(), [key = std::move(key), number] {
    return ReplaceAll(LocalizedString(key), "_PLACEHOLDER_", std::to_string(number));
  });
}

// For a Ref<GameObject> this plain function wins over the equally good template below. An empty
// reference is skipped.
void SetActive(const Ref<GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

template <class T>
void SetActive(const Ref<T>& component, bool active) {
  // Switches the whole object the component sits on, not just the component.
  if (component) component->gameObject().SetActive(active);
}

}  // namespace

const char* GameStateName(GameState state) {
  return EnumName(state, "GameState_Init");
}

// The four commands take no argument: the string they are handed is dropped.
RodirozSceneHandler::RodirozSceneHandler() {
  Expose("StartNewGame", [this](const std::string&) { StartNewGame(); });
  Expose("FinishGame", [this](const std::string&) { FinishGame(); });
  Expose("ShowHighScore", [this](const std::string&) { ShowHighScore(); });
  Expose("ResetScore", [this](const std::string&) { ResetScore(); });
}

RodirozSceneHandler::~RodirozSceneHandler() = default;

void RodirozSceneHandler::Awake() {
  Engine& engine = Engine::Get();
  engine.SetTargetFrameRate(30);
  stickers.clear();
  // The engine numbers no objects itself; the identifier comes from its seeded numbers, so a
  // seeded run repeats its spins exactly.
  const int instanceId = engine.random().Range(1, 1 << 30);
  Log("IntanceID: " + std::to_string(instanceId));
  // One number from the engine seeds this generator; later draws from it leave the engine's own
  // sequence alone.
  randomGen.Seed(static_cast<uint64_t>(instanceId));
}

// A missing reference is logged and the scene goes on. Without the pan gesture there is nothing to
// subscribe to, so the method ends early.
void RodirozSceneHandler::Start() {
  auto report = [](bool present, const char* field) {
    if (!present) LogError(std::string("RodirozSceneHandler: No ") + field);
  };
  for (auto& placeholder : placeholders) report(static_cast<bool>(placeholder), "placeholders");
  report(static_cast<bool>(CardPrefab), "CardPrefab");
  report(static_cast<bool>(CardParent), "CardParent");
  report(static_cast<bool>(CardGoal), "CardGoal");
  report(static_cast<bool>(Cover), "Cover");
  report(static_cast<bool>(coverTextureFallBack), "coverTextureFallBack");
  report(static_cast<bool>(stickerTextureFallBack), "stickerTextureFallBack");
  report(static_cast<bool>(PanGesture), "PanGesture");
  report(static_cast<bool>(Countdown), "Countdown");
  report(static_cast<bool>(ScoreLabel), "ScoreLabel");
  report(static_cast<bool>(FinalScoreLabel), "FinalScoreLabel");
  report(static_cast<bool>(PlayButton), "PlayButton");
  report(static_cast<bool>(HighScoreButton), "HighScoreButton");
  report(static_cast<bool>(GameInstructions), "GameInstructions");
  // Stops one short of the end: the last slot is the spare that belongs to no state, so it may be
  // empty.
  for (size_t i = 0; i + 1 < uiPanelStates.size(); ++i)
    report(static_cast<bool>(uiPanelStates[i]), "uiPanelStates");

  if (!PanGesture) return;
  mPanStartSub = PanGesture->OnPanStart.Subscribe([this] { OnPanStart(); });
  mPanProgressSub =
      PanGesture->OnPanProgress.Subscribe([this](float length, float speed, Vec2 direction) {
        OnPanProgress(length, speed, direction);
      });
  mPanStopSub = PanGesture->OnPanStop.Subscribe([this] { OnPanStop(); });
}

// The subscribed functions hold a bare pointer to this controller, so they have to be dropped
// before it goes.
void RodirozSceneHandler::OnDestroy() {
  mPanStartSub.Reset();
  mPanProgressSub.Reset();
  mPanStopSub.Reset();
}

// ---- the bridge ----

void RodirozSceneHandler::SetGameConfig(const std::string& json) {
  // The init panel covers the reading. The start state comes last because its texts and buttons
  // depend on the new configuration and leaderboard.
  SetState(GameState::GameState_Init);
  gameConfig = GameConfigData::CreateFromJSON(json);
  // Dropped whether or not the JSON could be read, so the scores of the previous collection are
  // not reported or added to under a failed configuration.
  mLeaderboard.reset();
  if (gameConfig) {
    mLeaderboard = std::make_unique<Leaderboard>(gameConfig->collectionId.value_or(""));
    mLeaderboard->Load();
  }
  InitGame();
  SetState(GameState::GameState_Start);
}

void RodirozSceneHandler::NotifyStateChanged() {
  if (Bridge* bridge = Bridge::GetInstance())
    bridge->RODIROZ_SendState(getCurrentGameState().ToJSON());
}

GameStateData RodirozSceneHandler::getCurrentGameState() const {
  GameStateData data;
  data.currentState = GameStateName(mCurrentState);
  data.scores = mLeaderboard ? mLeaderboard->getHighScores() : nullptr;
  // Without a leaderboard, or with one that has no scores, an empty score object takes their place
  // in the message.
  if (!data.scores) data.scores = HighScoresData::CreateFromJSON("{}");
  return data;
}

// ---- set-up ----

int RodirozSceneHandler::ConfiguredStickerCount() const {
  // Counts null entries too, so the result can be larger than stickers.size(), which ends at the
  // first null.
  if (!gameConfig || !gameConfig->stickerList) return 0;
  return static_cast<int>(gameConfig->stickerList->size());
}

void RodirozSceneHandler::DestroyCards() {
  // Slots from mCardsMade on are still empty. The counter is also the index of the next card to
  // make, so it has to go back to 0 together with the slots.
  for (std::size_t i = 0; i < mCardsMade; ++i)
    if (stickers[i]) stickers[i]->Deinit();
  stickers.clear();
  mCardsMade = 0;
}

void RodirozSceneHandler::InitGame() {
  currentSticker = 0;
  scoredSticker = 0;
  if (!gameConfig) {
    LogError("Read GameConfig FAILED!!!");
    return;
  }
  Log("GameConfig with #" + std::to_string(ConfiguredStickerCount()) + " sticherks");
  const std::string collectionId = gameConfig->collectionId.value_or("");
  ReloadCover(gameConfig->collectionCoverImage.value_or(""), "cover_" + collectionId);
  DestroyCards();
  // getSticker makes cards from this list later on. Held apart from gameConfig, it stays in step
  // with the slots sized below even if a later configuration fails to load.
  mCardsConfig = gameConfig;
  if (gameConfig->stickerList) {
    const auto& list = *gameConfig->stickerList;
    // Length of the run before the first null entry. With ten entries and a null at index 6, count
    // is 6: six slots are made and the error names index 6.
    std::size_t count = 0;
    while (count < list.size() && list[count]) ++count;
    // Without a template there is nothing to copy; the start already reported it.
    if (CardPrefab) stickers.resize(count);
    if (count < list.size()) {
      LogError("FAILURE: Sticker with index #" + std::to_string(count) + " is null");
      return;
    }
  }
  // The cards for the three visible places. MoveCarousel(0) then preloads cards 3 and 4 and makes
  // card 5, so a long enough album starts with six cards made.
  for (int i = 0; i < 3; ++i)
    if (Sticker* sticker = getSticker(i)) sticker->Preload();
  MoveCarousel(currentSticker);
  mScore = 0;
  AddScore(0);
}

void RodirozSceneHandler::ReloadCover(const std::string& coverURL, const std::string& fileName) {
  if (!Cover) return;
  auto* renderer = Cover->GetComponent<MeshRenderer>();
  if (!renderer || !renderer->material) return;
  // The download's callback shares ownership of the material, so a picture that arrives late still
  // has a valid place to go, even if the cover object is gone.
  MaterialPtr material = renderer->material;
  // Shown during the download, and kept if the address is empty or no picture comes back.
  material->mainTexture = coverTextureFallBack;
  if (coverURL.empty()) return;
  StartRoutine(
      DownloadImage(coverURL, fileName, coverTextureFallBack, [material](TexturePtr image) {
        if (image) material->mainTexture = std::move(image);
      }));
}

Routine RodirozSceneHandler::DownloadImage(std::string url, std::string localFileName,
                                           TexturePtr fallback, ImageCallback callback) {
  // The module's picture routine, run on this controller with the card fallback, file names
  // directly in the cache folder, no height limit and this controller's log lines.
  return DownloaderUtils::Download({.url = std::move(url),
                                    .localFileName = std::move(localFileName),
                                    .fallback = fallback ? fallback : stickerTextureFallBack,
                                    .maxHeight = 0,
                                    .names = CacheNames::FileNames,
                                    .owner = "RodirozSceneHandler",
                                    .notAPicture = "not a picture: "},
                                   std::move(callback));
}

// ---- states ----

void RodirozSceneHandler::SetState(GameState state) {
  // Set before anything else, as NotifyStateChanged at the end reads it for the message.
  mCurrentState = state;
  switch (state) {
    case GameState::GameState_Init:
      break;
    case GameState::GameState_Start: {
      if (PanGesture) PanGesture->SetEnabled(false);
      const int threshold = gameConfig ? gameConfig->scanThreshold : 0;
      if (ConfiguredStickerCount() < threshold) {
        // Hiding the play button also brings up the scene's notice about missing stickers, which
        // is shown while this button is hidden.
        SetActive(PlayButton, false);
        LocalizeWithNumber(GameInstructions, "rodiroz.label.not_enough_stickers", threshold);
      } else {
        SetActive(PlayButton, true);
        LocalizeComposed(GameInstructions.get(),
                         [] { return LocalizedString("rodiroz.label.instructions"); });
      }
      auto scores = mLeaderboard ? mLeaderboard->getHighScores() : nullptr;
      SetActive(HighScoreButton, scores && scores->scoreList && !scores->scoreList->empty());
      break;
    }
    case GameState::GameState_Play:
      if (PanGesture) PanGesture->SetEnabled(true);
      break;
    case GameState::GameState_GameOver:
      if (PanGesture) PanGesture->SetEnabled(false);
      // The text keeps the total as it is now, so clearing mScore for the next game does not
      // change it.
      LocalizeWithNumber(FinalScoreLabel, "rodiroz.label.totalpoints", mScore);
      break;
  }
  SetUIPanelForState(state);
  NotifyStateChanged();
}

void RodirozSceneHandler::SetUIPanelForState(GameState state) {
  // The state's value is the index of its panel. The spare slot lies past the last state, so this
  // loop keeps it switched off.
  const auto shown = static_cast<size_t>(state);
  for (size_t i = 0; i < uiPanelStates.size(); ++i) SetActive(uiPanelStates[i], i == shown);
}

// Clears neither score nor cards; that is InitGame's work, which is why the retry button calls
// FinishGame first. The state changes before the countdown starts because GameOver does nothing
// outside play.
void RodirozSceneHandler::StartNewGame() {
  SetState(GameState::GameState_Play);
  StartGame();
}

// Up to ten cards get 1.5 seconds apiece, and further ones a second: 5 cards give (15 + 1) / 2 =
// 8, 10 give 15, 11 give 16 and 20 give 25. A negative count gives 0.
int RodirozSceneHandler::CountdownSeconds(int stickerCount) {
  const int n = std::max(0, stickerCount);
  if (n > 10) return n - 10 + 15;
  return (3 * n + 1) / 2;  // n x 1.5, a half second raised to the next whole one
}

void RodirozSceneHandler::StartGame() {
  if (!Countdown) return;
  // The countdown may end after this controller is gone, so its callback holds a reference that
  // can be checked instead of `this`.
  Ref<RodirozSceneHandler> self(this);
  Countdown->StarCountdown(CountdownSeconds(ConfiguredStickerCount()), [self] {
    RodirozSceneHandler* handler = self.get();
    if (handler && handler->GameOver()) Log("Game Over");
  });
}

// True if this call ended the game, false if no game was being played.
bool RodirozSceneHandler::GameOver() {
  // One game, one entry: whichever of the last card and the countdown comes second finds the
  // game already over.
  if (mCurrentState != GameState::GameState_Play) return false;
  SetState(GameState::GameState_GameOver);
  ScoreData data = ScoreData::Make(mScore, NowUtc());
  if (mLeaderboard) {
    mLeaderboard->AddScore(std::move(data));
    mLeaderboard->Save();
  }
  return true;
}

// Leaving in the middle of a game adds no leaderboard entry, and a countdown that runs out on the
// start screen is turned away by GameOver.
void RodirozSceneHandler::FinishGame() {
  SetState(GameState::GameState_Start);
  InitGame();
}

void RodirozSceneHandler::ShowHighScore() {
  if (Bridge* bridge = Bridge::GetInstance()) bridge->RODIROZ_ShowHighScore();
}

// Clears the total alone; the count of landed cards goes on, so the game still ends with its last
// card.
void RodirozSceneHandler::ResetScore() {
  mScore = 0;
  AddScore(0);
}

// ---- play ----

void RodirozSceneHandler::OnPanProgress(float length, float speed, Vec2 direction) {
  // Just the latest values are kept, until OnPanStop uses them.
  mCurrentPanLength = length;
  mCurrentPanSpeed = speed;
  mCurrentPanDirection = direction;
}

void RodirozSceneHandler::OnPanStop() {
  // NaN fails every comparison and would pass a clamp unchanged.
  auto clampFinite = [](float v, float hi) {
    // Infinity counts as 0 too, not as the upper limit.
    return std::isfinite(v) ? std::clamp(v, 0.0f, hi) : 0.0f;
  };
  mCurrentPanSpeed = clampFinite(mCurrentPanSpeed, 50);
  mCurrentPanLength = clampFinite(mCurrentPanLength, 200);
  const float power = mCurrentPanSpeed / 50;
  // Best at a length of 100 and falling off evenly to both sides: 50 and 150 both give 0.5, 0 and
  // 200 give 0. The clamp to 200 keeps it from going negative.
  const float precision = 1 - std::abs(mCurrentPanLength - 100) / 100;
  const float length = glm::length(mCurrentPanDirection);
  // A direction too short to be normalised becomes zero, which sends the card straight ahead
  // instead of dividing by almost nothing.
  mCurrentPanDirection =
      std::isfinite(length) && length > 0.00001f ? mCurrentPanDirection / length : Vec2(0, 0);
  // The pan steers sideways alone; up and forward are fixed at 1. A diagonal pan has an x of about
  // 0.71, which is cut to 0.25.
  Launch(power, precision, Vec3(std::clamp(mCurrentPanDirection.x, -0.25f, 0.25f), 1, 1));
  // Back to rest, so a pan that stops without any progress launches with no power instead of
  // repeating the previous flick.
  mCurrentPanSpeed = 0;
  mCurrentPanLength = 0;
  mCurrentPanDirection = Vec2(0, 1);
}

void RodirozSceneHandler::Launch(float power, float precision, Vec3 direction) {
  if (Sticker* sticker = getSticker(currentSticker)) sticker->Launch(power, precision, direction);
  // Counted up before the carousel moves, or the card just launched would be pulled back to the
  // launch place. It goes on past the last card, where getSticker returns null.
  ++currentSticker;
  MoveCarousel(currentSticker);
}

void RodirozSceneHandler::MoveCarousel(int index) {
  Log("MoveCarousel: " + std::to_string(index));
  // Card `index` goes to the launch place and the next two wait behind it. For index 4, cards 4 to
  // 6 take the places, 7 and 8 are preloaded and 9 is made.
  for (int slot = 0; slot < 3; ++slot) {
    Sticker* sticker = getSticker(index + slot);
    GameObject* placeholder = placeholders[slot].get();
    if (sticker && placeholder) sticker->MoveToPlaceHolder(*placeholder);
  }
  for (int ahead = 3; ahead <= 4; ++ahead)
    if (Sticker* sticker = getSticker(index + ahead)) sticker->Preload();
  // The next card still in the template look: with it the pile at the spawn place looks as it
  // would with the rest of the album in it.
  getSticker(index + 5);
}

void RodirozSceneHandler::CardTouchedFloor(int score) {
  ++scoredSticker;
  AddScore(score);
  // Compares landings, not launches, so cards still in flight can score. The slots count here,
  // whether or not their cards are made yet.
  if (scoredSticker >= static_cast<int>(stickers.size())) GameOver();
}

// With 0 it just rewrites the label, which is how the resets show the cleared score.
void RodirozSceneHandler::AddScore(int score) {
  mScore += score;
  LocalizeComposed(ScoreLabel.get(), [score = mScore] {
    return LocalizedString("rodiroz.label.score") + " <b>" + std::to_string(score) + "</b>";
  });
}

float RodirozSceneHandler::getRandomNumber() {
  // Steps of a hundred-thousandth: a draw of 25000 gives 0.25.
  return static_cast<float>(randomGen.Range(0, 100000)) / 100000.0f;
}

// Makes missing cards on the way: asking for card 5 first makes 0 to 5. The pointer belongs to
// `stickers` and is valid until DestroyCards. An index outside the album gives null, which callers
// use to skip empty places.
Sticker* RodirozSceneHandler::getSticker(int index) {
  if (index < 0 || index >= static_cast<int>(stickers.size())) return nullptr;
  const auto slot = static_cast<std::size_t>(index);
  // In play order, so that the card objects and their steps come in the order an album made at
  // once would give them.
  while (mCardsMade <= slot) {
    if (!CardPrefab || !mCardsConfig || !mCardsConfig->stickerList ||
        mCardsMade >= mCardsConfig->stickerList->size())
      return nullptr;
    // The last argument is the spawn place, off screen to the right.
    stickers[mCardsMade] = std::make_unique<Sticker>(
        *this, CardParent, CardPrefab, (*mCardsConfig->stickerList)[mCardsMade], placeholders[3]);
    ++mCardsMade;
  }
  return stickers[slot].get();
}

// Looks in the configuration and makes no card. The result can be null for a valid index if the
// list has a null there.
std::shared_ptr<StickerData> RodirozSceneHandler::getStickerData(int index) const {
  if (!gameConfig || !gameConfig->stickerList) return nullptr;
  const auto& list = *gameConfig->stickerList;
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(index)];
}

void RodirozSceneHandler::DumpState(boost::json::object& out) const {
  out["state"] = GameStateName(mCurrentState);
  out["score"] = mScore;
  out["currentSticker"] = currentSticker;
  out["scoredSticker"] = scoredSticker;
  // The number of slots, not of cards made so far.
  out["cards"] = stickers.size();
  out["collectionId"] = gameConfig ? gameConfig->collectionId.value_or("") : "";
}

}  // namespace sp
