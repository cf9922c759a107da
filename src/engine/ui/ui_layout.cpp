/*
 * Places the active objects of each canvas on the target and answers what lies at a pixel.
 * WalkInterface gathers the top-level canvases, sorts them, fits each with FitCanvas and descends
 * through WalkNode, which derives a node from its parent's. InterfaceHit runs the same walk and
 * keeps the last match, so drawing order decides what is on top; ButtonOn then climbs from that
 * object to its button.
 */
#include "engine/ui/ui_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace sp {
namespace {

constexpr int kMaxDepth = 256;  // hierarchy levels walked

bool Finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// 0..1, and 0 for what is not a number.
float Unit(float v) {
  return v > 0 ? (v < 1 ? v : 1) : 0;
}

// `placed`: the object is a canvas, whose rectangle is its parent's whatever its anchors say.
void WalkNode(GameObject& object, const UiNode& parent, int depth, bool placed,
              const UiVisit& visit) {
  if (!object.activeSelf() || object.destroyed() || depth > kMaxDepth) return;
  // Starts as a copy, so an object without a RectTransform passes its parent's rectangle and
  // transform on to its children.
  UiNode node = parent;
  node.object = &object;
  if (auto* rect = object.GetComponent<RectTransform>(); rect && !placed) {
    // Anchors are fractions of the parent's rectangle. In a 1080 x 1920 parent spanning -540 to
    // 540, anchors of 0.5 meet at 0; a size of 200 with pivot 0.5 then runs from -100 to 100.
    const Vec2 parentSize = parent.max - parent.min;
    const Vec2 anchorMin = parent.min + parentSize * rect->anchorMin;
    const Vec2 anchorMax = parent.min + parentSize * rect->anchorMax;
    Vec2 size = anchorMax - anchorMin + rect->sizeDelta;
    // A nested canvas keeps its reference size, but its anchors still place it.
    if (auto* canvas = object.GetComponent<Canvas>())
      size = {canvas->referenceWidth, canvas->referenceHeight};
    const Vec2 pivotAt = anchorMin + (anchorMax - anchorMin) * rect->pivot + rect->anchoredPosition;
    const Quat& q = object.transform.localRotation;
    const Vec3& s = object.transform.localScale;
    // The turn is made in 3D and its depth dropped, so 60 degrees about the y axis shows an
    // element at half its width.
    const Vec3 ax = q * Vec3(1, 0, 0) * s.x, ay = q * Vec3(0, 1, 0) * s.y;
    node.toPixels = parent.toPixels * Affine2{pivotAt, Vec2(ax), Vec2(ay)};
    node.min = -size * rect->pivot;
    node.max = size * (Vec2(1, 1) - rect->pivot);
    // Children are derived from these numbers, so the whole subtree is left out.
    if (!Finite(node.min) || !Finite(node.max) || !Finite(node.toPixels.origin) ||
        !Finite(node.toPixels.axisX) || !Finite(node.toPixels.axisY))
      return;
  }
  // Groups add up on the way down: alphas of 0.5 and 0.5 give 0.25, and a flag once false cannot
  // be turned on again by a child.
  for (const auto& c : object.components()) {
    if (!c->IsAlive() || !c->enabled()) continue;
    if (auto* group = dynamic_cast<CanvasGroup*>(c.get())) {
      node.alpha *= Unit(group->alpha);
      node.interactable = node.interactable && group->interactable;
      node.blocksRaycasts = node.blocksRaycasts && group->blocksRaycasts;
    }
  }
  // The callback must not add or remove children, as the loop after it runs over them.
  visit(node);
  for (const auto& child : object.children()) WalkNode(*child, node, depth + 1, false, visit);
}

}  // namespace

// Takes the pixel back into the object's own units, so turned rectangles are tested exactly. The
// max edges are excluded, so a point on the edge between two neighbours belongs to one of them. A
// transform without an inverse contains nothing.
bool UiNode::Contains(Vec2 pixel) const {
  Affine2 inv;
  if (!toPixels.Invert(inv)) return false;
  const Vec2 p = inv.Apply(pixel);
  return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y;
}

