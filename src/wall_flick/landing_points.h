#pragma once
// The points a card scored, shown where it came to rest: "+N" rises from the card and fades.
#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/ui.h"

namespace sp {

class SceneCamera;

class LandingPoints : public Component {
 public:
  SP_COMPONENT(LandingPoints)
  static constexpr double kSeconds = 1.2;
  static constexpr float kRise = 140;  // canvas units over kSeconds

  Ref<SceneCamera> camera;
  Ref<RichTextLabel> label;

  void Show(int score, Vec3 where);
  void Update() override;
  // Rising and fading while shown.
  double NextFrameIn() const override {
    return label && label->gameObject().activeSelf() ? 0 : kNoFrame;
  }

 private:
  double shownAt_ = -1;
  Vec2 anchor_{0.5f, 0.5f};
};

}  // namespace sp
