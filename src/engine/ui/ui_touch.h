#pragma once
// Touches go to the interface first, as on a phone. A finger that touches down on an element
// that takes rays belongs to the interface until it is lifted: no gesture hears of it, so a drag
// that starts on a panel never pans or swipes what lies behind. Lifted within `pressSlop` of
// where it went down, over the same button it went down on, it presses that button; cancelled, it
// presses nothing.
//
// A service of the engine: made once, it stands in front of the engine's gestures.
#include <utility>
#include <vector>

#include "engine/core/ref.h"
#include "engine/input/gestures.h"

namespace sp {

class Button;
class GameObject;

class InterfaceTouch : public TouchClaimer {
 public:
  explicit InterfaceTouch(Engine& engine);
  ~InterfaceTouch() override;
  InterfaceTouch(const InterfaceTouch&) = delete;
  InterfaceTouch& operator=(const InterfaceTouch&) = delete;

  // Movement between touch-down and lift that still presses, in pixels at the reference density
  // (screen pixels x the gestures' scaling factor): about 3 mm on the glass.
  float pressSlop = 20;

  bool Claim(const Finger& finger) override;
  void Lifted(const Finger& finger) override;

 private:
  GameObject* HitAt(Vec2 screenPoint) const;

  Engine& engine_;
  Gestures& gestures_;
  std::vector<std::pair<int, Ref<Button>>> pressing_;  // finger, the button it went down on
  double lastPress_ = -1;                              // when a finger's tap last pressed a button
};

}  // namespace sp
