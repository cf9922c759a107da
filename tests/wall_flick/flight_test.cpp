/*
 * Flies one card through a small engine scene and checks its glide, thrust, spin, air braking,
 * landing and score. A flight test typically runs SetUp to build the scene, Place to position the
 * card and Launch to free its body, then Steps to advance physics while it reads the card's state
 * and the controller's totals. The floor's top lies at height 0, so tests of thrust or air start
 * the card 100 or 200 units up, where the ground plays no part. The score table needs no scene and
 * calls ScoreFor directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/physics/physics.h"
#include "support/engine_fixture.h"
#include "wall_flick/rodiroz_scene_handler.h"
#include "wall_flick/sticker.h"
#include "wall_flick/sticker_mono_behaviour.h"

namespace sp {
namespace {

constexpr double kStep = 0.02;  // one physics step per frame

// A card object built like the scene's template, a controller with a goal and a launch place,
// and a ground box under it.
class FlightTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Flight", [this](Scene& s) {
      handler = &s.CreateObject("RodirozSceneHandler").AddComponent<RodirozSceneHandler>();
      GameObject& launch = s.CreateObject("Launch");
      launch.transform.localPosition = Vec3(0, 0.3f, 0);
      GameObject& goal = s.CreateObject("Goal");
      goal.transform.localPosition = Vec3(0, 0, 2);
      // The flat distance between these two objects is the scale of the score: z 0 to z 2 gives a
      // dMax of 2. The launch place's height of 0.3 does not count.
      handler->placeholders[0] = &launch;
      handler->CardGoal = &goal;
      ground = &s.CreateObject(groundName);
      // A centre at -0.1 with a thickness of 0.2 puts the top face exactly at height 0, and the
      // box reaches 5 units from the origin in X and Z.
      ground->transform.localPosition = Vec3(0, -0.1f, 0);
      ground->AddComponent<BoxCollider>().size = Vec3(10, 0.2f, 10);
      card = &s.CreateObject("Card");
      Sticker::BuildTemplate(*card);
    });
    engine->scenes().LoadScene("Flight");
    engine->Frame(kStep);
    mb = card->GetComponent<StickerMonoBehaviour>();
    body = card->GetComponent<Rigidbody>();
    // A fatal failure here leaves SetUp before mb is dereferenced, and gtest then does not run the
    // test body.
    ASSERT_TRUE(mb && body);
    mb->SetSceneHandler(*handler);
  }

  // The default rotation is the identity (w comes first), which leaves the card lying flat.
  void Place(Vec3 position, Quat rotation = Quat(1, 0, 0, 0)) {
    card->transform.SetPosition(position);
    card->transform.SetRotation(rotation);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(kStep);
  }
  // Steps until the card has been scored; false after `limit` steps.
  bool StepsUntilScored(int limit = 1000) {
    for (int i = 0; i < limit && !mb->mScored; ++i) engine->Frame(kStep);
    return mb->mScored;
  }
  // The body reports its spin in world axes. The inverse of the card's rotation turns that into
  // the card's own axes, so the result can be checked however far the card has already turned.
  Vec3 LocalSpin() const {
    return glm::inverse(card->transform.rotation()) * body->angularVelocity();
  }

  // The scene callback in SetUp reads this name, so a derived fixture has to change it before
  // calling FlightTest::SetUp.
  std::string groundName = "Floor";
  RodirozSceneHandler* handler = nullptr;
  GameObject* ground = nullptr;
  GameObject* card = nullptr;
  StickerMonoBehaviour* mb = nullptr;
  Rigidbody* body = nullptr;
};

// ---- switching the body ----

TEST_F(FlightTest, EnablePysicsSwitchesKinematicAndGravityTogether) {
  // The third pass checks that physics can be switched on again after it was switched off.
  for (bool enable : {true, false, true}) {
    mb->EnablePysics(enable);
    EXPECT_EQ(body->isKinematic, !enable);
    EXPECT_EQ(body->useGravity, enable);
  }
}

TEST_F(FlightTest, GlideFollowsItsPlaceholderUntilALaunch) {
  GameObject* first = engine->scenes().FindPath("Launch");
  GameObject* second = engine->scenes().FindPath("Goal");
  second->transform.SetPosition(Vec3(0.5f, 1, 0.5f));
  Place(Vec3(1, 1, 1));
  mb->MoveToPlaceHolder(*first, 0.3f);
  EXPECT_TRUE(body->isKinematic);
  EXPECT_FALSE(body->useGravity);
  Steps(100);
  EXPECT_LT(glm::distance(card->transform.position(), first->transform.position()), 1e-3f);

  mb->MoveToPlaceHolder(*second, 0.3f);  // a new target, same glide
  Steps(100);
  EXPECT_LT(glm::distance(card->transform.position(), second->transform.position()), 1e-3f);

  const Vec3 launchedAt = card->transform.position();
  mb->Launch(0, 1, Vec3(0));
  EXPECT_FALSE(mb->animate);
  EXPECT_FALSE(body->isKinematic);
  // Moving the old target up to height 5 exposes a card that still follows it, because that card
  // would rise. The launch had a zero direction, so gravity alone moves the card and it can only
  // sink.
  second->transform.SetPosition(Vec3(5, 5, 5));
  Steps(5);
  EXPECT_LT(card->transform.position().y, launchedAt.y + 1e-4f);  // falls, does not follow
}

TEST_F(FlightTest, WithoutItsControllerTheCardNeitherGlidesNorScores) {
  GameObject* first = engine->scenes().FindPath("Launch");
  Place(Vec3(1, 1, 1));
  mb->MoveToPlaceHolder(*first, 0.3f);
  engine->Destroy(handler->gameObject());
  Steps(30);
  // The glide had already made the body kinematic, so gravity does not pull on it either. That is
  // why the position can be compared exactly.
  EXPECT_EQ(card->transform.position(), Vec3(1, 1, 1));
}

// ---- launch and thrust ----

TEST_F(FlightTest, LaunchSetsTheThrustFromDirectionAndPower) {
  Place(Vec3(0, 100, 0));
  mb->Launch(0.5f, 0.25f, Vec3(0.25f, 1, 1));
  EXPECT_TRUE(Logged("Launch Sticker"));
  EXPECT_FLOAT_EQ(mb->mPowerFactor, 0.5f);
  EXPECT_FLOAT_EQ(mb->mPrecisionFactor, 0.25f);
  // At power 0.5 this is 0.0525. The direction is scaled as given, not normalized first: y and z
  // each get the full 0.0525, and x gets a quarter of it, 0.013125.
  const float k = 0.04f + 0.025f * 0.5f;
  EXPECT_NEAR(mb->mLaunchForce.x, 0.25f * k, 1e-7f);
  EXPECT_NEAR(mb->mLaunchForce.y, k, 1e-7f);
  EXPECT_NEAR(mb->mLaunchForce.z, k, 1e-7f);
  EXPECT_FALSE(body->isKinematic);
  EXPECT_TRUE(body->useGravity);
}

struct ThrustCase {
  const char* name;
  float power;
  float sideways;
  int steps;  // physics steps with thrust before it decays to 0.01
};

class ThrustDecay : public FlightTest, public ::testing::WithParamInterface<ThrustCase> {};

// Counts the steps until the thrust's length is no longer above kMinThrust. The expected counts
// match a thrust that keeps 98% of its length per step: the weakest starts at 0.04 * sqrt(2) =
// 0.0566, and 0.0566 * 0.98^86 is the first value below 0.01. The strongest starts at 0.065 *
// sqrt(2.0625) = 0.0933 and takes 111 steps.
TEST_P(ThrustDecay, LastsUntilItHasDecayedToAHundredth) {
  const ThrustCase& c = GetParam();
  Place(Vec3(0, 100, 0));
  mb->Launch(c.power, 1, Vec3(c.sideways, 1, 1));
  int steps = 0;
  // The bound of 500 keeps a thrust that never decays from hanging the test; the count then fails
  // the comparison below.
  while (glm::length(mb->mLaunchForce) > StickerMonoBehaviour::kMinThrust && steps < 500) {
    Steps(1);
    ++steps;
  }
  EXPECT_EQ(steps, c.steps);
  // The loop stops at a small remainder that need not be zero. One more step has to clear it
  // completely.
  Steps(1);
  EXPECT_EQ(mb->mLaunchForce, Vec3(0));  // ended for good
}

INSTANTIATE_TEST_SUITE_P(Flight, ThrustDecay,
                         ::testing::Values(ThrustCase{"Weakest", 0, 0, 86},
                                           ThrustCase{"Middle", 0.5f, 0, 100},
                                           ThrustCase{"Strongest", 1, 0.25f, 111}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpinCase {
  const char* name;
  float precision;
  float drag;
  bool tumbles;  // spin about the card's local X and Z axes
};

class SpinByPrecision : public FlightTest, public ::testing::WithParamInterface<SpinCase> {};

// The expected drag is 5 * (1 - precision), so a precision of 0.5 gives 2.5. The steady turn about
// local Y is there at every precision, while the tumble about X and Z vanishes at precision 1.
TEST_P(SpinByPrecision, SpinAndDragGrowAsPrecisionFalls) {
  const SpinCase& c = GetParam();
  Place(Vec3(0, 100, 0));
  mb->Launch(0.5f, c.precision, Vec3(0, 1, 1));
  Steps(1);
  EXPECT_FLOAT_EQ(body->drag, c.drag);
  const Vec3 spin = LocalSpin();
  EXPECT_GT(spin.y, 0);  // the steady turn about the face normal
  // A product above 0 means that the spin and its noise direction have the same sign and that
  // neither is zero.
  if (c.tumbles) {
    // r / 1000 is never negative, so each turn follows its noise direction.
    EXPECT_GT(spin.x * mb->noiseDirectionX, 0);
    EXPECT_GT(spin.z * mb->noiseDirectionZ, 0);
  } else {
    EXPECT_NEAR(spin.x, 0, 1e-6f);
    EXPECT_NEAR(spin.z, 0, 1e-6f);
  }
}

INSTANTIATE_TEST_SUITE_P(Flight, SpinByPrecision,
                         ::testing::Values(SpinCase{"Perfect", 1, 0, false},
                                           SpinCase{"Half", 0.5f, 2.5f, true},
                                           SpinCase{"None", 0, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlightTest, NoiseDirectionsAreDrawnOnceAtTheFirstThrustStep) {
  Place(Vec3(0, 100, 0));
  mb->Launch(1, 0, Vec3(0, 1, 1));
  // Zero means not drawn yet: Launch alone leaves the directions unset, and the first physics step
  // sets each to 1 or -1.
  EXPECT_EQ(mb->noiseDirectionX, 0);
  Steps(1);
  const float x = mb->noiseDirectionX, z = mb->noiseDirectionZ;
  EXPECT_EQ(std::abs(x), 1);
  EXPECT_EQ(std::abs(z), 1);
  Steps(20);
  EXPECT_EQ(mb->noiseDirectionX, x);
  EXPECT_EQ(mb->noiseDirectionZ, z);
}

// ---- air ----

struct FallCase {
  const char* name;
  Quat rotation;
  float speedAfterThreeSeconds;
};

class AirEffect : public FlightTest, public ::testing::WithParamInterface<FallCase> {};

// 150 steps of 0.02 s make the three seconds. Even the free fall covers only about 44 units in
// that time, so a card started at 200 never reaches the floor.
TEST_P(AirEffect, BrakesMotionAcrossTheFaceOnly) {
  const FallCase& c = GetParam();
  Place(Vec3(0, 200, 0), c.rotation);
  mb->Launch(0, 1, Vec3(0));  // no thrust, no drag: gravity and air alone
  Steps(150);
  EXPECT_NEAR(glm::length(body->velocity()), c.speedAfterThreeSeconds,
              c.speedAfterThreeSeconds * 0.03f);
}

INSTANTIATE_TEST_SUITE_P(
    Flight, AirEffect,
    ::testing::Values(
        // Flat, the air holds it at m g / 0.01 = 4.9 m/s; on its edge it falls freely.
        FallCase{"FlatGlides", Quat(1, 0, 0, 0), Sticker::kCardMass * 9.81f / 0.01f},
        FallCase{"EdgeOnFalls", AngleAxisDegrees(90, Vec3(0, 0, 1)), 9.81f * 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- landing and score ----

TEST_F(FlightTest, TouchingTheFloorEndsTheThrustAtOnce) {
  Place(Vec3(0, 0.05f, 0));
  mb->Launch(0, 1, Vec3(0, -1, 1));
  Steps(1);
  ASSERT_FALSE(mb->mTouchedPlane);
  EXPECT_GT(glm::length(mb->mLaunchForce), 0.05f);
  // Decay alone would need 86 steps from this starting thrust. At most 52 have passed when zero is
  // expected below, so the contact must have ended it.
  int steps = 0;
  while (!mb->mTouchedPlane && steps++ < 50) Steps(1);
  ASSERT_TRUE(mb->mTouchedPlane);
  Steps(1);
  EXPECT_EQ(mb->mLaunchForce, Vec3(0));
  Steps(10);
  EXPECT_EQ(mb->mLaunchForce, Vec3(0));
}

struct GroundCase {
  const char* name;
  const char* ground;
  bool scored;
};

// Lets each case choose the ground object's name while its collider stays the same, so the name
// alone decides the outcome.
class Landing : public FlightTest, public ::testing::WithParamInterface<GroundCase> {
 protected:
  void SetUp() override {
    groundName = GetParam().ground;
    FlightTest::SetUp();
  }
};

TEST_P(Landing, OnlyARestOnTheFloorScores) {
  Place(Vec3(0, 0.05f, 1.005f));  // just inside half dMax from the goal
  mb->Launch(0, 1, Vec3(0));
  // The result is ignored on purpose: on ground with another name the card is never scored, and
  // all 300 steps run out before the checks.
  StepsUntilScored(300);
  EXPECT_EQ(mb->mScored, GetParam().scored);
  EXPECT_EQ(handler->scoredSticker, GetParam().scored ? 1 : 0);
  EXPECT_EQ(handler->mScore, GetParam().scored ? 70 : 0);
  EXPECT_EQ(Logged("Scored: 70"), GetParam().scored);
}

INSTANTIATE_TEST_SUITE_P(Flight, Landing,
                         ::testing::Values(GroundCase{"Floor", "Floor", true},
                                           GroundCase{"OtherName", "Table", false},
                                           GroundCase{"NameCase", "floor", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlightTest, ACardThatComesToRestAgainIsNotScoredAgain) {
  Place(Vec3(0, 0.05f, 2));
  mb->Launch(0, 1, Vec3(0));
  ASSERT_TRUE(StepsUntilScored(300));
  EXPECT_EQ(handler->mScore, 100);
  body->SetVelocity(Vec3(1.5f, 0, 0));  // pushed by another card
  Steps(10);
  // Makes sure the push really set the card moving above the rest speed. Without this, the later
  // rest would not be a second one and the test would prove nothing.
  ASSERT_GT(glm::length(body->velocity()), StickerMonoBehaviour::kRestSpeed);
  Steps(200);
  EXPECT_LT(glm::length(body->velocity()), StickerMonoBehaviour::kRestSpeed);
  EXPECT_EQ(handler->scoredSticker, 1);
  EXPECT_EQ(handler->mScore, 100);
}

TEST_F(FlightTest, AGoalOnTheLaunchPlaceStillGivesAWholeScore) {
  // The launch place is directly above this point, at height 0.3, so the flat distance is 0 and
  // cannot serve as a divisor.
  handler->CardGoal->transform.SetPosition(Vec3(0, 0, 0));  // dMax 0
  Place(Vec3(0.5f, 0.05f, 0.5f));
  mb->Launch(0, 1, Vec3(0));
  ASSERT_TRUE(StepsUntilScored(300));
  EXPECT_EQ(handler->mScore, 20);
  EXPECT_TRUE(Logged("Scored: 20"));
}

struct ScoreCase {
  const char* name;
  Vec3 goal;
  Vec3 launch;
  Vec3 card;
  int score;
};

class ScoreByDistance : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreByDistance, MeasuresAgainstTheLaunchPlacesDistance) {
  const ScoreCase& c = GetParam();
  EXPECT_EQ(StickerMonoBehaviour::ScoreFor(c.goal, c.launch, c.card), c.score);
}

// Comparisons with NaN are false, so such a distance satisfies no "near enough" test. The cases
// below expect the lowest score, 20, for NaN and infinity alike.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// With dMax 2, the card in WithinAFifth is off by (0.3, 0.2), a distance of 0.36 or 0.18 of dMax,
// and still earns 100. HalfDMax sits exactly on the ratio 0.5 and earns 70, so that boundary
// belongs to the better score.
INSTANTIATE_TEST_SUITE_P(
    Flight, ScoreByDistance,
    ::testing::Values(
        // dMax 2 in X-Z; heights play no part.
        ScoreCase{"OnTheGoal", {0, 0, 2}, {0, 0.3f, 0}, {0, 5, 2}, 100},
        ScoreCase{"WithinAFifth", {0, 0, 2}, {0, 0.3f, 0}, {0.3f, 0, 2.2f}, 100},
        ScoreCase{"HalfDMax", {0, 0, 2}, {0, 0.3f, 0}, {0, 0, 1}, 70},
        ScoreCase{"AtDMax", {0, 0, 2}, {0, 0.3f, 0}, {0, 0, 0}, 20},
        ScoreCase{"BeyondDMax", {0, 0, 2}, {0, 0.3f, 0}, {3, 0, 5}, 20},
        // The goal on the launch place: no scale to measure with.
        ScoreCase{"ZeroDMaxOnTheGoal", {1, 0, 1}, {1, 0.3f, 1}, {1, 0, 1}, 100},
        ScoreCase{"ZeroDMaxOffTheGoal", {1, 0, 1}, {1, 0.3f, 1}, {1.01f, 0, 1}, 20},
        ScoreCase{"CardNotANumber", {0, 0, 2}, {0, 0.3f, 0}, {kNaN, 0, 1}, 20},
        ScoreCase{"CardInfinitelyFar", {0, 0, 2}, {0, 0.3f, 0}, {kInf, 0, 1}, 20},
        ScoreCase{"GoalNotANumber", {kNaN, 0, 2}, {0, 0.3f, 0}, {0, 0, 2}, 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
