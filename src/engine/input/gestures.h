#pragma once
// Touch gestures: fingers, taps and swipes, turned into events once per frame.
//
// Screen space: pixels with the origin at the bottom-left corner and y pointing up. Touches and
// synthetic swipes may be queued from any thread; they are turned into events in the input phase
// of the next frame, on the main thread, where every handler runs. Subscribing and unsubscribing
// belong to the main thread.
//
// Bounded under any flood: moves of a finger that follow one another between two frames count as
// its last one; at most `kMaxFingers` fingers are down at once (a touch-down beyond is refused);
// past `kMaxQueuedInputs` inputs between two frames, each finger keeps only where it ended (its
// taps in between are lost). What is refused or dropped is told in one error line a frame.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/math.h"

namespace sp {

class Engine;

// Ends a subscription when it goes out of scope, so a handler never outlives its owner. It may
// outlive the event too: then it does nothing.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { Reset(); }
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void Reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  explicit operator bool() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// Any number of handlers, called in the order they subscribed. A handler removed while the event
// is being raised is not called any more, even in that same raise; one added then waits for the
// next raise.
template <class... Args>
class MulticastEvent {
 public:
  using Handler = std::function<void(Args...)>;

  [[nodiscard]] Subscription Subscribe(Handler handler) {
    auto slot = std::make_shared<Slot>(Slot{std::move(handler), true});
    slots_->push_back(slot);
    std::weak_ptr<Slots> list = slots_;
    std::weak_ptr<Slot> weak = slot;
    return Subscription([list, weak] {
      auto s = weak.lock();
      if (!s) return;
      s->alive = false;
      if (auto l = list.lock()) std::erase(*l, s);
    });
  }

  // `call` runs each handler; it lets the raiser guard each call on its own.
  template <class Call>
  void RaiseWith(Call&& call) {
    Slots snapshot = *slots_;
    for (auto& slot : snapshot)
      if (slot->alive) call(slot->handler);
  }
  void Raise(Args... args) {
    RaiseWith([&](const Handler& h) { h(args...); });
  }
  std::size_t size() const { return slots_->size(); }

 private:
  struct Slot {
    Handler handler;
    bool alive;
  };
  using Slots = std::vector<std::shared_ptr<Slot>>;
  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

// One finger on the screen. The service updates it every frame until it is lifted; a handler may
// keep the pointer to follow the finger, and after the lift it keeps its last values.
struct Finger {
  int index = 0;                   // the host's finger number
  Vec2 screenPosition{0, 0};       // now
  Vec2 lastScreenPosition{0, 0};   // at the end of the previous frame
  Vec2 startScreenPosition{0, 0};  // where it touched down
  double startTime = 0;            // game time of the touch-down
  // The host's time of the touch-down, in seconds, when it gave one (else not a number). With
  // the lift's own, the time between them tells a tap from a press, whatever frames they came in.
  double startEventTime = std::numeric_limits<double>::quiet_NaN();
  double age = 0;          // seconds of game time since the touch-down
  bool down = false;       // touched down this frame
  bool up = false;         // lifted this frame (or earlier, for a kept finger)
  bool tap = false;        // its lift counted as a tap
  bool swipe = false;      // its lift counted as a swipe
  bool cancelled = false;  // released by a cancel: its lift is neither tap nor swipe
};
using FingerPtr = std::shared_ptr<const Finger>;

struct SwipeEvent {
  // About unit length for a brisk swipe: screen pixels / (0.25 x screen height), y up.
  Vec2 delta{0, 0};
  FingerPtr finger;  // empty for a synthetic swipe
};

struct GestureFrame {
  std::vector<FingerPtr> fingers;  // touching the screen after this frame's touches
  float scalingFactor = 1;         // reference density / screen density
  float referenceDpi = 160;
};

// Cancel, as Android's ACTION_CANCEL: the finger is gone, and what it held lets go without acting
// (its lift raises onFingerUp, with `cancelled` set, and no tap, swipe or button press).
enum class TouchPhase { Down = 0, Move = 1, Up = 2, Cancel = 3 };

// Something in front of the gestures that may take a finger for itself (the interface does). A
// finger it takes raises no gesture event at all, from its touch-down to its lift.
class TouchClaimer {
 public:
  virtual ~TouchClaimer() = default;
  // At the finger's touch-down (main thread, input phase): true takes it.
  virtual bool Claim(const Finger& finger) = 0;
  // After a taken finger is lifted or cancelled, in the same frame, before the gesture events.
  virtual void Lifted(const Finger& finger) = 0;
};

class Gestures {
 public:
  explicit Gestures(Engine& engine);
  Gestures(const Gestures&) = delete;
  Gestures& operator=(const Gestures&) = delete;

