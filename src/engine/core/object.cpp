/*
 * Keeps the tree of game objects and drives their components' lifecycle. Parents own their
 * children and scenes their roots, while world transforms are computed on demand by climbing the
 * parents. Changes to activity, parent or components end in RefreshActivation, which compares the
 * wanted state with each component's flags and calls the hooks that are due. While a scene is
 * being built that step is skipped. Destruction first marks objects and components as expired;
 * their memory is not released here.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <functional>
#include <span>

#include "engine/base/json_codec.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace sp {

// ---- Transform ----

Mat4 Transform::localToWorld() const {
  // Read right to left: scale, then rotate, then move. With scale 2, no rotation and position
  // (1,0,0), the local point (1,0,0) lands on (3,0,0).
  Mat4 local = glm::translate(Mat4(1), localPosition) * glm::mat4_cast(localRotation) *
               glm::scale(Mat4(1), localScale);
  if (GameObject* p = owner_.parent()) return p->transform.localToWorld() * local;
  return local;
}

Vec3 Transform::position() const {
  if (GameObject* p = owner_.parent())
    return Vec3(p->transform.localToWorld() * Vec4(localPosition, 1));
  return localPosition;
}

void Transform::SetPosition(const Vec3& world) {
  // Undoes the parent's whole matrix, which must be invertible. Under an unrotated parent at
  // (10,0,0) with scale 2, world (14,0,0) is stored as local (2,0,0).
  if (GameObject* p = owner_.parent())
    localPosition = Vec3(glm::inverse(p->transform.localToWorld()) * Vec4(world, 1));
  else
    localPosition = world;
}

Quat Transform::rotation() const {
  // Multiplies rotations alone, so scale in the chain has no influence, unlike in position().
  if (GameObject* p = owner_.parent()) return p->transform.rotation() * localRotation;
  return localRotation;
}

void Transform::SetRotation(const Quat& world) {
  if (GameObject* p = owner_.parent())
    localRotation = glm::inverse(p->transform.rotation()) * world;
  else
    localRotation = world;
}

Vec3 Transform::localEulerAngles() const {
  return ToEulerDegrees(localRotation);
}
void Transform::SetLocalEulerAngles(const Vec3& degrees) {
  localRotation = EulerDegrees(degrees);
}

// ---- Component ----

Component::~Component() {
  // Normally gone from the step lists when it stopped being live; this covers a component freed
  // without being destroyed first.
  if (listed_ && object_) object_->engine().SetLive(*this, false);
}

Transform& Component::transform() const {
  return gameObject().transform;
}
const std::string& Component::name() const {
  return gameObject().name;
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // A component not yet attached only stores the flag; Attach applies it later.
  if (object_ && !object_->engine().buildingScene()) object_->RefreshActivation();
}

bool Component::isActiveAndEnabled() const {
  return IsAlive() && enabled_ && object_ && object_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return gameObject().engine().Schedule(std::move(routine), *this);
}
void Component::StopRoutine(const RoutineHandle& handle) {
  gameObject().engine().Stop(handle);
}
void Component::StopAllRoutines() {
  gameObject().engine().StopAll(*this);
}

void Component::Expose(std::string method, Method fn) {
  methods_.emplace_back(std::move(method), std::move(fn));
}

// The first method exposed under a name wins. The pointer leads into methods_, so a later Expose
// may invalidate it.
const Component::Method* Component::FindMethod(std::string_view method) const {
  for (auto& [name, fn] : methods_)
    if (name == method) return &fn;
  return nullptr;
}

// ---- GameObject ----

GameObject::GameObject(Engine& engine, std::string objectName)
    : name(std::move(objectName)), engine_(engine) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  return active_ && IsAlive() && (!parent_ || parent_->activeInHierarchy());
}

void GameObject::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (!engine_.buildingScene()) RefreshActivation();
}

Scene* GameObject::scene() const {
  // Only roots carry scene_, so the answer comes from the topmost ancestor.
  const GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o->scene_;
}

GameObject* GameObject::FindChild(std::string_view childName) const {
  for (auto& c : children())
    if (c->IsAlive() && c->name == childName) return c.get();
  return nullptr;
}

GameObject& GameObject::AddChild(std::string childName) {
  auto child = std::make_unique<GameObject>(engine_, std::move(childName));
  child->parent_ = this;
  // children() closes any holes first, which makes its size the index the new child will get.
  child->slot_ = children().size();
  children_.push_back(std::move(child));
  return *children_.back();
}

// Moves ownership between lists and leaves the local transform untouched, so the world position
// generally changes with the parent. A null parent makes the object a root of the scene it is
// already in.
void GameObject::SetParent(GameObject* newParent) {
  if (newParent == parent_ || destroyed()) return;
  // Checked before anything is changed, so a throw leaves the tree as it was.
  for (GameObject* p = newParent; p; p = p->parent_)
    if (p == this) throw std::logic_error("SetParent: " + name + " would become its own ancestor");
  std::unique_ptr<GameObject> self;
  auto take = [&](std::vector<std::unique_ptr<GameObject>>& list) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    if (it != list.end()) {
      self = std::move(*it);
      // Later siblings move up one place and their slots must follow: taking slot 1 of four turns
      // slots 2 and 3 into 1 and 2.
      for (it = list.erase(it); it != list.end(); ++it) (*it)->slot_ = size_t(it - list.begin());
    }
  };
  // Read while the old parent link still stands, since scene() climbs through it.
  Scene* ownScene = scene();
  if (parent_) {
    parent_->children();  // no holes while the list shifts
    take(parent_->children_);
  } else if (scene_) {
    take(scene_->roots_);
  }
  SP_ASSERT(self || (!parent_ && !scene_), "an object is in its parent's or its scene's list");
  if (!self) return;
  if (newParent) {
    parent_ = newParent;
    scene_ = nullptr;
    slot_ = newParent->children().size();
    newParent->children_.push_back(std::move(self));
  } else {
    parent_ = nullptr;
    scene_ = ownScene;
    if (ownScene) ownScene->roots_.push_back(std::move(self));
  }
  if (!engine_.buildingScene()) RefreshActivation();
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  c->object_ = this;
  // Registered and listed before the refresh, because Awake and OnEnable may already run inside
  // it.
  engine_.Register(*c);
  // Most objects carry a handful: one allocation instead of growing through 1, 2 and 4.
  if (components_.capacity() == 0) components_.reserve(4);
  components_.push_back(std::move(c));
  if (!engine_.buildingScene()) RefreshActivation();
}

// Brings the components, then the children, in line with the current activity. Hooks may add
// components or destroy this object, hence the loop by index and the repeated destroyed() checks.
void GameObject::RefreshActivation() {
  if (destroyed()) return;
  bool active = activeInHierarchy();
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->IsAlive()) continue;
    if (active && !c->awoken_) {
      // Set before the call, so a refresh triggered from within Awake does not run it again. A
      // disabled component on an active object is awoken too, but gets no OnEnable.
      c->awoken_ = true;
      Engine::GuardStep(c->TypeName(), "Awake", [c] { c->Awake(); });
      if (destroyed()) return;
      if (!c->IsAlive()) continue;
    }
    bool want = active && c->enabled_;
    if (want && !c->live_) {
      engine_.SetLive(*c, true);
      Engine::GuardStep(c->TypeName(), "OnEnable", [c] { c->OnEnable(); });
    } else if (!want && c->live_) {
      engine_.SetLive(*c, false);
      Engine::GuardStep(c->TypeName(), "OnDisable", [c] { c->OnDisable(); });
    }
    if (destroyed()) return;
  }
  // A child's Awake may move or destroy children: walk a snapshot, on the stack for the few
  // children most objects have.
  const auto& list = children();
  if (list.empty()) return;
  constexpr size_t kFew = 4;
  Ref<GameObject> few[kFew];
  std::vector<Ref<GameObject>> many;
  if (list.size() > kFew) many.resize(list.size());
  const std::span<Ref<GameObject>> kids =
      many.empty() ? std::span<Ref<GameObject>>(few, list.size()) : std::span(many);
  for (size_t i = 0; i < list.size(); ++i) kids[i] = Ref<GameObject>(list[i].get());
  for (auto& kid : kids)
    if (kid) kid->RefreshActivation();
}

// Hooks run before anything expires: each component gets OnDisable if live and OnDestroy if it was
// ever awoken, then the children follow, and this object expires last. A second call does nothing.
void GameObject::MarkDestroyed() {
  if (destroyed()) return;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->IsAlive()) continue;
    if (c->live_) {
      engine_.SetLive(*c, false);
      Engine::GuardStep(c->TypeName(), "OnDisable", [c] { c->OnDisable(); });
    }
    if (c->awoken_) Engine::GuardStep(c->TypeName(), "OnDestroy", [c] { c->OnDestroy(); });
    c->Expire();
  }
  // Walks the raw list by index and skips empty slots, since children() could close holes and
  // shift it midway.
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i]) children_[i]->MarkDestroyed();
  Expire();
  ++engine_.dead_;
  ++engine_.destroyedInFrame_;
}

void GameObject::CloseHoles() const {
  // Order is kept: a, empty, c becomes a, c, and the slot of c goes from 2 to 1.
  std::erase_if(children_, [](const std::unique_ptr<GameObject>& c) { return !c; });
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->slot_ = i;
  holes_ = false;
}

void GameObject::MakeTemplate(TemplateBuilder builder) {
  if (!builder) {  // nothing to build with: not a template, and the call fails as an empty one
    templateBuilder_.reset();
    throw std::bad_function_call();
  }
  BuildFrom(std::make_shared<const TemplateBuilder>(std::move(builder)));
}

void GameObject::BuildFrom(std::shared_ptr<const TemplateBuilder> builder) {
  // Stored before it runs, so isTemplate() already holds while the builder fills the object.
  templateBuilder_ = std::move(builder);
  (*templateBuilder_)(*this);
}

// Leaves out an empty tag, a world position at the origin and an enabled state of true. Children
// appear by name only, without their contents.
boost::json::object GameObject::Dump() const {
  boost::json::object out;
  out["name"] = name;
  if (!tag.empty()) out["tag"] = tag;
  out["active"] = activeInHierarchy();
  Vec3 p = transform.position();
  if (p != Vec3(0))
    out["position"] = boost::json::array{JsonFloat(p.x), JsonFloat(p.y), JsonFloat(p.z)};
  boost::json::object comps;
  for (auto& c : components_) {
    if (!c->IsAlive()) continue;
    boost::json::object state;
    if (!c->enabled()) state["enabled"] = false;
    c->DumpState(state);
    // Keyed by type name, so of several components of one type the last one stays.
    comps[c->TypeName()] = std::move(state);
  }
  out["components"] = std::move(comps);
  boost::json::array kids;
  for (auto& c : children())
    if (c->IsAlive()) kids.emplace_back(c->name);
  if (!kids.empty()) out["children"] = std::move(kids);
  return out;
}

}  // namespace sp
