#include "shared_ui/downloader_utils.h"

#include "platform/engine.h"

namespace sp {

Ref<DownloaderUtils> DownloaderUtils::instance;

void DownloaderUtils::Start() {
  // The newest downloader serves; earlier ones stay as persistent objects.
  instance = Ref<DownloaderUtils>(this);
  Engine::Get().scenes().DontDestroyOnLoad(gameObject());
}

}  // namespace sp
