#pragma once
// The look every experience shares on the 1080 x 1920 canvas: one type scale, one spacing grid
// and the button styles, so that a title, a hint or a primary action looks the same in the dice
// game, the wall-flick game and the scanner.
#include <string>

#include "engine/ui/ui_builder.h"

namespace sp {
class Engine;
}

namespace sp::style {

// Type scale, in canvas units.
constexpr float kDisplay = 88;  // a screen's one big word: the score, the result
constexpr float kTitle = 64;    // screen titles
constexpr float kHeading = 52;  // panel titles, notices
constexpr float kBody = 44;     // instructions, button labels
constexpr float kCaption = 34;  // explanations under a value, bar labels

// Spacing grid: everything sits on multiples of kUnit.
constexpr float kUnit = 8;
constexpr float kGap = 3 * kUnit;      // between related elements
constexpr float kMargin = 5 * kUnit;   // from the screen's edges
constexpr float kSection = 8 * kUnit;  // between groups

// One button height (48 dp on the reference phone: 1080 x 1920 at density 3) with one label
// size, and the widths of the common button rows.
constexpr float kButtonHeight = 18 * kUnit;  // 144
constexpr float kButtonText = kBody;
constexpr float kWideButton = 75 * kUnit;  // 600: a lone action
constexpr float kHalfButton = 60 * kUnit;  // 480: one of a pair across the screen
// The least height of anything a finger presses, in density-independent pixels.
constexpr float kMinTouchDp = 48;

// Palette.
constexpr Color kPrimaryFill{0.93f, 0.45f, 0.09f, 1};  // the action that moves the player on
constexpr Color kSecondaryFill{0.1f, 0.42f, 0.8f, 1};  // another way forward
constexpr Color kQuietFill{0.32f, 0.36f, 0.4f, 1};     // back, close
constexpr Color kOnFill{1, 1, 1, 1};                   // labels on filled buttons
constexpr Color kInk{0.1f, 0.1f, 0.13f, 1};            // text on light panels
constexpr Color kInkSoft{0.36f, 0.38f, 0.44f, 1};      // secondary text on light panels
constexpr Color kPaper{0.97f, 0.97f, 0.96f, 1};        // light panels and cards
constexpr Color kHighlight{0.98f, 0.78f, 0.16f, 1};    // values and emphasis on dark ground
constexpr Color kScrim{0.02f, 0.04f, 0.06f, 0.86f};    // under a panel that takes the screen
constexpr Color kVeil{0.02f, 0.04f, 0.06f, 0.55f};     // under a card, the scene still seen
constexpr Color kDanger{0.8f, 0.2f, 0.2f, 1};          // errors

enum class ButtonKind { Primary, Secondary, Quiet };

// A styled button's look follows its state: darker while a finger holds it, greyed while it
// refuses input; it goes back to the colours it had when it leaves that state.
class ButtonLook : public Component {
 public:
  SP_COMPONENT(ButtonLook)
  enum class State { Normal, Held, Off };
  static constexpr float kHeldShade = 0.78f;
  static constexpr float kOffOpacity = 0.45f;
  void LateUpdate() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
  State state() const { return state_; }

 private:
  State state_ = State::Normal;
  Color fill_{}, ink_{};
};

// Keeps a button at least kMinTouchDp tall on the host's screen at its density: where the canvas
// is shown smaller than on the reference phone (a sideways phone, a wide tablet) the rectangle
// grows from the edge it is anchored to, or about its middle.
class TouchTarget : public Component {
 public:
  SP_COMPONENT(TouchTarget)
  void OnEnable() override { Apply(); }
  void LateUpdate() override { Apply(); }
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
  // Which way it grows: from its anchor edge (the bottom, the top or the middle of its parent),
  // away from a button it is stacked with, or about its middle.
  enum class Grow { FromAnchor, Up, Down, Middle };
  Grow grow = Grow::FromAnchor;
  void Apply();
  // Canvas units that make kMinTouchDp on the engine's screen.
  static float MinimumHeight(const Engine& engine);

 private:
  bool seen_ = false;
  float designHeight_ = 0, designY_ = 0;  // as laid out, before any growth
  float appliedHeight_ = 0, appliedY_ = 0;
};

// A button in one of the three styles, kButtonHeight tall whatever `layout` says; the label's text
// is `text` (a key, when the caller adds a LocalizedText to the "Label" child).
Button& MakeStyledButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                         const std::string& text, ButtonKind kind);

// Two buttons one above the other keep the gap between them when they grow.
void StackButtons(Button& upper, Button& lower);

// The one panel of the start, end and notice screens: a veil over the whole screen, reaching
// past the canvas to the screen's edges when the screen is wider or taller than the canvas, and
// a paper card on it. Titles and text on the card are kInk.
Image& MakeVeil(GameObject& parent, const std::string& name, Color color = kScrim);
// The card's contents go on the returned object, over its shadow and paper.
GameObject& MakeCard(GameObject& parent, const std::string& name, const RectSpec& layout);

// A box of fixed size centred across the parent, `top` units below its top edge.
inline RectSpec TopCenter(float top, float width, float height) {
  return {{0.5f, 1}, {0.5f, 1}, {0, -top - height / 2}, {width, height}};
}

// Mirrors a horizontal offset for right-to-left readers: paired controls swap sides.
inline float Mirrored(float x, bool rightToLeft) {
  return rightToLeft ? -x : x;
}

}  // namespace sp::style
