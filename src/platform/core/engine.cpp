#include "platform/core/engine.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "platform/core/log.h"

namespace sp {
namespace {
std::atomic<Engine*> g_current{nullptr};
}

// Claims the process-wide slot before the scene manager is built. If another engine holds the
// slot, the exchange fails and the throw leaves that engine registered, since this destructor
// never runs.
Engine::Engine(ModuleSettings settings, std::span<const PackagedResource> packaged)
    : settings_(std::move(settings)),
      resources_(packaged, settings_.resourcesFolder),
      random_(settings_.randomSeed.value_or(std::random_device{}())),
      javaHost_(std::make_unique<InProcessJavaHost>("com.velmora.unity.CustomUnityPlayer")) {
  Engine* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this))
    throw std::runtime_error("a stickerplay module is already running in this process");
  scenes_ = std::make_unique<SceneManager>(*this);
  screenWidth_ = settings_.screenWidth;
  screenHeight_ = settings_.screenHeight;
  Logger::SetEnabled(true);
}

// Order matters: routine frames go while the objects their locals may refer to still exist, and
// g_current is cleared last, so OnDisable and OnDestroy handlers can still call Get().
Engine::~Engine() {
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  scenes_.reset();  // destroys every object, running OnDisable/OnDestroy
  graveyard_.clear();
  hooks_.clear();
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

// A target rate of 0 or less falls back to the default rate, and the divisor is held to at least
// 1: 50 gives 0.02 seconds, and 0 for both gives 1 second.
double Engine::LiveFrameSeconds() const {
  int fps = targetFrameRate_ > 0 ? targetFrameRate_ : settings_.defaultFrameRate;
  return 1.0 / std::max(1, fps);
}

// True when fn ran to its end; an exception is logged under the name in `what` and goes no
// further.
bool Engine::Guard(const std::string& what, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    ReportCurrentException(what);
  }
  return false;
}

// Call only from inside a catch block: the bare throw rethrows the exception in flight, and with
// none it would end the process.
void Engine::ReportCurrentException(const std::string& what) {
  try {
    throw;
  } catch (const std::exception& e) {
    LogError("Exception in " + what + ": " + e.what());
  } catch (...) {
    LogError("Exception in " + what + ": unknown error");
  }
}

void Engine::PostMessage(std::string object, std::string method, std::string text) {
  std::lock_guard lock(messagesMutex_);
  messages_.push_back({std::move(object), std::move(method), std::move(text)});
}

bool Engine::DeliverMessage(const std::string& object, const std::string& method,
                            const std::string& text) {
  GameObject* target = scenes_->Find(object);
  if (!target) {
    Log("Message dropped: no active object named \"" + object + "\" for " + method);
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
  if (!delivered) Log("Message dropped: " + object + " has no method \"" + method + "\"");
  return delivered;
}

void Engine::DrainMessages() {
  std::deque<Message> batch;
  {
    std::lock_guard lock(messagesMutex_);
    batch.swap(messages_);
  }
  for (auto& m : batch) DeliverMessage(m.object, m.method, m.text);
}

void Engine::AddHook(Phase phase, Hook hook) {
  hooks_.emplace_back(phase, std::move(hook));
}

void Engine::RunHooks(Phase phase, const char* what) {
  // A hook may create a service that adds hooks: index, and call a copy.
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].first == phase) {
      Hook hook = hooks_[i].second;
      Guard(what, hook);
    }
}

void Engine::Register(Component& c) {
  components_.emplace_back(&c);
}

void Engine::ForEachLive(const std::function<void(Component&)>& fn, const char* step) {
  std::vector<Ref<Component>> snapshot = components_;
  for (auto& ref : snapshot) {
    Component* c = ref.get();
    if (!c || !c->live_) continue;
    GuardStep(c->TypeName(), step, [&] { fn(*c); });
  }
}

