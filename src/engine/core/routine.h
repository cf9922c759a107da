#pragma once
// Timed routines: C++20 coroutines hosted by a component and resumed by the frame loop, only
// between frames and only on the main thread.
//
//   Routine Blink(Image& img) {
//     co_await Seconds{0.5};      // game time
//     co_await NextFrame{};
//     co_await WaitUntil{[&] { return request->isDone; }};
//   }
//   component.StartRoutine(Blink(img));
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace sp {

class Component;

// Shared between the scheduler and whoever keeps a RoutineHandle.
struct RoutineState {
  bool done = false;
};
using RoutineHandle = std::shared_ptr<RoutineState>;

class Routine {
 public:
  struct promise_type {
    std::function<bool()> ready;  // when set, the routine sleeps until it returns true
    bool atEndOfFrame = false;    // resume in the end-of-frame phase instead of the routine phase
    // The game time from which `ready` can hold by time alone: a wait's end, or a time passed
    // for the next frame; +infinity when only a change elsewhere (a download, a child) readies it.
    double dueAt = 0;
    std::exception_ptr error;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  explicit operator bool() const { return static_cast<bool>(h_); }
  Handle Release() { return std::exchange(h_, {}); }

  // Awaiting a routine inside another runs it on the same host and resumes when it ends.
  struct ChildAwaiter;
  ChildAwaiter operator co_await() &&;

 private:
  Handle h_;
};

struct Routine::ChildAwaiter {
  Routine child;
  RoutineHandle state;
  bool await_ready();
  void await_suspend(Handle parent);
  void await_resume() {}
};

inline Routine::ChildAwaiter Routine::operator co_await() && {
  return ChildAwaiter{std::move(*this), nullptr};
}

// Waits this many seconds of game time, and at least until the next frame.
struct Seconds {
  double seconds;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

struct NextFrame {
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

struct EndOfFrame {
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

// Tests the condition once per frame, from the next frame on.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

}  // namespace sp
