#pragma once
// Shorthands for scene builders laying out interface elements on the 1080 x 1920 canvas.
#include <string>

#include "engine/core/scene.h"
#include "engine/ui/ui.h"

namespace sp {

struct RectSpec {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 position{0, 0};
  Vec2 size{100, 100};
};

// Stretches over the whole parent.
inline RectSpec FullRect() {
  return {{0, 0}, {1, 1}, {0, 0}, {0, 0}};
}
// A band across the parent's width, `top` pixels below its top edge.
inline RectSpec TopRect(float top, float height, float margin = 40) {
  return {{0, 1}, {1, 1}, {0, -top - height / 2}, {-2 * margin, height}};
}
// A band across the width, `bottom` pixels above the bottom edge.
inline RectSpec BottomRect(float bottom, float height, float margin = 40) {
  return {{0, 0}, {1, 0}, {0, bottom + height / 2}, {-2 * margin, height}};
}
// A box of fixed size, offset from the parent's centre.
inline RectSpec CenterRect(float x, float y, float w, float h) {
  return {{0.5f, 0.5f}, {0.5f, 0.5f}, {x, y}, {w, h}};
}

RectTransform& SetRect(GameObject& object, const RectSpec& layout);
GameObject& MakeCanvas(Scene& scene, const std::string& name, int sortingOrder = 0);
GameObject& MakeRectObject(GameObject& parent, const std::string& name, const RectSpec& layout);
Image& MakePanel(GameObject& parent, const std::string& name, const RectSpec& layout, Color color);
RichTextLabel& MakeLabel(GameObject& parent, const std::string& name, const RectSpec& layout,
                         const std::string& text, float fontSize,
                         Color color = {0.1f, 0.1f, 0.12f, 1});
Button& MakeButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                   const std::string& text, Color color);
RawImage& MakeRawImage(GameObject& parent, const std::string& name, const RectSpec& layout,
                       Color color = {1, 1, 1, 1});
// A container whose children are laid out in `columns` columns of fixed cells.
GridLayoutGroup& MakeGrid(GameObject& parent, const std::string& name, const RectSpec& layout,
                          Vec2 cellSize, Vec2 spacing, int columns);

}  // namespace sp
