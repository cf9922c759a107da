#include "engine/core/routine.h"

#include <limits>

#include "engine/core/engine.h"

namespace sp {
namespace {
constexpr double kNotByTime = std::numeric_limits<double>::infinity();
}

void Seconds::await_suspend(Routine::Handle h) const {
  Engine& e = Engine::Get();
  double wake = e.time() + seconds;
  uint64_t frame = e.frameCount();
  h.promise().dueAt = wake;
  h.promise().ready = [&e, wake, frame] {
    // A tolerance keeps sums of frame steps such as 4 x 0.125 from missing their frame.
    return e.frameCount() > frame && e.time() + 1e-9 >= wake;
  };
}

void NextFrame::await_suspend(Routine::Handle h) const {
  Engine& e = Engine::Get();
  uint64_t frame = e.frameCount();
  h.promise().ready = [&e, frame] { return e.frameCount() > frame; };
}

void EndOfFrame::await_suspend(Routine::Handle h) const {
  h.promise().atEndOfFrame = true;
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  Engine& e = Engine::Get();
  uint64_t frame = e.frameCount();
  auto cond = condition;
  // Its condition turns on what a frame's work or a background result changes, never on time.
  h.promise().dueAt = kNotByTime;
  h.promise().ready = [&e, frame, cond] { return e.frameCount() > frame && (!cond || cond()); };
}

bool Routine::ChildAwaiter::await_ready() {
  return !child;
}

void Routine::ChildAwaiter::await_suspend(Handle parent) {
  state = Engine::Get().ScheduleChild(child.Release());
  auto s = state;
  parent.promise().dueAt = kNotByTime;
  parent.promise().ready = [s] { return s->done; };
}

}  // namespace sp
