#pragma once
// Packaged text resources, loaded by name ("localization/en"). The library carries its own
// copies; a resources folder in the settings replaces them (development, tests).
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace sp {

struct PackagedResource {
  const char* name;  // path below the resources folder, with its extension
  const unsigned char* data;
  std::size_t size;
};

class Resources {
 public:
  Resources(std::span<const PackagedResource> packaged, std::string folder);
  // Looks the name up as given and with ".json" and ".txt" appended.
  std::optional<std::string> LoadText(const std::string& name) const;

 private:
  std::span<const PackagedResource> packaged_;
  std::string folder_;
};

}  // namespace sp
