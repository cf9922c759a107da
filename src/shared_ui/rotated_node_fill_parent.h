#pragma once
// Keeps a panel that may be turned by a quarter turn sized to fill its canvas: at 90 or 270
// degrees about the view axis it takes the canvas size with width and height swapped.
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace sp {

class RotatedNodeFillParent : public Component {
 public:
  SP_COMPONENT(RotatedNodeFillParent)
  Ref<RectTransform> canvasRect;  // set in the scene

  void Awake() override;
  void Update() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state

  // True when (z - 90) or (z + 90) leaves a remainder modulo 360 smaller than the smallest
  // positive float, which only an exact quarter turn does.
  static bool IsQuarterTurn(float z);

 private:
  Ref<RectTransform> rectTransform_;
};

}  // namespace sp
