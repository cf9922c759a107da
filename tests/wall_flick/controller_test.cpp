/*
 * Drives the card-flicking scene's controller through a running engine and checks what the host,
 * the labels, the physics world, the score store and the picture cache see of it. The fixture
 * loads a start scene whose bridge reports into a list of recorded host calls, then a set-up
 * command opens the game scene, and the tests call the controller's entry points directly and step
 * frames. Most helpers read the controller pointer that the set-up stores, so a test opens the
 * scene before it uses them. Changes to the scene have to be registered before that, because they
 * run while the scene is built. The download tests add an HTTP server on its own thread, whose hit
 * counter tells a fetched picture from one read from disk.
 */
#include "wall_flick/rodiroz_scene_handler.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "engine/base/files.h"
#include "engine/base/json_codec.h"
#include "engine/physics/physics.h"
#include "engine/picture/image.h"
#include "engine/storage/preferences.h"
#include "localisation/localization_manager.h"
#include "support/engine_fixture.h"
#include "wall_flick/rodiroz_scene.h"
#include "wall_flick/sticker_mono_behaviour.h"

namespace sp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A configuration of `count` cards without pictures.
std::string Config(int count, int threshold = 0, const std::string& id = "wall") {
  // The id goes into the JSON unescaped, so it must hold no quote or backslash. Config(2, 5) gives
  // a threshold of 5 and the names card0 and card1; Config(0) gives an empty list.
  std::string json = R"({"collectionId":")" + id + R"(","scanThreshold":)" +
                     std::to_string(threshold) + R"(,"stickerList":[)";
  // The comma goes before each card but the first, so the list never ends in one, which JSON does
  // not allow.
  for (int i = 0; i < count; ++i)
    json += (i ? "," : "") + std::string(R"({"stickerName":"card)") + std::to_string(i) + R"("})";
  return json + "]}";
}

// The start scene with a bridge whose host calls are recorded, then the real "Rodiroz" scene
// opened the way the host opens it.
class RodirozTest : public testing::EngineTest {
 protected:
  // Gives each test a data folder named after itself, so that stored scores and cached pictures do
  // not pass from one test to the next.
  void Configure(ModuleSettings& settings) override {
    settings.developmentBuild = true;
    // The framework knows the current test only while one runs, so this must not be called outside
    // a test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Names of parameterised tests hold slashes, which would turn the folder name into nested
    // folders: "Rodiroz/LaunchFromPan" becomes "Rodiroz_LaunchFromPan".
    for (char& c : name)
      if (c == '/') c = '_';
    settings.dataFolder = ::testing::TempDir() + "wf_controller_" + name;
    // An earlier run may have left this folder behind, and its cached pictures or scores would
    // change the results.
    fs::remove_all(settings.dataFolder);
    fs::create_directories(settings.dataFolder);
  }

  // Registers both scenes but loads only the start scene; the game scene is left to Open(), so
  // that a test can still set sceneEdit.
  void SetUp() override {
    EngineTest::SetUp();
    // The channel goes in before the scene with the bridge is loaded, so that calls made during
    // loading are recorded too and can be dropped below.
    auto host = std::make_unique<CallbackHostChannel>();
    host->SetCallback([this](const std::string& method, const std::optional<std::string>& arg) {
      hostCalls.emplace_back(method, arg);
    });
    engine->SetHostChannel(std::move(host));
    engine->scenes().Register("StartScene", [](Scene& s) {
      s.CreateObject("Bridge").AddComponent<Bridge>();
      s.CreateObject("LocalizationManager").AddComponent<LocalizationManager>();
    });
    // The edit runs inside the builder, after the real scene is complete, so it can move or remove
    // parts before the scene runs its first frame.
    engine->scenes().Register("Rodiroz", [this](Scene& s) {
      BuildRodirozScene(s);
      if (sceneEdit) sceneEdit(s);
    });
    engine->scenes().LoadScene("StartScene");
    Frames(1);
    // Whatever the start scene reported is dropped, so a test's list begins with its own set-up.
    hostCalls.clear();
  }

  // The host's setup command; the controller of the loaded scene.
  RodirozSceneHandler* Open(const std::string& config) {
    // The scene appears some frames after the command, so up to five frames are run until its
    // controller is found, and one more for the set-up to settle. The result is null when no
    // controller turned up, which is why tests wrap the call in ASSERT_TRUE.
    Bridge::GetInstance()->RODIROZ_SetupScene(config);
    for (int i = 0; i < 5 && !Handler(); ++i) Frames(1);
    Frames(1);
    return handler = Handler();
  }
  // Looks the controller up by tag in the scenes of the running engine, so it also finds one in a
  // scene that a test registered itself.
  static RodirozSceneHandler* Handler() {
    GameObject* object = Engine::Get().scenes().FindWithTag("RodirozSceneHandler");
    return object ? object->GetComponent<RodirozSceneHandler>() : nullptr;
  }

  std::vector<std::string> States() const {
    std::vector<std::string> out;
    for (auto& [method, arg] : hostCalls)
      if (method == "RODIROZ_onState") out.push_back(arg.value_or("<none>"));
    return out;
  }
  GameObject* Find(const std::string& path) const { return engine->scenes().FindPath(path); }
  // A missing object counts as inactive, so only a true result shows that the path exists.
  bool Active(const std::string& path) const {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  // The "<no label>" result keeps a missing object or component apart from a label whose text is
  // empty.
  std::string Text(const std::string& path) const {
    GameObject* o = Find(path);
    auto* label = o ? o->GetComponent<RichTextLabel>() : nullptr;
    return label ? label->text : "<no label>";
  }
  // Null when the controller has no such card. It reads the handler member, so Open() must have
  // run.
  StickerMonoBehaviour* Card(int index) const {
    Sticker* sticker = handler->getSticker(index);
    return sticker ? sticker->stickerMB.get() : nullptr;
  }
  // Reads the store itself rather than the controller's list, so it shows what was really saved
  // for the collection. A collection never saved reads as "{}" and counts as 0 scores.
  size_t StoredScores(const std::string& id) {
    auto stored = HighScoresData::CreateFromJSON(
        engine->Service<Preferences>().GetString("scores_" + id, "{}"));
    return stored->scoreList->size();
  }
  // Frames of game time at the game's own rate.
  void Seconds(double seconds) { Frames(static_cast<int>(std::ceil(seconds * 30))); }

  // Optional; it must be set before Open(), since the scene's builder calls it.
  std::function<void(Scene&)> sceneEdit;
  // Set by Open(); a test that loads a scene of its own has to set it before it uses Card().
  RodirozSceneHandler* handler = nullptr;
  std::vector<std::pair<std::string, std::optional<std::string>>> hostCalls;
};

// ---- set-up ----

TEST_F(RodirozTest, SetupReportsInitThenStartAndLaysOutTheCards) {
  ASSERT_TRUE(Open(Config(6, 5)));
  EXPECT_EQ(engine->targetFrameRate(), 30);
  EXPECT_TRUE(Logged("IntanceID: "));
  EXPECT_TRUE(Logged("GameConfig with #6 sticherks"));
  EXPECT_TRUE(Logged("MoveCarousel: 0"));
  EXPECT_EQ(States(), (std::vector<std::string>{
                          R"({"currentState":"GameState_Init","scores":{"scoreList":[]}})",
                          R"({"currentState":"GameState_Start","scores":{"scoreList":[]}})"}));
  EXPECT_EQ(handler->stickers.size(), 6u);
  EXPECT_EQ(handler->currentSticker, 0);
  EXPECT_TRUE(Active("PanelStart"));
  EXPECT_FALSE(Active("PanelInit"));
  EXPECT_TRUE(Active("PlayButton"));
  EXPECT_FALSE(Active("HighScoreButton"));  // nothing played yet
  EXPECT_EQ(Text("GameInstructions"),
            LocalizationManager::instance->GetLocalizedString("rodiroz.label.instructions"));
  EXPECT_EQ(Text("ScoreLabel"), "Score: <b>0</b>");
  EXPECT_FALSE(handler->PanGesture->enabled());

  // The first three cards glide to the launch place and the two next ones.
  Seconds(2);
  // A small distance is allowed because these cards arrive by moving, while the fourth card below
  // has not moved and must match its place exactly.
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(glm::distance(handler->getSticker(i)->stickerGO->transform.position(),
                            handler->placeholders[i]->transform.position()),
              1e-3f);
  EXPECT_EQ(handler->getSticker(3)->stickerGO->transform.position(),
            handler->placeholders[3]->transform.position());
}

// A whole album waits in the carousel: only the launch place's card and the flicked ones are
// bodies in the physics world, besides the scene's own fixed ones.
TEST_F(RodirozTest, OnlyTheLaunchPlaceAndFlickedCardsAreBodies) {
  ASSERT_TRUE(Open(Config(40, 5)));
  Physics& physics = engine->Service<Physics>();
  const auto inWorld = [&](int card) {
    return physics.Find(*handler->getSticker(card)->stickerGO) != nullptr;
  };
  // Only the launch place's card is a body at this point, so taking one off leaves the scene's
  // fixed bodies.
  const int fixedBodies = physics.bodyCount() - 1;
  EXPECT_TRUE(inWorld(0));
  for (int i = 1; i < 40; ++i) EXPECT_FALSE(inWorld(i)) << i;
  handler->StartNewGame();
  // A pan that stops without any progress still launches a card, so two stops flick cards 0 and 1
  // and bring card 2 to the launch place.
  handler->OnPanStop();
  handler->OnPanStop();
  Frames(1);
  EXPECT_TRUE(inWorld(0));
  EXPECT_TRUE(inWorld(1));
  EXPECT_TRUE(inWorld(2)) << "now in the launch place";
  EXPECT_FALSE(inWorld(3));
  // Three bodies come on top of the fixed ones: two flicked cards and the one waiting to be
  // launched.
  EXPECT_EQ(physics.bodyCount(), fixedBodies + 3);
  // A flicked card is moved by the physics, while the waiting one is kinematic and stays where the
  // carousel puts it.
  EXPECT_FALSE(Card(0)->rigidBody->isKinematic);
  EXPECT_TRUE(Card(2)->rigidBody->isKinematic);
}

// A set-up makes the cards on show and a few behind them; each carousel move makes the next one,
// in play order, waiting at the spawn place in the template look as the cards made at set-up do.
TEST_F(RodirozTest, CardsAreMadeInPlayOrderAsTheCarouselReachesThem) {
  ASSERT_TRUE(Open(Config(40)));
  handler->StartNewGame();
  GameObject* row = Find("Cards");
  ASSERT_TRUE(row);
  Physics& physics = engine->Service<Physics>();
  const Vec3 spawn = handler->placeholders[3]->transform.position();
  int launched = 0;
  // The launches are totals since the start, not additions. The number made is six more than the
  // launches, up to the 40 cards of the configuration: 9 launches give 15 and 34 give 40, after
  // which further launches add none.
  const struct {
    int launches;
    std::size_t made;
  } steps[] = {{0, 6}, {1, 7}, {9, 15}, {34, 40}, {40, 40}};
  for (const auto& step : steps) {
    SCOPED_TRACE("after " + std::to_string(step.launches) + " launches");
    for (; launched < step.launches; ++launched) handler->OnPanStop();
    Frames(1);
    EXPECT_EQ(handler->cardsMade(), step.made);
    // The list has its full length from the start, with null entries for cards still to be made,
    // so its size does not tell how many exist.
    ASSERT_EQ(handler->stickers.size(), 40u);
    ASSERT_EQ(row->children().size(), step.made);
    for (std::size_t i = 0; i < handler->stickers.size(); ++i) {
      const Sticker* card = handler->stickers[i].get();
      if (i >= step.made) {
        EXPECT_EQ(card, nullptr) << i;
        continue;
      }
      ASSERT_NE(card, nullptr) << i;
      EXPECT_EQ(card->stickerGO.get(), row->children()[i].get()) << i;
      EXPECT_EQ(card->stickerData->stickerName, "card" + std::to_string(i));
    }
    const std::size_t newest = step.made - 1;
    // The launch place and the two after it are on show, so a card there has left the spawn place.
    // After 40 launches the newest card is 39, below 40 + 3, and is skipped; after 34 it is still
    // compared, as 39 is not below 37.
    if (newest < static_cast<std::size_t>(handler->currentSticker) + 3) continue;  // on its way
    const Sticker& card = *handler->stickers[newest];
    EXPECT_EQ(card.stickerGO->transform.position(), spawn);
    ASSERT_TRUE(card.stickerMaterial && card.stickerMaterial->mainTexture);
    EXPECT_EQ(card.stickerMaterial->mainTexture->name, "StickerTemplate");
    // A card that waits at the spawn place must not be in the physics world yet.
    EXPECT_EQ(physics.Find(*card.stickerGO), nullptr);
  }
}

TEST_F(RodirozTest, FinishGameDropsEveryCardMadeAndMakesOnlyTheFirstAgain) {
  ASSERT_TRUE(Open(Config(40)));
  Physics& physics = engine->Service<Physics>();
  const int fixedBodies = physics.bodyCount() - 1;
  handler->StartNewGame();
  for (int i = 0; i < 12; ++i) handler->OnPanStop();
  Frames(10);
  // These references do not keep the objects alive: they turn false once an object is destroyed,
  // which is what the loop below relies on.
  std::vector<Ref<GameObject>> old;
  for (const auto& card : Find("Cards")->children()) old.emplace_back(card.get());
  // Twelve launches on top of the six cards made at set-up.
  ASSERT_EQ(old.size(), 18u);
  handler->FinishGame();
  for (std::size_t i = 0; i < old.size(); ++i) EXPECT_FALSE(old[i]) << i;
  EXPECT_EQ(Find("Cards")->children().size(), 6u);
  EXPECT_EQ(handler->stickers.size(), 40u);
  // The one body besides the fixed ones is the new first card in the launch place.
  EXPECT_EQ(physics.bodyCount(), fixedBodies + 1) << "the flicked cards left the world";
  Frames(60);  // the old cards' memory goes over these; nothing of theirs runs any more
  EXPECT_EQ(Find("Cards")->children().size(), 6u);
  EXPECT_EQ(handler->scoredSticker, 0);
}

// A configuration that does not decode leaves the game as it was, cards still to be made too.
TEST_F(RodirozTest, CardsNotMadeYetComeFromTheConfigurationTheyWereLaidOutFrom) {
  ASSERT_TRUE(Open(Config(10)));
  // The text "null" is valid JSON that holds no configuration, so the call does not throw, and the
  // first configuration must stay in use for the cards still to come.
  handler->SetGameConfig("null");
  handler->StartNewGame();
  // Six launches on top of the six cards of the set-up reach past the tenth, so the last four
  // cards are made after the failed configuration.
  for (int i = 0; i < 6; ++i) handler->OnPanStop();
  EXPECT_EQ(handler->cardsMade(), 10u);
  const Sticker* last = handler->getSticker(9);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->stickerData->stickerName, "card9");
}

// Three cards against a threshold of five: play is not offered, and the text names the threshold,
// not the number that is lacking.
TEST_F(RodirozTest, TooFewStickersHidePlayAndNameTheThreshold) {
  ASSERT_TRUE(Open(Config(3, 5)));
  EXPECT_FALSE(Active("PlayButton"));
  EXPECT_EQ(Text("GameInstructions"),
            "You need at least 5 stickers to play. Scan more stickers from your album!");
  EXPECT_EQ(handler->stickers.size(), 3u);  // built all the same
}

TEST_F(RodirozTest, HebrewTextsAreSetRightToLeft) {
  // The language is chosen before the scene opens, because the set-up is what fills in the label
  // checked here.
  LocalizationManager::instance->LoadLocalizedText("he");
  ASSERT_TRUE(Open(Config(1)));
  EXPECT_TRUE(Find("GameInstructions")->GetComponent<RichTextLabel>()->isRightToLeftText);
}

// Text that is not valid JSON makes the call throw. The init state is entered and reported before
// the decoding, so the controller stays in it and no start message follows.
TEST_F(RodirozTest, AConfigurationThatDoesNotDecodeStopsAfterTheInitMessage) {
  ASSERT_TRUE(Open(Config(2)));
  hostCalls.clear();
  EXPECT_THROW(handler->SetGameConfig("{\"stickerList\": [}"), JsonError);
  EXPECT_EQ(handler->currentState(), GameState::GameState_Init);
  ASSERT_EQ(States().size(), 1u);
  EXPECT_NE(States()[0].find("GameState_Init"), std::string::npos);
}

// Unlike malformed text, "null" raises no exception: one error is logged and the controller still
// goes on to the start state.
TEST_F(RodirozTest, AMissingConfigurationIsReportedAndNothingIsBuilt) {
  ASSERT_TRUE(Open(Config(2)));
  handler->SetGameConfig("null");
  EXPECT_EQ(ErrorsContaining("Read GameConfig FAILED!!!"), 1);
  EXPECT_EQ(handler->currentState(), GameState::GameState_Start);
  EXPECT_EQ(handler->stickers.size(), 2u);  // the old cards are left as they were
}

// Cards are made in list order until the null at index 1, so only the first exists and the valid
// entry after the null is not reached. The start state is entered all the same.
TEST_F(RodirozTest, ANullStickerEndsTheSetupWithTheCardsMadeBeforeIt) {
  ASSERT_TRUE(Open(R"({"collectionId":"n","stickerList":[{"stickerName":"a"},null,{}]})"));
  EXPECT_EQ(ErrorsContaining("FAILURE: Sticker with index #1 is null"), 1);
  EXPECT_EQ(handler->stickers.size(), 1u);
  EXPECT_FALSE(Logged("MoveCarousel: 0"));  // no carousel move, preload or score reset
  EXPECT_EQ(handler->currentState(), GameState::GameState_Start);
}

TEST_F(RodirozTest, APanelPerStateAndTheSpareOneNeverShows) {
  ASSERT_TRUE(Open(Config(2)));
  // The order matters: each panel's index is compared with the number of its state, so a new state
  // or a changed order in the enum needs the same change here. No state in the loop has index 4,
  // the spare panel's.
  const char* panels[] = {"PanelInit", "PanelStart", "PanelPlay", "PanelGameOver", "PanelSpare"};
  for (GameState state : {GameState::GameState_Init, GameState::GameState_Play,
                          GameState::GameState_GameOver, GameState::GameState_Start}) {
    handler->SetUIPanelForState(state);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Active(panels[i]), i == static_cast<int>(state));
  }
}

