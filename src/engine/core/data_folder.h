#pragma once
// What the module keeps in the persistent data folder. Its own entries are at the top: the
// preferences store (with its temporaries and the copies of a damaged store beside it) and the
// folder of shared audio files. Every other name is the picture cache's, chosen by its callers,
// and a cache name never takes one of the module's own.
#include <string_view>

namespace sp {

inline constexpr const char* kPreferencesFileName = "preferences.json";
inline constexpr const char* kSharedAudioFolderName = "audio_files";

// A top-level name that is one of the entries above, or begins with one and a dot, in any letter
// case: a case-insensitive file system takes "Preferences.JSON" for the store.
bool IsModuleDataEntry(std::string_view topLevelName);

}  // namespace sp
