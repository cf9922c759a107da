#pragma once
// Small visual states that follow other objects, for screens whose controller does not know them.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace sp {

// Shows `targets` exactly while `watched` is hidden: the way out of a notice that replaces a
// button the controller hides.
class ShownWhileHidden : public Component {
 public:
  SP_COMPONENT(ShownWhileHidden)
  Ref<GameObject> watched;
  std::vector<Ref<GameObject>> targets;
  void LateUpdate() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
};

// Shows `target` again each time this object is shown: a panel that the player closed comes
// back with its screen.
class ShowOnEnable : public Component {
 public:
  SP_COMPONENT(ShowOnEnable)
  Ref<GameObject> target;
  void OnEnable() override;
};

// Shows `target` for `seconds` of game time from each Show(): a notice that something happened
// while the screen moved on (a web page that opened outside the scene).
class TimedNotice : public Component {
 public:
  SP_COMPONENT(TimedNotice)
  Ref<GameObject> target;
  float seconds = 4;
  void Show();
  void Update() override;
  double NextFrameIn() const override { return left_ > 0 ? left_ : kNoFrame; }

 private:
  float left_ = 0;
};

}  // namespace sp
