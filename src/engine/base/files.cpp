#include "engine/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sp {
namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

namespace {
// One read of the size the file has when opened, then whatever it grew by since. A folder or a
// read error gives nothing.
template <class Buffer>
std::optional<Buffer> ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  Buffer data;
  data.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
  std::size_t got = 0;
  char more[4096];
  while (true) {
    const bool full = got == data.size();
    char* into = full ? more : reinterpret_cast<char*>(data.data()) + got;
    const ssize_t n = ::read(fd, into, full ? sizeof more : data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    if (full) data.insert(data.end(), more, more + n);
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  return data;
}
}  // namespace

std::optional<std::vector<uint8_t>> ReadBinaryFile(const std::string& path) {
  return ReadWhole<std::vector<uint8_t>>(path);
}

std::optional<std::string> ReadTextFile(const std::string& path) {
  return ReadWhole<std::string>(path);
}

namespace {
// A rename is durable only once the folder holding it is. A file system that cannot sync a
// folder (EINVAL) has nothing more to offer; an I/O error means the write may not survive.
bool SyncFolderOf(const std::string& path) {
  const std::string folder = ParentFolder(path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // a folder it may write into but not open: nothing to sync with
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  const bool synced = result == 0 || errno == EINVAL || errno == ENOTSUP;
  ::close(fd);
  return synced;
}
}  // namespace

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write file: " + path);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fflush(f) == 0) && ok;
  ok = (::fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) fs::rename(tmp, path, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot write file: " + path);
  }
  if (!SyncFolderOf(path)) throw std::runtime_error("cannot write file: " + path);
}

bool IsWriteTemporary(std::string_view fileName) {
  const size_t at = fileName.rfind(".tmp");
  if (at == 0 || at == std::string_view::npos) return false;
  const std::string_view suffix = fileName.substr(at + 4);
  const size_t underscore = suffix.find('_');
  if (underscore == 0 || underscore == std::string_view::npos || underscore + 1 == suffix.size())
    return false;
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(suffix.substr(0, underscore)) && digits(suffix.substr(underscore + 1));
}

void CreateDirectories(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec && !fs::is_directory(path)) throw std::runtime_error("cannot create folder: " + path);
}

std::string ParentFolder(const std::string& path) {
  return fs::path(path).parent_path().string();
}

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
        seg.find('\0') != std::string_view::npos)
      return false;
    start = end + 1;
  }
  return true;
}

}  // namespace sp
