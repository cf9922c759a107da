/*
 * Show() fixes the label's anchor and start time once; Update() then works out height and opacity
 * from the elapsed game time until it hides the label.
 */
#include "wall_flick/landing_points.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/scene3d/scene_camera.h"

namespace sp {

void LandingPoints::Show(int score, Vec3 where) {
  RichTextLabel* text = label.get();
  const SceneCamera* view = camera.get();
  if (!text || !view) return;
  const Vec3 at = view->WorldToViewportPoint(where);
  if (at.z <= 0) return;
  anchor_ = Vec2(std::clamp(at.x, 0.1f, 0.9f), std::clamp(at.y, 0.05f, 0.9f));
  text->text = "+" + std::to_string(score);
  text->gameObject().SetActive(true);
  shownAt_ = gameObject().engine().time();
  // Sets position and opacity at once, so the label does not appear with those of its last
  // showing.
  Update();
}

void LandingPoints::Update() {
  RichTextLabel* text = label.get();
  if (!text || !text->gameObject().activeSelf()) return;
  const double t = (gameObject().engine().time() - shownAt_) / kSeconds;
  if (t >= 1) {
    text->gameObject().SetActive(false);
    return;
  }
  if (auto* rect = text->gameObject().GetComponent<RectTransform>()) {
    rect->anchorMin = rect->anchorMax = anchor_;
    rect->anchoredPosition = Vec2(0, 60 + kRise * static_cast<float>(t));
  }
  // Opaque up to t = 0.6, then fading evenly: t = 0.8 gives 0.2 / 0.4 = 0.5.
  text->color.a = static_cast<float>(std::min(1.0, (1 - t) / 0.4));
}

}  // namespace sp
