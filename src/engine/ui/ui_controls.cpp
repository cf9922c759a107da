/*
 * Keeps a slider's value, range and rectangles in step. Changes of the value pass through Set,
 * which constrains and stores it, moves the fill and handle, and only then calls the listeners.
 * The setters for range and rounding send the stored value through Set again.
 */
#include "engine/ui/ui_controls.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/base/json_codec.h"
#include "engine/ui/ui.h"

namespace sp {

Slider::Slider() {
  Expose("SetValue", [this](const std::string& text) {
    size_t used = 0;
    float v = 0;
    try {
      v = std::stof(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole text must be a number: "0.5x" uses 3 of 4 characters and throws.
    if (used == 0 || used != text.size())
      throw std::invalid_argument("Slider.SetValue: \"" + text + "\" is not a number");
    SetValue(v);
  });
}

float Slider::Constrain(float v) const {
  // A NaN would pass through clamp unchanged.
  if (std::isnan(v)) v = min_;
  // The range may run backwards, while clamp needs its lower bound first.
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers_) v = std::nearbyint(v);  // halves to even, as the original engine rounds
  return v;
}

void Slider::Set(float v, bool notify) {
  float next = Constrain(v);
  // An unchanged value, such as a push past the end it is already at, tells no one.
  if (next == value_) return;
  value_ = next;
  UpdateVisuals();
  if (!notify) return;
  auto listeners = onValueChanged;  // a listener may change the list
  // Passes the stored value, so if one listener sets the slider again, the later ones hear the
  // newest value.
  for (auto& fn : listeners)
    if (fn) fn(value_);
}

void Slider::SetValue(float v) {
  Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
  Set(v, false);
}

void Slider::SetMinValue(float v) {
  if (!std::isfinite(v) || v == min_) return;
  min_ = v;
  Set(value_, true);
  // Set returns early when the value still fits, yet its place in the range has shifted: 5 in 0 to
  // 10 sits at 0.5, in 0 to 20 at 0.25.
  UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
  if (!std::isfinite(v) || v == max_) return;
  max_ = v;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetWholeNumbers(bool whole) {
  if (whole == wholeNumbers_) return;
  wholeNumbers_ = whole;
  Set(value_, true);
}

float Slider::normalizedValue() const {
  if (min_ == max_) return 0;
  return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
  if (std::isnan(t)) return;
  SetValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::UpdateVisuals() {
  float t = normalizedValue();
  if (RectTransform* fill = fillRect.get()) {
    fill->anchorMin.x = 0;
    fill->anchorMax.x = t;
  }
  if (RectTransform* handle = handleRect.get()) {
    handle->anchorMin.x = t;
    handle->anchorMax.x = t;
  }
}

void Slider::DumpState(boost::json::object& out) const {
  out["value"] = JsonFloat(value_);
  out["minValue"] = JsonFloat(min_);
  out["maxValue"] = JsonFloat(max_);
  out["wholeNumbers"] = wholeNumbers_;
  out["interactable"] = interactable;
}

}  // namespace sp
