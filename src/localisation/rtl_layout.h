#pragma once
// Mirrors a piece of layout for right-to-left readers: put on an interface object whose side
// depends on the reading direction (a title aligned to the start of the line, the order of a
// pair of buttons). Its rectangle swaps sides across its parent and a label's alignment turns;
// it follows the current language whenever the object is shown and while it is on screen.
#include "platform/core/object.h"

namespace sp {

class RightToLeftLayout : public Component {
 public:
  SP_COMPONENT(RightToLeftLayout)
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply();
  bool mirrored_ = false;
};

}  // namespace sp
