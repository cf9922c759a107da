#pragma once
// Files in the persistent data folder and elsewhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sp {

bool FileExists(const std::string& path);
std::optional<std::string> ReadTextFile(const std::string& path);
std::optional<std::vector<uint8_t>> ReadBinaryFile(const std::string& path);
// Writes through a temporary file and a rename, so a crash leaves the old or the new content,
// then syncs the folder, so once it returns a power loss keeps the new content too (where the
// file system can sync a folder). Throws std::runtime_error naming the path on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
// The shape of the temporary file names WriteFileAtomic uses, "<file name>.tmp<pid>_<n>": what
// a write killed mid-way leaves behind.
bool IsWriteTemporary(std::string_view fileName);
void CreateDirectories(const std::string& path);  // throws on failure
std::string ParentFolder(const std::string& path);
// Relative, no "..", no empty or "." segments, no backslashes: a name that stays inside a folder.
bool IsSafeRelativePath(std::string_view path);

}  // namespace sp
