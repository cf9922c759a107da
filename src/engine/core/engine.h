#pragma once
// The frame loop and the services every scene object reaches through it.
//
// One frame, Frame(dt): host messages, input, fixed steps, Start and Update, routines,
// LateUpdate, end-of-frame routines, scene loads, removal of destroyed objects. An exception that
// escapes any step is written to the error log and stops only that step.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/base/debug_assert.h"
#include "engine/base/random.h"
#include "engine/core/host_channel.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"

namespace sp {

class Engine {
  friend class GameObject;  // counts what it destroys

 public:
  Engine(ModuleSettings settings, std::span<const PackagedResource> packaged = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The running engine; one per process at a time.
  static Engine& Get();
  static Engine* Current();

  const ModuleSettings& settings() const { return settings_; }
  bool IsEditor() const { return settings_.platform != PlatformId::Android; }

  // Time, in seconds of game time.
  double time() const { return time_; }
  float deltaTime() const { return deltaTime_; }
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float dt) { fixedDeltaTime_ = dt; }
  uint64_t frameCount() const { return frameCount_; }
  int targetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  // Seconds a live frame lasts at the current target rate.
  double LiveFrameSeconds() const;

  // `askedGap`: dt ends a gap the engine asked for (NextFrameIn). It passes whole: the gap as
  // idle time, then a frame as long as the last one.
  void Frame(double dt, bool askedGap = false);

  // --- frames only when needed ---
  // After a frame: the seconds of game time until the engine next needs one. 0: the next
  // frame (something moves, work or input waits, the last frame changed something that may
  // still settle); more: a timed step due then (a routine's wait, a countdown); kNoFrame: nothing
  // changes until a wake (RequestFrame).
  static constexpr double kNoFrame = Component::kNoFrame;
  // `asker`, when given, names what asks for the next frame (for a test that expects none).
  double NextFrameIn(std::string* asker = nullptr) const;
  // Something arrived that a frame must take (a command, a touch, a background result); any
  // thread. The wake sink hears the first request after each frame's start, outside any lock.
  void RequestFrame();
  void SetWakeSink(std::function<void()> sink);
  // Calls the sink whether or not a request is already waiting (a resume after a pause).
  void Wake();
  // A service's own answer to NextFrameIn (a download under way, a camera running, input).
  using FrameNeed = std::function<double()>;
  void AddFrameNeed(const char* service, FrameNeed need);

