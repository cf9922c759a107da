#pragma once
// One-finger pans from the engine's Gestures service: pan start, per-frame progress (length,
// speed and direction of the drag so far) and pan stop, each a multicast event.
//
// Physical distances are in inches on the glass: pixels x scaling factor / reference density.
#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/input/gestures.h"

namespace sp {

class PanGestureScript : public Component {
 public:
  SP_COMPONENT(PanGestureScript)

  float PhysicalPanLenght = 3;  // inches of drag reported as length 100
  Vec2 PanStartPosition{0, 0};  // screen pixels
  double PanStartTime = 0;      // game time
  bool PanInProgress = false;
  FingerPtr PanFinger;  // the one finger tracked; empty when none
  // (length in percent of PhysicalPanLenght, speed in inches per second, direction in pixels
  // from PanStartPosition, not normalised)
  MulticastEvent<float, float, Vec2> OnPanProgress;
  MulticastEvent<> OnPanStart;
  MulticastEvent<> OnPanStop;

  // Inches between the finger's current position and its touch-down point.
  double GetPhysicalMove(const Finger& finger) const;
  // Inches for a distance in screen pixels, at the gesture service's current densities.
  double PixelsToInches(double pixels) const;

  // Subscribes to the six gesture events while enabled. Disabling keeps the tracked finger and
  // the pan in progress; enabling again drops a finger that was lifted meanwhile, silently.
  void OnEnable() override;
  void OnDisable() override;
  void DumpState(boost::json::object& out) const override;

  // The gesture handlers, public so the same steps can be driven without the service.
  void OnFingerDown(const FingerPtr& finger);
  void OnFingerHeld(const FingerPtr& /*finger*/) {}
  void OnFingerUp(const FingerPtr& finger);
  void OnFingerTap(const FingerPtr& /*finger*/) {}
  void OnSwipe(const SwipeEvent& /*swipe*/) {}
  void OnGesture(const GestureFrame& frame);

 private:
  Subscription mFingerDown, mFingerHeld, mFingerUp, mFingerTap, mSwipe, mGesture;
};

}  // namespace sp
