#pragma once
// The launch sliders: power and precision follow the pan while the finger drags.
#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/input/gestures.h"
#include "engine/ui/ui_controls.h"
#include "wall_flick/pan_gesture_script.h"

namespace sp {

class UIHandler : public Component {
 public:
  SP_COMPONENT(UIHandler)

  Ref<GameObject> PowerSliderGO;
  Ref<GameObject> PrecisionSliderGO;
  Ref<PanGestureScript> PanGesture;
  Ref<Slider> PowerSlider;      // found on PowerSliderGO at start
  Ref<Slider> PrecisionSlider;  // found on PrecisionSliderGO at start

  // Takes the sliders and subscribes to PanGesture's three events; a missing reference is
  // reported once and its part skipped.
  void Start() override;

  void OnPanStart();  // power 50, precision 0
  void OnPanProgress(float length, float speed,
                     Vec2 direction);  // power 50 - speed, precision length
  void OnPanStop() {}                  // the sliders keep their last values

 private:
  Subscription mPanStart, mPanProgress, mPanStop;
};

}  // namespace sp
