/*
 * Gives the interface first claim on fingers: a touch that hits an element is recorded in
 * pressing_ with the button under it, and the lift finds that entry again to decide on a press, so
 * a lift without an entry does nothing.
 */
#include "engine/ui/ui_touch.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"

namespace sp {

InterfaceTouch::InterfaceTouch(Engine& engine)
    : engine_(engine), gestures_(engine.Service<Gestures>()) {
  gestures_.SetClaimer(this);
}

InterfaceTouch::~InterfaceTouch() {
  gestures_.SetClaimer(nullptr);
}

GameObject* InterfaceTouch::HitAt(Vec2 screenPoint) const {
  const int width = engine_.screenWidth(), height = engine_.screenHeight();
  // Screen points have y up; the interface is laid out with y down.
  return InterfaceHit(engine_, width, height,
                      {screenPoint.x, static_cast<float>(height) - screenPoint.y});
}

bool InterfaceTouch::Claim(const Finger& finger) {
  GameObject* hit = HitAt(finger.screenPosition);
  if (!hit) return false;
  // A finger index that comes down again replaces its older entry, which keeps one entry per
  // finger.
  std::erase_if(pressing_, [&](const auto& p) { return p.first == finger.index; });
  Button* button = ButtonOn(hit);
  if (button) button->held = true;
  // A hit without a button is stored with a null reference: the finger stays claimed, but its lift
  // presses nothing.
  pressing_.emplace_back(finger.index, Ref<Button>(button));
  return true;
}

void InterfaceTouch::Lifted(const Finger& finger) {
  auto it = std::find_if(pressing_.begin(), pressing_.end(),
                         [&](const auto& p) { return p.first == finger.index; });
  if (it == pressing_.end()) return;
  Button* button = it->second.get();
  pressing_.erase(it);
  if (!button) return;
  // With two fingers on one button, lifting the first leaves it held, because the second one's
  // entry remains.
  button->held =
      std::ranges::any_of(pressing_, [&](const auto& p) { return p.second.get() == button; });
  if (finger.cancelled) return;
  const float moved =
      glm::length(finger.screenPosition - finger.startScreenPosition) * gestures_.scalingFactor();
  // The negated comparison also turns away a NaN distance.
  if (!(moved <= pressSlop) || ButtonOn(HitAt(finger.screenPosition)) != button) return;
  Engine::Guard("Button.onClick (" + button->gameObject().name + ")", [&] {
    const double now = engine_.time();
    if (button->PressByFinger(now, lastPress_)) lastPress_ = now;
  });
}

}  // namespace sp
