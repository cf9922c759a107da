#include "engine/core/engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/base/debug_assert.h"
#include "engine/core/log.h"

namespace sp {
namespace {
std::atomic<Engine*> g_current{nullptr};
}

Engine::Engine(ModuleSettings settings, std::span<const PackagedResource> packaged)
    : settings_(std::move(settings)),
      resources_(packaged, settings_.resourcesFolder),
      random_(settings_.randomSeed.value_or(std::random_device{}())),
      hostChannel_(std::make_unique<CallbackHostChannel>()) {
  Engine* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this))
    throw std::runtime_error("a stickerplay module is already running in this process");
  scenes_ = std::make_unique<SceneManager>(*this);
  screenWidth_ = settings_.screenWidth;
  SetTextScale(settings_.textScale);
  reducedMotion_ = settings_.reducedMotion;
  screenHeight_ = settings_.screenHeight;
  Logger::SetEnabled(true);
}

Engine::~Engine() {
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  scenes_.reset();  // destroys every object, running OnDisable/OnDestroy
  graveyard_.clear();
  hooks_.clear();
  frameNeeds_.clear();
  services_.clear();
  while (!serviceOrder_.empty()) serviceOrder_.pop_back();
  g_current = nullptr;
}

Engine& Engine::Get() {
  Engine* e = g_current.load();
  if (!e) throw std::logic_error("no stickerplay module is running");
  return *e;
}

Engine* Engine::Current() {
  return g_current.load();
}

void Engine::SetTextScale(float scale) {
  // Smaller than the layouts' own size, or past what they can hold, is taken as the nearest end.
  textScale_ = std::isfinite(scale) ? std::clamp(scale, kMinTextScale, kMaxTextScale) : 1;
}

double Engine::LiveFrameSeconds() const {
  int fps = targetFrameRate_ > 0 ? targetFrameRate_ : settings_.defaultFrameRate;
  return 1.0 / std::max(1, fps);
}

bool Engine::Guard(const std::string& what, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    ReportCurrentException(what);
  }
  return false;
}

void Engine::ReportCurrentException(const std::string& what) {
  try {
    throw;
  } catch (const std::exception& e) {
    LogError("Exception in " + what + ": " + e.what());
  } catch (...) {
    LogError("Exception in " + what + ": unknown error");
  }
}

bool Engine::PostMessage(std::string object, std::string method, std::string text) {
  const size_t bytes = object.size() + method.size() + text.size();
  size_t waiting = 0;
  bool queued = false;
  {
    std::lock_guard lock(messagesMutex_);
    if (messages_.size() < kMaxQueuedMessages && queuedBytes_ + bytes <= kMaxQueuedBytes) {
      queuedBytes_ += bytes;
      messages_.push_back({std::move(object), std::move(method), std::move(text)});
      queued = true;
    } else if (refusedMessages_++ > 0) {
      // One line per spell of a full queue; the next frame reports how many more were refused.
      return false;
    } else {
      waiting = messages_.size();
    }
  }
  if (queued) {
    RequestFrame();  // outside the lock: the wake sink is the host's code
    return true;
  }
  LogError("Message refused: the command queue is full (" + std::to_string(waiting) +
           " commands waiting); " + object + "." + method + " dropped");
  return false;
}

bool Engine::DeliverMessage(const std::string& object, const std::string& method,
                            const std::string& text) {
  GameObject* target = scenes_->Find(object);
  if (!target) {
    LogHostError("Message dropped: no active object named \"" + object + "\" for " + method);
    return false;
  }
  std::vector<Ref<Component>> comps;
  for (auto& c : target->components()) comps.emplace_back(c.get());
  bool delivered = false;
  for (auto& ref : comps) {
    Component* c = ref.get();
    if (!c) continue;
    if (const Component::Method* fn = c->FindMethod(method)) {
      delivered = true;
      Component::Method call = *fn;  // the handler may destroy its own component
      Guard(std::string(c->TypeName()) + "." + method, [&] { call(text); });
    }
  }
  if (!delivered) LogHostError("Message dropped: " + object + " has no method \"" + method + "\"");
  return delivered;
}

