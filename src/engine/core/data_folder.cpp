/*
 * Matches the start of a name against each reserved entry, ignoring case, then checks what follows
 * it.
 */
#include "engine/core/data_folder.h"

#include <algorithm>
#include <cctype>

namespace sp {
namespace {
bool EqualNoCase(std::string_view a, std::string_view b) {
  // Equal sizes come first: std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

bool IsModuleDataEntry(std::string_view name) {
  for (std::string_view entry : {kPreferencesFileName, kSharedAudioFolderName}) {
    if (name.size() < entry.size() || !EqualNoCase(name.substr(0, entry.size()), entry)) continue;
    // "Audio_Files.tmp" matches; "audio_files2" does not, as '2' follows the entry.
    if (name.size() == entry.size() || name[entry.size()] == '.') return true;
  }
  return false;
}

}  // namespace sp
