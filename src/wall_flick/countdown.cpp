#include "wall_flick/countdown.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/core/engine.h"

namespace sp {

namespace {

// Truncation toward zero, kept inside the integer range so that a countdown left inactive for
// a very long time still shows a number.
std::int64_t TruncateSeconds(double seconds) {
  constexpr double kLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  if (std::isnan(seconds)) return 0;
  return static_cast<std::int64_t>(std::clamp(seconds, -kLimit, kLimit));
}

}  // namespace

void Countdown::StarCountdown(int seconds, std::function<void()> completion) {
  completionCallback = std::move(completion);
  duration = seconds;
  startTime = gameObject().engine().time();
  mRunning = true;
}

void Countdown::Update() {
  if (!mRunning) return;
  const double elapsed = gameObject().engine().time() - startTime;
  const double remaining = static_cast<double>(duration) - elapsed;
  if (label) label->text = std::to_string(TruncateSeconds(remaining));
  double fraction = remaining / static_cast<double>(duration);
  // A zero-length countdown in its starting frame: nothing has run out yet.
  if (std::isnan(fraction)) fraction = 1;
  if (fraction < 0) {
    mRunning = false;
    if (completionCallback) {
      // The action may restart the countdown: run a copy so that a new one is not destroyed
      // while it runs.
      auto completion = completionCallback;
      completion();
    }
  }
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (incLine) incLine->fillAmount = static_cast<float>(1 - fraction);
  if (decLine) decLine->fillAmount = static_cast<float>(fraction);
}

void Countdown::DumpState(boost::json::object& out) const {
  out["duration"] = duration;
  out["running"] = mRunning;
}

}  // namespace sp