// ---- play ----

struct CountdownCase {
  int cards;
  int seconds;
};

// Needs no engine or scene, because the countdown length is a static function of the number of
// cards.
class CountdownLength : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(CountdownLength, GrowsWithTheCards) {
  EXPECT_EQ(RodirozSceneHandler::CountdownSeconds(GetParam().cards), GetParam().seconds);
}

// The cases fit one and a half seconds a card up to ten cards, with a half rounded up, and one
// second for each card beyond: 5 cards give 8, 10 give 15, 11 give 16 and 40 give 45. A negative
// count gives 0, not a negative time.
INSTANTIATE_TEST_SUITE_P(Rodiroz, CountdownLength,
                         ::testing::Values(CountdownCase{0, 0}, CountdownCase{1, 2},
                                           CountdownCase{5, 8}, CountdownCase{10, 15},
                                           CountdownCase{11, 16}, CountdownCase{16, 21},
                                           CountdownCase{40, 45}, CountdownCase{-3, 0}));

TEST_F(RodirozTest, PlaySwitchesPansOnAndStartsTheCountdown) {
  ASSERT_TRUE(Open(Config(10)));
  handler->StartNewGame();
  EXPECT_TRUE(handler->PanGesture->enabled());
  EXPECT_TRUE(Active("PanelPlay"));
  EXPECT_NE(States().back().find("GameState_Play"), std::string::npos);
  EXPECT_TRUE(handler->Countdown->mRunning);
  // Ten cards at one and a half seconds each.
  EXPECT_EQ(handler->Countdown->duration, 15);
}

