/*
 * Plays dice matches on a scene built in code and checks what the match handler makes of clubs,
 * die results and time. The fixture sets the references before the first frame, Start hands over
 * the clubs, and Roll or Finish stands in for the die by calling the listeners the match has put
 * on the roller. The clock drives the match between rolls, so a test first advances to a starting
 * state, then rolls, then compares states, labels, log lines and host calls. The last tests cover
 * missing references and the confetti render texture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dice_football/confetti_effect_handler.h"
#include "dice_football/dice_play_fixture.h"
#include "dice_football/gs_game_play_handler.h"
#include "dice_football/randomized_dice_roller.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"
#include "engine/input/gestures.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/text_material.h"

namespace sp {
namespace {

using testing::DicePlayTest;
using testing::HostCall;
using S = GSGamePlayState;

// Six ids per club, one for each round of a half. The picture names that SetUp builds from them
// carry different sizes, 40x60 for the user and 30x40 for the opponent, so the size of a texture
// tells whose sticker a card shows.
const std::vector<std::string> kMine = {"m1", "m2", "m3", "m4", "m5", "m6"};
const std::vector<std::string> kTheirs = {"o1", "o2", "o3", "o4", "o5", "o6"};

std::string State(S s) {
  return GSGamePlayStateName(s);
}
// Rebuilds the log line of a state change, so that a test can look up when it happened or compare
// a whole sequence. The new state comes first, as in the sentence: IntroState, InitState means the
// step from init to intro.
std::string Transition(S to, S from) {
  return "GSGamePlayHandler: Setting state: " + State(to) + " from state: " + State(from);
}

// A match screen with every reference set, and the collection of both clubs' stickers.
class MatchTest : public DicePlayTest {
 protected:
  // The base SetUp has to run first, since the engine and the helpers used here belong to the base
  // fixture. Build sets the references before the closing frame, because the handler checks them
  // in its first frame and logs an error for each one that is unset.
  void SetUp() override {
    DicePlayTest::SetUp();
    std::vector<std::pair<std::string, std::string>> stickers;
    for (const auto& id : kMine) stickers.emplace_back(id, "/png/" + id + "_40x60.png");
    for (const auto& id : kTheirs) stickers.emplace_back(id, "/png/" + id + "_30x40.png");
    collection = Collection("col", stickers);
    game = std::make_shared<GSGameConfigData>();
    LoadScene([this](Scene& s) { Build(s); });
    engine->Frame(kDt);
  }

  void Build(Scene& s) {
    cube = &s.CreateObject("Cube");
    roller = &s.CreateObject("RandomizedDiceRoller").AddComponent<RandomizedDiceRoller>();
    roller->target = cube;
    GameObject& object = s.CreateObject("GSGamePlayHandler");
    // The animator sits on the handler's own object and is never assigned to mUIAnimator here; the
    // handler finds it by itself, which CompleteSceneReportsNothing checks.
    animator = &object.AddComponent<Animator>();
    handler = &object.AddComponent<GSGamePlayHandler>();
    help = &s.CreateObject("Help").AddComponent<Animator>();
    auto label = [&](const char* name) {
      return &s.CreateObject(name).AddComponent<RichTextLabel>();
    };
    handler->mDiceRoller = roller;
    handler->roundText = label("RoundText");
    handler->roundSubTitle = label("RoundSubTitle");
    handler->endGameTitle = label("EndGameTitle");
    handler->endGameSubTitle = label("EndGameSubTitle");
    handler->myScoreText = label("MyScore");
    handler->oppScoreText = label("OppScore");
    handler->myActionScoreText = label("MyAction");
    handler->oppActionScoreText = label("OppAction");
    myCard = &s.CreateObject("MyCard").AddComponent<RawImage>();
    myCard->gameObject().AddComponent<AspectRatioFitter>();
    // Unlike the user's card, this one gets no AspectRatioFitter, so the tests also run the
    // handler with a card that has nothing to fit.
    oppCard = &s.CreateObject("OppCard").AddComponent<RawImage>();
    handler->myCardImage = myCard;
    handler->oppCardImage = oppCard;
    myGlow = &s.CreateObject("MyGlow").AddComponent<Image>();
    // The two glows start with different alphas, 0.8 and 0.4, so that a test can see the dice
    // colour replace red, green and blue while each image keeps its own alpha.
    myGlow->color = {1, 1, 1, 0.8f};
    oppGlow = &s.CreateObject("OppGlow").AddComponent<Image>();
    oppGlow->color = {1, 1, 1, 0.4f};
    handler->myCardGlowImage = myGlow;
    handler->oppCardGlowImage = oppGlow;
    handler->mSwipeHelpOverlayAnimator = help;
    confettiNode = &s.CreateObject("Confetti");
    for (const char* name : {"A", "B"}) {
      auto& system = confettiNode->AddChild(name).AddComponent<ParticleSystem>();
      // With playOnAwake off, a system that is found playing at the end was started by the match
      // and not by the scene.
      system.main.playOnAwake = false;
      system.main.loop = false;
      system.emission.bursts = {{0, 10}};
      confetti.push_back(&system);
    }
    handler->mConfettiEffectNode = confettiNode;
    confettiImage = &s.CreateObject("ConfettiImage").AddComponent<RawImage>();
    handler->mConfettiEffectImage = confettiImage;
    handler->fallbackTexture = fallback;
  }

  RichTextLabel& L(const Ref<RichTextLabel>& r) { return *r; }
  bool In(S s) const { return handler->mCurrentState == s; }

  // Begins a match, or replaces a running one when called again. The fixture keeps a share of both
  // clubs until the next Start; `ai` decides whether the computer rolls the second half or a
  // second person does.
  void Start(std::shared_ptr<GSClubData> me, std::shared_ptr<GSClubData> them, bool ai) {
    myClub = me;
    theirClub = them;
    handler->StartPlaying(game, collection, me, them, ai);
  }
  // The die, as far as the match can tell: a roll starts and ends with `color`.
  void Roll(GSDiceColor color) {
    // The listeners exist only once a match has installed them, so Roll checks for one before
    // calling it. The die never spins here, which makes the round's timing depend on the match
    // alone.
    ASSERT_TRUE(roller->OnDiceStartRolling);
    roller->OnDiceStartRolling();
    Finish(color);
  }
  void Finish(GSDiceColor color) {
    // In a computer's round the die really is spinning, so both motion flags are cleared before
    // the result is reported. The match then sees a die at rest, whichever colour the test chose.
    roller->spinning = roller->slerping = false;
    roller->OnDiceFinishedRolling(color);
  }
  // Plays every round with the given colours, the computer's rolls included.
  void PlayMatch(const std::vector<GSDiceColor>& colors) {
    // Rounds 0 to 5 belong to the user and 6 to 11 to the opponent. A shorter list repeats: with
    // six colours, round 7 takes index 7 % 6 = 1, so each colour falls once in each half. The list
    // must not be empty, as the remainder would then divide by zero.
    for (int round = 0; round < 12; ++round) {
      const bool firstHalf = round < 6;
      const GSDiceColor color = colors[round % colors.size()];
      if (!firstHalf && handler->mUseAI) {
        // Against the computer the match starts the roll itself, and the test supplies only the
        // landing colour. It waits for the rolling state first, because a result reported in
        // another state does not end the round.
        ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_DiceRolling_Opponent); }))
            << round;
        Finish(color);
        continue;
      }
      const S start =
          firstHalf ? S::GSGamePlayState_StartRound : S::GSGamePlayState_StartRound_Opponent;
      ASSERT_TRUE(AdvanceUntil([&] { return In(start); })) << round;
      Roll(color);
    }
    ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_EndGame); }));
  }
  // Tests compare this whole list with the expected one, so a report sent twice fails just as a
  // missing one does.
  std::vector<HostCall> Analytics() const { return CallsTo("onAnalytics"); }

  std::shared_ptr<GSCollectionConfigData> collection;
  std::shared_ptr<GSGameConfigData> game;
  std::shared_ptr<GSClubData> myClub, theirClub;
  // Plain pointers to objects that live in the scene. Build fills them and the fixture does not
  // own them, so they must not be used once their objects are destroyed.
  GameObject* cube = nullptr;
  RandomizedDiceRoller* roller = nullptr;
  Animator* animator = nullptr;
  Animator* help = nullptr;
  GSGamePlayHandler* handler = nullptr;
  RawImage *myCard = nullptr, *oppCard = nullptr, *confettiImage = nullptr;
  Image *myGlow = nullptr, *oppGlow = nullptr;
  GameObject* confettiNode = nullptr;
  std::vector<ParticleSystem*> confetti;
};

// One row of values serves all six stickers of a club. When both clubs use this row, each colour
// compares 3 with 3 and no round gives a point.
const std::vector<std::vector<int32_t>> kEven = {{3, 3, 3, 3, 3, 3}};

TEST_F(MatchTest, RunsTwelveRoundsOnTheClockAgainstTheComputer) {
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), true);
  // Taken right after Start, so the expected times count from the start of the match: intro after
  // 0.1 s and the first round 1 s later, at 1.1 s.
  const double t0 = engine->time();
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  EXPECT_NEAR(TimeOf(Transition(S::GSGamePlayState_IntroState, S::GSGamePlayState_InitState)),
              t0 + 0.1, 1e-6);
  EXPECT_NEAR(TimeOf(Transition(S::GSGamePlayState_StartRound, S::GSGamePlayState_IntroState)),
              t0 + 1.1, 1e-6);
  EXPECT_EQ(animator->GetInteger("state"), 2);
  EXPECT_TRUE(help->GetBool("show_help"));
  EXPECT_TRUE(roller->mRollEnabled);
  EXPECT_EQ(L(handler->roundText).text, "Round 1 / 6");
  EXPECT_EQ(L(handler->roundSubTitle).text, "Your turn");

  // Round 1: the next round begins 5 s after the roll, the score labels change after 2.5 s.
  Roll(GSDiceColor_Blue);
  const double roll1 = engine->time();
  EXPECT_TRUE(In(S::GSGamePlayState_EndRound));
  EXPECT_FALSE(roller->mRollEnabled);
  EXPECT_FALSE(help->GetBool("show_help"));
  // The index counts from zero and moves on as soon as the die lands, while the label waits for
  // the next round to start. Here it is already 1, but "Round 2 / 6" appears only 5 s later.
  EXPECT_EQ(handler->mMyCurrentRound, 1);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  // The 5 s between a roll and the next round are 4 s in EndRound and 1 s in PrepareNewRound.
  EXPECT_NEAR(TimeOf(Transition(S::GSGamePlayState_PrepareNewRound, S::GSGamePlayState_EndRound)),
              roll1 + 4, 1e-6);
  EXPECT_NEAR(engine->time(), roll1 + 5, 1e-6);
  EXPECT_EQ(L(handler->roundText).text, "Round 2 / 6");
  EXPECT_TRUE(roller->mRollEnabled);

  for (int round = 2; round <= 6; ++round) {
    // A starting state lasts until somebody rolls, so for round 2 the match is already there, and
    // the later passes wait out the 5 s between rounds.
    ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
    Roll(GSDiceColor_Red);
  }
  const double roll6 = engine->time();
  EXPECT_EQ(handler->mMyCurrentRound, 5) << "the last round of a half leaves the index";
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_HalfTime); }));
  // The sixth roll leads from EndRound straight to half time, without a preparation state. Half
  // time then lasts 4 s, which puts the opponent's first round 8 s after the roll.
  EXPECT_NEAR(engine->time(), roll6 + 4, 1e-6);
  EXPECT_EQ(handler->mCurrentTurn, GSTurnState::GSTurnState_Opponent);
  EXPECT_EQ(L(handler->roundSubTitle).text, "");
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound_Opponent); }));
  EXPECT_NEAR(engine->time(), roll6 + 8, 1e-6);
  EXPECT_EQ(L(handler->roundSubTitle).text, "Opponent's turn");
  EXPECT_EQ(L(handler->roundText).text, "Round 1 / 6");
  EXPECT_TRUE(help->GetBool("show_help")) << "the hint shows for the computer's first round too";
  EXPECT_FALSE(roller->mRollEnabled) << "the user may not roll for the computer";

  // The computer rolls 1 s later, through the die itself.
  const double start7 = engine->time();
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_DiceRolling_Opponent); }));
  EXPECT_NEAR(engine->time(), start7 + 1, 1e-6);
  EXPECT_TRUE(roller->spinning);
  EXPECT_FALSE(roller->mRollEnabled);
  // The test ends the computer's spin itself, so how long the real die would take does not enter
  // the times measured below.
  Finish(GSDiceColor_Green);
  for (int round = 8; round <= 12; ++round) {
    ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_DiceRolling_Opponent); }));
    Finish(GSDiceColor_Green);
  }
  const double roll12 = engine->time();
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_EndGame); }));
  EXPECT_NEAR(engine->time(), roll12 + 4, 1e-6);
  // Init and intro, 6 x 3 states per round and 5 preparations in each half, half time, the end.
  EXPECT_EQ(LinesStartingWith("GSGamePlayHandler: Setting state: ").size(), 50u);

  // It stays there.
  Advance(30);
  EXPECT_TRUE(In(S::GSGamePlayState_EndGame));
  // Read only after the extra 30 s, so a second report sent while the end screen stands would show
  // up here too.
  EXPECT_EQ(
      Analytics(),
      (std::vector<HostCall>{
          {"onAnalytics",
           R"({"category":"gaming_stickers","action":"game_end_singleplayer","label":"Reds,Blues","value":0})"}}));
}

TEST_F(MatchTest, ScoreLabelsFollowTheActionScoresAfterTwoAndAHalfSeconds) {
  // The values in a row follow the order green, red, yellow, blue, orange, purple. Green therefore
  // gives 9 against 1, a point for the user, and red gives 0 against 5, a point for the opponent.
  Start(Club("Reds", kMine, {{9, 0, 0, 0, 0, 0}}), Club("Blues", kTheirs, {{1, 5, 0, 0, 0, 0}}),
        false);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  Roll(GSDiceColor_Green);
  EXPECT_EQ(L(handler->myActionScoreText).text, "9");
  EXPECT_EQ(L(handler->oppActionScoreText).text, "1");
  // The score itself counts at once, while its label still shows the old number. Code that needs
  // the true score must read the field and not the text.
  EXPECT_EQ(handler->mMyScore, 1);
  EXPECT_EQ(L(handler->myScoreText).text, "0");
  // These steps close in on the delay from both sides: nothing has changed at 2.45 s, and one more
  // step of kDt brings the update that is due at 2.5 s.
  Advance(2.45);
  EXPECT_EQ(L(handler->myScoreText).text, "0");
  Advance(kDt);
  EXPECT_EQ(L(handler->myScoreText).text, "1");
  EXPECT_EQ(L(handler->oppScoreText).text, "0");

  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  Roll(GSDiceColor_Red);  // 0 against 5
  EXPECT_EQ(handler->mOppScore, 1);
  Advance(2.5);
  EXPECT_EQ(L(handler->oppScoreText).text, "1");
}

// One finished match and what the end screen must show. The rows hold values in the colour order
// green, red, yellow, blue, orange, purple, and a single row counts for every sticker. The entries
// are filled by position, so a field moved here has to move in the list of cases as well.
struct ResultCase {
  const char* name;
  std::vector<std::vector<int32_t>> mine, theirs;
  bool ai;
  int myGoals, theirGoals;
  const char* title;
  bool confetti;
  const char* action;
};

class MatchResult : public MatchTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(MatchResult, IsAnnouncedWithConfettiForAPersonWinningAndReported) {
  const ResultCase& c = GetParam();
  Start(Club("Reds", kMine, c.mine), Club("Blues", kTheirs, c.theirs), c.ai);
  // The colours are given in the same order as the values in a row, and each comes up twice in
  // twelve rounds. A colour in which one club is better is thus worth two goals: ahead in all six
  // wins 12 - 0.
  PlayMatch({GSDiceColor_Green, GSDiceColor_Red, GSDiceColor_Yellow, GSDiceColor_Blue,
             GSDiceColor_Orange, GSDiceColor_Purple});
  EXPECT_EQ(handler->mMyScore, c.myGoals);
  EXPECT_EQ(handler->mOppScore, c.theirGoals);
  EXPECT_EQ(L(handler->endGameTitle).text, c.title);
  EXPECT_EQ(L(handler->endGameSubTitle).text,
            "Reds - Blues " + std::to_string(c.myGoals) + " - " + std::to_string(c.theirGoals));
  EXPECT_EQ(L(handler->roundSubTitle).text, "");
  EXPECT_EQ(confettiNode->activeSelf(), c.confetti);
  // The picture that shows the confetti stays in place and is hidden through its alpha, so it has
  // to change together with the node's active flag.
  EXPECT_EQ(confettiImage->color, (Color{1, 1, 1, c.confetti ? 1.0f : 0.0f}));
  for (ParticleSystem* system : confetti) {
    EXPECT_EQ(system->isPlaying(), c.confetti);
    EXPECT_EQ(system->particleCount(), 0) << "restarted from the start, not yet stepped";
  }
  // The action names the kind of match, single player against the computer and multiplayer between
  // two people, and does not depend on who won.
  EXPECT_EQ(Analytics(),
            (std::vector<HostCall>{
                {"onAnalytics", std::string(R"({"category":"gaming_stickers","action":")") +
                                    c.action + R"(","label":"Reds,Blues","value":0})"}}));
}

TEST_F(MatchTest, LessMotionAskedForLetsOneShowerFallAndChangesNothingElse) {
  confettiNode->AddChild(ConfettiEffectHandler::kCalmShower);
  confetti.push_back(
      &confettiNode->FindChild(ConfettiEffectHandler::kCalmShower)->AddComponent<ParticleSystem>());
  // As in Build, the system must not start by itself, or the check below could not tell that the
  // match chose it.
  confetti.back()->main.playOnAwake = false;
  engine->SetReducedMotion(true);
  Start(Club("Reds", kMine, {{5, 5, 5, 5, 5, 5}}), Club("Blues", kTheirs, {{4, 4, 4, 4, 4, 4}}),
        true);
  PlayMatch({GSDiceColor_Green, GSDiceColor_Red, GSDiceColor_Yellow, GSDiceColor_Blue,
             GSDiceColor_Orange, GSDiceColor_Purple});
  EXPECT_EQ(handler->mMyScore, 12);
  EXPECT_EQ(L(handler->endGameTitle).text, "The winner is\nReds");
  EXPECT_TRUE(confettiNode->activeSelf());
  // Entries 0 and 1 are the systems A and B from Build, and entry 2 is the calm shower added
  // above. With reduced motion on, only the last may play, although the same result starts A and B
  // in the normal case.
  EXPECT_FALSE(confetti[0]->isPlaying());
  EXPECT_FALSE(confetti[1]->isPlaying());
  EXPECT_TRUE(confetti[2]->isPlaying());
  EXPECT_EQ(
      Analytics(),
      (std::vector<HostCall>{
          {"onAnalytics",
           R"({"category":"gaming_stickers","action":"game_end_singleplayer","label":"Reds,Blues","value":0})"}}));
}

// The two cases with 1 against 2 differ only in `ai`: the same 0 - 12 brings confetti when a
// second person wins and none when the computer does. Neither draw brings any. In the last case
// each side is better in two colours, and each colour is rolled twice, hence 4 - 4. The names
// become parts of test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Endings, MatchResult,
    ::testing::Values(
        ResultCase{"AllEqualIsADraw", kEven, kEven, true, 0, 0, "It's a draw!", false,
                   "game_end_singleplayer"},
        ResultCase{"UserBetterInEveryColourWinsTwelveNil",
                   {{5, 5, 5, 5, 5, 5}},
                   {{4, 4, 4, 4, 4, 4}},
                   true,
                   12,
                   0,
                   "The winner is\nReds",
                   true,
                   "game_end_singleplayer"},
        ResultCase{"ComputerWinsWithoutConfetti",
                   {{1, 1, 1, 1, 1, 1}},
                   {{2, 2, 2, 2, 2, 2}},
                   true,
                   0,
                   12,
                   "The winner is\nBlues",
                   false,
                   "game_end_singleplayer"},
        ResultCase{"SecondPersonWinsWithConfetti",
                   {{1, 1, 1, 1, 1, 1}},
                   {{2, 2, 2, 2, 2, 2}},
                   false,
                   0,
                   12,
                   "The winner is\nBlues",
                   true,
                   "game_end_multiplayer"},
        // Red and blue go to the user, green and purple to the opponent, the rest are even.
        ResultCase{"ColourDecides",
                   {{1, 9, 4, 9, 4, 1}},
                   {{9, 1, 4, 1, 4, 9}},
                   false,
                   4,
                   4,
                   "It's a draw!",
                   false,
                   "game_end_multiplayer"}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's stickers run forwards while the opponent's run backwards, so round 1 pairs m1 with
// o6. The second half walks the same pairs back: round 7 repeats round 6 with m6 and o1, and round
// 12 ends on the pair of round 1.
TEST_F(MatchTest, SecondHalfPlaysTheFirstHalfsPairsInReverse) {
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), false);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int round = 0; round < 12; ++round) {
    const S start =
        round < 6 ? S::GSGamePlayState_StartRound : S::GSGamePlayState_StartRound_Opponent;
    ASSERT_TRUE(AdvanceUntil([&] { return In(start); }));
    // The stickers have to be read before the roll, because the round index moves on as soon as
    // the die reports its colour.
    pairs.emplace_back(*handler->MyRoundSticker()->id, *handler->OpponentRoundSticker()->id);
    Roll(GSDiceColor_Blue);
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"m1", "o6"},
                                                                     {"m2", "o5"},
                                                                     {"m3", "o4"},
                                                                     {"m4", "o3"},
                                                                     {"m5", "o2"},
                                                                     {"m6", "o1"},
                                                                     {"m6", "o1"},
                                                                     {"m5", "o2"},
                                                                     {"m4", "o3"},
                                                                     {"m3", "o4"},
                                                                     {"m2", "o5"},
                                                                     {"m1", "o6"}}));
}

TEST_F(MatchTest, DieOutsideTheRollingStatesOnlyLeavesItsColour) {
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), false);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  Roll(GSDiceColor_Yellow);
  ASSERT_TRUE(In(S::GSGamePlayState_EndRound));
  // A swipe is stopped by the roller, since rolling is disabled after a round. Calling the
  // listeners directly goes around that, to show that the handler guards its state by itself: it
  // stores and logs the colour but does not leave EndRound.
  roller->OnSwipe({1, 1});  // the die is disabled
  EXPECT_FALSE(roller->spinning);
  roller->OnDiceStartRolling();
  roller->OnDiceFinishedRolling(GSDiceColor_Purple);
  EXPECT_TRUE(In(S::GSGamePlayState_EndRound));
  EXPECT_EQ(handler->mDiceColor, GSDiceColor_Purple);
  EXPECT_EQ(handler->mMyScore + handler->mOppScore, 0);
  EXPECT_EQ(LinesStartingWith("GSGamePlayHandler: Dice Finished Rolling with color: ").back(),
            "GSGamePlayHandler: Dice Finished Rolling with color: GSDiceColor_Purple");
}

TEST_F(MatchTest, GlowTakesTheDiceColourAndEachActionLabelItsOwnMaterial) {
  // Build never assigns this material, so the handler must have provided it by the end of the
  // first frame.
  ASSERT_TRUE(handler->mGlowActionScoreMaterial);
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), false);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  Roll(GSDiceColor_Blue);
  const Color blue = roller->getColorForDiceFace(GSDiceColor_Blue);
  EXPECT_EQ(myGlow->color, (Color{blue.r, blue.g, blue.b, 0.8f}));
  EXPECT_EQ(oppGlow->color, (Color{blue.r, blue.g, blue.b, 0.4f}));
  EXPECT_EQ(handler->mGlowActionScoreMaterial->underlayColor, blue);
  auto* mine = L(handler->myActionScoreText).gameObject().GetComponent<LabelMaterial>();
  auto* theirs = L(handler->oppActionScoreText).gameObject().GetComponent<LabelMaterial>();
  ASSERT_TRUE(mine && theirs);
  EXPECT_EQ(mine->fontMaterial->underlayColor, blue);
  // These compare pointers, not contents. Each label needs a material of its own, separate from
  // the other label's and from the handler's glow material, so that a change to one does not show
  // on the others.
  EXPECT_NE(mine->fontMaterial, theirs->fontMaterial);
  EXPECT_NE(mine->fontMaterial, handler->mGlowActionScoreMaterial);
  EXPECT_NE(mine->fontSharedMaterial, handler->mGlowActionScoreMaterial)
      << "the font's own material is left alone";
}

TEST_F(MatchTest, CardsShowTheirStickersThroughTheMediumCache) {
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), false);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  // Pictures come by download and not by the match clock, so the test waits for the textures
  // themselves and not for a state.
  ASSERT_TRUE(FramesUntil([&] { return myCard->texture && oppCard->texture; }));
  EXPECT_EQ(myCard->texture->width(), 40);
  // The width and height come from the picture's name: m1_40x60 makes the fitter 40 / 60, about
  // 0.667. The opponent's first sticker is o6, because that club is played from the end.
  EXPECT_FLOAT_EQ(myCard->gameObject().GetComponent<AspectRatioFitter>()->aspectRatio, 40.0f / 60);
  EXPECT_EQ(oppCard->texture->height(), 40);
  EXPECT_TRUE(std::filesystem::exists(CachePath("col/stickers/medium/m1_40x60.png")));
  EXPECT_TRUE(std::filesystem::exists(CachePath("col/stickers/medium/o6_30x40.png")));
}

TEST_F(MatchTest, ASlowPictureOfAnEarlierRoundDoesNotReplaceTheCard) {
  // Set before Start, so that round 1 already asks for the slow picture. Its width of 80 tells it
  // apart from round 2's picture, which is 40 wide.
  collection->stickers->Find("m1")->get()->banner_mid = Url("/slow/m1_80x60.png");
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), false);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  Roll(GSDiceColor_Blue);  // round 2 follows at once in game time
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  // The file in the cache proves that the late picture has really arrived. Without this wait the
  // check below could pass merely because the download was still running.
  ASSERT_TRUE(FramesUntil([&] {
    return Hits("/slow/m1_80x60.png") == 1 &&
           std::filesystem::exists(CachePath("col/stickers/medium/m1_80x60.png"));
  }));
  Advance(0.5);
  ASSERT_TRUE(myCard->texture);
  EXPECT_EQ(myCard->texture->width(), 40) << "round 2's picture stays";
}

TEST_F(MatchTest, TheNextRoundsCardShowsTheStickersBackUntilItsPictureComes) {
  collection->stickers->Find("m2")->get()->banner_mid = Url("/slow/m2_80x60.png");
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), false);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  ASSERT_TRUE(FramesUntil([&] { return myCard->texture && myCard->texture->width() == 40; }));
  // Holding a share keeps round 1's texture alive, so its address cannot be used again for another
  // texture and the comparison below stays meaningful.
  const std::shared_ptr<Texture> first = myCard->texture;
  Roll(GSDiceColor_Blue);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  EXPECT_NE(myCard->texture, first) << "round 1's sticker stays while round 2's comes";
  EXPECT_EQ(myCard->texture, handler->fallbackTexture);
  // The widths tell the pictures apart: 40 was m1's and 80 is m2's, so this waits until the slow
  // picture has taken the place of the fallback.
  ASSERT_TRUE(FramesUntil([&] { return myCard->texture->width() == 80; }));
}

TEST_F(MatchTest, StickerMissingFromTheCollectionShowsTheFallbackAndStillScores) {
  // The second sticker has an id that the collection does not know. Only its picture depends on
  // the collection; the values come from the club, so 7 against 3 wins both rounds played here.
  auto me = Club("Reds", {"m1", "gone", "m3", "m4", "m5", "m6"}, {{7, 7, 7, 7, 7, 7}});
  Start(me, Club("Blues", kTheirs, kEven), false);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  Roll(GSDiceColor_Blue);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  EXPECT_EQ(ErrorsContaining("GSGamePlayHandler: UpdateStickerImages: Missing Sticker By ID: gone"),
            1);
  EXPECT_EQ(myCard->texture, fallback);
  EXPECT_EQ(myCard->color.a, 1);
  EXPECT_FLOAT_EQ(myCard->gameObject().GetComponent<AspectRatioFitter>()->aspectRatio, 0.75f);
  Roll(GSDiceColor_Blue);
  EXPECT_EQ(handler->mMyScore, 2) << "its values still count";
}

TEST_F(MatchTest, ShortClubsAndShortValuesPlayToTheEndScoringZero) {
  // Four stickers, the third with only two values: rounds without a sticker or a value score 0.
  auto me = Club("Short", {"m1", "m2", "m3", "m4"},
                 {{5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}, {5, 5}, {5, 5, 5, 5, 5, 5}});
  // The opponent's value is 1 in every colour, so a user's round that counts as 0 is lost and not
  // drawn. This is what makes the score 6 - 6.
  auto them = Club("Blues", kTheirs, {{1, 1, 1, 1, 1, 1}});
  Start(me, them, true);
  PlayMatch({GSDiceColor_Blue});
  // Stickers 1, 2 and 4 win in both halves; 3 (blue missing) and the two absent ones lose.
  EXPECT_EQ(handler->mMyScore, 6);
  EXPECT_EQ(handler->mOppScore, 6);
  // The user's stickers 5 and 6 do not exist, and each is due once in each half, which gives four
  // messages. Sticker m3 is there but its row ends after green and red, so blue is reported once
  // per half.
  EXPECT_EQ(ErrorsContaining("GSGamePlayHandler: UpdateStickerImages: Missing action sticker"), 4);
  EXPECT_EQ(ErrorsContaining("GSGamePlayHandler: UpdateScore: No value for GSDiceColor_Blue on the "
                             "user's sticker m3; it scores 0"),
            2);
  EXPECT_EQ(Analytics().size(), 1u);
}

TEST_F(MatchTest, WithoutClubsTheMatchStillEnds) {
  Start(nullptr, nullptr, true);
  // A missing club is reported at the start and the match goes on. Both sides then score 0 in
  // every round, and the final line is built from two empty names, which leaves only the
  // separators and the score.
  EXPECT_EQ(ErrorsContaining("GSGamePlayHandler: StartPlaying: No club for the user"), 1);
  EXPECT_EQ(ErrorsContaining("GSGamePlayHandler: StartPlaying: No opponent club"), 1);
  PlayMatch({GSDiceColor_Red});
  EXPECT_EQ(L(handler->endGameTitle).text, "It's a draw!");
  EXPECT_EQ(L(handler->endGameSubTitle).text, " -  0 - 0");
}

TEST_F(MatchTest, TimersOfAMatchLeftBehindDoNotDriveTheNextOne) {
  Start(Club("Reds", kMine, {{9, 9, 9, 9, 9, 9}}), Club("Blues", kTheirs, kEven), false);
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
  Roll(GSDiceColor_Blue);  // pending: the score labels (2.5 s) and the next round (4 s)
  Advance(1);
  // Clears the recorded lines, so that the list below holds only the state changes of the second
  // match.
  timed.clear();
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), false);
  // Six seconds cover the moments at which the old timers were due, 1.5 s and 3 s after the
  // restart, and also the new match's own steps up to its first round. A surviving timer would add
  // a state change or turn the label to 1.
  Advance(6);
  EXPECT_EQ(LinesStartingWith("GSGamePlayHandler: Setting state: "),
            (std::vector<std::string>{
                Transition(S::GSGamePlayState_InitState, S::GSGamePlayState_EndRound),
                Transition(S::GSGamePlayState_IntroState, S::GSGamePlayState_InitState),
                Transition(S::GSGamePlayState_StartRound, S::GSGamePlayState_IntroState)}));
  EXPECT_EQ(L(handler->myScoreText).text, "0") << "the old match's score update is dropped";
  EXPECT_EQ(handler->mMyCurrentRound, 0);
}

TEST_F(MatchTest, ComputerDoesNotRollADieThatAnotherFlowHasTaken) {
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), true);
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }));
    Roll(GSDiceColor_Red);
  }
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound_Opponent); }));
  // The user went to the free roll, which installs its own listeners.
  int heard = 0;
  // The swap has to happen within the second that the computer waits before it rolls. When that
  // time is up, the match must notice that the listeners are no longer its own and leave the die
  // alone, or the other flow would receive a roll nobody asked for.
  roller->OnDiceStartRolling = [&] { ++heard; };
  roller->OnDiceFinishedRolling = [&](GSDiceColor) { ++heard; };
  Advance(2);
  EXPECT_FALSE(roller->spinning);
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(Logged("GSGamePlayHandler: PerformAIDiceRollAsync: the die belongs to another flow"));
}

TEST_F(MatchTest, NewMatchStartsClean) {
  Start(Club("Reds", kMine, {{5, 5, 5, 5, 5, 5}}), Club("Blues", kTheirs, kEven), false);
  PlayMatch({GSDiceColor_Blue});
  ASSERT_TRUE(confettiNode->activeSelf());
  // Turns the die away from its starting pose, so that the check below shows Start setting it
  // back.
  roller->target->transform.SetRotation(EulerDegrees({10, 20, 30}));
  timed.clear();
  Start(Club("Reds", kMine, kEven), Club("Blues", kTheirs, kEven), true);
  // No frame runs between Start and these checks: the reset happens within the call, and nothing
  // of the old match is left for a first frame to show.
  EXPECT_EQ(handler->mCurrentState, S::GSGamePlayState_InitState);
  EXPECT_EQ(animator->currentStateName(), GSGamePlayHandler::kInitAnimationState);
  EXPECT_EQ(handler->mCurrentTurn, GSTurnState::GSTurnState_Mine);
  EXPECT_EQ(handler->mMyScore + handler->mOppScore + handler->mMyCurrentRound +
                handler->mOpponentCurrentRound,
            0);
  EXPECT_TRUE(handler->mUseAI);
  EXPECT_EQ(L(handler->myScoreText).text, "0");
  EXPECT_EQ(L(handler->oppScoreText).text, "0");
  EXPECT_FALSE(confettiNode->activeSelf());
  EXPECT_EQ(roller->target->transform.rotation(), EulerDegrees({45, 45, 0}));
  EXPECT_EQ(handler->mDiceColor, GSDiceColor_Blue) << "the last colour is kept";
}

TEST_F(MatchTest, RealDieDrivesAWholeMatch) {
  // The die itself, swiped in the first half and rolled by the computer in the second.
  Start(Club("Reds", kMine, {{1, 9, 4, 9, 4, 1}}), Club("Blues", kTheirs, {{9, 1, 4, 1, 4, 9}}),
        true);
  std::vector<GSDiceColor> results;
  for (int round = 0; round < 6; ++round) {
    // Here the die needs time to spin and land, so the wait moves in steps of 1/60 s. The swipe
    // goes through the gesture service, which tests the path from input to score and not just the
    // listeners.
    ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_StartRound); }, 60, 1.0 / 60));
    engine->Service<Gestures>().Swipe(0.8f, 0.6f);
    ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_EndRound); }, 60, 1.0 / 60));
    results.push_back(roller->currentDiceColor);
  }
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(
        AdvanceUntil([&] { return In(S::GSGamePlayState_EndRound_Opponent); }, 60, 1.0 / 60));
    results.push_back(roller->currentDiceColor);
    // The state must be left before the next pass looks for it. Otherwise the same round would be
    // found again and its colour stored twice.
    ASSERT_TRUE(
        AdvanceUntil([&] { return !In(S::GSGamePlayState_EndRound_Opponent); }, 60, 1.0 / 60));
  }
  ASSERT_TRUE(AdvanceUntil([&] { return In(S::GSGamePlayState_EndGame); }, 60, 1.0 / 60));
  int mine = 0, theirs = 0;
  // The clubs have the values of the ColourDecides case: red and blue score for the user, green
  // and purple for the opponent, yellow and orange for nobody. The expected score can thus be
  // counted from whatever the die showed.
  for (GSDiceColor c : results) {
    mine += c == GSDiceColor_Red || c == GSDiceColor_Blue;
    theirs += c == GSDiceColor_Green || c == GSDiceColor_Purple;
  }
  EXPECT_EQ(handler->mMyScore, mine);
  EXPECT_EQ(handler->mOppScore, theirs);
  EXPECT_EQ(LinesStartingWith("GSGamePlayHandler: Dice Started Rolling").size(), 12u);
}

// ---- references and the confetti display ----

class MatchStart : public DicePlayTest {};

// A handler alone on an object, without even an animator beside it, has to name each unset
// reference once. The list is compared in order, so a new reference needs its message at the
// matching place.
TEST_F(MatchStart, ReportsEveryMissingReferenceInOrder) {
  LoadScene(
      [](Scene& s) { s.CreateObject("GSGamePlayHandler").AddComponent<GSGamePlayHandler>(); });
  engine->Frame(kDt);
  EXPECT_EQ(
      errors,
      (std::vector<std::string>{
          "GSGamePlayHandler: No mUIAnimator", "GSGamePlayHandler: No mDiceRoller",
          "GSGamePlayHandler: No roundText", "GSGamePlayHandler: No roundSubTitle",
          "GSGamePlayHandler: No myScoreText", "GSGamePlayHandler: No oppScoreText",
          "GSGamePlayHandler: No myActionScoreText", "GSGamePlayHandler: No oppActionScoreText",
          "GSGamePlayHandler: No myCardImage", "GSGamePlayHandler: No oppCardImage",
          "GSGamePlayHandler: No myCardGlowImage", "GSGamePlayHandler: No oppCardGlowImage",
          "GSGamePlayHandler: No mSwipeHelpOverlayAnimator", "GSGamePlayHandler: No endGameTitle",
          "GSGamePlayHandler: No endGameSubTitle", "GSGamePlayHandler: No mConfettiEffectNode",
          "GSGamePlayHandler: No mConfettiEffectImage", "GSGamePlayHandler: No fallbackTexture"}));
}

TEST_F(MatchTest, CompleteSceneReportsNothing) {
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(handler->mUIAnimator.get(), animator);
}

// The expected width is 1024 times width over height, as a whole number: 1920 / 1080 x 1024 =
// 1820.4 gives 1820, and 1080 / 1920 x 1024 gives exactly 576.
struct ScreenCase {
  int width, height, rtWidth;
};

class ConfettiDisplay : public DicePlayTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ConfettiDisplay, RenderTextureIs1024HighInTheScreensShape) {
  const ScreenCase& c = GetParam();
  // The size is set before the scene is loaded, because the handler reads it when it makes its
  // texture in the first frame.
  engine->SetScreenSize(c.width, c.height);
  RawImage* target = nullptr;
  SceneCamera* camera = nullptr;
  // The camera begins with a texture that is already created. The test keeps its own share, so it
  // can still ask for the state of that texture after the handler has replaced it.
  auto earlier = std::make_shared<RenderTexture>("earlier", 8, 8);
  earlier->Create();
  LoadScene([&](Scene& s) {
    camera = &s.CreateObject("ConfettiCamera").AddComponent<SceneCamera>();
    camera->targetTexture = earlier;
    target = &s.CreateObject("ConfettiImage").AddComponent<RawImage>();
    auto& h = s.CreateObject("ConfettiEffectHandler").AddComponent<ConfettiEffectHandler>();
    h.mConfettiCamera = camera;
    h.mConfettiTarget = target;
  });
  engine->Frame(kDt);
  EXPECT_TRUE(Logged("ConfettiEffectHandler: creating RT: " + std::to_string(c.rtWidth) + "x1024"));
  ASSERT_TRUE(camera->targetTexture);
  EXPECT_EQ(camera->targetTexture->width(), c.rtWidth);
  EXPECT_EQ(camera->targetTexture->height(), 1024);
  EXPECT_EQ(camera->targetTexture->depth(), 0);
  EXPECT_EQ(camera->targetTexture->bitsPerPixel(), 32);
  EXPECT_TRUE(camera->targetTexture->IsCreated());
  // Camera and image must share one texture: the camera draws the confetti into it and the image
  // shows it on the screen.
  EXPECT_EQ(target->texture, camera->targetTexture);
  EXPECT_FALSE(earlier->IsCreated()) << "the earlier target is released";
  EXPECT_FLOAT_EQ(camera->aspect(), c.rtWidth / 1024.0f);
}

INSTANTIATE_TEST_SUITE_P(Screens, ConfettiDisplay,
                         ::testing::Values(ScreenCase{1920, 1080, 1820},
                                           ScreenCase{1080, 1920, 576},
                                           ScreenCase{1024, 1024, 1024}),
                         [](const auto& info) {
                           // Names of parameterised tests may hold only letters, digits and
                           // underscores, hence the plain x between the numbers.
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// Each handler lacks one reference and names only that one, in the order in which the objects were
// created. The target without a camera keeps no texture, so the handler stops before it assigns
// anything.
TEST_F(DicePlayTest, ConfettiWithoutCameraOrTargetReportsAndStops) {
  RawImage* target = nullptr;
  LoadScene([&](Scene& s) {
    target = &s.CreateObject("Image").AddComponent<RawImage>();
    s.CreateObject("NoCamera").AddComponent<ConfettiEffectHandler>().mConfettiTarget = target;
    s.CreateObject("NoTarget").AddComponent<ConfettiEffectHandler>().mConfettiCamera =
        &s.CreateObject("Camera").AddComponent<SceneCamera>();
  });
  engine->Frame(kDt);
  EXPECT_EQ(errors, (std::vector<std::string>{"ConfettiEffectHandler: No mConfettiCamera",
                                              "ConfettiEffectHandler: No mConfettiTarget"}));
  EXPECT_FALSE(target->texture);
}

}  // namespace
}  // namespace sp
