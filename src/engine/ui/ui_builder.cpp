/*
 * Creates named interface objects, places them through SetRect and attaches the component wanted.
 * The helpers that take a parent go through MakeRectObject, so the rectangle is set before the
 * component is added. What they return are references into the scene's hierarchy, through which
 * the caller sets any further fields.
 */
#include "engine/ui/ui_builder.h"

namespace sp {

// Reuses a RectTransform that is already there, so a second call moves the object; its pivot is
// left alone. The size adds to the span between the anchors: TopRect(100, 80) under a parent 1080
// wide gives 1080 - 80 = 1000.
RectTransform& SetRect(GameObject& object, const RectSpec& layout) {
  auto* rect = object.GetComponent<RectTransform>();
  if (!rect) rect = &object.AddComponent<RectTransform>();
  rect->anchorMin = layout.anchorMin;
  rect->anchorMax = layout.anchorMax;
  rect->anchoredPosition = layout.position;
  rect->sizeDelta = layout.size;
  return *rect;
}

GameObject& MakeCanvas(Scene& scene, const std::string& name, int sortingOrder) {
  GameObject& canvas = scene.CreateObject(name);
  // Canvases with equal order are drawn in hierarchy order, as WalkInterface sorts stably.
  canvas.AddComponent<Canvas>().sortingOrder = sortingOrder;
  SetRect(canvas, FullRect());
  return canvas;
}

GameObject& MakeRectObject(GameObject& parent, const std::string& name, const RectSpec& layout) {
  GameObject& object = parent.AddChild(name);
  SetRect(object, layout);
  return object;
}

Image& MakePanel(GameObject& parent, const std::string& name, const RectSpec& layout, Color color) {
  auto& image = MakeRectObject(parent, name, layout).AddComponent<Image>();
  image.color = color;
  return image;
}

RichTextLabel& MakeLabel(GameObject& parent, const std::string& name, const RectSpec& layout,
                         const std::string& text, float fontSize, Color color) {
  auto& label = MakeRectObject(parent, name, layout).AddComponent<RichTextLabel>();
  label.text = text;
  label.fontSize = fontSize;
  label.color = color;
  return label;
}

// The text is a child filling the button, so a hit on it still finds the button because ButtonOn
// climbs from the object hit. BuildAccessTree likewise folds that text into the button's spoken
// label.
Button& MakeButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                   const std::string& text, Color color) {
  GameObject& object = MakeRectObject(parent, name, layout);
  object.AddComponent<Image>().color = color;
  auto& button = object.AddComponent<Button>();
  MakeLabel(object, "Label", FullRect(), text, 44, Color{1, 1, 1, 1});
  return button;
}

RawImage& MakeRawImage(GameObject& parent, const std::string& name, const RectSpec& layout,
                       Color color) {
  auto& image = MakeRectObject(parent, name, layout).AddComponent<RawImage>();
  image.color = color;
  return image;
}

// An enabled grid is also what BuildAccessTree presents as a list.
GridLayoutGroup& MakeGrid(GameObject& parent, const std::string& name, const RectSpec& layout,
                          Vec2 cellSize, Vec2 spacing, int columns) {
  auto& grid = MakeRectObject(parent, name, layout).AddComponent<GridLayoutGroup>();
  grid.cellSize = cellSize;
  grid.spacing = spacing;
  grid.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid.constraintCount = columns;
  return grid;
}

}  // namespace sp
