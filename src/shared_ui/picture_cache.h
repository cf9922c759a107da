#pragma once
// The picture cache's files: pictures kept in the persistent data folder under names their
// callers choose, beside the module's own entries (engine/core/data_folder.h). An engine
// service; the start scene's downloader makes it, so it is tidied when the module starts.
//
// One rule says which names are kept on disk, for every caller: a name that stays inside the
// folder (IsSafeRelativePath), is none of the module's own entries, and is not shaped like a
// write's temporary (those are removed at start). A caller may name files only directly in the
// folder (CacheNames::FileNames). Any other name is fetched and delivered, never read or written.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/worker.h"
#include "engine/picture/texture.h"

namespace sp {

class Engine;

enum class CacheNames {
  Paths,      // "/"-separated folders allowed
  FileNames,  // a file directly in the cache folder
};

class PictureCache {
 public:
  // Removes the temporaries that cache writes killed mid-way left anywhere in the cache: no
  // write is under way yet, so each one is stray. The module's own entries are left to their
  // owners.
  explicit PictureCache(Engine& engine);
  explicit PictureCache(std::string folder);  // "": nothing is kept on disk

  static bool KeepsOnDisk(std::string_view name, CacheNames names);
  // The file that holds `name`; nothing when the name stays off disk or there is no folder.
  std::optional<std::string> FileFor(std::string_view name, CacheNames names) const;

  const std::string& folder() const { return folder_; }
  std::size_t strayTemporariesRemoved() const { return strayRemoved_; }

  // One decode per cached file: the pixels decoded from `file` while a texture still shows
  // them, to be shared by the next texture made of the file (null when none does). A cached
  // file never changes, so its pixels do not either.
  const Texture* Decoded(const std::string& file);
  void KeepDecoded(const std::string& file, const Texture& texture);
  std::size_t decodedFiles() const { return decoded_.size(); }

  // A cached file read and decoded off the main thread, once for every texture that waits on it.
  struct FileLoad {
    enum class State { Loading, Missing, NotAPicture, Decoded };
    State state = State::Loading;
    Texture pixels{"cached"};  // when Decoded
  };
  // The load of `file`: done at once while a texture still shows its pixels, else the one under
  // way or a new one on the worker. It changes in a frame's update phase.
  std::shared_ptr<const FileLoad> Load(const std::string& file);

  // Where downloads are decoded and written and cached files read, off the main thread; what a
  // job hands back runs in a frame's update phase. At the cache's end the writes under way and
  // queued still finish.
  Worker& worker() { return worker_; }

 private:
  // Lets go of the pixels no texture shows any more.
  void DropUnshown();

  std::string folder_;
  std::size_t strayRemoved_ = 0;
  std::unordered_map<std::string, Texture> decoded_;
  std::unordered_map<std::string, std::shared_ptr<FileLoad>> loading_;
  std::size_t dropAt_ = 64;       // entries at which the unshown ones are next looked for
  std::size_t seenTextures_ = 0;  // the texture store's count when last looked at
  Worker worker_;
};

}  // namespace sp
