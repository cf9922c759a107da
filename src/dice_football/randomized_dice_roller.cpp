/*
 * Turns a swipe, or a simulated one, into a roll of the die and reports the colour it lands on.
 * OnSwipe sets the spin and Update turns the cube and slows it down. When the spin has died,
 * Settle picks the face nearest the viewer and Update eases the cube onto it before calling the
 * finish listener. The colour is thus not chosen in advance but follows from where the spin stops.
 * `spinning` and `slerping` mark the two stages, and a new swipe is ignored during both.
 */
#include "dice_football/randomized_dice_roller.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "dice_football/dice_access.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {
namespace {

// Locale-free, whatever the host's C locale says about decimal points.
std::string FixedText(float f) {
  // Room enough for any finite float: the largest has 39 digits before the point.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// A 2D vector the way the engine's logs print one: two decimals.
std::string VectorText(Vec2 v) {
  return std::string("(").append(FixedText(v.x)).append(", ").append(FixedText(v.y)).append(")");
}

// A float in its shortest text that reads back the same ("55.3125", "50").
std::string FloatText(float f) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

constexpr float kLargestDelta = 1e30f;

// Keeps both parts of a swipe at 0.25 or more in size, so even a straight swipe turns the die
// about two axes: 0.1 becomes 0.6, -0.1 becomes -0.6, 0 becomes 0.5, and 0.3 stays.
float PushedAway(float c) {
  if (std::abs(c) >= 0.25f) return c;
  return c >= 0 ? c + 0.5f : c - 0.5f;
}

// ChooseRest picks these by index, so the order is fixed: the positive and then the negative
// direction of up, forward and right.
const RandomizedDiceRoller::Rest kRests[] = {
    {"UP", {-90, 0, 0}, GSDiceColor_Yellow},    {"DOWN", {90, 0, 0}, GSDiceColor_Purple},
    {"FORWARD", {180, 0, 0}, GSDiceColor_Blue}, {"BACK", {0, 0, 0}, GSDiceColor_Red},
    {"RIGHT", {0, 90, 0}, GSDiceColor_Green},   {"LEFT", {0, -90, 0}, GSDiceColor_Orange},
};

}  // namespace

// The arguments say how far the cube's own axes point at the viewer. The largest in size wins and
// its sign picks the face; ties go to up, then forward. For example, up 0.1, forward -0.9 and
// right 0.4 give BACK, which is red.
const RandomizedDiceRoller::Rest& RandomizedDiceRoller::ChooseRest(float up, float forward,
                                                                   float right) {
  const float u = std::abs(up), f = std::abs(forward), r = std::abs(right);
  if (u >= f && u >= r) return up > 0 ? kRests[0] : kRests[1];
  if (f >= r) return forward > 0 ? kRests[2] : kRests[3];
  return right > 0 ? kRests[4] : kRests[5];
}

void RandomizedDiceRoller::OnEnable() {
  mSwipeSubscription = Engine::Get().Service<Gestures>().onSwipe.Subscribe(
      [this](const SwipeEvent& swipe) { OnSwipe(swipe.delta); });
}

void RandomizedDiceRoller::OnDisable() {
  // The handler holds a plain `this`, so it must not stay subscribed after the component has gone.
  mSwipeSubscription.Reset();
}

void RandomizedDiceRoller::OnSwipe(Vec2 delta) {
  if (!mRollEnabled || slerping || spinning) return;
  // A spin that is not a number, or that overflows, would never die down.
  if (!(std::abs(delta.x) < kLargestDelta && std::abs(delta.y) < kLargestDelta)) return;
  Log("RandomizedDiceRoller: OnSwipe: " + VectorText(delta));
  delta = {PushedAway(delta.x), PushedAway(delta.y)};
  Log("RandomizedDiceRoller: Adjusted: " + VectorText(delta));
  Random& random = Engine::Get().random();
  // Between one and one and a quarter times the multiplier: with 10, a swipe part of 0.6 turns the
  // die 6 to 7.5 degrees in the first frame.
  const float m = multiplier + random.Range(0.0f, 1.0f) * (multiplier * 0.25f);
  spinAngleA = delta.x * m;
  spinAngleB = delta.y * m;
  // The swipe has no part along the third axis, so this spin is random, up to half of `m` either
  // way.
  spinAngleC = m * (random.Range(-1.0f, 1.0f) * 0.5f);
  Log("RandomizedDiceRoller: spin: " + FloatText(spinAngleA) + ", " + FloatText(spinAngleB));
  spinning = true;
  ForgetResult();
  // Withdraws the roll actions now that `spinning` is set, without waiting for the next Update.
  OfferRoll();
  // A copy is called, so the listener may replace or clear OnDiceStartRolling while it runs.
  if (auto listener = OnDiceStartRolling) listener();
}

// Rolls even while swipes are disabled, by switching them on for the call. A roll under way still
// blocks it, and a change the start listener makes to mRollEnabled is overwritten at the end.
void RandomizedDiceRoller::SimulateDiceRoll() {
  const bool wasEnabled = mRollEnabled;
  mRollEnabled = true;
  Random& random = Engine::Get().random();
  Vec2 direction(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f));
  const float length = glm::length(direction);
  // Avoids dividing by a length near zero; OnSwipe turns the zero direction into 0.5 on both axes,
  // so the die still spins.
  direction = length > 0.00001f ? direction / length : Vec2(0, 0);
  OnSwipe(direction);
  mRollEnabled = wasEnabled;
}

