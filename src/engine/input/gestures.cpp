#include "engine/input/gestures.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"

namespace sp {

struct Gestures::Batch {
  std::vector<FingerPtr> downs;
  std::vector<FingerPtr> ups;
  std::vector<SwipeEvent> swipes;  // from lifts and synthetic ones, in arrival order
  std::vector<std::shared_ptr<Finger>> claimedUps;
};

namespace {
// One failing handler must not keep the others from hearing the event.
template <class Event, class... Args>
void RaiseGuarded(Event& event, const char* what, const Args&... args) {
  event.RaiseWith([&](const auto& handler) { Engine::Guard(what, [&] { handler(args...); }); });
}
}  // namespace

Gestures::Gestures(Engine& engine) : engine_(engine) {
  engine_.AddHook(Engine::Phase::Input, [this] { Pump(); });
}

void Gestures::Touch(TouchPhase phase, int finger, float x, float y) {
  std::lock_guard lock(queueMutex_);
  queue_.push_back({Input::Kind::Touch, phase, finger, Vec2(x, y)});
}

void Gestures::Swipe(float dx, float dy) {
  std::lock_guard lock(queueMutex_);
  queue_.push_back({Input::Kind::Swipe, TouchPhase::Move, 0, Vec2(dx, dy)});
}

std::shared_ptr<Finger> Gestures::Find(int index) const {
  for (auto& f : fingers_)
    if (f->index == index) return f;
  for (auto& f : claimed_)
    if (f->index == index) return f;
  return nullptr;
}

void Gestures::Lift(const std::shared_ptr<Finger>& finger, Batch& batch) {
  const double now = engine_.time();
  finger->age = now - finger->startTime;
  finger->up = true;
  const Vec2 moved = finger->screenPosition - finger->startScreenPosition;
  const float scaledDistance = glm::length(moved) * scalingFactor();
  if (scaledDistance <= swipeThreshold) {
    finger->tap = finger->age <= tapSeconds;
  } else if (finger->age <= swipeSeconds) {
    finger->swipe = true;
    // A quarter of the screen height counts as one, whatever the display's size.
    const float unit = 0.25f * static_cast<float>(std::max(1, engine_.screenHeight()));
    batch.swipes.push_back({moved / unit, finger});
  }
  batch.ups.push_back(finger);
  std::erase(fingers_, finger);
}

void Gestures::Apply(const Input& input, Batch& batch) {
  // A position or delta that is not a number would poison everything that follows it.
  if (!std::isfinite(input.value.x) || !std::isfinite(input.value.y)) return;
  if (input.kind == Input::Kind::Swipe) {
    batch.swipes.push_back({input.value, nullptr});
    return;
  }
  std::shared_ptr<Finger> finger = Find(input.finger);
  switch (input.phase) {
    case TouchPhase::Down: {
      if (finger) {  // a repeated down is a move of the finger already there
        finger->screenPosition = input.value;
        return;
      }
      auto f = std::make_shared<Finger>();
      f->index = input.finger;
      f->screenPosition = f->lastScreenPosition = f->startScreenPosition = input.value;
      f->startTime = engine_.time();
      f->down = true;
      bool claimed = false;
      if (claimer_) Engine::Guard("touch claimer", [&] { claimed = claimer_->Claim(*f); });
      if (claimed) {
        claimed_.push_back(f);
        return;
      }
      fingers_.push_back(f);
      batch.downs.push_back(f);
      return;
    }
    case TouchPhase::Move:
      if (finger) finger->screenPosition = input.value;
      return;
    case TouchPhase::Up:
      if (!finger) return;
      finger->screenPosition = input.value;
      if (std::erase(claimed_, finger) > 0) {
        finger->age = engine_.time() - finger->startTime;
        finger->up = true;
        batch.claimedUps.push_back(finger);
        return;
      }
      Lift(finger, batch);
      return;
  }
}

void Gestures::Pump() {
  std::vector<Input> inputs;
  {
    std::lock_guard lock(queueMutex_);
    inputs.swap(queue_);
  }
  for (auto* list : {&fingers_, &claimed_})
    for (auto& f : *list) {
      f->lastScreenPosition = f->screenPosition;
      f->down = false;
    }
  Batch batch;
  for (const Input& input : inputs) Apply(input, batch);
  const double now = engine_.time();
  for (auto& f : fingers_) f->age = now - f->startTime;

  // Handlers may unsubscribe anything, but they never change the fingers of this frame.
  for (auto& f : batch.claimedUps)
    if (claimer_) Engine::Guard("touch claimer", [&] { claimer_->Lifted(*f); });
  const std::vector<FingerPtr> current = fingers();
  for (auto& f : batch.downs) RaiseGuarded(onFingerDown, "finger down handler", f);
  for (auto& f : current) RaiseGuarded(onFingerHeld, "finger held handler", f);
  for (auto& f : batch.ups) RaiseGuarded(onFingerUp, "finger up handler", f);
  for (auto& f : batch.ups)
    if (f->tap) RaiseGuarded(onFingerTap, "tap handler", f);
  for (auto& s : batch.swipes) RaiseGuarded(onSwipe, "swipe handler", s);
  if (!current.empty()) {
    GestureFrame frame{current, scalingFactor(), referenceDpi_};
    RaiseGuarded(onGesture, "gesture handler", frame);
  }
}

}  // namespace sp
