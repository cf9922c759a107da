#include "wall_flick/pan_gesture_script.h"

#include <charconv>
#include <string>

#include "engine/base/json_codec.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {

namespace {

// The shortest text that reads back as the same float, e.g. "33.33333" or "100".
std::string FloatText(float f) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  return ec == std::errc() ? std::string(buf, end) : std::string("NaN");
}

}  // namespace

double PanGestureScript::PixelsToInches(double pixels) const {
  auto& gestures = gameObject().engine().Service<Gestures>();
  return pixels * gestures.scalingFactor() / gestures.referenceDpi();
}

double PanGestureScript::GetPhysicalMove(const Finger& finger) const {
  return PixelsToInches(glm::distance(finger.screenPosition, finger.startScreenPosition));
}

void PanGestureScript::OnEnable() {
  // A finger lifted while the events were off will never be reported again: following it
  // would shut out every new finger and never stop.
  if (PanFinger && PanFinger->up) {
    PanInProgress = false;
    PanStartTime = 0;
    PanStartPosition = Vec2(0, 0);
    PanFinger.reset();
  }
  auto& gestures = gameObject().engine().Service<Gestures>();
  mFingerDown = gestures.onFingerDown.Subscribe([this](const FingerPtr& f) { OnFingerDown(f); });
  mFingerHeld = gestures.onFingerHeld.Subscribe([this](const FingerPtr& f) { OnFingerHeld(f); });
  mFingerUp = gestures.onFingerUp.Subscribe([this](const FingerPtr& f) { OnFingerUp(f); });
  mFingerTap = gestures.onFingerTap.Subscribe([this](const FingerPtr& f) { OnFingerTap(f); });
  mSwipe = gestures.onSwipe.Subscribe([this](const SwipeEvent& s) { OnSwipe(s); });
  mGesture = gestures.onGesture.Subscribe([this](const GestureFrame& g) { OnGesture(g); });
}

void PanGestureScript::OnDisable() {
  mFingerDown.Reset();
  mFingerHeld.Reset();
  mFingerUp.Reset();
  mFingerTap.Reset();
  mSwipe.Reset();
  mGesture.Reset();
}

void PanGestureScript::OnFingerDown(const FingerPtr& finger) {
  if (!PanFinger) PanFinger = finger;
}

void PanGestureScript::OnFingerUp(const FingerPtr& finger) {
  if (!finger || finger != PanFinger) return;
  PanInProgress = false;
  PanStartTime = 0;
  PanStartPosition = Vec2(0, 0);
  PanFinger.reset();
  if (finger->cancelled) return;  // the pan lets go and flicks nothing
  Log("Pan Finished ");
  OnPanStop.Raise();
}

void PanGestureScript::OnGesture(const GestureFrame& /*frame*/) {
  if (!PanFinger) return;
  // Held here: a listener may end the pan, and the finger must outlive this step.
  const FingerPtr finger = PanFinger;
  const double now = gameObject().engine().time();
  if (PanInProgress) {
    const double inches = PixelsToInches(glm::distance(finger->screenPosition, PanStartPosition));
    const float length = static_cast<float>(inches / PhysicalPanLenght * 100);
    const double seconds = now - PanStartTime;
    // A frame that takes no game time gives no speed rather than a division by zero.
    const float speed = seconds > 0 ? static_cast<float>(inches / seconds) : 0.0f;
    Log(" Distance: " + FloatText(length) + " Speed: " + FloatText(speed));
    OnPanProgress.Raise(length, speed, finger->screenPosition - PanStartPosition);
  } else if (GetPhysicalMove(*finger) > 0.005) {
    PanInProgress = true;
    PanStartPosition = finger->lastScreenPosition;
    PanStartTime = now;
    OnPanStart.Raise();
  }
}

void PanGestureScript::DumpState(boost::json::object& out) const {
  out["PhysicalPanLenght"] = JsonFloat(PhysicalPanLenght);
  out["PanInProgress"] = PanInProgress;
  out["tracking"] = static_cast<bool>(PanFinger);
}

}  // namespace sp
