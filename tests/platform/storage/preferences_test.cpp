/*
 * Checks a text store against a real file: what a second store reads back, what lies on disk after
 * each change, and what happens with damaged files, leftover temporaries, failed writes and a
 * killed writer. The tests mostly judge a store by its file or by opening another one on the same
 * path, because the first could answer from memory. PreferencesTest gives each test a folder of
 * its own and gathers the logged errors, and EnginePreferences reaches the store through the
 * engine instead.
 */
#include "platform/storage/preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, and the log lines of the store.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running at the same time out of each
    // other's folders. Clearing it first removes what an earlier run with the same id may have
    // left.
    folder = fs::path(::testing::TempDir()) /
             ("sp_prefs_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    path = (folder / Preferences::kFileName).string();
    // The sink holds `this`, so TearDown has to take it out before the fixture is destroyed.
    Logger::SetSink([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
  }
  void TearDown() override {
    Logger::SetSink(nullptr);
    fs::remove_all(folder);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder;
  std::string path;
  std::vector<std::string> errors;
};

TEST_F(PreferencesTest, TextsSurviveANewStore) {
  {
    // The inner block ends the first store before the second opens, so the values below can only
    // come from the file.
    Preferences prefs(path);
    EXPECT_FALSE(prefs.HasKey("scores_a"));
    EXPECT_EQ(prefs.GetString("scores_a", "{}"), "{}");
    prefs.SetString("scores_a", R"({"scoreList":[{"date":"05 Mar 2026","score":70}]})");
    prefs.SetString("", "empty key");
    prefs.SetString("name", "Ω \"quoted\"\nline\\two");
    prefs.SetString("leaderboard", "old");
    prefs.DeleteKey("leaderboard");
    // Deleting an absent key must pass silently: the test ends by checking that no error was
    // logged.
    prefs.DeleteKey("never there");
  }
  Preferences again(path);
  EXPECT_EQ(again.GetString("scores_a"), R"({"scoreList":[{"date":"05 Mar 2026","score":70}]})");
  EXPECT_EQ(again.GetString(""), "empty key");
  EXPECT_EQ(again.GetString("name"), "Ω \"quoted\"\nline\\two");
  EXPECT_FALSE(again.HasKey("leaderboard"));
  EXPECT_EQ(again.GetString("leaderboard", "gone"), "gone");
  again.DeleteAll();
  // A new store on the same path shows that DeleteAll reached the disk and not just the memory of
  // `again`.
  EXPECT_FALSE(Preferences(path).HasKey("name"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(PreferencesTest, EveryChangeIsOnDiskAtOnce) {
  Preferences prefs(path);
  prefs.SetString("k", "v1");
  // The file is read while `prefs` still lives, so the change may not wait for Save or the
  // destructor.
  EXPECT_EQ(ReadTextFile(path), R"({"k":"v1"})");
  prefs.DeleteKey("k");
  EXPECT_EQ(ReadTextFile(path), "{}");
  EXPECT_EQ(Files(), std::vector<std::string>{Preferences::kFileName});
}

TEST_F(PreferencesTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  // Valid JSON is not enough: a root that is no object and a value that is no text, such as 1,
  // count as damage just like an empty or cut-off file.
  const char* damaged[] = {"", "not json", "[1,2]", R"({"a":1})", R"({"a":"b")", "\x01\xff"};
  int n = 0;
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    WriteFileAtomic(path, text);
    errors.clear();
    Preferences prefs(path);
    ++n;
    // The copies of earlier rounds stay in the folder, so the third damaged file becomes
    // .corrupt-3 and overwrites neither of the first two.
    std::string kept = path + ".corrupt-" + std::to_string(n);
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_EQ(ReadTextFile(kept), text);
    // The damaged file is moved, not copied, so the path stays free until the next SetString
    // writes it.
    EXPECT_FALSE(FileExists(path));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Preferences: "), std::string::npos);
    EXPECT_NE(errors[0].find("kept as " + kept), std::string::npos) << errors[0];
    prefs.SetString("a", "fresh");
    EXPECT_EQ(Preferences(path).GetString("a"), "fresh");
    fs::remove(path);
  }
}

TEST_F(PreferencesTest, TemporariesOfInterruptedWritesAreCleanedUp) {
  WriteFileAtomic(path, R"({"k":"kept"})");
  // This name is the store's own file name plus .tmp, so opening the store removes it. The file
  // below carries another name in front of .tmp and has to stay.
  WriteFileAtomic(path + ".tmp4242_0", R"({"k":"half)");
  WriteFileAtomic((folder / "other.tmp1").string(), "not ours");
  Preferences prefs(path);
  EXPECT_EQ(prefs.GetString("k"), "kept");
  EXPECT_EQ(Files(), (std::vector<std::string>{"other.tmp1", Preferences::kFileName}));
}

TEST_F(PreferencesTest, AFailedWriteIsLoggedAndTriedAgain) {
  // A plain file where a folder is needed makes the write fail whatever rights the test runs with,
  // even as root.
  fs::path blocker = folder / "blocked";
  WriteFileAtomic(blocker.string(), "a file where the folder should be");
  Preferences prefs((blocker / Preferences::kFileName).string());
  prefs.SetString("k", "v");  // does not throw
  // The value stays in memory although the write failed, which is what lets the later Save store
  // it.
  EXPECT_EQ(prefs.GetString("k"), "v");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("Preferences: "), std::string::npos);
  EXPECT_FALSE(prefs.Save());
  // This removes the obstacle without creating the folder, so Save has to make the folder as well
  // as the file.
  fs::remove(blocker);
  EXPECT_TRUE(prefs.Save());
  EXPECT_EQ(Preferences((blocker / Preferences::kFileName).string()).GetString("k"), "v");
}

TEST_F(PreferencesTest, WithoutAFileTheStoreLivesInMemory) {
  Preferences prefs("");
  prefs.SetString("k", "v");
  EXPECT_EQ(prefs.GetString("k"), "v");
  // With an empty path there is nothing to write, and Save reports success rather than failure.
  EXPECT_TRUE(prefs.Save());
  EXPECT_TRUE(Files().empty());
}

// A kill at any moment leaves the file readable and holding a value the writer wrote. The
// writer counts on from what it finds, so the stored count also never goes back.
TEST_F(PreferencesTest, KilledWriterNeverLeavesADamagedFile) {
  const std::string padding(20000, 'x');  // long enough for kills to land mid-write
  auto valueFor = [&](long n) {
    // The number stands at both ends of the padding, so a cut-off value or a mix of two writes
    // cannot equal valueFor(n).
    return std::to_string(n) + ":" + padding + ":" + std::to_string(n);
  };
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> pause(0, 4000);  // microseconds
  long lastSeen = -1;
  int writesSeen = 0;
  for (int round = 0; round < 200; ++round) {
    // The child sends one byte once its store is open, so the random pause is counted from the
    // start of the writing and not from the fork.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      Logger::SetSink(nullptr);
      Preferences prefs(path);
      std::string stored = prefs.GetString("counter", "0:");
      // Without a stored value the default "0:" gives n = 0, and the first write is number 1.
      long n = std::stol(stored.substr(0, stored.find(':')));
      if (write(ready[1], "r", 1) != 1) _exit(3);
      for (int i = 0; i < 100000; ++i) prefs.SetString("counter", valueFor(++n));
      // _exit skips the exit handlers and destructors that the child copied from the test process.
      _exit(0);
    }
    // With the parent's write end closed, read returns 0 if the child dies before it is ready,
    // instead of blocking for good.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(pause(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting also makes sure the writer is gone before its file is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

    std::optional<std::string> text = ReadTextFile(path);
    if (!text) {
      // A missing file is acceptable only while no round has yet found a stored value.
      ASSERT_EQ(lastSeen, -1) << "the file disappeared after kill " << round;
      continue;
    }
    boost::json::value doc;
    ASSERT_NO_THROW(doc = boost::json::parse(*text)) << "kill " << round;
    ASSERT_TRUE(doc.is_object());
    const std::string value(doc.as_object().at("counter").as_string());
    long n = std::stol(value.substr(0, value.find(':')));
    ASSERT_EQ(value, valueFor(n)) << "kill " << round;
    // An equal number is allowed: the kill may come before the round's first write is in place.
    ASSERT_GE(n, lastSeen) << "kill " << round;
    if (n > lastSeen) ++writesSeen;
    lastSeen = n;
  }
  // Guards the test itself: if the number rose in 20 rounds or fewer of the 200, the kills would
  // prove little.
  EXPECT_GT(writesSeen, 20) << "kills rarely landed after a write";
  Preferences after(path);
  EXPECT_EQ(after.GetString("counter"), valueFor(lastSeen));
  // Killed writers may leave temporaries behind; opening `after` is what clears the last of them.
  EXPECT_EQ(Files(), std::vector<std::string>{Preferences::kFileName}) << "temporaries removed";
}

class EnginePreferences : public testing::EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    settings.dataFolder = ::testing::TempDir() + "sp_engine_prefs_" + std::to_string(getpid());
    fs::remove_all(settings.dataFolder);
  }
};

TEST_F(EnginePreferences, ServiceStoresInTheDataFolder) {
  engine->Service<Preferences>().SetString("scores_x", "{}");
  std::string file = engine->settings().dataFolder + "/" + Preferences::kFileName;
  EXPECT_EQ(engine->Service<Preferences>().filePath(), file);
  // Ends the engine and its store before the file is opened again. `file` is a copy of the path,
  // so it outlives the settings it was built from.
  engine.reset();
  EXPECT_EQ(Preferences(file).GetString("scores_x"), "{}");
  fs::remove_all(ParentFolder(file));
}

}  // namespace
}  // namespace sp
