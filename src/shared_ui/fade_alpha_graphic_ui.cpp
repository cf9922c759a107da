/*
 * Fades are coroutines that add up frame time and write an interpolated value once a frame until
 * the duration is used up. The Routine functions only build them; the other two also start them on
 * a component, whose lifetime then bounds the fade.
 */
#include "shared_ui/fade_alpha_graphic_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {
namespace {
// Both callers divide only while counter < duration, with counter starting at 0, so duration is
// above zero here. The clamp keeps a long last frame from overshooting: 0.6 s into a 0.5 s fade
// gives 1, not 1.2.
float Progress(float counter, float duration) {
  return std::clamp(counter / duration, 0.0f, 1.0f);
}

// The Ref and the callback come by value, so the coroutine frame owns copies that outlast the
// caller's arguments across the waits.
Routine GraphicFade(Ref<Graphic> graphic, float alpha, float duration,
                    FadeAlphaGraphicUI::Callback callback) {
  const Color start = graphic->color;
  const Color target{start.r, start.g, start.b, alpha};
  float counter = 0;
  while (counter < duration) {
    counter += Engine::Get().deltaTime();
    const float t = Progress(counter, duration);
    // All four channels from the start colour: a change made meanwhile is overwritten.
    graphic->color = Color{start.r + (target.r - start.r) * t, start.g + (target.g - start.g) * t,
                           start.b + (target.b - start.b) * t, start.a + (target.a - start.a) * t};
    // This wait also follows the final step, so the callback finds the target value already in
    // place for a frame.
    co_await NextFrame{};
  }
  if (callback) callback();
}

Routine GroupFade(Ref<CanvasGroup> cg, float alpha, float duration,
                  FadeAlphaGraphicUI::Callback callback) {
  Log("Fade: " + FadeAlphaGraphicUI::FormatFloat(cg->alpha));
  const float start = cg->alpha;
  float counter = 0;
  while (counter < duration) {
    counter += Engine::Get().deltaTime();
    cg->alpha = start + (alpha - start) * Progress(counter, duration);
    co_await NextFrame{};
  }
  if (callback) callback();
}

// Component order decides the host: one placed ahead of the graphic takes the fade.
Component& FirstBehaviour(Graphic& graphic) {
  for (auto& c : graphic.gameObject().components())
    if (c->IsAlive() && !dynamic_cast<RectTransform*>(c.get())) return *c;
  return graphic;
}
}  // namespace

Routine FadeAlphaGraphicUI::CrossFadeAlphaFixedRoutine(Graphic& graphic, float alpha,
                                                       float duration, Callback callback) {
  return GraphicFade(Ref<Graphic>(&graphic), alpha, duration, std::move(callback));
}

Routine FadeAlphaGraphicUI::CrossFadeCanvasGroupFixedRoutine(CanvasGroup& cg, float alpha,
                                                             float duration, Callback callback) {
  return GroupFade(Ref<CanvasGroup>(&cg), alpha, duration, std::move(callback));
}

RoutineHandle FadeAlphaGraphicUI::CrossFadeAlphaFixed(Graphic& graphic, float alpha, float duration,
                                                      Callback callback) {
  return FirstBehaviour(graphic).StartRoutine(
      CrossFadeAlphaFixedRoutine(graphic, alpha, duration, std::move(callback)));
}

RoutineHandle FadeAlphaGraphicUI::CrossFadeCanvasGroupFixed(Component& host, CanvasGroup& cg,
                                                            float alpha, float duration,
                                                            Callback callback) {
  return host.StartRoutine(
      CrossFadeCanvasGroupFixedRoutine(cg, alpha, duration, std::move(callback)));
}

// NaN, infinities and zero are handled first because printf would write them as "NAN", "INF" and
// "-0". Beyond seven digits the exponent form appears: 12345678 becomes "1.234568E+07".
std::string FadeAlphaGraphicUI::FormatFloat(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";  // negative zero too
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7G", double(value));
  return buf;
}

}  // namespace sp