size_t Engine::DrainMessages() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  size_t refused = 0;
  size_t taken = 0;
  for (size_t delivered = 0; delivered < kMessagesPerFrame; ++delivered) {
    // A few commands always go through, so what a host sends between two frames arrives in
    // the next one; past those a flood waits for later frames instead of stalling this one.
    if (delivered >= kMessagesAlwaysDelivered && Clock::now() - start >= kMessageTimePerFrame)
      break;
    Message m;
    {
      std::lock_guard lock(messagesMutex_);
      if (delivered == 0) refused = std::exchange(refusedMessages_, 0);
      if (messages_.empty()) break;
      m = std::move(messages_.front());
      messages_.pop_front();
      queuedBytes_ -= m.object.size() + m.method.size() + m.text.size();
    }
    ++taken;
    DeliverMessage(m.object, m.method, m.text);
  }
  if (refused > 1)
    LogError("Message refused: " + std::to_string(refused - 1) +
             " more commands dropped while the command queue was full");
  return taken;
}

void Engine::AddHook(Phase phase, Hook hook) {
  hooks_.emplace_back(phase, std::move(hook));
}

void Engine::RunHooks(Phase phase, const char* what) {
  // A hook may create a service that adds hooks: index; the deque keeps earlier ones in place.
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].first == phase) Guard(what, hooks_[i].second);
}

void Engine::Register(Component& c) {
  c.order_ = ++registered_;
}

void Engine::SetLive(Component& c, bool live) {
  SP_ASSERT(!live || (c.IsAlive() && c.object_),
            "only a component that is alive and on an object goes live");
  c.live_ = live;
  const bool steps[kStepCount] = {
      // Update and LateUpdate wait for the component's start, whether or not it defines Start.
      live && !c.started_ && (c.runs_ & 0b1101u) != 0, live && (c.runs_ & 0b0010u) != 0,
      live && (c.runs_ & 0b0100u) != 0, live && (c.runs_ & 0b1000u) != 0};
  for (int i = 0; i < kStepCount; ++i) {
    const bool listed = (c.listed_ >> i) & 1u;
    if (steps[i] && !listed)
      Enter(StepIndex(i), c);
    else if (!steps[i] && listed)
      Leave(StepIndex(i), c);
  }
}

void Engine::Enter(StepIndex step, Component& c) {
  StepList& list = steps_[step];
  SP_ASSERT(!((c.listed_ >> step) & 1u), "a component enters a step list once");
  c.listed_ |= 1u << step;
  auto& entries = list.entries;
  // A row of objects rebuilt in one go (a new game's cards) leaves as many holes as it adds
  // entries: close them rather than grow past them, but never under a walk of this list, whose
  // cursor counts entries.
  if (entries.size() == entries.capacity() && list.holes && !list.walking) {
    std::erase_if(entries, [](const StepList::Entry& e) { return !e.component; });
    list.holes = false;
  }
  if (entries.empty() || entries.back().order < c.order_) {
    entries.push_back({c.order_, &c});
    return;
  }
  auto at = std::lower_bound(entries.begin(), entries.end(), c.order_,
                             [](const StepList::Entry& e, std::uint64_t o) { return e.order < o; });
  if (at != entries.end() && at->order == c.order_) {  // its cleared entry is still there
    at->component = &c;
    return;
  }
  const auto index = static_cast<std::size_t>(at - entries.begin());
  entries.insert(at, {c.order_, &c});
  if (list.walking && index <= list.cursor) ++list.cursor;
}

void Engine::Leave(StepIndex step, Component& c) {
  StepList& list = steps_[step];
  c.listed_ &= ~(1u << step);
  auto& entries = list.entries;
  auto at = std::lower_bound(entries.begin(), entries.end(), c.order_,
                             [](const StepList::Entry& e, std::uint64_t o) { return e.order < o; });
  SP_ASSERT(at != entries.end() && at->component == &c,
            "a component listed for a step has its entry in that step's list");
  if (at != entries.end() && at->component == &c) {
    at->component = nullptr;
    list.holes = true;
  }
}

template <class Fn>
void Engine::Walk(StepIndex step, const char* name, Fn&& fn) {
  StepList& list = steps_[step];
  if (list.entries.empty() || list.walking) return;
  const std::uint64_t last = list.entries.back().order;
  list.walking = true;
  for (list.cursor = 0; list.cursor < list.entries.size(); ++list.cursor) {
    const StepList::Entry entry = list.entries[list.cursor];
    if (entry.order > last) break;
    if (!entry.component) continue;
    Component& c = *entry.component;
    SP_ASSERT(c.live_ && ((c.listed_ >> step) & 1u),
              "a component in a step list is live and listed");
    GuardStep(c.TypeName(), name, [&] { fn(c); });
  }
  list.walking = false;
}

