#pragma once
#include "engine/core/scene.h"

namespace sp {

// "StartScene": the bridge, the localisation manager and the picture downloader.
void BuildStartScene(Scene& scene);
// Every scene the module knows, by name.
void RegisterScenes(SceneManager& scenes);

}  // namespace sp
