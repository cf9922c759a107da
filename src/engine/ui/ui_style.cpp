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
  return button;
}

}  // namespace sp::style
