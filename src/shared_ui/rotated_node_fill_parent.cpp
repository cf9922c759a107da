/*
 * Copies the canvas's sizeDelta to this object's own rect on each Update, so a canvas resize or a
 * new turn is picked up without any notification.
 */
#include "shared_ui/rotated_node_fill_parent.h"

#include <cmath>
#include <limits>

namespace sp {

void RotatedNodeFillParent::Awake() {
  rectTransform_ = gameObject().GetComponent<RectTransform>();
}

bool RotatedNodeFillParent::IsQuarterTurn(float z) {
  constexpr float kEpsilon = std::numeric_limits<float>::denorm_min();
  // 270 fails the first test (180 left) but passes the second (360 leaves 0); 89.9 fails both and
  // keeps the unswapped size.
  return std::fabs(std::fmod(z - 90.0f, 360.0f)) < kEpsilon ||
         std::fabs(std::fmod(z + 90.0f, 360.0f)) < kEpsilon;
}

void RotatedNodeFillParent::Update() {
  RectTransform* own = rectTransform_.get();
  RectTransform* canvas = canvasRect.get();
  if (!own || !canvas) return;
  const Vec2 size = canvas->sizeDelta;
  own->sizeDelta = IsQuarterTurn(own->rotationZ()) ? Vec2{size.y, size.x} : size;
}

}  // namespace sp
