#pragma once
// Mirrors a piece of layout for right-to-left readers: put on an interface object whose side
// depends on the reading direction (a title aligned to the start of the line, the order of a
// pair of buttons, a grid of tiles, the fill of a progress bar). Its rectangle swaps sides across
// its parent, a label's alignment turns and a grid fills its rows from the right; it follows the
// current language whenever the object is shown and while it is on screen.
#include "engine/core/object.h"

namespace sp {

class RightToLeftLayout : public Component {
 public:
  SP_COMPONENT(RightToLeftLayout)
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }
  // The drawing turns too: a bar that fills from the start of the line (not one whose ends mean
  // the screen's left and right).
  bool mirrorsDrawing = false;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state

 private:
  void Apply();
  bool mirrored_ = false;
};

}  // namespace sp
