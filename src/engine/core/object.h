#pragma once
// Scene objects and their components.
//
// Lifecycle of a component: Awake once when its object is first active; OnEnable / OnDisable
// whenever it becomes (in)active-and-enabled; Start once before its first Update; Update,
// FixedUpdate, LateUpdate each frame while active-and-enabled; OnDestroy when it goes. Objects
// created while a scene is being built get Awake only once the whole scene exists, so references
// that the builder sets are in place.
#include <boost/json/object.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/debug_assert.h"
#include "engine/base/math.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace sp {

class GameObject;
class Scene;
class Engine;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  Vec3 localPosition{0, 0, 0};
  Quat localRotation{1, 0, 0, 0};
  Vec3 localScale{1, 1, 1};

  Vec3 position() const;  // world space
  void SetPosition(const Vec3& world);
  Quat rotation() const;  // world space
  void SetRotation(const Quat& world);
  Mat4 localToWorld() const;
  Vec3 localEulerAngles() const;  // degrees, 0..360
  void SetLocalEulerAngles(const Vec3& degrees);

 private:
  GameObject& owner_;
};

class Component : public Trackable {
 public:
  Component() = default;
  ~Component() override;

  virtual const char* TypeName() const = 0;

  GameObject& gameObject() const {
    SP_ASSERT(object_, "a component is used once it is on an object");
    return *object_;
  }
  Transform& transform() const;
  const std::string& name() const;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnCollisionEnter(GameObject& /*other*/) {}
  // Asked between frames of a live component whose type has per-frame steps: the seconds of
  // game time until its steps next change something. 0 (what a type says by not answering):
  // the next frame; more: a change due then (a countdown's next second); kNoFrame: nothing until
  // something else changes (it only follows other state). A step that changed something answers
  // 0 once more, so what follows it settles.
  static constexpr double kNoFrame = 1e300;
  virtual double NextFrameIn() const { return 0; }

  // Runs the routine's first step now; it stops when this component is destroyed or disabled.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Operations reachable through the message channel (host commands, script clicks).
  using Method = std::function<void(const std::string&)>;
  const Method* FindMethod(std::string_view method) const;

  // Visible state for inspection; components add their own members.
  virtual void DumpState(boost::json::object& /*out*/) const {}

 protected:
  void Expose(std::string method, Method fn);

 private:
  friend class GameObject;
  friend class Engine;
  // Which of the per-frame steps the type defines (Engine::kRuns*), fixed when it is added, and
  // which of the engine's step lists hold it now.
  unsigned runs_ = 0;
  unsigned listed_ = 0;
  std::uint64_t order_ = 0;  // registration order, the order in which the steps run
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // OnEnable delivered, OnDisable not yet
  std::vector<std::pair<std::string, Method>> methods_;
};

#define SP_COMPONENT(Name)                \
  const char* TypeName() const override { \
    return #Name;                         \
  }

class GameObject : public Trackable {
 public:
  GameObject(Engine& engine, std::string name);
  ~GameObject() override;

  std::string name;
  std::string tag;
  Transform transform{*this};

  Engine& engine() const { return engine_; }
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);
  bool destroyed() const { return !IsAlive(); }

  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const {
    if (holes_) CloseHoles();
    return children_;
  }
  GameObject* FindChild(std::string_view childName) const;  // direct child, by name
  Scene* scene() const;

  GameObject& AddChild(std::string childName);
  void SetParent(GameObject* newParent);

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    c->runs_ = StepsOf<T>();
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children())
      if (auto* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren() const {
    std::vector<T*> out;
    CollectInChildren(out);
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // A template builds its content with this function, and copies are made by running it again:
  // the one function object, which the template and its copies share.
  using TemplateBuilder = std::function<void(GameObject&)>;
  void MakeTemplate(TemplateBuilder builder);
  bool isTemplate() const { return templateBuilder_ != nullptr; }

  boost::json::object Dump() const;

 private:
  friend class Engine;
  friend class SceneManager;
  friend class Scene;
  friend class Component;
  // A step the type leaves to Component's empty default is never called: idle components cost
  // the frame nothing.
  template <class T>
  static constexpr unsigned StepsOf() {
    using Step = void (Component::*)();
    unsigned steps = 0;
    if constexpr (!std::is_same_v<decltype(&T::Start), Step>) steps |= 1u;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), Step>) steps |= 2u;
    if constexpr (!std::is_same_v<decltype(&T::Update), Step>) steps |= 4u;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), Step>) steps |= 8u;
    return steps;
  }
  template <class T>
  void CollectInChildren(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
    for (auto& child : children()) child->CollectInChildren(out);
  }
  void Attach(std::unique_ptr<Component> c);
  void BuildFrom(std::shared_ptr<const TemplateBuilder> builder);
  void RefreshActivation();
  void MarkDestroyed();
  void CloseHoles() const;

  Engine& engine_;
  bool active_ = true;
  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;  // set on roots
  // A destroyed child leaves an empty slot, closed the next time the list is read, so that
  // destroying a whole row of siblings costs each one a constant rather than a shift of the rest.
  mutable std::vector<std::unique_ptr<GameObject>> children_;
  mutable bool holes_ = false;
  std::size_t slot_ = 0;  // this object's index in its parent's children_
  std::vector<std::unique_ptr<Component>> components_;
  // Shared, not copied: a row of copies costs no builder each.
  std::shared_ptr<const TemplateBuilder> templateBuilder_;
};

}  // namespace sp
