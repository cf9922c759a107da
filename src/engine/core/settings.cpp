#include "engine/core/settings.h"

namespace sp {

const char* PlatformName(PlatformId id) {
  switch (id) {
    case PlatformId::Android:
      return "android";
    case PlatformId::LinuxEditor:
      return "linux-editor";
    case PlatformId::OsxEditor:
      return "osx-editor";
    case PlatformId::WindowsEditor:
      return "windows-editor";
  }
  return "android";
}

std::optional<PlatformId> ParsePlatform(const std::string& name) {
  for (PlatformId id : {PlatformId::Android, PlatformId::LinuxEditor, PlatformId::OsxEditor,
                        PlatformId::WindowsEditor})
    if (name == PlatformName(id)) return id;
  return std::nullopt;
}

}  // namespace sp
