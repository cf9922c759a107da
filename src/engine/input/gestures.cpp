#include "engine/input/gestures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {

struct Gestures::Batch {
  std::vector<FingerPtr> downs;
  std::vector<FingerPtr> ups;
  std::vector<SwipeEvent> swipes;  // from lifts and synthetic ones, in arrival order
  std::vector<std::shared_ptr<Finger>> claimedUps;
  std::size_t refusedDowns = 0;  // past kMaxFingers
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
  // A finger held down is heard every frame; what came in settles in the frame after it.
  engine_.AddFrameNeed("Gestures", [this] { return busy_ ? 0 : Engine::kNoFrame; });
}

void Gestures::Touch(TouchPhase phase, int finger, float x, float y, double eventSeconds) {
  const int numbers = fingerNumbers_;
  std::lock_guard lock(queueMutex_);
  if (numbers > 0 && (finger < 0 || finger >= numbers)) {
    ++pending_.refusedNumbers;
    return;
  }
  // A position that is not a number would poison everything that follows it.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  Queue({Input::Kind::Touch, phase, finger, Vec2(x, y), eventSeconds});
}

void Gestures::Swipe(float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  std::lock_guard lock(queueMutex_);
  Queue({Input::Kind::Swipe, TouchPhase::Move, 0, Vec2(dx, dy)});
}

void Gestures::CancelAll() {
  std::lock_guard lock(queueMutex_);
  Queue({Input::Kind::CancelAll, TouchPhase::Cancel, 0, Vec2(0, 0)});
}

void Gestures::Queue(const Input& input) {
  Pending& p = pending_;
  if (input.kind == Input::Kind::Touch && p.folded.empty() && !p.cancelBeforeFolded) {
    auto last = p.lastOfFinger.find(input.finger);
    if (input.phase == TouchPhase::Move && last != p.lastOfFinger.end() &&
        p.queue[last->second].phase == TouchPhase::Move) {
      p.queue[last->second].value = input.value;
      p.queue[last->second].eventTime = input.eventTime;
      return;
    }
  }
  const bool full = p.queue.size() >= kMaxQueuedInputs || !p.folded.empty() || p.cancelBeforeFolded;
  if (!full) {
    if (input.kind == Input::Kind::Touch) p.lastOfFinger[input.finger] = p.queue.size();
    if (input.kind == Input::Kind::CancelAll) p.lastOfFinger.clear();
    p.queue.push_back(input);
    return;
  }
  ++p.dropped;
  Fold(input);
}

void Gestures::Fold(const Input& input) {
  Pending& p = pending_;
  if (input.kind == Input::Kind::Swipe) return;  // lost
  if (input.kind == Input::Kind::CancelAll) {
    p.folded.clear();
    p.cancelBeforeFolded = true;
    return;
  }
  auto same = std::find_if(p.folded.begin(), p.folded.end(),
                           [&](const Input& f) { return f.finger == input.finger; });
  if (same == p.folded.end()) {
    if (p.folded.size() < std::size_t(kMaxFingers)) p.folded.push_back(input);
    return;
  }
  // A move keeps the last down, lift or cancel before it; the position is always the newest.
  if (input.phase != TouchPhase::Move) same->phase = input.phase;
  same->value = input.value;
  same->eventTime = input.eventTime;
}

std::shared_ptr<Finger> Gestures::Find(int index) const {
  for (auto& f : fingers_)
    if (f->index == index) return f;
  for (auto& f : claimed_)
    if (f->index == index) return f;
  return nullptr;
}

void Gestures::Lift(const std::shared_ptr<Finger>& finger, Batch& batch, double eventTime) {
  const double now = engine_.time();
  finger->age = now - finger->startTime;
  // The host's times, when both ends have one: a down and a lift that reach the same frame, or
  // frames far apart, still last as long as the finger was down.
  if (std::isfinite(eventTime) && std::isfinite(finger->startEventTime))
    finger->age = std::max(0.0, eventTime - finger->startEventTime);
  finger->up = true;
  if (std::erase(claimed_, finger) > 0) {
    batch.claimedUps.push_back(finger);
    return;
  }
  std::erase(fingers_, finger);
  batch.ups.push_back(finger);
  if (finger->cancelled) return;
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
}

void Gestures::Cancel(const std::shared_ptr<Finger>& finger, Batch& batch) {
  finger->cancelled = true;
  Lift(finger, batch);
}

void Gestures::Apply(const Input& input, Batch& batch) {
  if (input.kind == Input::Kind::Swipe) {
    batch.swipes.push_back({input.value, nullptr});
    return;
  }
  if (input.kind == Input::Kind::CancelAll) {
    for (auto* list : {&fingers_, &claimed_})
      for (const auto& f : std::vector(*list)) Cancel(f, batch);
    return;
  }
  std::shared_ptr<Finger> finger = Find(input.finger);
  switch (input.phase) {
    case TouchPhase::Down: {
      if (finger) {  // a repeated down is a move of the finger already there
        finger->screenPosition = input.value;
        return;
      }
      if (fingers_.size() + claimed_.size() >= std::size_t(kMaxFingers)) {
        ++batch.refusedDowns;
        return;
      }
      auto f = std::make_shared<Finger>();
      f->index = input.finger;
      f->screenPosition = f->lastScreenPosition = f->startScreenPosition = input.value;
      f->startTime = engine_.time();
      f->startEventTime = input.eventTime;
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
    case TouchPhase::Cancel:
      if (!finger) return;
      finger->screenPosition = input.value;
      if (input.phase == TouchPhase::Cancel)
        Cancel(finger, batch);
      else
        Lift(finger, batch, input.eventTime);
      return;
  }
}

void Gestures::Report(const Pending& pending, std::size_t refusedDowns) const {
  if (pending.refusedNumbers > 0)
    LogHostError("Touch refused: " + std::to_string(pending.refusedNumbers) +
                 " touches of fingers not numbered 0 to " + std::to_string(fingerNumbers_ - 1));
  if (refusedDowns > 0)
    LogHostError("Touch refused: " + std::to_string(refusedDowns) + " fingers put down while " +
                 std::to_string(kMaxFingers) + " were down");
  if (pending.dropped > 0)
    LogHostError("Touch: " + std::to_string(pending.dropped) + " touches past the " +
                 std::to_string(kMaxQueuedInputs) +
                 " a frame takes were folded: each finger kept where it ended");
}

void Gestures::Pump() {
  Pending pending;
  {
    std::lock_guard lock(queueMutex_);
    std::swap(pending, pending_);
  }
  for (auto* list : {&fingers_, &claimed_})
    for (auto& f : *list) {
      f->lastScreenPosition = f->screenPosition;
      f->down = false;
    }
  busy_ = !pending.queue.empty() || !pending.folded.empty() || pending.cancelBeforeFolded;
  Batch batch;
  for (const Input& input : pending.queue) Apply(input, batch);
  if (pending.cancelBeforeFolded)
    Apply({Input::Kind::CancelAll, TouchPhase::Cancel, 0, Vec2(0, 0)}, batch);
  for (const Input& input : pending.folded) Apply(input, batch);
  Report(pending, batch.refusedDowns);
  const double now = engine_.time();
  for (auto& f : fingers_) f->age = now - f->startTime;
  if (!fingers_.empty() || !claimed_.empty()) busy_ = true;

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
