#include "engine/ui/ui_style.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/engine.h"
#include "engine/ui/ui_layout.h"

namespace sp::style {

Button& MakeStyledButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                         const std::string& text, ButtonKind kind) {
  const Color fill = kind == ButtonKind::Primary     ? kPrimaryFill
                     : kind == ButtonKind::Secondary ? kSecondaryFill
                                                     : kQuietFill;
  RectSpec sized = layout;
  if (layout.anchorMin.y == layout.anchorMax.y) sized.size.y = kButtonHeight;
  Button& button = MakeButton(parent, name, sized, text, fill);
  if (GameObject* label = button.gameObject().FindChild("Label")) {
    auto* text_label = label->GetComponent<RichTextLabel>();
    text_label->color = kOnFill;
    // One size on every button, so that two side by side or one over the other look alike.
    text_label->fontSize = kButtonText;
    // The label keeps a margin inside the button, so that a long translation wraps before it
    // touches the edge.
    SetRect(*label, {{0, 0}, {1, 1}, {0, 0}, {-2 * kGap, -kUnit}});
  }
  button.gameObject().AddComponent<ButtonLook>();
  button.gameObject().AddComponent<TouchTarget>();
  return button;
}

void StackButtons(Button& upper, Button& lower) {
  // One hanging from the bottom keeps that edge on the screen.
  auto* rect = lower.gameObject().GetComponent<RectTransform>();
  const bool bottom = rect && rect->anchorMax.y < 0.25f;
  for (auto [button, grow] :
       {std::pair{&upper, TouchTarget::Grow::Up},
        std::pair{&lower, bottom ? TouchTarget::Grow::FromAnchor : TouchTarget::Grow::Down}}) {
    auto* target = button->gameObject().GetComponent<TouchTarget>();
    if (!target) target = &button->gameObject().AddComponent<TouchTarget>();
    target->grow = grow;
  }
}

Image& MakeVeil(GameObject& parent, const std::string& name, Color color) {
  // Far past any screen's edges: the canvas is fitted inside the screen, never larger.
  constexpr float kBeyond = 40000;
  return MakePanel(parent, name, {{0, 0}, {1, 1}, {0, 0}, {kBeyond, kBeyond}}, color);
}

GameObject& MakeCard(GameObject& parent, const std::string& name, const RectSpec& layout) {
  GameObject& card = MakeRectObject(parent, name, layout);
  Image& shadow = MakePanel(card, name + "Shadow", {{0, 0}, {1, 1}, {0, -kUnit}, {kUnit, kUnit}},
                            Color{0, 0, 0, 0.3f});
  shadow.raycastTarget = false;
  MakePanel(card, name + "Paper", FullRect(), kPaper);
  return card;
}

float TouchTarget::MinimumHeight(const Engine& engine) {
  const CanvasFit fit =
      FitCanvas(engine, engine.screenWidth(), engine.screenHeight(), Vec2(1080, 1920));
  const float density = engine.screenDensity();
  if (!(fit.scale > 0) || !std::isfinite(density) || density <= 0) return 0;
  return kMinTouchDp * density / fit.scale;
}

void TouchTarget::Apply() {
  auto* rect = gameObject().GetComponent<RectTransform>();
  const Engine* engine = Engine::Current();
  // A height spread by the anchors belongs to the parent's layout.
  if (!rect || !engine || rect->anchorMin.y != rect->anchorMax.y) return;
  // Someone else moved or sized it since: that is the layout now.
  if (!seen_ || rect->sizeDelta.y != appliedHeight_ || rect->anchoredPosition.y != appliedY_) {
    seen_ = true;
    designHeight_ = rect->sizeDelta.y;
    designY_ = rect->anchoredPosition.y;
  }
  const float height = std::max(designHeight_, MinimumHeight(*engine));
  const float grown = height - designHeight_;
  // The edge it hangs from stays put: the bottom of the parent, its top, or the middle.
  const float anchor = rect->anchorMin.y;
  const float keep = grow == Grow::Up       ? 0.0f
                     : grow == Grow::Down   ? 1.0f
                     : grow == Grow::Middle ? 0.5f
                     : anchor < 0.25f       ? 0.0f
                     : anchor > 0.75f       ? 1.0f
                                            : 0.5f;
  rect->sizeDelta.y = height;
  rect->anchoredPosition.y = designY_ + (rect->pivot.y - keep) * grown;
  appliedHeight_ = rect->sizeDelta.y;
  appliedY_ = rect->anchoredPosition.y;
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
