#pragma once
// The look every experience shares on the 1080 x 1920 canvas: one type scale, one spacing grid
// and the button styles, so that a title, a hint or a primary action looks the same in the dice
// game, the wall-flick game and the scanner.
#include <string>

#include "engine/ui/ui_builder.h"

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

// Button heights and the widths of the common button rows.
constexpr float kPrimaryHeight = 17 * kUnit;    // 136
constexpr float kSecondaryHeight = 15 * kUnit;  // 120
constexpr float kWideButton = 75 * kUnit;       // 600: a lone action
constexpr float kHalfButton = 60 * kUnit;       // 480: one of a pair across the screen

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
  State state() const { return state_; }

 private:
  State state_ = State::Normal;
  Color fill_{}, ink_{};
};

// A button in one of the three styles; the label's text is `text` (a key, when the caller adds
// a LocalizedText to the "Label" child).
Button& MakeStyledButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                         const std::string& text, ButtonKind kind);

// A box of fixed size centred across the parent, `top` units below its top edge.
inline RectSpec TopCenter(float top, float width, float height) {
  return {{0.5f, 1}, {0.5f, 1}, {0, -top - height / 2}, {width, height}};
}

// Mirrors a horizontal offset for right-to-left readers: paired controls swap sides.
inline float Mirrored(float x, bool rightToLeft) {
  return rightToLeft ? -x : x;
}

}  // namespace sp::style
