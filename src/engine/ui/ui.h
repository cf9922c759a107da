#pragma once
// Interface elements: the state that the scenes' logic reads and writes and that a renderer
// draws. Layout follows the usual anchor model on a portrait reference canvas of 1080 x 1920.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/ui/animator.h"

namespace sp {

class Texture;  // pictures, see platform/texture.h

class RectTransform : public Component {
 public:
  SP_COMPONENT(RectTransform)
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};
  // The rectangle's current size: the parent's size spread by the anchors, plus sizeDelta. A
  // canvas is its reference size; an object outside any rectangle sits on the 1080 x 1920 canvas.
  Vec2 rectSize() const;
  // Sets sizeDelta so that the rectangle gets this size under its current anchors.
  void SetRectSize(Vec2 size);
  // Turn about the view axis in degrees (0 to below 360), from the object's transform.
  float rotationZ() const;
  void DumpState(boost::json::object& out) const override;
};

// Root of an interface tree, laid out on a reference canvas scaled to the screen.
class Canvas : public Component {
 public:
  SP_COMPONENT(Canvas)
  float referenceWidth = 1080;
  float referenceHeight = 1920;
  int sortingOrder = 0;
};

// Common to everything drawn: colour and draw order within the parent.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
};

enum class TextAlign { Left, Center, Right };

// The rich kind of label: markup such as <b>, a font, and a right-to-left flag.
class RichTextLabel : public Graphic {
 public:
  SP_COMPONENT(RichTextLabel)
  std::string text;
  bool isRightToLeftText = false;
  bool richText = true;
  float fontSize = 48;
  std::string font = "DejaVuSans";
  TextAlign alignment = TextAlign::Center;
  void DumpState(boost::json::object& out) const override;
};

// The engine's older plain label, kept so scenes can be checked for it.
class PlainTextLabel : public Graphic {
 public:
  SP_COMPONENT(PlainTextLabel)
  std::string text;
  float fontSize = 48;
  void DumpState(boost::json::object& out) const override;
};

class Image : public Graphic {
 public:
  SP_COMPONENT(Image)
  std::shared_ptr<Texture> sprite;
  bool preserveAspect = false;
  float fillAmount = 1;
  void DumpState(boost::json::object& out) const override;
};

class CanvasGroup : public Component {
 public:
  SP_COMPONENT(CanvasGroup)
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  void DumpState(boost::json::object& out) const override;
};

class Button : public Component {
 public:
  SP_COMPONENT(Button)
  Button();
  bool interactable = true;
  std::vector<std::function<void()>> onClick;
  // Heard when a finger's tap reaches the button while it refuses input: what says why.
  std::vector<std::function<void()>> onRefused;
  // What a tap does: nothing when the button, or a canvas group above it, refuses input.
  bool Press();
  // A finger's tap, lifted at `now`; `previousPress` is when the last finger's tap pressed a
  // button (negative: none yet). A button that appeared after that press and less than kAppearGuard
  // ago is not pressed, so the second tap of a double tap cannot press what the first one opened.
  bool PressByFinger(double now, double previousPress);
  bool Refuses() const;
  static constexpr double kAppearGuard = 0.25;
  // A finger went down on it and is not lifted yet; the look shows it.
  bool held = false;
  void OnEnable() override;
  void DumpState(boost::json::object& out) const override;

 private:
  double shownAt_ = 0;
};

// A texture drawn as it is, through a window of texture coordinates.
struct UvRect {
  float x = 0, y = 0, width = 1, height = 1;
  friend bool operator==(const UvRect&, const UvRect&) = default;
};

class RawImage : public Graphic {
 public:
  SP_COMPONENT(RawImage)
  std::shared_ptr<Texture> texture;
  UvRect uvRect;
  void DumpState(boost::json::object& out) const override;
};

// Sizes a layout takes from an element; only ignoreLayout is read by the grid.
class LayoutElement : public Component {
 public:
  SP_COMPONENT(LayoutElement)
  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
  void DumpState(boost::json::object& out) const override;
};

// Places the active child rectangles in cells, row by row from the top left corner, in child
// order. Runs after the frame's updates and whenever Apply() is called.
class GridLayoutGroup : public Component {
 public:
  SP_COMPONENT(GridLayoutGroup)
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
  struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
  };
  Vec2 cellSize{100, 100};
  Vec2 spacing{0, 0};
  Padding padding;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;
  // Rows fill from the right edge, for right-to-left readers (padding.right leads then).
  bool rightToLeft = false;

  // Columns used for `children` cells: as many as fit the width when flexible.
  int ColumnCount(int children) const;
  void Apply();
  void LateUpdate() override { Apply(); }
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
  void DumpState(boost::json::object& out) const override;
};

// Keeps the object's rectangle at a width-to-height ratio. Runs when enabled, after the frame's
// updates and whenever Apply() is called.
class AspectRatioFitter : public Component {
 public:
  SP_COMPONENT(AspectRatioFitter)
  enum class AspectMode {
    None,
    WidthControlsHeight,
    HeightControlsWidth,
    FitInParent,
    EnvelopeParent
  };
  float aspectRatio = 1;
  AspectMode aspectMode = AspectMode::None;
  void Apply();
  void OnEnable() override { Apply(); }
  void LateUpdate() override { Apply(); }
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
  void DumpState(boost::json::object& out) const override;
};

}  // namespace sp
