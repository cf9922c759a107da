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
  engine.AddHook(Engine::Phase::Update, [this, &engine] {
    worker_.RunFinished();
    // Pixels kept for a texture the store has since let go of are shown by nobody: they go
    // now, not when the table next fills, so a scene left behind keeps none of its pictures.
    const auto* store = engine.FindService<TextureStore>();
    if (store && store->Count() != seenTextures_) {
      seenTextures_ = store->Count();
      if (!decoded_.empty()) DropUnshown();
    }
  });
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

std::shared_ptr<const PictureCache::FileLoad> PictureCache::Load(const std::string& file) {
  if (const Texture* decoded = Decoded(file)) {
    auto done = std::make_shared<FileLoad>();
    done->state = FileLoad::State::Decoded;
    done->pixels.SharePixels(*decoded);
    return done;
  }
  if (auto it = loading_.find(file); it != loading_.end()) return it->second;
  auto load = std::make_shared<FileLoad>();
  loading_.emplace(file, load);
  // The worker fills its own copy; the waiting frames see the load change only in the finish.
  worker_.Post([this, file](const std::atomic<bool>& stop) -> Worker::Finish {
    if (stop) return nullptr;
    auto read = std::make_shared<FileLoad>();
    if (!FileExists(file)) {
      read->state = FileLoad::State::Missing;
    } else {
      const std::optional<std::vector<uint8_t>> bytes = ReadBinaryFile(file);
      read->state = bytes && read->pixels.LoadImage(*bytes) ? FileLoad::State::Decoded
                                                            : FileLoad::State::NotAPicture;
    }
    return [this, file, read] {
      auto it = loading_.find(file);
      if (it == loading_.end()) return;
      const std::shared_ptr<FileLoad> load = std::move(it->second);
      loading_.erase(it);
      load->state = read->state;
      load->pixels.SharePixels(read->pixels);
      // Kept for the next user only when someone still waits: a load whose scene has gone
      // would keep pixels nobody shows until the store next changes.
      if (load->state == FileLoad::State::Decoded && load.use_count() > 1)
        KeepDecoded(file, load->pixels);
    };
  });
  return load;
}

void PictureCache::DropUnshown() {
  // Held here and by the copy sharedPixels() makes: nobody else shows them.
  std::erase_if(decoded_,
                [](const auto& entry) { return entry.second.sharedPixels().use_count() <= 2; });
  dropAt_ = std::max<std::size_t>(64, 2 * decoded_.size());
}

}  // namespace sp