// Leaves the spin and settle flags alone, so it suits a die at rest; a roll under way would carry
// on.
void RandomizedDiceRoller::ResetOrientation() {
  ForgetResult();
  if (GameObject* cube = target.get()) cube->transform.SetRotation(EulerDegrees({45, 45, 0}));
}

Color RandomizedDiceRoller::getColorForDiceFace(GSDiceColor color) const {
  const int index = static_cast<int>(color);
  if (index < 0 || index >= kGSDiceColorCount)
    throw std::out_of_range("RandomizedDiceRoller: no colour for die face " +
                            std::to_string(index));
  return mColorMapping[index];
}

void RandomizedDiceRoller::ForgetResult() {
  for (const auto& label : resultLabels)
    if (AccessibleElement* l = label.get()) l->speak = nullptr;
}

// Runs at every Update as well as at a roll's start, so it touches only the objects whose state
// has to change.
void RandomizedDiceRoller::OfferRoll() {
  const bool offered = mRollEnabled && !spinning && !slerping && target;
  for (const auto& action : rollActions)
    if (GameObject* a = action.get(); a && a->activeSelf() != offered) a->SetActive(offered);
}

void RandomizedDiceRoller::Update() {
  OfferRoll();
  GameObject* cube = target.get();
  if (!cube) return;
  Transform& t = cube->transform;
  const float dt = Engine::Get().deltaTime();
  if (spinning) {
    // Per frame, not per second: the spin looks faster at higher frame rates.
    Quat q = t.rotation();
    // Multiplying from the left turns the cube about fixed axes, not its own, so a swipe has the
    // same direction however the die lies.
    q = AngleAxisDegrees(spinAngleA, {0, -1, 0}) * q;
    q = AngleAxisDegrees(spinAngleB, {1, 0, 0}) * q;
    q = AngleAxisDegrees(spinAngleC, {0, 0, 1}) * q;
    // Repeated products drift away from unit length, which would spoil the rotation.
    t.SetRotation(glm::normalize(q));
    // 2 % a frame at 60 frames a second, so a spin dies down in the same time at any rate.
    const float d = std::pow(0.98f, 60.0f * dt);
    spinAngleA *= d;
    spinAngleB *= d;
    spinAngleC *= d;
    // All three spins must have faded. One that starts at 10 degrees takes about 308 frames at 60
    // a second, some 5 seconds.
    if (std::abs(spinAngleA) < 0.02f && std::abs(spinAngleB) < 0.02f &&
        std::abs(spinAngleC) < 0.02f) {
      spinAngleA = spinAngleB = spinAngleC = 0;
      spinning = false;
      Settle(t);
    }
  }
  // Not an else branch: a spin that has just ended starts settling in the same frame.
  if (slerping) {
    t.SetRotation(
        glm::slerp(slerpFromRotation, slerpToRotation, std::clamp(slerpTimeCount, 0.0f, 1.0f)));
    // Four per second, so the settling takes about a quarter of a second.
    slerpTimeCount += 4 * dt;
    if (slerpTimeCount > 1) {
      t.SetRotation(slerpToRotation);
      // Cleared before the listener is called, so the listener can start the next roll straight
      // away.
      slerping = false;
      slerpTimeCount = 0;
      slerpFromRotation = slerpToRotation = Quat(1, 0, 0, 0);
      for (const auto& label : resultLabels)
        if (AccessibleElement* l = label.get())
          l->speak = [colour = currentDiceColor] { return dice::DieResultText(colour); };
      if (auto listener = OnDiceFinishedRolling) listener(currentDiceColor);
    }
  }
}

// Rotates the cube's three axes and measures each against the direction to the viewer. The result
// colour is fixed here, before the easing begins, but is announced when the easing ends.
void RandomizedDiceRoller::Settle(Transform& cube) {
  slerpFromRotation = cube.rotation();
  const Vec3 towardsViewer(0, 0, -1);
  const Rest& rest = ChooseRest(glm::dot(slerpFromRotation * Vec3(0, 1, 0), towardsViewer),
                                glm::dot(slerpFromRotation * Vec3(0, 0, 1), towardsViewer),
                                glm::dot(slerpFromRotation * Vec3(1, 0, 0), towardsViewer));
  Log(rest.log);
  slerpToRotation = EulerDegrees(rest.eulerDegrees);
  currentDiceColor = rest.color;
  slerping = true;
}

// During a spin the colour is still that of the previous roll, since Settle has not yet replaced
// it.
void RandomizedDiceRoller::DumpState(boost::json::object& out) const {
  out["rollEnabled"] = mRollEnabled;
  out["spinning"] = spinning;
  out["slerping"] = slerping;
  out["currentDiceColor"] = GSDiceColorName(currentDiceColor);
}

}  // namespace sp
