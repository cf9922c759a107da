#pragma once
// The wall-flick game's controller: cards in a carousel, each finished pan flicks the front card
// at the wall, resting cards score by their distance to the goal, a countdown limits the game and
// each finished game goes into the collection's top-ten leaderboard.
#include <array>
#include <boost/json/object.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/controllers.h"
#include "engine/base/enum_name.h"
#include "engine/base/math.h"
#include "engine/base/random.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/input/gestures.h"
#include "engine/picture/texture.h"
#include "engine/ui/ui.h"
#include "wall_flick/countdown.h"
#include "wall_flick/leaderboard.h"
#include "wall_flick/pan_gesture_script.h"
#include "wall_flick/records.h"
#include "wall_flick/sticker.h"

namespace sp {

// Each value is also the index of the state's panel.
enum class GameState : std::int32_t {
  GameState_Init = 0,
  GameState_Start = 1,
  GameState_Play = 2,
  GameState_GameOver = 3,
};
BOOST_DESCRIBE_ENUM(GameState, GameState_Init, GameState_Start, GameState_Play, GameState_GameOver)

const char* GameStateName(GameState state);

class RodirozSceneHandler : public Component, public RodirozController {
 public:
  SP_COMPONENT(RodirozSceneHandler)
  RodirozSceneHandler();
  ~RodirozSceneHandler() override;

  // --- set in the scene ---
  std::array<Ref<GameObject>, 4> placeholders;  // 0 launch, 1 and 2 next, 3 spawn
  Ref<GameObject> CardPrefab;
  Ref<GameObject> CardParent;
  Ref<GameObject> CardGoal;
  Ref<GameObject> Cover;  // with a mesh renderer and a material
  TexturePtr coverTextureFallBack;
  TexturePtr stickerTextureFallBack;
  // Shown on a card from the start of its download until the picture (or the fallback) dresses
  // it; a card with no picture to fetch keeps the template's look.
  TexturePtr stickerTextureLoading;
  Ref<PanGestureScript> PanGesture;
  Ref<sp::Countdown> Countdown;
  Ref<RichTextLabel> ScoreLabel;
  Ref<RichTextLabel> FinalScoreLabel;
  Ref<Button> PlayButton;
  Ref<Button> HighScoreButton;
  Ref<RichTextLabel> GameInstructions;

  // --- the game ---
  std::shared_ptr<GameConfigData> gameConfig;
  // One slot per configured card, in play order. A slot's card is made when something first asks
  // for it (getSticker; the carousel asks a few cards ahead), so a set-up or a new game builds
  // the cards on show rather than the whole album.
  std::vector<std::unique_ptr<Sticker>> stickers;
  std::int32_t currentSticker = 0;
  std::int32_t scoredSticker = 0;
  float mCurrentPanSpeed = 0;   // inches per second
  float mCurrentPanLength = 0;  // percent of the reference pan length
  Vec2 mCurrentPanDirection{1, 1};
  std::int32_t mScore = 0;
  std::unique_ptr<Leaderboard> mLeaderboard;
  std::array<Ref<GameObject>, 5> uiPanelStates;  // one per state; slot 4 is never shown
  GameState mCurrentState = GameState::GameState_Init;
  Random randomGen{0};

  // --- the bridge ---
  void SetGameConfig(const std::string& json) override;
  void NotifyStateChanged() override;

  // --- the scene's controls ---
  void StartNewGame();
  void FinishGame();
  void ShowHighScore();
  void ResetScore();

  // --- the cards ---
  GameObject* GetLaunchPlaceHolder() const { return placeholders[0].get(); }
  GameObject* GetCardGoal() const { return CardGoal.get(); }
  void CardTouchedFloor(int score);
  // Heard when a card comes to rest with its points, where it rests: the scene shows them there.
  std::function<void(int score, Vec3 where)> onCardLanded;
  float getRandomNumber();
  using ImageCallback = std::function<void(TexturePtr)>;
  // Delivers the picture from the cache folder file `localFileName` when it exists, else from
  // `url` (stored there on success); a failed download delivers `fallback`, or
  // stickerTextureFallBack when none is given. The module's picture routine: a name that is not
  // a plain file name the cache keeps (PictureCache) is never read from or written to disk.
  Routine DownloadImage(std::string url, std::string localFileName, TexturePtr fallback,
                        ImageCallback callback);

  // --- the pan ---
  void OnPanStart() {}
  void OnPanProgress(float length, float speed, Vec2 direction);
  void OnPanStop();

  // --- steps of the game, public for tests and tools ---
  void InitGame();
  void StartGame();
  // Ends the game in progress: the game-over panel and one leaderboard entry. Only a game in
  // play ends, so a countdown that runs out after the last card already ended it records
  // nothing more. True when it ended the game.
  bool GameOver();
  void SetState(GameState state);
  void SetUIPanelForState(GameState state);
  void ReloadCover(const std::string& coverURL, const std::string& fileName);
  void MoveCarousel(int index);
  void Launch(float power, float precision, Vec3 direction);
  void AddScore(int score);
  // Makes the card, and every one before it still unmade, when it does not exist yet.
  Sticker* getSticker(int index);
  // Cards are made in play order: the slots before this one hold cards.
  std::size_t cardsMade() const { return mCardsMade; }
  std::shared_ptr<StickerData> getStickerData(int index) const;
  GameStateData getCurrentGameState() const;
  GameState currentState() const { return mCurrentState; }
  // Whole seconds of play for `stickerCount` cards.
  static int CountdownSeconds(int stickerCount);
  // The number of configured cards; 0 without a configuration or list.
  int ConfiguredStickerCount() const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void DumpState(boost::json::object& out) const override;

 private:
  void DestroyCards();
  // The configuration the slots were laid out from; a later one that fails to decode leaves them.
  std::shared_ptr<const GameConfigData> mCardsConfig;
  std::size_t mCardsMade = 0;
  Subscription mPanStartSub, mPanProgressSub, mPanStopSub;
};

}  // namespace sp
