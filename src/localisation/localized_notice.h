#pragma once
// A short notice near the bottom of the screen, in the current language: what a refused tap
// hears (a club still incomplete, a scan that cannot start). It takes no touches, so it never
// stands in the way of what it explains.
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/ui.h"

namespace sp {

class Scene;

class LocalizedNotice : public Component {
 public:
  SP_COMPONENT(LocalizedNotice)
  static constexpr double kSeconds = 2.5;
  static constexpr double kFadeSeconds = 0.3;

  Ref<GameObject> box;
  Ref<RichTextLabel> label;

  // The notice of the scene loaded last.
  static Ref<LocalizedNotice> current;
  // Shows the text under `key` on the current notice, if there is one.
  static void ShowKey(const std::string& key);

  void Show(const std::string& key);
  void Awake() override;
  void Update() override;
  // Fading while shown.
  double NextFrameIn() const override { return box && box->activeSelf() ? 0 : kNoFrame; }

  // On a canvas of its own, over the scene's screens: build it after them.
  static LocalizedNotice& Build(Scene& scene);

 private:
  double shownAt_ = -1;
};

}  // namespace sp