void Engine::Frame(double dt, bool askedGap) {
  if (dt < 0) dt = 0;
  if (askedGap) {
    // Nothing ran in the gap the engine asked for, so it passes first; then the frame that
    // ends it steps as long as the frames before it, as the frames of a host that drew every
    // one would have (what starts in it moves by a frame, not by the gap).
    const double step = std::min(dt, lastStep_ > 0 ? lastStep_ : LiveFrameSeconds());
    PassIdle(dt - step);
    dt = step;
  }
  lastStep_ = dt;
  time_ += dt;
  deltaTime_ = static_cast<float>(dt);
  ++frameCount_;
  // What arrives from here on asks for the next frame; what asked for this one may still
  // settle in the next.
  eventful_ = frameRequested_.exchange(false);
  destroyedInFrame_ = 0;

  if (DrainMessages() > 0) eventful_ = true;
  RunHooks(Phase::Input, "input");

  fixedAccumulator_ += dt;
  for (int steps = 0; fixedAccumulator_ + 1e-9 >= fixedDeltaTime_; ++steps) {
    if (steps == 10) {  // a long stall: drop the backlog rather than spiral
      fixedAccumulator_ = 0;
      break;
    }
    fixedAccumulator_ -= fixedDeltaTime_;
    Walk(kFixedUpdate, "FixedUpdate", [](Component& c) { c.FixedUpdate(); });
    RunHooks(Phase::FixedStep, "fixed step");
  }

  Walk(kStart, "Start", [this](Component& c) {
    eventful_ = true;
    c.started_ = true;
    Leave(kStart, c);
    if (c.runs_ & 0b0001u) c.Start();
  });
  Walk(kUpdate, "Update", [](Component& c) {
    if (c.started_) c.Update();
  });
  RunHooks(Phase::Update, "update");
  RunRoutines(false);
  Walk(kLateUpdate, "LateUpdate", [](Component& c) {
    if (c.started_) c.LateUpdate();
  });
  RunHooks(Phase::Late, "late update");
  RunRoutines(true);

  if (scenes_->RunPendingLoads()) eventful_ = true;
  FreeSomeDead();
  for (StepList& list : steps_)
    if (list.holes) {
      std::erase_if(list.entries, [](const StepList::Entry& e) { return !e.component; });
      list.holes = false;
    }
  SP_ASSERT(StepListsHold(),
            "between frames each step list is in registration order, whole and "
            "not walked, and holds what its components say they are listed in");
}

void Engine::PassIdle(double seconds) {
  if (!(seconds > 0)) return;
  time_ += seconds;
  // The fixed steps of the gap had nothing to move; the phase they leave is kept, by the
  // frame loop's own rule, so those after the gap fall where a frame-by-frame run puts them.
  fixedAccumulator_ += seconds;
  const double fixed = fixedDeltaTime_;
  if (fixed > 0) fixedAccumulator_ -= std::floor((fixedAccumulator_ + 1e-9) / fixed) * fixed;
}

double Engine::NextFrameIn(std::string* asker) const {
  auto now = [asker](const char* what, const char* type = "") {
    if (asker) *asker = std::string(what) + type;
    return 0.0;
  };
  if (eventful_) return now("the last frame's events");
  if (frameRequested_) return now("a request");
  if (!graveyard_.empty()) return now("objects to free");
  if (!steps_[kStart].entries.empty()) return now("a component to start");
  {
    std::lock_guard lock(messagesMutex_);
    if (!messages_.empty()) return now("a command");
  }
  double next = kNoFrame;
  for (const auto& r : routines_) {
    if (r.dead || !r.handle) continue;
    const auto& promise = r.handle.promise();
    const char* host = r.host ? r.host->TypeName() : "";
    if (promise.atEndOfFrame || !promise.ready) return now("a routine of ", host);
    if (promise.dueAt != std::numeric_limits<double>::infinity())
      next = std::min(next, promise.dueAt - time_);
    if (next <= 0) return now("a routine of ", host);
  }
  for (const auto& [service, need] : frameNeeds_) {
    next = std::min(next, need());
    if (next <= 0) return now("the service ", service);
  }
  for (int step : {kFixedUpdate, kUpdate, kLateUpdate})
    for (const StepList::Entry& e : steps_[step].entries) {
      if (!e.component) continue;
      next = std::min(next, e.component->NextFrameIn());
      if (next <= 0) return now("the steps of ", e.component->TypeName());
    }
  return next;
}

