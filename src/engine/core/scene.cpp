#include "engine/core/scene.h"

#include <charconv>
#include <stdexcept>

#include "engine/base/debug_assert.h"
#include "engine/core/engine.h"

namespace sp {

GameObject& Scene::CreateObject(std::string objectName) {
  auto obj = std::make_unique<GameObject>(engine_, std::move(objectName));
  obj->scene_ = this;
  roots_.push_back(std::move(obj));
  GameObject& ref = *roots_.back();
  return ref;
}

SceneManager::SceneManager(Engine& engine)
    : engine_(engine), persistent_(std::make_unique<Scene>(engine, "DontDestroyOnLoad")) {}

SceneManager::~SceneManager() {
  for (auto& scene : scenes_)
    for (size_t i = 0; i < scene->roots_.size(); ++i) scene->roots_[i]->MarkDestroyed();
  for (size_t i = 0; i < persistent_->roots_.size(); ++i) persistent_->roots_[i]->MarkDestroyed();
}

void SceneManager::Register(std::string name, Builder builder) {
  builders_[std::move(name)] = std::move(builder);
}

bool SceneManager::IsRegistered(const std::string& name) const {
  return builders_.count(name) > 0;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  if (!IsRegistered(name)) throw std::runtime_error("Scene '" + name + "' is not registered");
  auto op = std::make_shared<AsyncOperation>();
  pending_.emplace_back(name, op);
  return op;
}

void SceneManager::LoadScene(const std::string& name) {
  if (!IsRegistered(name)) throw std::runtime_error("Scene '" + name + "' is not registered");
  Replace(name);
}

bool SceneManager::RunPendingLoads() {
  if (pending_.empty()) return false;
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& entry : pending) {
    // Not a structured binding: clang before 16 cannot capture one in a lambda.
    const std::string& name = entry.first;
    auto& op = entry.second;
    Engine::Guard("LoadSceneAsync(" + name + ")", [&] { Replace(name); });
    op->progress = 1;
    op->isDone = true;
  }
  return true;
}

void SceneManager::Replace(const std::string& name) {
  // Unload everything but the persistent objects.
  auto old = std::move(scenes_);
  scenes_.clear();
  active_ = nullptr;
  for (auto& scene : old) {
    for (size_t i = 0; i < scene->roots_.size(); ++i) scene->roots_[i]->MarkDestroyed();
    for (auto& root : scene->roots_) {
      root->scene_ = nullptr;
      engine_.Bury(std::move(root));
    }
  }
  auto scene = std::make_unique<Scene>(engine_, name);
  Scene* s = scene.get();
  scenes_.push_back(std::move(scene));
  active_ = s;
  const Builder& build = builders_.at(name);
  engine_.BeginBuild();
  try {
    build(*s);
  } catch (...) {
    engine_.EndBuild();
    throw;
  }
  engine_.EndBuild();
  if (engine_.buildingScene()) return;
  // Awake may move an object to the persistent scene or destroy it: walk a snapshot.
  std::vector<Ref<GameObject>> roots;
  for (auto& root : s->roots_) roots.emplace_back(root.get());
  for (auto& root : roots)
    if (root) root->RefreshActivation();
}

std::vector<Scene*> SceneManager::loadedScenes() const {
  std::vector<Scene*> out;
  for (auto& s : scenes_) out.push_back(s.get());
  return out;
}

void SceneManager::DontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object;
  while (root->parent()) root = root->parent();
  Scene* from = root->scene_;
  if (!from || from == persistent_.get()) return;
  for (auto it = from->roots_.begin(); it != from->roots_.end(); ++it) {
    if (it->get() == root) {
      root->scene_ = persistent_.get();
      persistent_->roots_.push_back(std::move(*it));
      from->roots_.erase(it);
      return;
    }
  }
  SP_ASSERT(false, "a root is in its scene's list of roots");
}

namespace {

// Depth-first, in creation order.
template <class Fn>
GameObject* Walk(const std::vector<std::unique_ptr<GameObject>>& list, Fn&& match) {
  for (size_t i = 0; i < list.size(); ++i) {
    GameObject* o = list[i].get();
    if (!o->IsAlive()) continue;
    if (match(*o)) return o;
    if (GameObject* hit = Walk(o->children(), match)) return hit;
  }
  return nullptr;
}

struct PathSegment {
  std::string_view name;
  int index = 0;
};

PathSegment ParseSegment(std::string_view seg) {
  PathSegment out{seg, 0};
  if (seg.size() > 3 && seg.back() == ']') {
    size_t open = seg.rfind('[');
    if (open != std::string_view::npos && open > 0) {
      int idx = 0;
      auto digits = seg.substr(open + 1, seg.size() - open - 2);
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), idx);
      if (ec == std::errc() && ptr == digits.data() + digits.size() && idx >= 0)
        out = {seg.substr(0, open), idx};
    }
  }
  return out;
}

}  // namespace

GameObject* SceneManager::Find(std::string_view name) const {
  auto match = [&](GameObject& o) { return o.activeInHierarchy() && o.name == name; };
  if (GameObject* o = Walk(persistent_->roots_, match)) return o;
  for (auto& s : scenes_)
    if (GameObject* o = Walk(s->roots_, match)) return o;
  return nullptr;
}

GameObject* SceneManager::FindWithTag(std::string_view tag) const {
  auto match = [&](GameObject& o) { return o.activeInHierarchy() && o.tag == tag; };
  for (auto& s : scenes_)
    if (GameObject* o = Walk(s->roots_, match)) return o;
  return Walk(persistent_->roots_, match);
}

GameObject* SceneManager::FindPath(std::string_view path) const {
  std::vector<PathSegment> segs;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    segs.push_back(ParseSegment(path.substr(start, end - start)));
    start = end + 1;
  }
  if (segs.empty() || segs[0].name.empty()) return nullptr;
  // The first segment matches anywhere; later ones are direct children.
  int seen = 0;
  auto first = [&](GameObject& o) { return o.name == segs[0].name && seen++ == segs[0].index; };
  GameObject* cur = Walk(persistent_->roots_, first);
  for (size_t i = 0; !cur && i < scenes_.size(); ++i) cur = Walk(scenes_[i]->roots_, first);
  for (size_t s = 1; cur && s < segs.size(); ++s) {
    int n = 0;
    GameObject* next = nullptr;
    for (auto& child : cur->children()) {
      if (child->IsAlive() && child->name == segs[s].name && n++ == segs[s].index) {
        next = child.get();
        break;
      }
    }
    cur = next;
  }
  return cur;
}

}  // namespace sp
