#include "engine/core/resources.h"

#include "engine/base/files.h"

namespace sp {

Resources::Resources(std::span<const PackagedResource> packaged, std::string folder)
    : packaged_(packaged), folder_(std::move(folder)) {}

std::optional<std::string> Resources::LoadText(const std::string& name) const {
  // Resource names come from code and dictionaries, but never let one climb out of the folder.
  if (!IsSafeRelativePath(name)) return std::nullopt;
  for (const char* ext : {"", ".json", ".txt"}) {
    std::string full = name + ext;
    if (!folder_.empty()) {
      if (auto text = ReadTextFile(folder_ + "/" + full)) return text;
      continue;
    }
    for (const auto& r : packaged_)
      if (full == r.name) return std::string(reinterpret_cast<const char*>(r.data), r.size);
  }
  return std::nullopt;
}

std::optional<Resources::Bytes> Resources::LoadBytes(const std::string& name) const {
  if (!IsSafeRelativePath(name)) return std::nullopt;
  if (!folder_.empty())
    if (auto file = ReadBinaryFile(folder_ + "/" + name); file && !file->empty()) {
      auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(*file));
      return Bytes{std::span<const unsigned char>(owned->data(), owned->size()), owned};
    }
  for (const auto& r : packaged_)
    if (name == r.name) return Bytes{std::span<const unsigned char>(r.data, r.size), nullptr};
  return std::nullopt;
}

}  // namespace sp