void Engine::RequestFrame() {
  if (!frameRequested_.exchange(true)) Wake();
}

void Engine::Wake() {
  std::function<void()> sink;
  {
    std::lock_guard lock(wakeMutex_);
    sink = wakeSink_;
  }
  if (sink) sink();
}

void Engine::SetWakeSink(std::function<void()> sink) {
  std::lock_guard lock(wakeMutex_);
  wakeSink_ = std::move(sink);
}

void Engine::AddFrameNeed(const char* service, FrameNeed need) {
  frameNeeds_.emplace_back(service, std::move(need));
}

void RequestEngineFrame() {
  if (Engine* engine = g_current.load()) engine->RequestFrame();
}

bool Engine::StepListsHold() const {
  for (int step = 0; step < kStepCount; ++step) {
    const StepList& list = steps_[step];
    if (list.walking || list.holes) return false;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      const StepList::Entry& e = list.entries[i];
      if (!e.component || e.component->order_ != e.order) return false;
      if (!((e.component->listed_ >> step) & 1u)) return false;
      if (i > 0 && list.entries[i - 1].order >= e.order) return false;
    }
  }
  return true;
}

// ---- routines ----

RoutineHandle Engine::Schedule(Routine routine, Component& host) {
  auto state = std::make_shared<RoutineState>();
  Routine::Handle h = routine.Release();
  if (!h || !host.IsAlive()) {
    if (h) h.destroy();
    state->done = true;
    return state;
  }
  routines_.push_back({h, Ref<Component>(&host), state});
  Resume(routines_.size() - 1);
  return state;
}

RoutineHandle Engine::ScheduleChild(Routine::Handle child) {
  if (!runningHost_) {
    if (child) child.destroy();
    throw std::logic_error("a routine awaited a routine outside the frame loop");
  }
  return Schedule(Routine(child), *runningHost_);
}

void Engine::Stop(const RoutineHandle& handle) {
  for (auto& r : routines_)
    if (r.state == handle) {
      r.dead = true;
      r.state->done = true;
    }
}

void Engine::StopAll(const Component& host) {
  for (auto& r : routines_)
    if (r.host.get() == &host) {
      r.dead = true;
      r.state->done = true;
    }
}

bool Engine::HasRoutines(const Component& host) const {
  return std::any_of(routines_.begin(), routines_.end(),
                     [&](const Scheduled& r) { return !r.dead && r.host.get() == &host; });
}

bool Engine::Resume(size_t index) {
  Routine::Handle h = routines_[index].handle;
  SP_ASSERT(h && !h.done(), "only a suspended routine is resumed");
  Component* host = routines_[index].host.get();
  const char* hostType = host ? host->TypeName() : nullptr;  // a literal: outlives the host
  auto& promise = h.promise();
  promise.ready = nullptr;
  promise.atEndOfFrame = false;
  promise.dueAt = 0;
  Component* previous = runningHost_;
  runningHost_ = host;
  eventful_ = true;
  h.resume();
  runningHost_ = previous;
  Scheduled& s = routines_[index];  // the vector may have grown during the step
  if (h.done()) {
    if (promise.error) {
      auto error = promise.error;
      Component* alive = routines_[index].host.get();
      std::string where = hostType ? std::string("routine of ") + hostType : std::string("routine");
      if (alive) where += " (" + alive->name() + ")";
      Guard(where, [&] { std::rethrow_exception(error); });
    }
    Finish(s);
    return false;
  }
  if (s.dead) {
    Finish(s);
    return false;
  }
  return true;
}

void Engine::Finish(Scheduled& s) {
  if (s.handle) s.handle.destroy();
  s.handle = {};
  s.dead = true;
  s.state->done = true;
}

