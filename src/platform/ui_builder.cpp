/*
 * Builds common interface objects in code. Most helpers create a named child through
 * MakeRectObject, which places it with SetRect, then add one component, fill in its fields and
 * return it for further changes. MakeButton goes further and nests a label inside the object it
 * makes.
 */
#include "platform/ui_builder.h"

namespace sp {

RectTransform& SetRect(GameObject& object, const RectSpec& spec) {
  auto* rect = object.GetComponent<RectTransform>();
  // An existing rectangle is reused, so SetRect can be called again to move an object, as
  // MakeStyledButton does with its label.
  if (!rect) rect = &object.AddComponent<RectTransform>();
  rect->anchorMin = spec.anchorMin;
  rect->anchorMax = spec.anchorMax;
  rect->anchoredPosition = spec.position;
  // The layout adds this size to the span between the anchors. With both anchors at one point it
  // is the full size; with anchors 0 and 1, a width of -48 makes the object 48 units narrower than
  // its parent.
  rect->sizeDelta = spec.size;
  return *rect;
}

GameObject& MakeCanvas(Scene& scene, const std::string& name, int sortingOrder) {
  GameObject& canvas = scene.CreateObject(name);
  canvas.AddComponent<Canvas>().sortingOrder = sortingOrder;
  // WalkInterface places an outermost canvas from its reference size and does not read these
  // anchors.
  SetRect(canvas, FullRect());
  return canvas;
}

GameObject& MakeRectObject(GameObject& parent, const std::string& name, const RectSpec& spec) {
  GameObject& object = parent.AddChild(name);
  SetRect(object, spec);
  return object;
}

Image& MakePanel(GameObject& parent, const std::string& name, const RectSpec& spec, Color color) {
  auto& image = MakeRectObject(parent, name, spec).AddComponent<Image>();
  image.color = color;
  return image;
}

RichTextLabel& MakeLabel(GameObject& parent, const std::string& name, const RectSpec& spec,
                         const std::string& text, float fontSize, Color color) {
  auto& label = MakeRectObject(parent, name, spec).AddComponent<RichTextLabel>();
  label.text = text;
  label.fontSize = fontSize;
  label.color = color;
  return label;
}

Button& MakeButton(GameObject& parent, const std::string& name, const RectSpec& spec,
                   const std::string& text, Color color) {
  GameObject& object = MakeRectObject(parent, name, spec);
  object.AddComponent<Image>().color = color;
  auto& button = object.AddComponent<Button>();
  // MakeStyledButton finds this child by the name "Label" to restyle it; under another name it
  // would keep the size and colour given here.
  MakeLabel(object, "Label", FullRect(), text, 44, Color{1, 1, 1, 1});
  return button;
}

RawImage& MakeRawImage(GameObject& parent, const std::string& name, const RectSpec& spec,
                       Color color) {
  auto& image = MakeRectObject(parent, name, spec).AddComponent<RawImage>();
  image.color = color;
  return image;
}

GridLayoutGroup& MakeGrid(GameObject& parent, const std::string& name, const RectSpec& spec,
                          Vec2 cellSize, Vec2 spacing, int columns) {
  auto& grid = MakeRectObject(parent, name, spec).AddComponent<GridLayoutGroup>();
  grid.cellSize = cellSize;
  grid.spacing = spacing;
  // The column count below is set together with this mode, which fixes the number of columns.
  grid.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid.constraintCount = columns;
  return grid;
}

}  // namespace sp
