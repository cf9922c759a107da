/*
 * Tests a store of named texts that is kept as one JSON object in a file. Most tests put the file
 * or its folder into some state, open a store on it, and compare what the store returns, which
 * errors it logs and what remains on disk. Each change is written at once, so opening a second
 * store on the same path shows what was really saved. The later tests make writes fail or kill the
 * writing process, to show that the last good file survives.
 */
#include "engine/storage/preferences.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/files.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, and the log lines of the store.
class PreferencesTest : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart, and the folder is emptied in case an
  // earlier run left one with the same name. Only errors are collected, so a test can demand
  // silence with errors.empty().
  void SetUp() override {
    folder = fs::path(::testing::TempDir()) /
             ("sp_prefs_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    path = (folder / Preferences::kFileName).string();
    Logger::SetSink([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
  }
  void TearDown() override {
    // The sink points at this fixture, so it has to go before the fixture does.
    Logger::SetSink(nullptr);
    fs::remove_all(folder);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder;
  std::string path;
  std::vector<std::string> errors;
};

// The inner block ends the first store before the second opens, so the later values can only come
// from the file. An empty key is a key like any other, and deleting an unknown one does nothing.
TEST_F(PreferencesTest, TextsSurviveANewStore) {
  {
    Preferences prefs(path);
    EXPECT_FALSE(prefs.HasKey("scores_a"));
    EXPECT_EQ(prefs.GetString("scores_a", "{}"), "{}");
    prefs.SetString("scores_a", R"({"scoreList":[{"date":"05 Mar 2026","score":70}]})");
    prefs.SetString("", "empty key");
    prefs.SetString("name", "Ω \"quoted\"\nline\\two");
    prefs.SetString("leaderboard", "old");
    prefs.DeleteKey("leaderboard");
    prefs.DeleteKey("never there");
  }
  Preferences again(path);
  EXPECT_EQ(again.GetString("scores_a"), R"({"scoreList":[{"date":"05 Mar 2026","score":70}]})");
  EXPECT_EQ(again.GetString(""), "empty key");
  EXPECT_EQ(again.GetString("name"), "Ω \"quoted\"\nline\\two");
  EXPECT_FALSE(again.HasKey("leaderboard"));
  EXPECT_EQ(again.GetString("leaderboard", "gone"), "gone");
  again.DeleteAll();
  EXPECT_FALSE(Preferences(path).HasKey("name"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(PreferencesTest, EveryChangeIsOnDiskAtOnce) {
  Preferences prefs(path);
  prefs.SetString("k", "v1");
  EXPECT_EQ(ReadTextFile(path), R"({"k":"v1"})");
  prefs.DeleteKey("k");
  EXPECT_EQ(ReadTextFile(path), "{}");
  // The write leaves no temporary file next to the store.
  EXPECT_EQ(Files(), std::vector<std::string>{Preferences::kFileName});
}

// Damage with no text entry in front of it: nothing to go on with.
TEST_F(PreferencesTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  const char* damaged[] = {"",         "not json",     "[1,2]",   R"({"a":1})",
                           "\x01\xff", "\xEF\xBB\xBF", R"({"a":)"};
  int n = 0;
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    WriteFileAtomic(path, text);
    errors.clear();
    Preferences prefs(path);
    ++n;
    // Copies from earlier rounds stay in the folder, so the number grows with each round: the
    // third damaged text becomes ".corrupt-3".
    std::string kept = path + ".corrupt-" + std::to_string(n);
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_EQ(ReadTextFile(kept), text);
    // With nothing worth keeping, no new file appears until the first change.
    EXPECT_FALSE(FileExists(path));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Preferences: "), std::string::npos);
    EXPECT_NE(errors[0].find("kept as " + kept), std::string::npos) << errors[0];
    prefs.SetString("a", "fresh");
    EXPECT_EQ(Preferences(path).GetString("a"), "fresh");
    fs::remove(path);
  }
}

// A damaged store still holds scores: every entry that reads well stays in use (and on disk at
// once), the first of a repeated name wins, and the file as it was is kept aside.
TEST_F(PreferencesTest, DamagedFileKeepsWhatReadsWell) {
  struct Case {
    const char* what;
    std::string text;
    std::map<std::string, std::string> kept;
  };
  // A value that is not a text is skipped and reading goes on, so "name" after "volume":3 is kept.
  // A break in the syntax, a bad byte or a name repeated inside a nested object ends the reading
  // there, so entries after it are lost even if they look whole.
  const Case cases[] = {
      {"a repeated name",
       R"({"scores_a":"[70,60]","name":"Ana","scores_a":"[]"})",
       {{"scores_a", "[70,60]"}, {"name", "Ana"}}},
      {"values that are not texts",
       R"({"volume":3,"scores_a":"[70]","muted":false,"o":{"k":"v"},"l":["x"],"n":null,)"
       R"("name":"Ana"})",
       {{"scores_a", "[70]"}, {"name", "Ana"}}},
      {"a value that repeats a name inside",
       R"({"scores_a":"[70]","o":{"k":1,"k":2},"name":"Ana"})",
       {{"scores_a", "[70]"}}},
      {"cut inside a value", R"({"scores_a":"[70]","name":"An)", {{"scores_a", "[70]"}}},
      {"cut after a value",
       R"({"scores_a":"[70]","name":"Ana")",
       {{"scores_a", "[70]"}, {"name", "Ana"}}},
      {"cut inside a name", R"({"scores_a":"[70]","na)", {{"scores_a", "[70]"}}},
      {"a byte that is not UTF-8",
       "{\"scores_a\":\"[70]\",\"name\":\"A\xff\",\"b\":\"c\"}",
       {{"scores_a", "[70]"}}},
      {"text after the object", R"({"scores_a":"[70]"}{"scores_a":"[]"})", {{"scores_a", "[70]"}}},
      {"a byte-order mark and a repeat",
       "\xEF\xBB\xBF{\"a\":\"[1,2]\",\"a\":\"[]\"}",
       {{"a", "[1,2]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty folder for each case means the copy set aside is number 1 every time.
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteFileAtomic(path, c.text);
    errors.clear();
    {
      Preferences prefs(path);
      for (const auto& [key, value] : c.kept) EXPECT_EQ(prefs.GetString(key), value) << key;
      EXPECT_FALSE(prefs.HasKey("volume"));
      const std::string kept = path + ".corrupt-1";
      EXPECT_EQ(ReadTextFile(kept), c.text) << "kept aside byte for byte";
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("Preferences: " + path + " is damaged ("), std::string::npos);
      // The message has separate wording for one entry and for several.
      const std::string going =
          c.kept.size() == 1
              ? "going on with the 1 entry that reads well"
              : "going on with the " + std::to_string(c.kept.size()) + " entries that read well";
      EXPECT_NE(errors[0].find("kept as " + kept + ", " + going), std::string::npos) << errors[0];
    }
    // Compared as parsed objects, so the order of the entries in the file does not matter.
    boost::json::object written;
    for (const auto& [key, value] : c.kept) written[key] = value;
    EXPECT_EQ(boost::json::parse(ReadTextFile(path).value_or("")), written) << "written back";
    // The file written back must be whole: opening it again gives the same entries without an
    // error.
    errors.clear();
    Preferences again(path);
    for (const auto& [key, value] : c.kept) EXPECT_EQ(again.GetString(key), value) << key;
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(PreferencesTest, AByteOrderMarkIsAccepted) {
  WriteFileAtomic(path, "\xEF\xBB\xBF{\"k\":\"v\"}");
  Preferences prefs(path);
  EXPECT_EQ(prefs.GetString("k"), "v");
  EXPECT_TRUE(errors.empty());
}

// Root reads any file whatever its mode bits; without these two capabilities it obeys them.
class WithoutAccessOverride {
 public:
  // An ordinary user has nothing to drop, so the constructor leaves early and ok() is still true.
  // For root, ok() is true only if the reduced set was accepted.
  WithoutAccessOverride() {
    if (::geteuid() != 0) return;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // Only the effective bits are cleared. The permitted ones stay, which is what lets the
    // destructor raise them again. Both capabilities have numbers below 32, so they sit in the
    // first of the two structs.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutAccessOverride() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  bool ok() const { return ::geteuid() != 0 || dropped_; }

 private:
  // Version 3 of this interface spreads the bits over two structs, hence the arrays of two;
  // process id 0 means the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// A store that is there but cannot be read is not "nothing stored yet": writing the first change
// over it would lose every score in it.
TEST_F(PreferencesTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string stored = R"({"scores_a":"[70,60]","name":"Ana"})";
  // breakIt makes the stored file unreadable and mendIt brings it back; reason is the part of the
  // logged message that tells the cases apart.
  struct Case {
    const char* what;
    std::function<void()> breakIt, mendIt;
    const char* reason;
  };
  // What stands in the file's place goes, and the file comes back.
  const std::function<void()> putBack = [&] {
    // Removes a socket, a pipe or an empty folder alike. It has to come first, because a file
    // cannot be renamed over a folder.
    fs::remove(path);
    fs::rename(path + ".aside", path);
  };
  const Case cases[] = {
      {"no read permission", [&] { fs::permissions(path, fs::perms::none); },
       [&] { fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write); },
       "Permission denied"},
      {"a folder in its place",
       [&] {
         fs::rename(path, path + ".aside");
         fs::create_directory(path);
       },
       putBack, "it is a folder"},
      {"a socket in its place",
       [&] {
         fs::rename(path, path + ".aside");
         // Binding creates the socket's file, which stays after the descriptor is closed. Opening
         // such a file fails with ENXIO, the source of the reason text below.
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         ASSERT_LT(path.size(), sizeof address.sun_path);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       putBack, "No such device or address"},
      {"a pipe in its place",
       [&] {
         fs::rename(path, path + ".aside");
         // Opening a pipe for reading normally waits for a writer, and there is none here, so a
         // store that simply opened it would hang the test.
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       putBack, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileAtomic(path, stored);
    errors.clear();
    {
      // Lives for this block only: the override is gone before the file is broken and is back
      // before the final checks read it.
      WithoutAccessOverride guard;
      if (!guard.ok()) {
        std::printf("skipped \"%s\": cannot drop the file access override of root\n", c.what);
        continue;
      }
      c.breakIt();
      Preferences prefs(path);
      EXPECT_FALSE(prefs.HasKey("scores_a"));
      // The change is held in memory, so the value reads back although Save keeps returning false.
      prefs.SetString("scores_a", "[10]");  // does not throw
      EXPECT_EQ(prefs.GetString("scores_a"), "[10]");
      EXPECT_FALSE(prefs.Save());
      // One error from opening the store; the change and the Save after it add no more.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("Preferences: " + path + " cannot be read ("), std::string::npos)
          << errors[0];
      EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
      // The file is readable again while the store still exists, so the checks below also cover
      // the store's destruction: it must not write its "[10]" then.
      c.mendIt();
    }
    EXPECT_EQ(ReadTextFile(path), stored);
    EXPECT_EQ(Preferences(path).GetString("name"), "Ana");
  }
}

// A data folder that takes no writes: changes stay in memory, each failed write is told, and
// the stored file stays whole.
TEST_F(PreferencesTest, AReadOnlyDataFolderKeepsTheStoredFile) {
  const std::string stored = R"({"name":"Ana"})";
  WriteFileAtomic(path, stored);
  WithoutAccessOverride guard;
  if (!guard.ok()) GTEST_SKIP() << "cannot drop the file access override of root";
  // The folder can be entered and its files read, but no entry can be created, renamed or removed
  // in it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  {
    Preferences prefs(path);
    EXPECT_EQ(prefs.GetString("name"), "Ana");
    prefs.SetString("name", "Bea");
    EXPECT_EQ(prefs.GetString("name"), "Bea");
    EXPECT_FALSE(prefs.Save());
    // Unlike the unreadable file, this store loaded normally, so it does try to write, and its
    // errors name the write.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Preferences: cannot write file: " + path), std::string::npos)
        << errors[0];
  }
  // TearDown needs write permission to delete the folder.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(ReadTextFile(path), stored);
  EXPECT_EQ(Files(), std::vector<std::string>{Preferences::kFileName});
}

// Damage that cannot be moved aside is not written over: the readable entries serve the run.
TEST_F(PreferencesTest, DamagedFileThatCannotBeMovedAsideStaysAsItWas) {
  const std::string text = R"({"scores_a":"[70]","scores_a":"[]"})";
  WriteFileAtomic(path, text);
  WithoutAccessOverride guard;
  if (!guard.ok()) GTEST_SKIP() << "cannot drop the file access override of root";
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  {
    Preferences prefs(path);
    // The first of the repeated names still wins when the file could not be set aside.
    EXPECT_EQ(prefs.GetString("scores_a"), "[70]");
    prefs.SetString("name", "Ana");
    EXPECT_FALSE(prefs.Save());
    // Both the change and the Save are held back, yet only the opening logs an error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("could not be moved aside"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("changes kept in memory only"), std::string::npos) << errors[0];
  }
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(ReadTextFile(path), text);
  EXPECT_EQ(Files(), std::vector<std::string>{Preferences::kFileName});
}

// A full disk, on a small file system of its own where this process may mount one.
TEST_F(PreferencesTest, AFullDiskKeepsTheStoredFileAndLeavesNoTemporaries) {
  const fs::path disk = folder / "disk";
  fs::create_directories(disk);
  // Mounting needs privileges that many test environments lack, so a refusal skips the test
  // instead of failing it.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    const std::string why = std::strerror(errno);
    std::printf("skipped: cannot mount a small tmpfs here (%s)\n", why.c_str());
    GTEST_SKIP() << "cannot mount a small tmpfs: " << why;
  }
  // Unmounts on every way out, a failed ASSERT included, and before TearDown, which could not
  // remove a folder that is still a mount point.
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{disk};
  const std::string file = (disk / Preferences::kFileName).string();
  {
    Preferences prefs(file);
    prefs.SetString("scores_a", "[70,60]");
    EXPECT_TRUE(errors.empty());
    // 200,000 bytes against a disk of 64 KiB (65,536 bytes).
    prefs.SetString("padding", std::string(200000, 'x'));  // far more than the disk holds
    EXPECT_FALSE(prefs.Save());
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Preferences: cannot write file: " + file), std::string::npos);
    // The deletion triggers a write of its own. The store is small again, so that write succeeds
    // and Save has nothing to complain about.
    prefs.DeleteKey("padding");  // fits again
    EXPECT_TRUE(prefs.Save());
  }
  // Files() lists the fixture's folder, not the mounted disk, so the disk is listed here.
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(disk)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{Preferences::kFileName});
  EXPECT_EQ(Preferences(file).GetString("scores_a"), "[70,60]");
}

TEST_F(PreferencesTest, TemporariesOfInterruptedWritesAreCleanedUp) {
  WriteFileAtomic(path, R"({"k":"kept"})");
  // What a writer stopped halfway leaves behind: the store's own path plus a ".tmp" ending.
  // Opening the store removes it and must leave "other.tmp1" alone, since that does not start with
  // the store's name.
  WriteFileAtomic(path + ".tmp4242_0", R"({"k":"half)");
  WriteFileAtomic((folder / "other.tmp1").string(), "not ours");
  Preferences prefs(path);
  EXPECT_EQ(prefs.GetString("k"), "kept");
  EXPECT_EQ(Files(), (std::vector<std::string>{"other.tmp1", Preferences::kFileName}));
}

TEST_F(PreferencesTest, AFailedWriteIsLoggedAndTriedAgain) {
  fs::path blocker = folder / "blocked";
  WriteFileAtomic(blocker.string(), "a file where the folder should be");
  // The parent of this path is an ordinary file, so no write below it can succeed.
  Preferences prefs((blocker / Preferences::kFileName).string());
  prefs.SetString("k", "v");  // does not throw
  EXPECT_EQ(prefs.GetString("k"), "v");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("Preferences: "), std::string::npos);
  EXPECT_FALSE(prefs.Save());
  fs::remove(blocker);
  // The failed change was still held in memory. With the blocker gone, Save also has to create the
  // missing folder, as nothing else here does.
  EXPECT_TRUE(prefs.Save());
  EXPECT_EQ(Preferences((blocker / Preferences::kFileName).string()).GetString("k"), "v");
}

TEST_F(PreferencesTest, WithoutAFileTheStoreLivesInMemory) {
  Preferences prefs("");
  prefs.SetString("k", "v");
  EXPECT_EQ(prefs.GetString("k"), "v");
  // With no file there is no write that could fail, so Save reports success.
  EXPECT_TRUE(prefs.Save());
  EXPECT_TRUE(Files().empty());
}

// A kill at any moment leaves the file readable and holding a value the writer wrote. The
// writer counts on from what it finds, so the stored count also never goes back.
TEST_F(PreferencesTest, KilledWriterNeverLeavesADamagedFile) {
  const std::string padding(20000, 'x');  // long enough for kills to land mid-write
  // The count stands at both ends of the padding, as in "7:xxx:7", so a value that was cut short
  // or mixed from two writes does not match.
  auto valueFor = [&](long n) {
    return std::to_string(n) + ":" + padding + ":" + std::to_string(n);
  };
  // The fixed seed repeats the same pauses, though where each kill lands still depends on
  // scheduling.
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> pause(0, 4000);  // microseconds
  // -1 means that no stored value has been seen yet, the only time the file may be absent.
  long lastSeen = -1;
  int writesSeen = 0;
  for (int round = 0; round < 200; ++round) {
    // The child sends one byte once it has opened the store and read the count, so the pause
    // before the kill is spent on writes and not on start-up.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      Logger::SetSink(nullptr);
      Preferences prefs(path);
      // Without a stored value the count starts at 0, so the first one written is 1.
      std::string stored = prefs.GetString("counter", "0:");
      long n = std::stol(stored.substr(0, stored.find(':')));
      // _exit ends the child at once, without running the parent's remaining tests or exit
      // handlers in it.
      if (write(ready[1], "r", 1) != 1) _exit(3);
      // Far more writes than fit into a pause of at most 4 ms, so the kill is what should end the
      // loop.
      for (int i = 0; i < 100000; ++i) prefs.SetString("counter", valueFor(++n));
      _exit(0);
    }
    // The parent has to close its own writing end: otherwise the read below would wait forever if
    // the child died before sending its byte.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(pause(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped, nothing can change the file while it is examined.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

    std::optional<std::string> text = ReadTextFile(path);
    if (!text) {
      ASSERT_EQ(lastSeen, -1) << "the file disappeared after kill " << round;
      continue;
    }
    boost::json::value doc;
    ASSERT_NO_THROW(doc = boost::json::parse(*text)) << "kill " << round;
    ASSERT_TRUE(doc.is_object());
    const std::string value(doc.as_object().at("counter").as_string());
    long n = std::stol(value.substr(0, value.find(':')));
    // Rebuilding the whole value from its leading count checks every byte of it.
    ASSERT_EQ(value, valueFor(n)) << "kill " << round;
    // Equal is allowed, since a kill may land before the round's first write is complete.
    ASSERT_GE(n, lastSeen) << "kill " << round;
    if (n > lastSeen) ++writesSeen;
    lastSeen = n;
  }
  // Without enough rounds that stored something new, the checks above would prove little.
  EXPECT_GT(writesSeen, 20) << "kills rarely landed after a write";
  // Killed writers can leave temporaries behind; opening the store once more clears them, so this
  // has to come before the folder is listed.
  Preferences after(path);
  EXPECT_EQ(after.GetString("counter"), valueFor(lastSeen));
  EXPECT_EQ(Files(), std::vector<std::string>{Preferences::kFileName}) << "temporaries removed";
}

class EnginePreferences : public testing::EngineTest {
 protected:
  // Emptied first, so that a store left by an earlier run with the same process id cannot supply
  // the value.
  void Configure(ModuleSettings& settings) override {
    settings.dataFolder = ::testing::TempDir() + "sp_engine_prefs_" + std::to_string(getpid());
    fs::remove_all(settings.dataFolder);
  }
};

TEST_F(EnginePreferences, ServiceStoresInTheDataFolder) {
  engine->Service<Preferences>().SetString("scores_x", "{}");
  // Copied before the engine goes, because the settings go with it.
  std::string file = engine->settings().dataFolder + "/" + Preferences::kFileName;
  EXPECT_EQ(engine->Service<Preferences>().filePath(), file);
  // Destroys the engine and its store, so the value read next comes from disk.
  engine.reset();
  EXPECT_EQ(Preferences(file).GetString("scores_x"), "{}");
  // This fixture has no clean-up of its own for the folder.
  fs::remove_all(ParentFolder(file));
}

}  // namespace
}  // namespace sp
