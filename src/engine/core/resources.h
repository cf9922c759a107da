#pragma once
// Packaged resources, loaded by name ("localization/en", "fonts/DejaVuSans.ttf"). The library
// carries its own copies; a resources folder in the settings replaces them (development, tests).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
  // A binary resource (a font) by its full name: the resources folder's file when the folder is
  // set and has it, else the packaged copy. Packaged bytes live as long as the library.
  struct Bytes {
    std::span<const unsigned char> bytes;
    std::shared_ptr<const std::vector<uint8_t>> owned;  // a file's bytes, read once
  };
  std::optional<Bytes> LoadBytes(const std::string& name) const;

 private:
  std::span<const PackagedResource> packaged_;
  std::string folder_;
};

}  // namespace sp
