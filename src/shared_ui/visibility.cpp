#include "shared_ui/visibility.h"

namespace sp {

void ShownWhileHidden::LateUpdate() {
  const bool show = watched && !watched->activeSelf();
  for (Ref<GameObject>& target : targets)
    if (GameObject* t = target.get(); t && t->activeSelf() != show) t->SetActive(show);
}

void ShowOnEnable::OnEnable() {
  if (GameObject* t = target.get()) t->SetActive(true);
}

}  // namespace sp