  // The display in pixels; its orientation follows from the two sides.
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  void SetScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
  }
  // Pixels per density-independent pixel (Android's DisplayMetrics.density: 1 at 160 dpi), the
  // one density the interface's physical sizes are measured in.
  float screenDensity() const { return screenDensity_; }
  void SetScreenDensity(float pixelsPerDp) { screenDensity_ = pixelsPerDp; }
  static constexpr float kDefaultScreenDensity = 3;  // 480 dpi, a 1080 x 1920 phone of 5 inches
  // The edges of the screen that system bars or cut-outs cover, in pixels from each side.
  struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Insets&) const = default;
  };
  const Insets& safeAreaInsets() const { return safeArea_; }
  void SetSafeAreaInsets(const Insets& insets) { safeArea_ = insets; }

  // Labels are drawn this much larger where their rectangles have room (1 to 2; the layouts are
  // made at 1). Decorative motion is toned down when reducedMotion is set; game time and what
  // the host hears stay the same.
  float textScale() const { return textScale_; }
  void SetTextScale(float scale);
  bool reducedMotion() const { return reducedMotion_; }
  void SetReducedMotion(bool reduced) { reducedMotion_ = reduced; }

  // Message channel: safe from any thread; delivered in order at the start of the next frames.
  // A frame delivers at most kMessagesPerFrame, and past kMessagesAlwaysDelivered stops once
  // kMessageTimePerFrame has gone by, so a flooding host cannot stall the frame rate. A message
  // that finds the queue full (kMaxQueuedMessages, or kMaxQueuedBytes of text) is refused with
  // an error line and false.
  bool PostMessage(std::string object, std::string method, std::string text);
  static constexpr size_t kMessagesPerFrame = 1000;
  static constexpr size_t kMessagesAlwaysDelivered = 32;
  static constexpr std::chrono::milliseconds kMessageTimePerFrame{8};
  static constexpr size_t kMaxQueuedMessages = 10000;
  static constexpr size_t kMaxQueuedBytes = size_t(64) << 20;
  // Delivers at once (main thread only). False when no active object or method answers.
  bool DeliverMessage(const std::string& object, const std::string& method,
                      const std::string& text);

  SceneManager& scenes() { return *scenes_; }
  Resources& resources() { return resources_; }
  Random& random() { return random_; }
  // The way out to the host; a callback channel without a callback until one is set.
  HostChannel& hostChannel() { return *hostChannel_; }
  void SetHostChannel(std::unique_ptr<HostChannel> channel) { hostChannel_ = std::move(channel); }

  // Copies a template object (same name, state of its builder) under the given parent, or at
  // the root of the original's scene.
  GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);
  // Destruction takes effect now (references read empty); memory goes at the end of this frame
  // or, when many objects went at once, of the next few: kFreedPerFrame plus an eighth of what
  // waits each frame, counting every object of a destroyed tree, an unloaded scene's too, and
  // from the next frame on when this one destroyed more than that.
  void Destroy(GameObject& object);
  static constexpr std::size_t kFreedPerFrame = 32;

  // A service of the engine (HTTP, gestures, physics, media...): made on first use from the
  // engine, lives until the engine goes, after every scene object.
  template <class S>
  S& Service() {
    auto it = services_.find(typeid(S));
    if (it == services_.end()) {
      auto service = std::make_shared<S>(*this);
      it = services_.emplace(std::type_index(typeid(S)), service).first;
      serviceOrder_.push_back(service);
    }
    return *static_cast<S*>(it->second.get());
  }
  // The service when it has been made, else null.
  template <class S>
  S* FindService() {
    auto it = services_.find(typeid(S));
    return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
  }

  // Services outside the core register a per-frame pump (HTTP, input, physics, media). Freed
  // hooks run at the end of a frame that freed the last destroyed object waiting: what only
  // destroyed objects held is unused from then on.
  enum class Phase { Input, FixedStep, Update, Late, Freed };
  using Hook = std::function<void()>;
  void AddHook(Phase phase, Hook hook);

  // Runs `fn`, reporting an escaping exception as "<what>: <message>" in the error log.
  static bool Guard(const std::string& what, const std::function<void()>& fn);
  // The same for a component step, naming it "<type>.<step>" only when something went wrong:
  // the per-frame steps build no text.
  template <class Fn>
  static bool GuardStep(const char* type, const char* step, Fn&& fn) {
    try {
      fn();
      return true;
    } catch (...) {
      ReportCurrentException(std::string(type) + "." + step);
      return false;
    }
  }
  // Inside a catch block: writes the exception being handled to the error log.
  static void ReportCurrentException(const std::string& what);

  // --- used by the object model and routines ---
  void Register(Component& c);
  // Marks the component live (OnEnable delivered) or not, entering or leaving the lists of the
  // per-frame steps its type defines.
  void SetLive(Component& c, bool live);
  RoutineHandle Schedule(Routine routine, Component& host);
  RoutineHandle ScheduleChild(Routine::Handle child);  // on the host of the routine now running
  void Stop(const RoutineHandle& handle);
  void StopAll(const Component& host);
  bool HasRoutines(const Component& host) const;  // one of its routines has not ended yet
  void Bury(std::unique_ptr<GameObject> object);
  bool buildingScene() const { return buildingScene_ > 0; }
  void BeginBuild() { ++buildingScene_; }
  void EndBuild() {
    SP_ASSERT(buildingScene_ > 0, "a scene build ends only after it began");
    --buildingScene_;
  }

 private:
  struct Message {
    std::string object, method, text;
  };
  struct Scheduled {
    Routine::Handle handle;
    Ref<Component> host;
    RoutineHandle state;
    bool dead = false;
  };
  // The live components that run one per-frame step, in registration order. Leaving clears the
  // entry (compacted at the end of the frame), so a walk is never disturbed by a removal; an
  // entry made during a walk lands by its order, and the walk stops at the last entry it began
  // with, so what was registered during the walk waits for the next one.
  struct StepList {
    struct Entry {
      std::uint64_t order;
      Component* component;
    };
    std::vector<Entry> entries;
    std::size_t cursor = 0;
    bool walking = false;
    bool holes = false;
  };
  enum StepIndex { kStart, kFixedUpdate, kUpdate, kLateUpdate, kStepCount };
  void Enter(StepIndex step, Component& c);
  void Leave(StepIndex step, Component& c);
  template <class Fn>
  void Walk(StepIndex step, const char* name, Fn&& fn);
  size_t DrainMessages();  // how many it took
  void RunHooks(Phase phase, const char* what);
  void RunRoutines(bool endOfFrame);
  bool Resume(size_t index);
  void Finish(Scheduled& s);
  void FreeSomeDead();
  bool StepListsHold() const;
  void PassIdle(double seconds);  // for the debug-build check at the end of a frame

  ModuleSettings settings_;
  Resources resources_;
  Random random_;
  std::unique_ptr<HostChannel> hostChannel_;
  std::unique_ptr<SceneManager> scenes_;

  double time_ = 0;
  float deltaTime_ = 0;
  float fixedDeltaTime_ = 0.02f;
  double fixedAccumulator_ = 0;
  double lastStep_ = 0;  // the last frame's dt
  uint64_t frameCount_ = 0;
  int targetFrameRate_ = -1;
  int buildingScene_ = 0;
  int screenWidth_ = 1080;
  float textScale_ = 1;
  bool reducedMotion_ = false;
  int screenHeight_ = 1920;
  float screenDensity_ = kDefaultScreenDensity;
  Insets safeArea_;

  mutable std::mutex messagesMutex_;
  std::deque<Message> messages_;
  size_t queuedBytes_ = 0;      // under messagesMutex_
  size_t refusedMessages_ = 0;  // since the last frame, under messagesMutex_
  std::uint64_t registered_ = 0;
  StepList steps_[kStepCount];
  std::vector<Scheduled> routines_;
  Component* runningHost_ = nullptr;
  std::deque<std::unique_ptr<GameObject>> graveyard_;  // destroyed, oldest first
  std::deque<std::pair<Phase, Hook>> hooks_;           // stable while a hook adds hooks
  std::vector<std::pair<const char*, FrameNeed>> frameNeeds_;
  bool eventful_ = false;  // the last frame delivered, resumed, started or loaded something
  std::atomic<bool> frameRequested_{false};
  mutable std::mutex wakeMutex_;
  std::function<void()> wakeSink_;  // under wakeMutex_
  std::size_t dead_ = 0;            // objects in graveyard_'s trees, counted as they are destroyed
  std::size_t destroyedInFrame_ = 0;
  std::map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::shared_ptr<void>> serviceOrder_;  // destroyed newest first
};

// RequestFrame on the running engine, if there is one: for code outside the engine's reach
// (a worker thread's finished job).
void RequestEngineFrame();

}  // namespace sp
