/*
 * Turns a pan gesture into the positions of two sliders. Start finds the sliders and subscribes to
 * the gesture, after which each pan event writes new values derived from the pan's speed and
 * length. The sliders are tested in every event, so one can be absent while the other still
 * follows.
 */
#include "wall_flick/ui_handler.h"

#include "engine/core/log.h"

namespace sp {

void UIHandler::Start() {
  if (PowerSliderGO) PowerSlider = PowerSliderGO->GetComponent<Slider>();
  if (PrecisionSliderGO) PrecisionSlider = PrecisionSliderGO->GetComponent<Slider>();
  if (!PowerSlider) LogError("UIHandler: No PowerSlider");
  if (!PrecisionSlider) LogError("UIHandler: No PrecisionSlider");
  if (!PanGesture) {
    LogError("UIHandler: No PanGesture");
    return;
  }
  mPanStart = PanGesture->OnPanStart.Subscribe([this] { OnPanStart(); });
  mPanProgress =
      PanGesture->OnPanProgress.Subscribe([this](float length, float speed, Vec2 direction) {
        OnPanProgress(length, speed, direction);
      });
  mPanStop = PanGesture->OnPanStop.Subscribe([this] { OnPanStop(); });
}

void UIHandler::OnPanStart() {
  if (PowerSlider) PowerSlider->SetValue(50);
  if (PrecisionSlider) PrecisionSlider->SetValue(0);
}

void UIHandler::OnPanProgress(float length, float speed, Vec2 /*direction*/) {
  // A speed of 30 gives 20.
  if (PowerSlider) PowerSlider->SetValue(50 - speed);
  if (PrecisionSlider) PrecisionSlider->SetValue(length);
}

}  // namespace sp