// One progress report of a pan, in the order OnPanProgress takes its values.
struct Pan {
  float length, speed;
  Vec2 direction;
};

// The power and precision factors are expected as given; sideways is the launch force's x as a
// share of its y. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct LaunchCase {
  const char* name;
  std::vector<Pan> before;      // pans that launch earlier cards
  std::optional<Pan> progress;  // the last progress of the flick; none for a tap
  float power, precision, sideways;
};

class LaunchFromPan : public RodirozTest, public ::testing::WithParamInterface<LaunchCase> {};

// In the cases, power fits the speed divided by 50 and kept within 0 to 1, so 25 gives 0.5 and -20
// gives 0. Precision is 1 at length 100, 0.5 at 50 and 0 at 250. Sideways is the x of the
// normalised direction, limited to 0.25 either way: (-3, 4) has -0.6 and ends at -0.25, while (1,
// 8) keeps 0.124.
TEST_P(LaunchFromPan, TurnsTheLastProgressIntoALaunch) {
  const LaunchCase& c = GetParam();
  ASSERT_TRUE(Open(Config(5)));
  handler->StartNewGame();
  for (const Pan& pan : c.before) {
    handler->OnPanProgress(pan.length, pan.speed, pan.direction);
    handler->OnPanStop();
  }
  // Read after the earlier launches, since each of them moves the carousel on by one card.
  const int index = handler->currentSticker;
  // Without a progress report the launch uses what the controller still holds, which is what sets
  // the two tap cases apart.
  if (c.progress)
    handler->OnPanProgress(c.progress->length, c.progress->speed, c.progress->direction);
  handler->OnPanStop();

  StickerMonoBehaviour* card = Card(index);
  ASSERT_TRUE(card);
  EXPECT_FLOAT_EQ(card->mPowerFactor, c.power);
  EXPECT_NEAR(card->mPrecisionFactor, c.precision, 1e-6f);
  // Up and forward forces are equal and grow with the power from 0.04 to 0.065. At power 0.2 both
  // are 0.045, so a sideways share of -0.25 means an x of -0.01125.
  const float k = 0.04f + 0.025f * c.power;
  EXPECT_NEAR(card->mLaunchForce.y, k, 1e-6f);
  EXPECT_NEAR(card->mLaunchForce.z, k, 1e-6f);
  EXPECT_NEAR(card->mLaunchForce.x / k, c.sideways, 1e-3f);
  EXPECT_EQ(handler->currentSticker, index + 1);
  EXPECT_TRUE(Logged("MoveCarousel: " + std::to_string(index + 1)));
  // Ready for the next flick.
  EXPECT_EQ(handler->mCurrentPanSpeed, 0);
  EXPECT_EQ(handler->mCurrentPanLength, 0);
  EXPECT_EQ(handler->mCurrentPanDirection, Vec2(0, 1));
}