void Engine::RunRoutines(bool endOfFrame) {
  size_t count = routines_.size();
  for (size_t i = 0; i < count && i < routines_.size(); ++i) {
    Scheduled& s = routines_[i];
    if (s.dead || !s.handle) continue;
    if (!s.host || !s.host->isActiveAndEnabled()) {
      Finish(s);
      continue;
    }
    auto& promise = s.handle.promise();
    if (promise.atEndOfFrame != endOfFrame) continue;
    if (!endOfFrame && promise.ready && !promise.ready()) continue;
    Resume(i);
  }
  for (auto& s : routines_)
    if (s.dead && s.handle) Finish(s);
  std::erase_if(routines_, [](const Scheduled& s) { return s.dead; });
}

// ---- objects ----

GameObject& Engine::Instantiate(const GameObject& original, GameObject* parent) {
  if (!original.isTemplate())
    throw std::logic_error("Instantiate: \"" + original.name + "\" is not a template");
  bool nested = buildingScene();
  GameObject* copy = nullptr;
  BeginBuild();
  try {
    if (parent) {
      copy = &parent->AddChild(original.name);
    } else {
      Scene* scene = original.scene() ? original.scene() : scenes_->activeScene();
      if (!scene) throw std::logic_error("Instantiate: no scene is loaded");
      copy = &scene->CreateObject(original.name);
    }
    copy->tag = original.tag;
    copy->transform.localPosition = original.transform.localPosition;
    copy->transform.localRotation = original.transform.localRotation;
    copy->transform.localScale = original.transform.localScale;
    copy->active_ = original.active_;
    copy->components_.reserve(original.components_.size());
    copy->BuildFrom(original.templateBuilder_);
  } catch (...) {
    EndBuild();
    throw;
  }
  EndBuild();
  if (!nested) copy->RefreshActivation();
  return *copy;
}

void Engine::Destroy(GameObject& object) {
  if (object.destroyed()) return;
  object.MarkDestroyed();
  std::unique_ptr<GameObject> owned;
  if (GameObject* parent = object.parent_) {
    // The slot stays empty until the parent's list is next read (GameObject::children).
    auto& list = parent->children_;
    std::size_t at = object.slot_;
    if (at >= list.size() || list[at].get() != &object)
      at = static_cast<std::size_t>(
          std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == &object; }) -
          list.begin());
    SP_ASSERT(at < list.size(), "a child is in its parent's list of children");
    if (at < list.size()) {
      owned = std::move(list[at]);
      parent->holes_ = true;
    }
  } else if (object.scene_) {
    auto& list = object.scene_->roots_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == &object; });
    SP_ASSERT(it != list.end(), "a root is in its scene's list of roots");
    if (it != list.end()) {
      owned = std::move(*it);
      list.erase(it);
    }
  }
  if (!owned) return;
  owned->parent_ = nullptr;
  owned->scene_ = nullptr;
  graveyard_.push_back(std::move(owned));
}

void Engine::Bury(std::unique_ptr<GameObject> object) {
  SP_ASSERT(object && object->destroyed(), "only a destroyed object is buried");
  graveyard_.push_back(std::move(object));
}

void Engine::FreeSomeDead() {
  // Freeing a whole album of cards at once costs a visible frame, so the dead go a share at a
  // time, oldest first: a fixed number plus an eighth of what waits. The wait stays a few frames
  // long, and the queue can only grow with what is destroyed in every frame. A share counts
  // objects, not trees (an unloaded scene's root holds the whole scene). A frame that destroyed
  // more than its share (a scene unloaded, an album dropped) has paid for that already, so the
  // freeing starts in the next one.
  std::size_t count = kFreedPerFrame + dead_ / 8;
  if (graveyard_.empty() || destroyedInFrame_ > count) return;
  for (; count > 0 && !graveyard_.empty(); --count) {
    std::unique_ptr<GameObject> dead = std::move(graveyard_.front());
    graveyard_.pop_front();
    // Its children come next, in order, before the next tree: each object still goes after its
    // parent, and a tree destroyed earlier is gone before a later one.
    auto& children = dead->children_;
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      if (*child) {
        (*child)->parent_ = nullptr;
        graveyard_.push_front(std::move(*child));
      }
    if (dead_ > 0) --dead_;
  }
  if (!graveyard_.empty()) return;
  dead_ = 0;
  RunHooks(Phase::Freed, "freed");
}

}  // namespace sp
