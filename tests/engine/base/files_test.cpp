// WriteFileAtomic's durability, watched through the fsync calls it makes: this test binary puts
// a recording fsync in front of the C library's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/files.h"

namespace {

struct Sync {
  std::string path;
  bool folder;
  std::string watchedContent;  // what the watched file held at that moment
};

struct SyncLog {
  std::mutex mutex;
  std::vector<Sync> syncs;
  std::string watched;
};

SyncLog& Log() {
  static SyncLog log;
  return log;
}

}  // namespace

// Weak: a sanitizer runtime that defines its own fsync keeps it, and the test then skips.
extern "C" __attribute__((weak)) int fsync(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  struct stat info {};
  const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  SyncLog& log = Log();
  {
    std::lock_guard lock(log.mutex);
    if (!log.watched.empty())
      log.syncs.push_back({n > 0 ? std::string(target, size_t(n)) : std::string(), folder,
                           sp::ReadTextFile(log.watched).value_or("")});
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace sp {
namespace {

namespace fs = std::filesystem;

TEST(WriteFileAtomic, SyncsTheNewFileThenTheFolderThatHoldsItsName) {
  const fs::path folder = fs::temp_directory_path() / "sp_write_sync";
  fs::create_directories(folder);
  const fs::path canonicalFolder = fs::canonical(folder);
  const std::string path = (folder / "scores.json").string();
  WriteFileAtomic(path, "old");
  {
    std::lock_guard lock(Log().mutex);
    Log().watched = path;
    Log().syncs.clear();
  }
  WriteFileAtomic(path, "new");
  std::vector<Sync> syncs;
  {
    std::lock_guard lock(Log().mutex);
    syncs = Log().syncs;
    Log().watched.clear();
  }
  fs::remove_all(folder);
  if (syncs.empty()) GTEST_SKIP() << "this build's runtime keeps fsync to itself";
  ASSERT_EQ(syncs.size(), 2u);
  // The content, under the temporary's name, while the old file still stands...
  EXPECT_FALSE(syncs[0].folder);
  EXPECT_TRUE(IsWriteTemporary(fs::path(syncs[0].path).filename().string())) << syncs[0].path;
  EXPECT_EQ(syncs[0].watchedContent, "old");
  // ...then, once the rename is done, the folder, so that the rename survives a power loss.
  EXPECT_TRUE(syncs[1].folder);
  EXPECT_EQ(fs::path(syncs[1].path), canonicalFolder);
  EXPECT_EQ(syncs[1].watchedContent, "new");
}

TEST(WriteFileAtomic, TemporaryNamesHaveOneShape) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {"x.png.tmp123_4", true},  {"preferences.json.tmp4242_0", true},
      {"a.tmp9_9.tmp1_2", true}, {".tmp1_2", false},
      {"x.tmp", false},          {"x.tmp1", false},
      {"x.tmp_1", false},        {"x.tmp1_", false},
      {"x.tmp1_2a", false},      {"x.tmp1_2.png", false},
      {"x.png", false},          {"x.TMP1_2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWriteTemporary(c.name), c.temporary) << c.name;
}

}  // namespace
}  // namespace sp
