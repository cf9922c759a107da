#pragma once
// Interface controls that hold a value.
#include <boost/json/object.hpp>
#include <functional>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace sp {

class RectTransform;

// A horizontal bar showing a value between minValue and maxValue, filling from the left.
// The value is always within the range (rounded when wholeNumbers is set); changing the range
// or the rounding brings the value back into it.
class Slider : public Component {
 public:
  SP_COMPONENT(Slider)
  Slider();

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return wholeNumbers_; }
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool whole);

  float value() const { return value_; }
  // Clamps (and rounds) `v`; listeners hear of a change of the stored value.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  // The value's place in the range, 0 to 1 (0 for an empty range).
  float normalizedValue() const;
  void SetNormalizedValue(float t);

  // Refuses user input when false; values set by code still apply.
  bool interactable = true;
  std::vector<std::function<void(float)>> onValueChanged;

  // Rectangles that follow the value: the fill spans from the left edge to the value, the
  // handle sits at it (their anchors are set).
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;

  void OnEnable() override { UpdateVisuals(); }
  void DumpState(boost::json::object& out) const override;

 private:
  float Constrain(float v) const;
  void Set(float v, bool notify);
  void UpdateVisuals();

  float min_ = 0;
  float max_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
};

}  // namespace sp
