/*
 * Checks a die that spins on a swipe, settles with one face to the viewer and reports that face's
 * colour, then the handler that runs it as a free roll. One group drives the die alone: tests call
 * OnSwipe or set the spin fields directly, run frames until it rests and compare orientation, log
 * lines and the colours the two listeners received. The other group adds a bridge, a handler and a
 * recorded host channel, and follows a roll from PrepareRoll to the analytics call. A roll passes
 * through spinning, then slerping, then idle, and a new swipe counts only when idle. Tables of
 * cases carry the exact angles, frame counts and log texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "dice_football/gs_dice_roll_handler.h"
#include "dice_football/randomized_dice_roller.h"
#include "engine/input/gestures.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// The comparison is strict and on distance, so a vector with a NaN component is never near
// anything.
bool Near(const Vec3& a, const Vec3& b, float eps = 1e-5f) {
  return glm::length(a - b) < eps;
}

// A die and its cube in a scene of their own; the test listens in place of a flow.
class DiceRollerTest : public EngineTest {
 protected:
  // The scene builder fills in cube and roller, so the listeners can only be attached once
  // LoadScene has run it.
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Dice", [this](Scene& s) {
      cube = &s.CreateObject("Cube");
      roller = &s.CreateObject("RandomizedDiceRoller").AddComponent<RandomizedDiceRoller>();
      roller->target = cube;
    });
    engine->scenes().LoadScene("Dice");
    roller->OnDiceStartRolling = [this] { ++starts; };
    roller->OnDiceFinishedRolling = [this](GSDiceColor c) { results.push_back(c); };
  }

  // Frames until the die is idle; the number of frames it took.
  int RollToRest(double dt = 1.0 / 60, int limit = 5000) {
    // The limit keeps a die that never settles from hanging the test. In that case the count
    // equals the limit and the later expectations fail.
    int n = 0;
    while ((roller->spinning || roller->slerping) && n < limit) {
      engine->Frame(dt);
      ++n;
    }
    return n;
  }
  // Lets the die settle from where the cube is now.
  void SettleFrom(const Quat& orientation) {
    cube->transform.SetRotation(orientation);
    // These angles lie under the 0.02 at which a spin ends, so the first frame stops the spin
    // almost exactly where the cube was placed, and the rest of the frames are the turn to rest.
    roller->spinAngleA = roller->spinAngleB = roller->spinAngleC = 0.01f;
    roller->spinning = true;
    RollToRest();
  }
  std::vector<std::string> LogsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start of the line, so a prefix
    // found further in does not count.
    for (auto& l : logs)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  GameObject* cube = nullptr;
  RandomizedDiceRoller* roller = nullptr;
  int starts = 0;
  std::vector<GSDiceColor> results;
};

// A component smaller than 0.25 in magnitude moves 0.5 further from zero, and zero itself counts
// as positive: 0.1 becomes 0.6, -0.2 becomes -0.7 and 0 becomes 0.5. Exactly 0.25 is left alone.
// The log texts hold the same numbers with two decimals.
struct AdjustCase {
  const char* name;
  Vec2 delta;
  Vec2 adjusted;
  const char* swipeLog;
  const char* adjustedLog;
};

class SwipeAdjustment : public DiceRollerTest, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(SwipeAdjustment, PushesSmallComponentsAwayFromZeroAndSpinsByOneMultiplier) {
  const AdjustCase& c = GetParam();
  roller->mRollEnabled = true;
  // No frame runs after this call, so the angles read below are the ones the swipe set, before any
  // damping.
  roller->OnSwipe(c.delta);
  auto lines = LogsStartingWith("RandomizedDiceRoller: ");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("RandomizedDiceRoller: OnSwipe: ") + c.swipeLog);
  EXPECT_EQ(lines[1], std::string("RandomizedDiceRoller: Adjusted: ") + c.adjustedLog);

  // Dividing by the adjusted x recovers the random multiplier, which the test cannot know
  // beforehand. The second angle must then follow from the same multiplier, while the third is
  // random on its own, up to half the multiplier either way. For SmallX a multiplier of 50 gives
  // angles of 30 and 45.
  const float m = roller->spinAngleA / c.adjusted.x;
  EXPECT_GE(m, 50);
  EXPECT_LE(m, 62.5);
  EXPECT_NEAR(roller->spinAngleB, c.adjusted.y * m, 1e-4);
  EXPECT_LE(std::abs(roller->spinAngleC), m * 0.5f);

  // The spin line gives both angles in a text that reads back to the same floats.
  float a = 0, b = 0;
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "RandomizedDiceRoller: spin: %f, %f", &a, &b), 2);
  // Exact equality is intended here: the logged digits must be enough to restore the float bit for
  // bit.
  EXPECT_EQ(a, roller->spinAngleA);
  EXPECT_EQ(b, roller->spinAngleB);
  EXPECT_TRUE(roller->spinning);
  EXPECT_EQ(starts, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Dice, SwipeAdjustment,
    ::testing::Values(
        AdjustCase{"SmallX", {0.1f, 0.9f}, {0.6f, 0.9f}, "(0.10, 0.90)", "(0.60, 0.90)"},
        AdjustCase{
            "NegativeXZeroY", {-0.1f, 0.0f}, {-0.6f, 0.5f}, "(-0.10, 0.00)", "(-0.60, 0.50)"},
        AdjustCase{
            "BothAQuarterOrMore", {0.3f, -0.25f}, {0.3f, -0.25f}, "(0.30, -0.25)", "(0.30, -0.25)"},
        AdjustCase{
            "QuarterStays", {0.25f, -0.2f}, {0.25f, -0.7f}, "(0.25, -0.20)", "(0.25, -0.70)"},
        AdjustCase{"Large", {-1.5f, 2.0f}, {-1.5f, 2.0f}, "(-1.50, 2.00)", "(-1.50, 2.00)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiceRollerTest, SpinOfAUnitSwipeStaysInItsRanges) {
  roller->mRollEnabled = true;
  // Both start beyond the possible range, so the first draw replaces them.
  float lowest = 1e9f, highest = -1e9f;
  bool cPositive = false, cNegative = false;
  for (int i = 0; i < 300; ++i) {
    // A die still spinning refuses a swipe, so the flag is cleared to let each round draw anew.
    roller->spinning = false;
    roller->OnSwipe({1, 0});  // adjusted to (1, 0.5)
    ASSERT_GE(roller->spinAngleA, 50);
    ASSERT_LE(roller->spinAngleA, 62.5);
    // Halving a float in this range loses nothing, so the angles can be compared exactly. The
    // bound of 31.25 on the third angle is half of the largest multiplier, 62.5.
    ASSERT_EQ(roller->spinAngleB, roller->spinAngleA / 2);
    ASSERT_LE(std::abs(roller->spinAngleC), 31.25);
    lowest = std::min(lowest, roller->spinAngleA);
    highest = std::max(highest, roller->spinAngleA);
    (roller->spinAngleC > 0 ? cPositive : cNegative) = true;
  }
  // The multiplier spans 12.5, so each end zone of width 1 takes about 8 percent of evenly spread
  // draws. The chance that 300 such draws all miss one zone is 0.92 to the power 300, far below
  // one in a billion.
  EXPECT_LT(lowest, 51) << "the random share covers the whole range";
  EXPECT_GT(highest, 61.5);
  EXPECT_TRUE(cPositive && cNegative);
}

// Both frame numbers count from the start of the spin, so their difference is the length of the
// turn after the stopping frame.
struct StopCase {
  const char* name;
  double dt;
  int stopFrame;    // the frame in which the spin stops
  int finishFrame;  // the frame in which the die reports its result
};

class SpinDamping : public DiceRollerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SpinDamping, StopsInTheSameTimeAtAnyFrameRateThenTurnsToRest) {
  const StopCase& c = GetParam();
  // The fields are set directly instead of through a swipe, which would make them random. The
  // first angle is the largest, so it is the last to shrink below the stopping threshold and
  // decides the frame.
  roller->spinAngleA = 60;
  roller->spinAngleB = -45;
  roller->spinAngleC = 20;
  roller->spinning = true;
  int frame = 0;
  while (roller->spinning && frame < 5000) {
    engine->Frame(c.dt);
    ++frame;
  }
  EXPECT_EQ(frame, c.stopFrame);
  // The leftover angle is cleared to exactly zero, not kept as a tiny remainder.
  EXPECT_EQ(roller->spinAngleA, 0);
  EXPECT_TRUE(roller->slerping) << "the turn begins in the frame the spin stops";
  // The stopping frame already takes the first step of the turn. Progress grows by four times the
  // frame time and must pass 1: at 30 frames a second the eighth step reaches 32/30, which is
  // seven frames after the stop.
  EXPECT_FLOAT_EQ(roller->slerpTimeCount, static_cast<float>(4 * c.dt));
  EXPECT_TRUE(results.empty());

  while (roller->slerping && frame < 5000) {
    engine->Frame(c.dt);
    ++frame;
  }
  EXPECT_EQ(frame, c.finishFrame);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], roller->currentDiceColor);
  EXPECT_EQ(roller->slerpTimeCount, 0);
  // Quaternions take w first, so this is the identity: both ends of the turn are cleared once it
  // is over.
  EXPECT_EQ(roller->slerpFromRotation, Quat(1, 0, 0, 0));
  EXPECT_EQ(roller->slerpToRotation, Quat(1, 0, 0, 0));
  // An extra frame on the idle die shows that finishing is not reported again.
  engine->Frame(c.dt);
  EXPECT_EQ(results.size(), 1u) << "one report per roll";
}

// 60 x 0.98^n falls below 0.02 at n = 397 frames of 1/60 s; the turn takes just over 0.25 s.
INSTANTIATE_TEST_SUITE_P(Dice, SpinDamping,
                         ::testing::Values(StopCase{"At60fps", 1.0 / 60, 397, 397 + 15},
                                           StopCase{"At30fps", 1.0 / 30, 199, 199 + 7},
                                           StopCase{"At50fps", 1.0 / 50, 331, 331 + 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case tilts the cube first so that its own axes differ from the world's. A spin about the
// matching cube axis would then move the fixed axis, which tells the two kinds of rotation apart.
// In Down the cube's up axis starts at (-1, 0, 0), and 30 degrees about the world's downward axis
// take it to (-0.866, 0, -0.5).
struct AxisCase {
  const char* name;
  int angle;        // 0, 1, 2: spinAngleA, B, C
  Vec3 startEuler;  // puts `fixedAxis` of the cube along the world axis of the spin
  Vec3 fixedAxis;   // in the cube's axes
  Vec3 fixedWorld;
  Vec3 movingAxis;  // in the cube's axes
  Vec3 movedWorld;  // where 30 degrees of spin take it
};

class SpinAxis : public DiceRollerTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(SpinAxis, TurnsAboutTheWorldsAxesNotTheCubes) {
  const AxisCase& c = GetParam();
  cube->transform.SetRotation(EulerDegrees(c.startEuler));
  // The order matches the index in the case table. The two angles not chosen keep their initial
  // values.
  float* angles[] = {&roller->spinAngleA, &roller->spinAngleB, &roller->spinAngleC};
  *angles[c.angle] = 30;
  roller->spinning = true;
  // A frame of 1/60 s applies the full 30 degrees before damping shrinks the angle. The angle is
  // still far above the threshold, so no turn to rest disturbs the result.
  engine->Frame(1.0 / 60);
  const Quat q = cube->transform.rotation();
  EXPECT_TRUE(Near(q * c.fixedAxis, c.fixedWorld));
  const Vec3 moved = q * c.movingAxis;
  EXPECT_TRUE(Near(moved, c.movedWorld)) << moved.x << " " << moved.y << " " << moved.z;
}

// sin 30 = 0.5, cos 30 = 0.866.
INSTANTIATE_TEST_SUITE_P(
    Dice, SpinAxis,
    ::testing::Values(
        // About the world's downward axis, with the cube's right axis pointing up.
        AxisCase{"Down", 0, {0, 0, 90}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {-0.8660254f, 0, -0.5f}},
        // About the world's right axis, with the cube's forward axis pointing right.
        AxisCase{"Right", 1, {0, 90, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0.8660254f, 0.5f}},
        // About the world's forward axis, with the cube's up axis pointing forward.
        AxisCase{"Forward", 2, {90, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0.8660254f, 0.5f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The start angles are deliberately uneven, so the cube has to be straightened and not merely
// recognised. For UP, -80 degrees about X swing the up axis most of the way towards -Z, where the
// viewer is.
struct FaceCase {
  const char* log;
  Vec3 startEuler;  // near this face turned to the viewer
  Vec3 faceNormal;  // the face's direction in the cube's own axes
  GSDiceColor color;
  int rgb[3];
};

class RestingFace : public DiceRollerTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(RestingFace, TurnsTheNearestFaceSquarelyToTheViewerAndReportsItsColour) {
  const FaceCase& c = GetParam();
  const Vec3 towardsViewer(0, 0, -1);
  const Quat start = EulerDegrees(c.startEuler);
  // A dot product above 0.9 means the face starts within about 26 degrees of the viewer, close
  // enough that no other face can be nearer.
  ASSERT_GT(glm::dot(start * c.faceNormal, towardsViewer), 0.9f) << "the case starts near its face";
  SettleFrom(start);
  EXPECT_TRUE(Logged(c.log));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], c.color);
  EXPECT_EQ(roller->currentDiceColor, c.color);
  const Vec3 face = cube->transform.rotation() * c.faceNormal;
  // Only the direction of the face is checked; how the cube is rolled about the line of sight is
  // left open.
  EXPECT_TRUE(Near(face, towardsViewer)) << face.x << " " << face.y << " " << face.z;
  Color shown = roller->getColorForDiceFace(c.color);
  // The table gives channels as bytes and the roller returns fractions, so a red of 229 is
  // expected as about 0.898.
  EXPECT_FLOAT_EQ(shown.r, c.rgb[0] / 255.0f);
  EXPECT_FLOAT_EQ(shown.g, c.rgb[1] / 255.0f);
  EXPECT_FLOAT_EQ(shown.b, c.rgb[2] / 255.0f);
  EXPECT_FLOAT_EQ(shown.a, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Dice, RestingFace,
    ::testing::Values(
        FaceCase{"UP", {-80, 10, 5}, {0, 1, 0}, GSDiceColor_Yellow, {229, 198, 32}},
        FaceCase{"DOWN", {80, -10, 5}, {0, -1, 0}, GSDiceColor_Purple, {129, 44, 124}},
        FaceCase{"FORWARD", {170, 10, 5}, {0, 0, 1}, GSDiceColor_Blue, {0, 163, 218}},
        FaceCase{"BACK", {10, -10, 5}, {0, 0, -1}, GSDiceColor_Red, {217, 35, 42}},
        FaceCase{"RIGHT", {5, 80, 10}, {1, 0, 0}, GSDiceColor_Green, {0, 152, 74}},
        FaceCase{"LEFT", {5, -80, 10}, {-1, 0, 0}, GSDiceColor_Orange, {235, 139, 45}}),
    [](const auto& info) { return std::string(info.param.log); });

// The three numbers say how far the cube's up, forward and right axes point towards the viewer. A
// negative value means the opposite face is the one showing.
struct TieCase {
  const char* name;
  float up, forward, right;
  const char* log;
};

// ChooseRest is static and depends on its arguments, so these cases need neither an engine nor a
// scene.
class RestTie : public ::testing::TestWithParam<TieCase> {};

TEST_P(RestTie, EqualLargestMagnitudesStillChooseAFace) {
  const TieCase& c = GetParam();
  EXPECT_STREQ(RandomizedDiceRoller::ChooseRest(c.up, c.forward, c.right).log, c.log);
}

// Up beats forward, forward beats right; the sign still picks between opposite faces.
INSTANTIATE_TEST_SUITE_P(Dice, RestTie,
                         ::testing::Values(TieCase{"UpForward", 0.7071f, -0.7071f, 0, "UP"},
                                           TieCase{"DownForward", -0.7071f, 0.7071f, 0, "DOWN"},
                                           TieCase{"UpRight", 0.5f, 0.1f, -0.5f, "UP"},
                                           TieCase{"ForwardRight", 0, 0.6f, -0.6f, "FORWARD"},
                                           TieCase{"BackRight", 0, -0.6f, 0.6f, "BACK"},
                                           TieCase{"Corner", -0.577f, 0.577f, 0.577f, "DOWN"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiceRollerTest, CubeBalancedOnAnEdgeStillSettlesAndReports) {
  // About 45 degrees about X, with components chosen so the up and forward axes are exactly as
  // far from the viewer.
  const Quat edge(0x1.d906cp-1f, 0x1.87de2ap-2f, 0, 0);
  const Vec3 b(0, 0, -1);
  // The tie must be exact, or an ordinary comparison would settle it and the test would prove
  // nothing. Both axes have a component of about -0.71 towards the viewer; up wins the tie and its
  // negative sign gives DOWN.
  ASSERT_EQ(std::abs(glm::dot(edge * Vec3(0, 1, 0), b)),
            std::abs(glm::dot(edge * Vec3(0, 0, 1), b)));
  cube->transform.SetRotation(edge);
  roller->spinning = true;  // angles of zero leave the orientation as it is and stop at once
  RollToRest();
  EXPECT_TRUE(Logged("DOWN"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], GSDiceColor_Purple);
  EXPECT_TRUE(Near(cube->transform.rotation() * Vec3(0, -1, 0), b));
}

// The three flags are the die's state before the swipe, and each case has exactly one reason to
// refuse it.
struct RefusedCase {
  const char* name;
  bool rollEnabled, spinning, slerping;
};

class RefusedSwipe : public DiceRollerTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSwipe, ChangesNothingAndCallsNoListener) {
  const RefusedCase& c = GetParam();
  roller->mRollEnabled = c.rollEnabled;
  roller->spinning = c.spinning;
  roller->slerping = c.slerping;
  // Distinct values other than zero reveal both a new spin and a frame that damps or clears the
  // angles.
  roller->spinAngleA = 7;
  roller->spinAngleB = 8;
  roller->spinAngleC = 9;
  roller->target.reset();  // keep the frame loop from moving anything
  roller->OnSwipe({1, 1});
  // The same refusal has to hold for a swipe that comes through the gesture service, so it is sent
  // that way too, with a frame for it to arrive.
  engine->Service<Gestures>().Swipe(1, 1);
  engine->Frame(1.0 / 60);
  EXPECT_EQ(roller->spinAngleA, 7);
  EXPECT_EQ(roller->spinAngleB, 8);
  EXPECT_EQ(roller->spinAngleC, 9);
  EXPECT_EQ(roller->spinning, c.spinning);
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(LogsStartingWith("RandomizedDiceRoller: ").empty());
}

INSTANTIATE_TEST_SUITE_P(Dice, RefusedSwipe,
                         ::testing::Values(RefusedCase{"RollDisabled", false, false, false},
                                           RefusedCase{"Spinning", true, true, false},
                                           RefusedCase{"Turning", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiceRollerTest, GestureSwipesReachTheDieOnlyWhileItIsEnabled) {
  Gestures& gestures = engine->Service<Gestures>();
  // The roll switch stays on throughout, so the component's own enabled state alone makes the
  // difference between the two swipes.
  roller->mRollEnabled = true;
  roller->SetEnabled(false);
  gestures.Swipe(0.1f, 0.9f);
  engine->Frame(1.0 / 60);
  EXPECT_FALSE(roller->spinning);
  roller->SetEnabled(true);
  gestures.Swipe(0.1f, 0.9f);
  engine->Frame(1.0 / 60);
  EXPECT_TRUE(roller->spinning);
  EXPECT_TRUE(Logged("RandomizedDiceRoller: OnSwipe: (0.10, 0.90)"));
}

// Damping multiplies the angles until they are small. NaN never compares as small, and 1e38 times
// a multiplier of at least 50 overflows a float to infinity, which stays infinite however often it
// is damped. Either would leave the die spinning for good.
TEST_F(DiceRollerTest, SwipesThatCouldNeverDieDownAreRefused) {
  roller->mRollEnabled = true;
  roller->OnSwipe({std::nanf(""), 0.5f});
  roller->OnSwipe({0.5f, 1e38f});
  EXPECT_FALSE(roller->spinning);
  EXPECT_EQ(starts, 0);
}

TEST_F(DiceRollerTest, SimulatedRollIgnoresAndKeepsTheRollSwitch) {
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    // Each pass must find just its own swipe line, so the lines of the previous roll are dropped.
    logs.clear();
    roller->mRollEnabled = enabled;
    roller->SimulateDiceRoll();
    EXPECT_TRUE(roller->spinning);
    EXPECT_EQ(roller->mRollEnabled, enabled);
    float x = 0, y = 0;
    auto lines = LogsStartingWith("RandomizedDiceRoller: OnSwipe: ");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "RandomizedDiceRoller: OnSwipe: (%f, %f)", &x, &y), 2);
    // The log rounds to two decimals. Each component may be off by 0.005, which changes the length
    // by about 0.007 at most, inside the tolerance.
    EXPECT_NEAR(std::hypot(x, y), 1, 0.01) << "a unit direction";
    // The die has to be idle before the next pass, since a simulated roll is refused while one is
    // running.
    RollToRest();
  }
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(results.size(), 2u);

  roller->spinning = true;  // its other guards still hold
  roller->SimulateDiceRoll();
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(roller->mRollEnabled);
}

// Each listener is a single slot, so assigning a flow's callback silently drops the previous one.
// FreeRollTest relies on the same rule when flows take turns.
TEST_F(DiceRollerTest, NewListenerReplacesTheOldOne) {
  std::vector<std::string> calls;
  roller->OnDiceStartRolling = [&] { calls.push_back("start A"); };
  roller->OnDiceFinishedRolling = [&](GSDiceColor) { calls.push_back("finish A"); };
  roller->OnDiceStartRolling = [&] { calls.push_back("start B"); };
  roller->OnDiceFinishedRolling = [&](GSDiceColor) { calls.push_back("finish B"); };
  roller->SimulateDiceRoll();
  RollToRest();
  EXPECT_EQ(calls, (std::vector<std::string>{"start B", "finish B"}));
}

TEST_F(DiceRollerTest, ResetOrientationTurnsTheCubeButLetsTheSpinGoOn) {
  roller->spinning = true;
  roller->spinAngleA = 30;
  roller->ResetOrientation();
  // The orientation is absolute, whatever it was before. With the spin left running, the next
  // frame turns the cube on from here.
  EXPECT_EQ(cube->transform.rotation(), EulerDegrees({45, 45, 0}));
  EXPECT_TRUE(roller->spinning);
  EXPECT_EQ(roller->spinAngleA, 30);
}

TEST_F(DiceRollerTest, WithoutItsCubeTheDieDoesNothing) {
  roller->spinning = true;
  // This angle is already below the stopping threshold, so with a cube the first frame would end
  // the spin. Finding it unchanged shows that the frames did no work at all.
  roller->spinAngleA = 0.01f;
  engine->Destroy(*cube);
  roller->ResetOrientation();
  engine->Frame(1.0 / 60);
  engine->Frame(1.0 / 60);
  EXPECT_TRUE(roller->spinning);
  EXPECT_EQ(roller->spinAngleA, 0.01f);
  EXPECT_TRUE(results.empty());
}

TEST_F(DiceRollerTest, ColourOutsideTheTableIsAnError) {
  // Valid colours run from 0 to 5, so these are the nearest values outside either end.
  EXPECT_THROW(roller->getColorForDiceFace(static_cast<GSDiceColor>(6)), std::out_of_range);
  EXPECT_THROW(roller->getColorForDiceFace(static_cast<GSDiceColor>(-1)), std::out_of_range);
}

// The order matters beyond the names, because the free roll sends the colour's number to
// analytics. An unknown value gives an empty name here, whereas the colour lookup throws.
TEST(DiceColor, MemberNames) {
  const char* names[] = {"GSDiceColor_Green", "GSDiceColor_Red",    "GSDiceColor_Yellow",
                         "GSDiceColor_Blue",  "GSDiceColor_Orange", "GSDiceColor_Purple"};
  for (int i = 0; i < kGSDiceColorCount; ++i)
    EXPECT_STREQ(GSDiceColorName(static_cast<GSDiceColor>(i)), names[i]);
  EXPECT_STREQ(GSDiceColorName(static_cast<GSDiceColor>(9)), "");
}

// ---- the free roll ----

// The start screen's free roll with a real bridge, whose host calls are recorded.
class FreeRollTest : public EngineTest {
 protected:
  void Configure(ModuleSettings& s) override { s.developmentBuild = true; }
  void SetUp() override {
    EngineTest::SetUp();
    auto host = std::make_unique<CallbackHostChannel>();
    host->SetCallback([this](const std::string& method, const std::optional<std::string>& arg) {
      // A call without an argument is recorded with an empty string, so the two cannot be told
      // apart in hostCalls.
      hostCalls.emplace_back(method, arg.value_or(""));
    });
    // The channel is installed before the scene creates its Bridge, so calls are recorded from the
    // beginning.
    engine->SetHostChannel(std::move(host));
    engine->scenes().Register("FreeRoll", [this](Scene& s) {
      s.CreateObject("Bridge").AddComponent<Bridge>();
      GameObject& cube = s.CreateObject("Cube");
      roller = &s.CreateObject("RandomizedDiceRoller").AddComponent<RandomizedDiceRoller>();
      roller->target = &cube;
      help = &s.CreateObject("SwipeHelp").AddComponent<Animator>();
      title = &s.CreateObject("Title").AddComponent<RichTextLabel>();
      handler = &s.CreateObject("GSDiceRollHandler").AddComponent<GSDiceRollHandler>();
      handler->mDiceRoller = roller;
      handler->mSwipeHelpOverlayAnimator = help;
      handler->mTitleText = title;
    });
    engine->scenes().LoadScene("FreeRoll");
    // This frame lets the new components start. FreeRollStart expects missing references to be
    // reported by the same point, so with all of them set the error list stays empty.
    engine->Frame(1.0 / 60);
  }
  void RollToRest() {
    for (int n = 0; (roller->spinning || roller->slerping) && n < 5000; ++n)
      engine->Frame(1.0 / 60);
  }
  std::vector<std::string> Analytics() const {
    std::vector<std::string> out;
    for (auto& [method, arg] : hostCalls)
      if (method == "onAnalytics") out.push_back(arg);
    return out;
  }
  // Counts the handler's lines since logs was last cleared; a complete roll adds two, one at the
  // start and one at the end.
  int HandlerLines() const {
    int n = 0;
    for (auto& l : logs) n += l.rfind("DiceRollHandler: ", 0) == 0;
    return n;
  }

  RandomizedDiceRoller* roller = nullptr;
  Animator* help = nullptr;
  RichTextLabel* title = nullptr;
  GSDiceRollHandler* handler = nullptr;
  std::vector<std::pair<std::string, std::string>> hostCalls;
};

TEST_F(FreeRollTest, SwipeRollsHidesTheHintAndTitleAndTheRestReachesAnalytics) {
  ASSERT_TRUE(errors.empty()) << errors.front();
  // PrepareRoll makes the handler the die's listener, switches rolling on, shows the hint and
  // resets the cube. It is called once for both rolls, because the end of a roll switches rolling
  // back on by itself.
  handler->PrepareRoll();
  EXPECT_TRUE(help->GetBool("show_help"));
  EXPECT_TRUE(roller->mRollEnabled);
  EXPECT_EQ(roller->target->transform.rotation(), EulerDegrees({45, 45, 0}));

  for (int roll = 1; roll <= 2; ++roll) {
    SCOPED_TRACE(roll);
    engine->Service<Gestures>().Swipe(0.1f, 0.9f);
    engine->Frame(1.0 / 60);
    EXPECT_TRUE(Logged("DiceRollHandler: Dice Started Rolling"));
    EXPECT_FALSE(help->GetBool("show_help"));
    EXPECT_FALSE(roller->mRollEnabled);
    EXPECT_FALSE(title->gameObject().activeSelf());
    roller->OnSwipe({1, 1});  // no second roll while this one runs

    RollToRest();
    const GSDiceColor color = roller->currentDiceColor;
    EXPECT_TRUE(Logged(std::string("DiceRollHandler: Dice Finished Rolling with color: ") +
                       GSDiceColorName(color)));
    EXPECT_TRUE(roller->mRollEnabled) << "the user may roll again at once";
    EXPECT_TRUE(title->gameObject().activeSelf());
    auto analytics = Analytics();
    // The host calls are never cleared, unlike the logs, so the total grows by one with each roll.
    ASSERT_EQ(analytics.size(), static_cast<size_t>(roll));
    // The label is the colour's number as text, not its name: Yellow is sent as "2".
    EXPECT_EQ(analytics.back(),
              "{\"category\":\"gaming_stickers\",\"action\":\"virtual_dice_roll\",\"label\":\"" +
                  std::to_string(static_cast<int>(color)) + "\",\"value\":0}");
    EXPECT_EQ(HandlerLines(), 2);
    logs.clear();
  }
}

TEST_F(FreeRollTest, OnlyTheLatestFlowHearsTheEndOfARoll) {
  handler->PrepareRoll();
  std::vector<GSDiceColor> matchResults;
  // Taking over both slots leaves the handler with no way to hear this roll, although it still
  // exists.
  roller->OnDiceStartRolling = [] {};
  roller->OnDiceFinishedRolling = [&](GSDiceColor c) { matchResults.push_back(c); };
  roller->SimulateDiceRoll();
  RollToRest();
  EXPECT_EQ(matchResults.size(), 1u);
  EXPECT_EQ(HandlerLines(), 0);
  EXPECT_TRUE(Analytics().empty());

  // Preparing again puts the handler's callbacks back, so now the match flow is the one that hears
  // nothing.
  handler->PrepareRoll();
  roller->SimulateDiceRoll();
  RollToRest();
  EXPECT_EQ(matchResults.size(), 1u);
  EXPECT_EQ(HandlerLines(), 2);
  EXPECT_EQ(Analytics().size(), 1u);
}

TEST_F(FreeRollTest, DieOutlivingItsHandlerOrTheBridgeFinishesQuietly) {
  handler->PrepareRoll();
  // The die still holds the callbacks this handler installed, and they must do nothing once it is
  // gone.
  engine->Destroy(handler->gameObject());
  roller->SimulateDiceRoll();
  RollToRest();
  EXPECT_EQ(HandlerLines(), 0);

  // A new handler, but the bridge is gone: the roll still ends, without analytics.
  GameObject& other = engine->scenes().activeScene()->CreateObject("Other");
  auto& second = other.AddComponent<GSDiceRollHandler>();
  // The hint animator and title stay unset, so this roll also passes through the handler without
  // them.
  second.mDiceRoller = roller;
  second.PrepareRoll();
  engine->Destroy(*engine->scenes().FindPath("Bridge"));
  roller->SimulateDiceRoll();
  RollToRest();
  EXPECT_TRUE(Logged("DiceRollHandler: Dice Finished Rolling with color: "));
  EXPECT_TRUE(Analytics().empty());
}

// A flag of true means the reference is set. The errors are compared as a whole list, so their
// order counts: roller, animator, title.
struct MissingCase {
  const char* name;
  bool roller, animator, title;
  std::vector<std::string> errors;
};

class FreeRollStart : public EngineTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(FreeRollStart, ReportsEachMissingReference) {
  const MissingCase& c = GetParam();
  engine->scenes().Register("S", [&](Scene& s) {
    auto& h = s.CreateObject("GSDiceRollHandler").AddComponent<GSDiceRollHandler>();
    if (c.roller) h.mDiceRoller = &s.CreateObject("Die").AddComponent<RandomizedDiceRoller>();
    if (c.animator) h.mSwipeHelpOverlayAnimator = &s.CreateObject("Help").AddComponent<Animator>();
    if (c.title) h.mTitleText = &s.CreateObject("Title").AddComponent<RichTextLabel>();
  });
  engine->scenes().LoadScene("S");
  engine->Frame(1.0 / 60);
  EXPECT_EQ(errors, c.errors);
  // Whatever is missing, the handler's operations skip it.
  auto* h = engine->scenes().FindPath("GSDiceRollHandler")->GetComponent<GSDiceRollHandler>();
  // This scene has no bridge and its die has no cube, so even the NoneMissing case checks that the
  // calls cope with those absences.
  h->PrepareRoll();
  h->OnDiceStartedRolling();
  h->OnDiceFinishedRolling(GSDiceColor_Blue);
  EXPECT_TRUE(Logged("DiceRollHandler: Dice Finished Rolling with color: GSDiceColor_Blue"));
}

INSTANTIATE_TEST_SUITE_P(
    Dice, FreeRollStart,
    ::testing::Values(
        MissingCase{
            "AllMissing",
            false,
            false,
            false,
            {"DiceRollHandler: No mDiceRoller", "DiceRollHandler: No mSwipeHelpOverlayAnimator",
             "DiceRollHandler: No mTitleText"}},
        MissingCase{"NoTitle", true, true, false, {"DiceRollHandler: No mTitleText"}},
        MissingCase{"NoHint", true, false, true, {"DiceRollHandler: No mSwipeHelpOverlayAnimator"}},
        MissingCase{"NoneMissing", true, true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