// Stands for broken input: the launch must come out with zero factors and no sideways force,
// because a NaN in a force would spread through the physics.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rodiroz, LaunchFromPan,
    ::testing::Values(
        // A tap before any pan keeps the direction the controller starts with, (1, 1).
        LaunchCase{"TapFirst", {}, std::nullopt, 0, 0, 0.25f},
        // After a launch the stored direction is straight ahead.
        LaunchCase{"TapAfterALaunch", {{100, 10, {1, 0}}}, std::nullopt, 0, 0, 0},
        LaunchCase{"TooLongAndFast", {}, Pan{250, 80, {0, 10}}, 1, 0, 0},
        LaunchCase{"ReferenceLength", {}, Pan{100, 25, {0, 300}}, 0.5f, 1, 0},
        LaunchCase{"ShortSlow", {}, Pan{50, 5, {0, 300}}, 0.1f, 0.5f, 0},
        LaunchCase{"Backwards", {}, Pan{100, -20, {0, -300}}, 0, 1, 0},
        LaunchCase{"LeftAtTheLimit", {}, Pan{100, 10, {-3, 4}}, 0.2f, 1, -0.25f},
        LaunchCase{"SlightlyRight", {}, Pan{100, 10, {1, 8}}, 0.2f, 1, 0.124035f},
        LaunchCase{"NoMovement", {}, Pan{100, 10, {0, 0}}, 0.2f, 1, 0},
        LaunchCase{"NotANumber", {}, Pan{kNaN, kNaN, {kNaN, 1}}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The current index is not held at the end of the list: with one card, three flicks leave it at 3.
// Code that uses it as an index has to allow for that.
TEST_F(RodirozTest, FlicksAfterTheLastCardLaunchNothingAndStillAdvance) {
  ASSERT_TRUE(Open(Config(1)));
  handler->StartNewGame();
  for (int i = 0; i < 3; ++i) handler->OnPanStop();
  EXPECT_EQ(handler->currentSticker, 3);
  EXPECT_TRUE(Logged("MoveCarousel: 3"));
}

TEST_F(RodirozTest, ScoresAddUpOnTheLabel) {
  // Three cards, so that the two touches below do not end the game.
  ASSERT_TRUE(Open(Config(3)));
  handler->StartNewGame();
  handler->CardTouchedFloor(70);
  handler->CardTouchedFloor(25);
  EXPECT_EQ(handler->mScore, 95);
  EXPECT_EQ(Text("ScoreLabel"), "Score: <b>95</b>");
  handler->ResetScore();
  EXPECT_EQ(Text("ScoreLabel"), "Score: <b>0</b>");
}

// ---- game over ----

TEST_F(RodirozTest, TheLastCardEndsTheGameAndTheNextMessageCarriesItsScore) {
  // A game ends when as many cards have touched the floor as there are cards. No launch is needed
  // for that here, because the touches are reported directly.
  ASSERT_TRUE(Open(Config(2, 0, "last")));
  handler->StartNewGame();
  handler->CardTouchedFloor(40);
  EXPECT_EQ(handler->currentState(), GameState::GameState_Play);
  handler->CardTouchedFloor(60);
  EXPECT_EQ(handler->currentState(), GameState::GameState_GameOver);
  EXPECT_TRUE(Active("PanelGameOver"));
  EXPECT_FALSE(handler->PanGesture->enabled());
  EXPECT_EQ(Text("FinalScoreLabel"), "Total points: 100");
  // Sent before the game went into the list.
  EXPECT_EQ(States().back(), R"({"currentState":"GameState_GameOver","scores":{"scoreList":[]}})");

  // Asking for the state sends the same state again, this time with the finished game in its list.
  Bridge::GetInstance()->RODIROZ_GetState();
  const std::string now = States().back();
  EXPECT_NE(now.find(R"("currentState":"GameState_GameOver")"), std::string::npos);
  EXPECT_NE(now.find(R"("score":100)"), std::string::npos);
  EXPECT_EQ(StoredScores("last"), 1u);

  handler->FinishGame();  // the start panel now offers the high scores
  EXPECT_TRUE(Active("HighScoreButton"));
}

// Says which of the two ends comes first, the countdown or the last card; the other then follows
// when the game is already over.
struct OneScoreCase {
  const char* name;
  bool countdownFirst;
};

class OneGameOneScore : public RodirozTest, public ::testing::WithParamInterface<OneScoreCase> {};

TEST_P(OneGameOneScore, WhicheverEndComesSecondRecordsNothing) {
  // A countdown that keeps running after the game: the placement that once recorded twice.
  sceneEdit = [](Scene& s) {
    for (auto& root : s.roots())
      if (root->name == "Canvas")
        if (GameObject* play = root->FindChild("PanelPlay"))
          if (GameObject* timer = play->FindChild("Countdown")) timer->SetParent(root.get());
  };
  ASSERT_TRUE(Open(Config(1, 0, "once")));
  handler->StartNewGame();  // a 2 s countdown
  if (GetParam().countdownFirst) {
    // Half a second more than the countdown lasts, so it has surely run out.
    Seconds(2.5);
    ASSERT_EQ(handler->currentState(), GameState::GameState_GameOver);
    handler->CardTouchedFloor(90);  // the card comes to rest after the time ran out
  } else {
    handler->CardTouchedFloor(90);
    ASSERT_EQ(handler->currentState(), GameState::GameState_GameOver);
    Seconds(2.5);
  }
  EXPECT_FALSE(handler->Countdown->mRunning);
  // The store and the list in memory are checked apart, since a second record could show in either
  // of them.
  EXPECT_EQ(StoredScores("once"), 1u);
  ASSERT_EQ(handler->mLeaderboard->getHighScores()->scoreList->size(), 1u);
  int gameOverMessages = 0;
  for (auto& s : States()) gameOverMessages += s.find("GameState_GameOver") != std::string::npos;
  EXPECT_EQ(gameOverMessages, 1);
  int gameOverLines = 0;
  for (auto& l : logs) gameOverLines += l == "Game Over";
  // This line is logged only when the countdown ends the game, so its count also proves which end
  // came first.
  EXPECT_EQ(gameOverLines, GetParam().countdownFirst ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rodiroz, OneGameOneScore,
                         ::testing::Values(OneScoreCase{"LastCardFirst", false},
                                           OneScoreCase{"CountdownFirst", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// No cards against a threshold of 0 still allows play. The countdown lasts 0 seconds and ends the
// game in the first frame, and that game is recorded like any other.
TEST_F(RodirozTest, AnEmptyCollectionPlaysAZeroSecondGame) {
  ASSERT_TRUE(Open(Config(0, 0, "empty")));
  EXPECT_TRUE(Active("PlayButton"));
  handler->StartNewGame();
  Frames(1);
  EXPECT_EQ(handler->currentState(), GameState::GameState_GameOver);
  EXPECT_TRUE(Logged("Game Over"));
  EXPECT_EQ(StoredScores("empty"), 1u);
}

TEST_F(RodirozTest, AFinishedCountdownAfterFinishGameEndsNothing) {
  // Moves the countdown out of the play panel, so that hiding the panel does not stop it and it
  // can run out after the game was left.
  sceneEdit = [](Scene& s) {
    for (auto& root : s.roots())
      if (root->name == "Canvas")
        if (GameObject* play = root->FindChild("PanelPlay"))
          if (GameObject* timer = play->FindChild("Countdown")) timer->SetParent(root.get());
  };
  ASSERT_TRUE(Open(Config(1, 0, "left")));
  handler->StartNewGame();
  handler->FinishGame();
  // Longer than the 2 seconds of a one-card countdown. The state is no longer play when it ends,
  // so neither a game over nor a score may follow.
  Seconds(3);
  EXPECT_EQ(handler->currentState(), GameState::GameState_Start);
  EXPECT_EQ(StoredScores("left"), 0u);
}

TEST_F(RodirozTest, FinishGameDealsFreshCards) {
  ASSERT_TRUE(Open(Config(3)));
  handler->StartNewGame();
  // Does not own the card, so it turns false when FinishGame() destroys it.
  Ref<GameObject> old = handler->getSticker(0)->stickerGO;
  handler->OnPanStop();
  handler->CardTouchedFloor(50);
  handler->FinishGame();
  EXPECT_FALSE(old);
  EXPECT_EQ(handler->stickers.size(), 3u);
  EXPECT_EQ(handler->currentSticker, 0);
  EXPECT_EQ(handler->scoredSticker, 0);
  EXPECT_EQ(handler->mScore, 0);
  EXPECT_EQ(handler->currentState(), GameState::GameState_Start);
}

TEST_F(RodirozTest, HighScoreAsksTheHost) {
  ASSERT_TRUE(Open(Config(1)));
  hostCalls.clear();
  handler->ShowHighScore();
  ASSERT_EQ(hostCalls.size(), 1u);
  EXPECT_EQ(hostCalls[0].first, "RODIROZ_onShowHighScore");
  // The call carries no argument at all, which is not the same as an empty one.
  EXPECT_FALSE(hostCalls[0].second.has_value());
}

TEST_F(RodirozTest, RandomNumbersStayBelowOne) {
  ASSERT_TRUE(Open(Config(1)));
  // Each bound starts at the opposite end of the range, so that the draws set both.
  float lowest = 1, highest = 0;
  for (int i = 0; i < 20000; ++i) {
    const float r = handler->getRandomNumber();
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_GE(lowest, 0);
  EXPECT_LT(highest, 1);
  // Shows that the range is used up to its end. With evenly spread numbers, the chance that 20000
  // draws all stay at or below 0.99 is 0.99 to the power 20000, which is practically zero.
  EXPECT_GT(highest, 0.99f);
}

// ---- a scene that lacks its parts ----

TEST_F(RodirozTest, ABareControllerReportsItsMissingPartsAndStillSetsUp) {
  // The scene holds the controller and nothing it refers to, so each call below has to cope with
  // missing parts. Each lack is reported once, at the start.
  engine->scenes().Register("Bare", [](Scene& s) {
    GameObject& o = s.CreateObject("RodirozSceneHandler");
    o.tag = "RodirozSceneHandler";
    o.AddComponent<RodirozSceneHandler>();
  });
  engine->scenes().LoadScene("Bare");
  Frames(1);
  EXPECT_EQ(ErrorsContaining("RodirozSceneHandler: No CardPrefab"), 1);
  EXPECT_EQ(ErrorsContaining("RodirozSceneHandler: No Countdown"), 1);
  // Open() is not used here, so the member is set by hand.
  handler = Handler();
  ASSERT_TRUE(handler);
  handler->SetGameConfig(Config(3));
  handler->StartNewGame();
  handler->OnPanStop();
  handler->CardTouchedFloor(20);
  // Without a prefab no card can be made, although the configuration names three.
  EXPECT_TRUE(handler->stickers.empty());
  EXPECT_EQ(handler->currentState(), GameState::GameState_GameOver);
}

// ---- the image cache ----

class DownloadTest : public RodirozTest {
 protected:
  void SetUp() override {
    RodirozTest::SetUp();
    server_.Get("/picture.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      // Four by two pixels of four bytes each; tests recognise the served picture by its width of
      // 4.
      auto png = EncodePng(Bitmap{4, 2, std::vector<uint8_t>(4 * 2 * 4, 90)});
      res.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    server_.Get("/text", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("not a picture", "text/plain");
    });
    server_.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.status = 404;
    });
    // The port is picked by the system and known before the thread starts, so test processes that
    // run at once do not collide.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    // No cards, so no card picture is requested and the hit counter belongs to the test alone.
    ASSERT_TRUE(Open(Config(0)));
  }
  void TearDown() override {
    RodirozTest::TearDown();  // first, so that the client's open connections close
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Runs the routine to its end; the picture it delivered (empty when it delivered none).
  TexturePtr Download(const std::string& path, const std::string& name, TexturePtr fallback) {
    bool called = false;
    TexturePtr got;
    handler->StartRoutine(
        handler->DownloadImage(Url(path), name, std::move(fallback), [&](TexturePtr t) {
          called = true;
          got = std::move(t);
        }));
    // The answer comes over a real connection, so the limit is in real time, while each frame
    // advances the game by a thirtieth of a second. Frames must keep running, since they carry the
    // routine forward.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!called && std::chrono::steady_clock::now() < deadline) {
      engine->Frame(1.0 / 30);
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(called);
    return got;
  }
  // The cache lies directly in the data folder, next to the preferences file, so a picture's name
  // is also its file name there.
  std::string CacheFile(const std::string& name) const {
    return engine->settings().dataFolder + "/" + name;
  }

  // Atomic because the server's thread counts while the test's thread reads.
  std::atomic<int> hits{0};
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(DownloadTest, APictureIsFetchedOnceAndThenServedFromItsFile) {
  TexturePtr first = Download("/picture.png", "pic.png", nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width(), 4);
  EXPECT_TRUE(FileExists(CacheFile("pic.png")));
  TexturePtr second = Download("/picture.png", "pic.png", nullptr);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->width(), 4);
  // The second picture came from the file: the server was asked once for two downloads.
  EXPECT_EQ(hits, 1);
  EXPECT_TRUE(Logged(CacheFile("pic.png")));
}

// Pairs a failing address with whether the caller brings a fallback of its own.
struct FailureCase {
  const char* name;
  const char* path;
  bool ownFallback;
};

class DownloadFailure : public DownloadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailure, DeliversAFallbackAndCachesNothing) {
  auto own = std::make_shared<Texture>("own");
  TexturePtr got = Download(GetParam().path, "broken.png", GetParam().ownFallback ? own : nullptr);
  // Compares pointers, so it must be the very same texture: the caller's own if it gave one, else
  // the controller's card fallback.
  EXPECT_EQ(got, GetParam().ownFallback ? own : handler->stickerTextureFallBack);
  EXPECT_FALSE(FileExists(CacheFile("broken.png")));
}

INSTANTIATE_TEST_SUITE_P(Rodiroz, DownloadFailure,
                         ::testing::Values(FailureCase{"HttpErrorOwnFallback", "/missing", true},
                                           FailureCase{"HttpErrorCardFallback", "/missing", false},
                                           FailureCase{"NotAPicture", "/text", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that exists is used without asking the server, even when it does not decode. The result
// is the fallback and no new download.
TEST_F(DownloadTest, ABrokenCacheFileFallsBack) {
  WriteFileAtomic(CacheFile("bad.png"), "garbage");
  EXPECT_EQ(Download("/picture.png", "bad.png", nullptr), handler->stickerTextureFallBack);
  EXPECT_EQ(hits, 0);
}

class UnsafeName : public DownloadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnsafeName, IsFetchedButNeverReadOrWritten) {
  const std::string name = GetParam();
  // The folder exists so that a write below it could succeed; otherwise the missing file would
  // prove nothing.
  fs::create_directories(CacheFile("sub"));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Download("/picture.png", name, nullptr));
  // Both rounds went to the server, so the first left nothing that the second could read.
  EXPECT_EQ(hits, 2);
  EXPECT_FALSE(FileExists(CacheFile("sub/pic.png")));
  EXPECT_FALSE(FileExists(engine->settings().dataFolder + "/../escaped.png"));
}

// No name function is given, so the framework numbers these cases; the names themselves would not
// be valid in a test name.
INSTANTIATE_TEST_SUITE_P(Rodiroz, UnsafeName,
                         ::testing::Values("sub/pic.png", "../escaped.png", "", "a\\b.png"));

// The name of the preferences file is a plain file name, yet it must be neither read as a picture
// nor written. The test runs with the store present and absent, because an overwrite shows only in
// the first case and a newly made file only in the second.
TEST_F(DownloadTest, ACardNamedLikeTheStoreLeavesTheStoreAlone) {
  const std::string store = CacheFile("preferences.json");
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored);
    std::error_code ec;
    fs::remove(store, ec);
    if (stored) WriteFileAtomic(store, R"({"scores_c":"kept"})");
    // Both passes share one server, so the count starts afresh for each.
    hits = 0;
    for (int round = 0; round < 2; ++round) {
      TexturePtr got = Download("/picture.png", "preferences.json", nullptr);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->width(), 4);  // the card's picture, not its fallback
    }
    // One request a round: a picture of this name is not cached.
    EXPECT_EQ(hits, 2);
    if (stored) {
      EXPECT_EQ(ReadTextFile(store), R"({"scores_c":"kept"})");
    } else {
      EXPECT_FALSE(fs::exists(store));
    }
  }
}

TEST_F(DownloadTest, TheCoverShowsItsFallbackUntilThePictureArrives) {
  // A texture of its own, so that the comparisons below cannot match some other texture by chance.
  handler->coverTextureFallBack = std::make_shared<Texture>("cover fallback");
  auto material = Find("Cover")->GetComponent<MeshRenderer>()->material;
  // An empty address shows the fallback at once and requests nothing.
  handler->ReloadCover("", "cover_x");
  EXPECT_EQ(material->mainTexture, handler->coverTextureFallBack);
  EXPECT_EQ(hits, 0);
  handler->ReloadCover(Url("/picture.png"), "cover_x");
  // The picture can arrive only in later frames, so right after the call the fallback is still on
  // show.
  EXPECT_EQ(material->mainTexture, handler->coverTextureFallBack);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The same material object is watched throughout: the cover's texture is exchanged inside it
  // when the download ends.
  while (material->mainTexture == handler->coverTextureFallBack &&
         std::chrono::steady_clock::now() < deadline) {
    engine->Frame(1.0 / 30);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(material->mainTexture);
  EXPECT_EQ(material->mainTexture->width(), 4);
  EXPECT_TRUE(FileExists(CacheFile("cover_x")));
}

}  // namespace
}  // namespace sp
