#include "shared_ui/picture_cache.h"

#include <filesystem>
#include <system_error>

#include "engine/base/files.h"
#include "engine/core/data_folder.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {
namespace fs = std::filesystem;

namespace {
std::size_t RemoveStrayTemporaries(const std::string& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  // Links are not followed: a link to a folder elsewhere is not the cache.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it.depth() == 0 && IsModuleDataEntry(name)) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code entryError;
    if (IsWriteTemporary(name) && it->symlink_status(entryError).type() == fs::file_type::regular &&
        fs::remove(it->path(), entryError))
      ++removed;
  }
  return removed;
}
}  // namespace

PictureCache::PictureCache(Engine& engine) : PictureCache(engine.settings().dataFolder) {
  // The engine drops its hooks before its services.
  engine.AddHook(Engine::Phase::Update, [this] { worker_.RunFinished(); });
}

PictureCache::PictureCache(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) return;
  strayRemoved_ = RemoveStrayTemporaries(folder_);
  if (strayRemoved_ > 0)
    Log("PictureCache: removed " + std::to_string(strayRemoved_) +
        " temporary files of writes that did not finish");
}

bool PictureCache::KeepsOnDisk(std::string_view name, CacheNames names) {
  if (!IsSafeRelativePath(name)) return false;
  const size_t firstSlash = name.find('/');
  if (names == CacheNames::FileNames && firstSlash != std::string_view::npos) return false;
  if (IsModuleDataEntry(name.substr(0, firstSlash))) return false;
  return !IsWriteTemporary(name.substr(name.rfind('/') + 1));
}

std::optional<std::string> PictureCache::FileFor(std::string_view name, CacheNames names) const {
  if (folder_.empty() || !KeepsOnDisk(name, names)) return std::nullopt;
  return folder_ + "/" + std::string(name);
}

const Texture* PictureCache::Decoded(const std::string& file) {
  auto it = decoded_.find(file);
  return it == decoded_.end() ? nullptr : &it->second;
}

void PictureCache::KeepDecoded(const std::string& file, const Texture& texture) {
  decoded_.insert_or_assign(file, texture);
  if (decoded_.size() >= dropAt_) DropUnshown();
}

void PictureCache::DropUnshown() {
  // Held here and by the copy sharedPixels() makes: nobody else shows them.
  std::erase_if(decoded_,
                [](const auto& entry) { return entry.second.sharedPixels().use_count() <= 2; });
  dropAt_ = std::max<std::size_t>(64, 2 * decoded_.size());
}

}  // namespace sp