void Engine::Frame(double dt) {
  if (dt < 0) dt = 0;
  time_ += dt;
  deltaTime_ = static_cast<float>(dt);
  ++frameCount_;

  DrainMessages();
  RunHooks(Phase::Input, "input");

  fixedAccumulator_ += dt;
  for (int steps = 0; fixedAccumulator_ + 1e-9 >= fixedDeltaTime_; ++steps) {
    if (steps == 10) {  // a long stall: drop the backlog rather than spiral
      fixedAccumulator_ = 0;
      break;
    }
    fixedAccumulator_ -= fixedDeltaTime_;
    ForEachLive([](Component& c) { c.FixedUpdate(); }, "FixedUpdate");
    RunHooks(Phase::FixedStep, "fixed step");
  }

  ForEachLive(
      [](Component& c) {
        if (!c.started_) {
          c.started_ = true;
          c.Start();
        }
      },
      "Start");
  ForEachLive(
      [](Component& c) {
        if (c.started_) c.Update();
      },
      "Update");
  RunHooks(Phase::Update, "update");
  RunRoutines(false);
  ForEachLive(
      [](Component& c) {
        if (c.started_) c.LateUpdate();
      },
      "LateUpdate");
  RunHooks(Phase::Late, "late update");
  RunRoutines(true);

  scenes_->RunPendingLoads();
  graveyard_.clear();
  std::erase_if(components_, [](const Ref<Component>& r) { return !r; });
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

// Takes ownership of the child even when it throws. The child runs under the host of the routine
// now being resumed, so it ends with that host.
RoutineHandle Engine::ScheduleChild(Routine::Handle child) {
  if (!runningHost_) {
    if (child) child.destroy();
    throw std::logic_error("a routine awaited a routine outside the frame loop");
  }
  return Schedule(Routine(child), *runningHost_);
}

// Only marks the routine: it may be stopping itself, and a running coroutine must not be
// destroyed. Resume or the sweep in RunRoutines frees it later.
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

// Runs one step; false means the routine is over and its frame destroyed. Works by index because
// the step may schedule routines and reallocate the vector.
bool Engine::Resume(size_t index) {
  Routine::Handle h = routines_[index].handle;
  Component* host = routines_[index].host.get();
  const char* hostType = host ? host->TypeName() : nullptr;  // a literal: outlives the host
  auto& promise = h.promise();
  // The old wait is cleared first, because the step sets the next one before it suspends.
  promise.ready = nullptr;
  promise.atEndOfFrame = false;
  // Saved and restored because resumes nest: a routine that awaits a child starts it from within
  // its own step.
  Component* previous = runningHost_;
  runningHost_ = host;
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

// Clearing the handle makes a second call harmless, as the frame is destroyed once.
void Engine::Finish(Scheduled& s) {
  if (s.handle) s.handle.destroy();
  s.handle = {};
  s.dead = true;
  s.state->done = true;
}

void Engine::RunRoutines(bool endOfFrame) {
  // Routines scheduled during this pass have had their first step in Schedule, so they wait for
  // the next pass.
  size_t count = routines_.size();
  for (size_t i = 0; i < count && i < routines_.size(); ++i) {
    Scheduled& s = routines_[i];
    if (s.dead || !s.handle) continue;
    // A disabled host ends its routines rather than pausing them; enabling it again does not bring
    // them back.
    if (!s.host || !s.host->isActiveAndEnabled()) {
      Finish(s);
      continue;
    }
    auto& promise = s.handle.promise();
    if (promise.atEndOfFrame != endOfFrame) continue;
    if (!endOfFrame && promise.ready && !promise.ready()) continue;
    Resume(i);
  }
  // Frees routines marked by Stop or StopAll after the loop had passed them; only then can entries
  // be erased, as no index is in use any more.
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
    copy->MakeTemplate(original.templateBuilder_);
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
  auto take = [&](std::vector<std::unique_ptr<GameObject>>& list) {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == &object) {
        auto owned = std::move(*it);
        list.erase(it);
        owned->parent_ = nullptr;
        owned->scene_ = nullptr;
        graveyard_.push_back(std::move(owned));
        return;
      }
  };
  if (object.parent_)
    take(object.parent_->children_);
  else if (object.scene_)
    take(object.scene_->roots_);
}

void Engine::Bury(std::unique_ptr<GameObject> object) {
  graveyard_.push_back(std::move(object));
}

}  // namespace sp
