/*
 * Switches other objects on or off, from per-frame updates, on being enabled, or on a call that
 * starts a timer.
 */
#include "shared_ui/visibility.h"

#include "engine/core/engine.h"

namespace sp {

void ShownWhileHidden::LateUpdate() {
  // With no `watched` object this is false, so the targets are hidden.
  const bool show = watched && !watched->activeSelf();
  for (Ref<GameObject>& target : targets)
    if (GameObject* t = target.get(); t && t->activeSelf() != show) t->SetActive(show);
}

void ShowOnEnable::OnEnable() {
  if (GameObject* t = target.get()) t->SetActive(true);
}

void TimedNotice::Show() {
  left_ = seconds;
  if (GameObject* t = target.get()) t->SetActive(true);
}

void TimedNotice::Update() {
  if (left_ <= 0) return;
  left_ -= Engine::Get().deltaTime();
  if (left_ > 0) return;
  if (GameObject* t = target.get()) t->SetActive(false);
}

}  // namespace sp
