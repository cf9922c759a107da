// The preferences store on any file contents: it loads or keeps the file aside byte for byte,
// never throws, and what it holds after a change reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/files.h"
#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "fuzz_check.h"

namespace {
// Writes the input as a preferences file, opens a store on it, changes and saves it, then opens a
// second store to compare. Folder names a per-process directory, so parallel runs do not share
// files, and on first use also silences the logger. The entry point empties that directory for
// each input.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("sp_fuzz_preferences_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    sp::Logger::SetEnabled(false);
    return path;
  }();
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& folder = Folder();
  // A .corrupt-1 left by an earlier input would otherwise be compared with this input's bytes.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / sp::Preferences::kFileName).string();
  sp::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size));
  std::map<std::string, std::string> held;
  {
    sp::Preferences store(path);
    // Missing when the store accepted the file, and then there is nothing to compare.
    if (auto kept = sp::ReadTextFile(path + ".corrupt-1"))
      FUZZ_CHECK(kept->size() == size && std::memcmp(kept->data(), data, size) == 0,
                 "the damaged file was not kept as it was");
    store.SetString("fuzz", "mark");
    FUZZ_CHECK(store.Save(), "a store in a writable folder did not save");
    for (const char* key : {"fuzz", "scores_", "name", ""})
      if (store.HasKey(key)) held[key] = store.GetString(key);
  }
  // The first store's scope has ended, so it is destroyed before the file is read again.
  sp::Preferences again(path);
  FUZZ_CHECK(again.GetString("fuzz") == "mark", "the change did not survive");
  for (const auto& [key, value] : held)
    FUZZ_CHECK(again.GetString(key) == value, "key \"%s\" changed", key.c_str());
  return 0;
}
