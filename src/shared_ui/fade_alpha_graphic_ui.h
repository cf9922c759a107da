#pragma once
// Opacity fades of a graphic or of a canvas group over game time, then a callback. Each step
// writes start + (target - start) * t, with t = elapsed / duration clamped to 0..1; the first
// step runs in the frame of the call, the callback one frame after the step that reaches the
// target. Fades never cancel each other: two on the same element both write every frame.
#include <functional>
#include <string>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"

namespace sp {

class FadeAlphaGraphicUI {
 public:
  using Callback = std::function<void()>;

  // Hosted by the first behaviour on the graphic's object (its first component other than the
  // layout rectangle, the graphic itself at the latest): the fade stops with that host.
  static RoutineHandle CrossFadeAlphaFixed(Graphic& graphic, float alpha, float duration,
                                           Callback callback = nullptr);
  // Logs "Fade: " and the group's opacity when it starts; stops if `host` is disabled or goes.
  static RoutineHandle CrossFadeCanvasGroupFixed(Component& host, CanvasGroup& cg, float alpha,
                                                 float duration, Callback callback = nullptr);

  // The same fades, built but not started.
  static Routine CrossFadeAlphaFixedRoutine(Graphic& graphic, float alpha, float duration,
                                            Callback callback = nullptr);
  static Routine CrossFadeCanvasGroupFixedRoutine(CanvasGroup& cg, float alpha, float duration,
                                                  Callback callback = nullptr);

  // A float as the original runtime prints one by default: up to seven significant digits,
  // no trailing zeros ("1", "0.5", "0.3333333", "1E-05").
  static std::string FormatFloat(float value);
};

}  // namespace sp
