#pragma once
// Interface elements: the state that the scenes' logic reads and writes and that a renderer
// draws. Layout follows the usual anchor model on a portrait reference canvas of 1080 x 1920.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/math.h"
#include "platform/object.h"

namespace sp {

struct Texture;  // pictures, see platform/texture.h

class RectTransform : public Component {
 public:
  SP_COMPONENT(RectTransform)
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};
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
  // What a tap does: nothing when the button, or a canvas group above it, refuses input.
  bool Press();
  void DumpState(boost::json::object& out) const override;
};

}  // namespace sp