void WalkInterface(Engine& engine, int width, int height, const UiVisit& visit) {
  if (width <= 0 || height <= 0) return;
  std::vector<std::pair<Canvas*, GameObject*>> canvases;
  std::function<void(GameObject&, int)> find = [&](GameObject& o, int depth) {
    if (!o.activeSelf() || o.destroyed() || depth > kMaxDepth) return;
    if (auto* canvas = o.GetComponent<Canvas>(); canvas && canvas->enabled()) {
      canvases.emplace_back(canvas, &o);
      // Stops at the first enabled canvas: those inside it are reached by WalkNode and would
      // otherwise be visited twice. A disabled canvas is searched through.
      return;
    }
    for (const auto& child : o.children()) find(*child, depth + 1);
  };
  for (Scene* scene : engine.scenes().loadedScenes())
    for (const auto& root : scene->roots()) find(*root, 0);
  std::stable_sort(canvases.begin(), canvases.end(), [](const auto& a, const auto& b) {
    return a.first->sortingOrder < b.first->sortingOrder;
  });
  for (auto& [canvas, object] : canvases) {
    if (!object->activeInHierarchy()) continue;
    Vec2 reference{canvas->referenceWidth, canvas->referenceHeight};
    // The negated tests also catch NaN; FitCanvas divides by these sizes.
    if (!(reference.x > 0) || !(reference.y > 0) || !Finite(reference)) reference = {1080, 1920};
    const CanvasFit fit = FitCanvas(engine, width, height, reference);
    UiNode screen;
    // The origin is the centre of the safe area, and the y axis is negated because canvas units
    // run upwards while pixels run down.
    screen.toPixels = {{fit.left + fit.width * 0.5f, fit.top + fit.height * 0.5f},
                       {fit.scale, 0},
                       {0, -fit.scale}};
    screen.min = -reference * 0.5f;
    screen.max = reference * 0.5f;
    WalkNode(*object, screen, 0, true, visit);
  }
}

CanvasFit FitCanvas(const Engine& engine, int width, int height, Vec2 reference) {
  // The screen's insets are in screen pixels.
  const Engine::Insets& insets = engine.safeAreaInsets();
  // Insets are in screen pixels and the target may have another size: on a target 540 wide for a
  // screen of 1080, an inset of 40 becomes 20.
  const float sx =
      static_cast<float>(width) / static_cast<float>(std::max(1, engine.screenWidth()));
  const float sy =
      static_cast<float>(height) / static_cast<float>(std::max(1, engine.screenHeight()));
  CanvasFit fit;
  fit.left = insets.left * sx;
  fit.top = insets.top * sy;
  // At least one pixel, so insets larger than the target cannot make the scale zero or negative.
  fit.width = std::max(1.0f, width - fit.left - insets.right * sx);
  fit.height = std::max(1.0f, height - fit.top - insets.bottom * sy);
  // The smaller ratio lets the whole canvas fit: 1080 x 1920 on 1080 x 2400 without insets takes
  // min(1, 1.25) = 1 and leaves 240 pixels above and below.
  fit.scale = std::min(fit.width / reference.x, fit.height / reference.y);
  return fit;
}

// Looks at the object's own graphics only; callers test the canvas groups through blocksRaycasts.
bool TakesRays(const GameObject& object) {
  for (const auto& c : object.components())
    if (c->IsAlive() && c->enabled())
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->raycastTarget) return true;
  return false;
}

GameObject* InterfaceHit(Engine& engine, int width, int height, Vec2 pixel) {
  if (!Finite(pixel)) return nullptr;
  GameObject* hit = nullptr;
  WalkInterface(engine, width, height, [&](const UiNode& node) {
    // Later matches overwrite earlier ones, as what is visited later is drawn on top.
    if (node.blocksRaycasts && TakesRays(*node.object) && node.Contains(pixel)) hit = node.object;
  });
  return hit;
}

// A null `hit` gives null, and a button that is not active and enabled is passed over for one
// higher up.
Button* ButtonOn(GameObject* hit) {
  for (GameObject* o = hit; o; o = o->parent())
    if (auto* button = o->GetComponent<Button>(); button && button->isActiveAndEnabled())
      return button;
  return nullptr;
}

}  // namespace sp
