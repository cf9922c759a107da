/*
 * Shows one keyed message for a fixed time, then fades and hides it. ShowKey forwards to the
 * notice that woke last; Show fills the label, activates the panel and stamps the time, and Update
 * derives the opacity from that stamp. The component sits on the canvas object rather than on the
 * panel it hides, so hiding the panel leaves the component's own object active.
 */
#include "localisation/localized_notice.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_style.h"
#include "localisation/localization_manager.h"

namespace sp {

Ref<LocalizedNotice> LocalizedNotice::current;

void LocalizedNotice::ShowKey(const std::string& key) {
  if (LocalizedNotice* notice = current.get()) notice->Show(key);
}

void LocalizedNotice::Awake() {
  current = Ref<LocalizedNotice>(this);
}

void LocalizedNotice::Show(const std::string& key) {
  GameObject* panel = box.get();
  if (!panel) return;
  // The key is captured by value and looked up on each composition, so a language change while the
  // notice is up changes its text.
  LocalizeComposed(label.get(), [key] { return LocalizedString(key); });
  panel->SetActive(true);
  // An earlier fade may have left the group nearly transparent.
  if (auto* group = panel->GetComponent<CanvasGroup>()) group->alpha = 1;
  shownAt_ = gameObject().engine().time();
}

void LocalizedNotice::Update() {
  GameObject* panel = box.get();
  if (!panel || !panel->activeSelf()) return;
  // Showing again restarts the countdown. Opacity stays at 1 until 2.2 s have passed; at 2.35 s,
  // 0.15 s is left and alpha is 0.5.
  const double left = kSeconds - (gameObject().engine().time() - shownAt_);
  if (left <= 0) {
    panel->SetActive(false);
    return;
  }
  if (auto* group = panel->GetComponent<CanvasGroup>())
    group->alpha = static_cast<float>(std::min(1.0, left / kFadeSeconds));
}

LocalizedNotice& LocalizedNotice::Build(Scene& scene) {
  GameObject& holder = MakeCanvas(scene, "NoticeCanvas", 10);
  auto& notice = holder.AddComponent<LocalizedNotice>();
  // Above the bottom row of buttons, clear of the safe area.
  GameObject& panel =
      MakeRectObject(holder, "NoticeBox", {{0.5f, 0}, {0.5f, 0}, {0, 300}, {960, 150}});
  auto& group = panel.AddComponent<CanvasGroup>();
  group.blocksRaycasts = false;
  group.interactable = false;
  Image& fill = panel.AddComponent<Image>();
  fill.color = style::kScrim;
  fill.raycastTarget = false;
  RichTextLabel& text = MakeLabel(panel, "NoticeText", {{0, 0}, {1, 1}, {0, 0}, {-64, -16}}, "",
                                  style::kCaption, style::kOnFill);
  text.raycastTarget = false;
  notice.box = &panel;
  notice.label = &text;
  panel.SetActive(false);
  return notice;
}

}  // namespace sp
