/*
 * Mirrors an object's rectangle, drawing, grid and label alignment when the reading direction
 * changes. Without a manager the direction counts as left to right.
 */
#include "localisation/rtl_layout.h"

#include <cmath>

#include "engine/ui/ui.h"
#include "localisation/localization_manager.h"

namespace sp {

void RightToLeftLayout::Apply() {
  const auto manager = LocalizationManager::instance;
  const bool rightToLeft = manager && manager->IsRightToLeft();
  // The swaps below undo themselves when repeated, so they must run once per change, not on every
  // call.
  if (rightToLeft == mirrored_) return;
  mirrored_ = rightToLeft;
  if (auto* rect = gameObject().GetComponent<RectTransform>()) {
    // Both anchors are read before either is written: 0 to 0.25 becomes 0.75 to 1.
    const float min = rect->anchorMin.x, max = rect->anchorMax.x;
    rect->anchorMin.x = 1 - max;
    rect->anchorMax.x = 1 - min;
    rect->pivot.x = 1 - rect->pivot.x;
    rect->anchoredPosition.x = -rect->anchoredPosition.x;
  }
  if (mirrorsDrawing) {
    float& x = gameObject().transform.localScale.x;
    x = rightToLeft ? -std::abs(x) : std::abs(x);
  }
  if (auto* grid = gameObject().GetComponent<GridLayoutGroup>()) grid->rightToLeft = rightToLeft;
  if (auto* label = gameObject().GetComponent<RichTextLabel>()) {
    if (label->alignment == TextAlign::Left)
      label->alignment = TextAlign::Right;
    else if (label->alignment == TextAlign::Right)
      label->alignment = TextAlign::Left;
  }
}

}  // namespace sp
