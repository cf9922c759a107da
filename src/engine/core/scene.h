#pragma once
// Scenes by name. A builder creates a scene's objects; loading replaces every loaded scene, and
// only objects marked persistent survive.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace sp {

class Scene {
 public:
  Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  GameObject& CreateObject(std::string objectName);
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

 private:
  friend class GameObject;
  friend class SceneManager;
  friend class Engine;
  Engine& engine_;
  std::string name_;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

struct AsyncOperation {
  bool isDone = false;
  float progress = 0;
};

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;
  explicit SceneManager(Engine& engine);
  ~SceneManager();

  void Register(std::string name, Builder builder);
  bool IsRegistered(const std::string& name) const;

  // Background load: the scene is built in the scene phase of this frame; isDone is seen from
  // the next frame on.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Immediate load: replaces the loaded scenes now.
  void LoadScene(const std::string& name);

  Scene* activeScene() const { return active_; }
  std::vector<Scene*> loadedScenes() const;

  void DontDestroyOnLoad(GameObject& object);

  // Active objects only, as the host's message channel sees them.
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  // "Parent/Child" and "Name[i]" (the i-th object of that name, in creation order); inactive
  // objects included, for scripts and inspection.
  GameObject* FindPath(std::string_view path) const;

  bool RunPendingLoads();  // frame loop; true when one ran

 private:
  void Replace(const std::string& name);
  Engine& engine_;
  std::map<std::string, Builder> builders_;
  std::unique_ptr<Scene> persistent_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* active_ = nullptr;
  std::vector<std::pair<std::string, std::shared_ptr<AsyncOperation>>> pending_;
};

}  // namespace sp
