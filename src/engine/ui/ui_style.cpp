#include "engine/ui/ui_style.h"

namespace sp::style {

Button& MakeStyledButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                         const std::string& text, ButtonKind kind) {
  const Color fill = kind == ButtonKind::Primary     ? kPrimaryFill
                     : kind == ButtonKind::Secondary ? kSecondaryFill
                                                     : kQuietFill;
  Button& button = MakeButton(parent, name, layout, text, fill);
  if (GameObject* label = button.gameObject().FindChild("Label")) {
    auto* text_label = label->GetComponent<RichTextLabel>();
    text_label->color = kOnFill;
    // A lone primary action speaks up; one of a pair keeps to the body size so that both fit
    // their translations.
    const bool wide = layout.anchorMin.x != layout.anchorMax.x || layout.size.x >= kWideButton;
    text_label->fontSize = kind == ButtonKind::Primary && wide ? kHeading : kBody;
    // The label keeps a margin inside the button, so that a long translation wraps before it
    // touches the edge.
    SetRect(*label, {{0, 0}, {1, 1}, {0, 0}, {-2 * kGap, -kUnit}});
  }
  button.gameObject().AddComponent<ButtonLook>();
  return button;
}

void ButtonLook::LateUpdate() {
  const Button* button = gameObject().GetComponent<Button>();
  Image* fill = gameObject().GetComponent<Image>();
  GameObject* labelObject = gameObject().FindChild("Label");
  RichTextLabel* label = labelObject ? labelObject->GetComponent<RichTextLabel>() : nullptr;
  if (!button || !fill) return;
  const State want = button->Refuses() ? State::Off : button->held ? State::Held : State::Normal;
  if (want == state_) return;
  if (state_ == State::Normal) {
    fill_ = fill->color;
    if (label) ink_ = label->color;
  }
  state_ = want;
  fill->color = fill_;
  if (label) label->color = ink_;
  if (want == State::Held) {
    fill->color = Color{fill_.r * kHeldShade, fill_.g * kHeldShade, fill_.b * kHeldShade, fill_.a};
  } else if (want == State::Off) {
    // Grey, whatever the kind: a refused button must not look like an action.
    const float grey = 0.3f * fill_.r + 0.59f * fill_.g + 0.11f * fill_.b;
    fill->color = Color{grey, grey, grey, fill_.a * kOffOpacity};
    if (label) label->color.a = ink_.a * 0.7f;
  }
}

}  // namespace sp::style