  // --- input, from any thread ---
  // `eventSeconds`: when the touch happened on the host's clock (its event time), or not a number
  // for a touch that has none.
  void Touch(TouchPhase phase, int finger, float x, float y,
             double eventSeconds = std::numeric_limits<double>::quiet_NaN());
  void Swipe(float dx, float dy);
  // Cancels every finger down at this point of the input, as a surface that changed size does.
  void CancelAll();

  static constexpr int kMaxFingers = 32;
  static constexpr std::size_t kMaxQueuedInputs = 256;
  // Fingers numbered from 0 to `count` - 1 only; a touch of another is refused. 0: any number.
  // Main thread, before touches come.
  void SetFingerNumbers(int count) { fingerNumbers_ = count; }

  // --- events, main thread. Per frame: down, held, up, tap, swipe, then the gesture frame. ---
  MulticastEvent<const FingerPtr&> onFingerDown;
  MulticastEvent<const FingerPtr&> onFingerHeld;  // every frame for each finger still down
  MulticastEvent<const FingerPtr&> onFingerUp;
  MulticastEvent<const FingerPtr&> onFingerTap;
  MulticastEvent<const SwipeEvent&> onSwipe;
  MulticastEvent<const GestureFrame&> onGesture;  // every frame with at least one finger down

  // --- screen density and thresholds, main thread ---
  // 0 or less: the device reports none, and `kFallbackDpi` stands for it.
  void SetScreenDpi(float dpi) { screenDpi_ = dpi; }
  float screenDpi() const { return screenDpi_ > 0 ? screenDpi_ : kFallbackDpi; }
  void SetReferenceDpi(float dpi) { referenceDpi_ = dpi > 0 ? dpi : kDefaultReferenceDpi; }
  float referenceDpi() const { return referenceDpi_; }
  float scalingFactor() const { return referenceDpi_ / screenDpi(); }
  // Screen pixels to inches on the glass.
  float PixelsToInches(float pixels) const { return pixels * scalingFactor() / referenceDpi_; }

  static constexpr float kDefaultReferenceDpi = 160;
  static constexpr float kFallbackDpi = 160;
  // A lift within this many seconds of the touch-down, after at most `swipeThreshold` of
  // movement, is a tap; after more, a swipe.
  double tapSeconds = 0.25;
  double swipeSeconds = 0.5;
  float swipeThreshold = 50;  // pixels at the reference density (screen pixels x scaling factor)

  // At most one; null for none. The claimer must outlive the service or be unset first.
  void SetClaimer(TouchClaimer* claimer) { claimer_ = claimer; }

  // The fingers touching the screen now, in touch-down order (not those taken by the claimer).
  std::vector<FingerPtr> fingers() const { return {fingers_.begin(), fingers_.end()}; }

 private:
  struct Input {
    enum class Kind { Touch, Swipe, CancelAll } kind;
    TouchPhase phase;
    int finger;
    Vec2 value;
    double eventTime = std::numeric_limits<double>::quiet_NaN();
  };
  // What arrived between two frames. Past the limit, a finger's inputs fold into one that ends
  // where they end; those are applied after the queue.
  struct Pending {
    std::vector<Input> queue;
    std::unordered_map<int, std::size_t> lastOfFinger;  // its latest entry in `queue`
    std::vector<Input> folded;                          // at most one a finger
    bool cancelBeforeFolded = false;
    std::size_t dropped = 0;         // inputs folded or lost past the limit
    std::size_t refusedNumbers = 0;  // fingers outside 0 .. fingerNumbers_ - 1
  };
  void Queue(const Input& input);  // under queueMutex_
  void Fold(const Input& input);   // under queueMutex_
  void Pump();
  struct Batch;
  void Apply(const Input& input, Batch& batch);
  std::shared_ptr<Finger> Find(int index) const;
  void Lift(const std::shared_ptr<Finger>& finger, Batch& batch,
            double eventTime = std::numeric_limits<double>::quiet_NaN());
  void Cancel(const std::shared_ptr<Finger>& finger, Batch& batch);
  void Report(const Pending& pending, std::size_t refusedDowns) const;

  Engine& engine_;
  std::mutex queueMutex_;
  Pending pending_;
  std::atomic<int> fingerNumbers_{0};
  std::vector<std::shared_ptr<Finger>> fingers_;  // down, in touch-down order
  std::vector<std::shared_ptr<Finger>> claimed_;  // down and taken by the claimer
  TouchClaimer* claimer_ = nullptr;
  float screenDpi_ = 0;
  float referenceDpi_ = kDefaultReferenceDpi;
  bool busy_ = false;  // the last pump took input or has fingers down
};

}  // namespace sp
