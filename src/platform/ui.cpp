/*
 * Turns the state of interface components into JSON and carries out button presses. Each DumpState
 * fills the object it is handed with a chosen part of its component's fields, floats going through
 * JsonFloat and colours and vectors becoming arrays. Press is the one routine here that hands
 * control to outside code, through the handlers in onClick.
 */
#include "platform/ui.h"

#include "platform/json_codec.h"

namespace sp {
namespace {
boost::json::array ToJson(const Color& c) {
  return {JsonFloat(c.r), JsonFloat(c.g), JsonFloat(c.b), JsonFloat(c.a)};
}
boost::json::array ToJson(const Vec2& v) { return {JsonFloat(v.x), JsonFloat(v.y)}; }
const char* AlignName(TextAlign a) {
  switch (a) {
    case TextAlign::Left: return "left";
    case TextAlign::Center: return "center";
    case TextAlign::Right: return "right";
  }
  return "center";
}
}  // namespace

void RectTransform::DumpState(boost::json::object& out) const {
  out["anchorMin"] = ToJson(anchorMin);
  out["anchorMax"] = ToJson(anchorMax);
  out["anchoredPosition"] = ToJson(anchoredPosition);
  out["sizeDelta"] = ToJson(sizeDelta);
}

void RichTextLabel::DumpState(boost::json::object& out) const {
  out["text"] = text;
  out["isRightToLeftText"] = isRightToLeftText;
  out["color"] = ToJson(color);
  out["fontSize"] = JsonFloat(fontSize);
  out["alignment"] = AlignName(alignment);
}

void PlainTextLabel::DumpState(boost::json::object& out) const { out["text"] = text; }

void Image::DumpState(boost::json::object& out) const {
  out["color"] = ToJson(color);
  out["fillAmount"] = JsonFloat(fillAmount);
  // Tells only whether a picture is set, not which one.
  out["sprite"] = sprite != nullptr;
}

void CanvasGroup::DumpState(boost::json::object& out) const {
  out["alpha"] = JsonFloat(alpha);
  out["interactable"] = interactable;
  out["blocksRaycasts"] = blocksRaycasts;
}

Button::Button() {
  // The callback ignores its argument and drops the result of Press(), so a refused press is not
  // reported from here.
  Expose("Press", [this](const std::string&) { Press(); });
}

bool Button::Press() {
  if (!isActiveAndEnabled() || !interactable) return false;
  // The walk starts at the button's own object, so a group beside the button counts as much as one
  // on an ancestor.
  for (GameObject* o = &gameObject(); o; o = o->parent())
    if (auto* group = o->GetComponent<CanvasGroup>(); group && !group->interactable) return false;
  // Handlers may change the list (or destroy the button): call a copy.
  auto handlers = onClick;
  for (auto& h : handlers) h();
  return true;
}

void Button::DumpState(boost::json::object& out) const { out["interactable"] = interactable; }

}  // namespace sp
