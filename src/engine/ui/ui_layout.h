#pragma once
// Where the interface is on a target: the walk over every canvas that renderers draw from and
// that touches are hit-tested against, so both always agree on what is where.
//
// A canvas keeps its reference size and is scaled uniformly to fit the target's safe area (the
// screen less its safe-area insets), centred there. Target pixels have their origin at the
// top-left corner, y down.
#include <functional>

#include "engine/base/math.h"

namespace sp {

class Engine;
class GameObject;
class Button;

// One active interface object as placed on the target.
struct UiNode {
  GameObject* object = nullptr;
  Affine2 toPixels;
  Vec2 min{0, 0}, max{0, 0};  // the rectangle, in the object's own units around its pivot
  float alpha = 1;            // product of the canvas groups above it (and its own)
  bool interactable = true;
  bool blocksRaycasts = true;
  float pixelScale() const {
    return 0.5f * (glm::length(toPixels.axisX) + glm::length(toPixels.axisY));
  }
  bool Contains(Vec2 pixel) const;
};

using UiVisit = std::function<void(const UiNode&)>;

// The top-level canvases in drawing order (sorting order, then hierarchy), each object before
// its children. Inactive or destroyed objects and their subtrees are left out.
void WalkInterface(Engine& engine, int width, int height, const UiVisit& visit);

// True when an enabled graphic of the object takes rays.
bool TakesRays(const GameObject& object);

// The safe area of a width x height target (the screen less its insets, scaled to the target)
// and a canvas of `reference` units fitted into it, as the walk places every canvas.
struct CanvasFit {
  float left = 0, top = 0, width = 1, height = 1;  // the safe area, target pixels
  float scale = 1;                                 // target pixels per canvas unit
};
CanvasFit FitCanvas(const Engine& engine, int width, int height, Vec2 reference);

// The topmost object at `pixel` that takes rays and whose canvas groups let rays through; null
// when the interface has nothing there.
GameObject* InterfaceHit(Engine& engine, int width, int height, Vec2 pixel);

// The active button on `hit` or above it, or null.
Button* ButtonOn(GameObject* hit);

}  // namespace sp
