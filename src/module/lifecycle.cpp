/*
 * Decides whether a call may use the process's one module, and when that module may be freed. Each
 * admitted call is counted under one mutex, and its Use gives the count back when it ends. Close
 * bars new calls, stops the live run and waits for the count to reach zero. A depth kept per
 * thread tells when host code is running, where frames and destroys are refused.
 */
#include "module/lifecycle.h"

#include <mutex>
#include <string>
#include <utility>

#include "engine/base/debug_assert.h"
#include "engine/core/log.h"

namespace stickerplay {

namespace {

// A count and not a flag, since callbacks can nest: when the inner one ends, 2 becomes 1 and the
// thread is still inside.
thread_local int t_callbackDepth = 0;

// One module per process, so one gate.
struct State {
  std::mutex mutex;
  std::condition_variable idle;
  Module* live = nullptr;
  bool closing = false;
  int uses = 0;
  std::thread::id frames;  // the thread with the frames' turn; none when no one has it
  std::function<void()> stop;
};
State g_gate;

}  // namespace

CallbackScope::CallbackScope() {
  ++t_callbackDepth;
}
CallbackScope::~CallbackScope() {
  --t_callbackDepth;
}

bool InCallback() {
  return t_callbackDepth > 0;
}

bool RefusedInCallback(const char* call) {
  if (!InCallback()) return false;
  sp::LogHostError(std::string(call) +
                   " refused: called from inside a module callback (call it after the callback "
                   "returns)");
  return true;
}

// Emptying the source keeps its destructor from releasing, so a move leaves the count as it was.
Gate::Use::Use(Use&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      ownsTurn_(std::exchange(other.ownsTurn_, false)),
      refusal_(other.refusal_) {}

Gate::Use& Gate::Use::operator=(Use&& other) noexcept {
  if (this != &other) {
    Release();
    module_ = std::exchange(other.module_, nullptr);
    ownsTurn_ = std::exchange(other.ownsTurn_, false);
    refusal_ = other.refusal_;
  }
  return *this;
}

Gate::Use::~Use() {
  Release();
}

void Gate::Use::Release() {
  if (!module_) return;
  module_ = nullptr;
  std::lock_guard lock(g_gate.mutex);
  --g_gate.uses;
  // Only the Use that took the turn gives it back; a nested one on the same thread leaves it
  // alone.
  if (ownsTurn_) g_gate.frames = std::thread::id();
  ownsTurn_ = false;
  g_gate.idle.notify_all();
}

void Gate::Open(Module& module, std::function<void()> stop) {
  std::lock_guard lock(g_gate.mutex);
  SP_ASSERT(!g_gate.live, "the engine lets one module run at a time");
  g_gate.live = &module;
  g_gate.closing = false;
  g_gate.stop = std::move(stop);
}

Gate::Use Gate::Enter(const void* handle, Turn turn, std::thread::id who) {
  Use use;
  std::lock_guard lock(g_gate.mutex);
  if (!handle || handle != g_gate.live || g_gate.closing) return use;
  if (turn == Turn::Frames) {
    if (g_gate.frames != std::thread::id() && g_gate.frames != who) {
      use.refusal_ = Refusal::FramesElsewhere;
      return use;
    }
    if (g_gate.frames == std::thread::id()) {
      g_gate.frames = who;
      use.ownsTurn_ = true;
    }
  }
  ++g_gate.uses;
  use.module_ = g_gate.live;
  use.refusal_ = Refusal::None;
  return use;
}

Gate::Use Gate::EnterFrames(const void* handle, const char* call) {
  if (!handle) return Use();
  if (RefusedInCallback(call)) {
    Use refused;
    refused.refusal_ = Refusal::InCallback;
    return refused;
  }
  Use use = Enter(handle, Turn::Frames);
  if (use.refusal() == Refusal::FramesElsewhere)
    sp::LogHostError(std::string(call) + " refused: another thread is running the module's frames");
  return use;
}

Gate::Closed Gate::Close(const void* handle, const char* call) {
  if (RefusedInCallback(call)) return Closed::Refused;
  std::function<void()> stop;
  {
    std::lock_guard lock(g_gate.mutex);
    if (!handle || handle != g_gate.live || g_gate.closing) return Closed::NotOpen;
    // Set before the stop, so no new call gets in meanwhile, and a second Close returns NotOpen at
    // once.
    g_gate.closing = true;
    stop = g_gate.stop;
  }
  // Outside the gate's lock: the live run takes its own.
  if (stop) stop();
  std::unique_lock lock(g_gate.mutex);
  // The wait unlocks the mutex, which Release needs to lower the count.
  g_gate.idle.wait(lock, [] { return g_gate.uses == 0; });
  g_gate.live = nullptr;
  g_gate.closing = false;
  g_gate.stop = nullptr;
  return Closed::Done;
}

void Gate::Abandon(const void* handle) {
  std::function<void()> stop;
  {
    std::lock_guard lock(g_gate.mutex);
    if (!handle || handle != g_gate.live) return;
    // Never reset here, and nothing is waited for, as the caller's own use may be among those
    // counted.
    g_gate.closing = true;
    stop = g_gate.stop;
  }
  if (stop) stop();
}

}  // namespace stickerplay
