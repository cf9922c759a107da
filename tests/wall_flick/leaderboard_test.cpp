/*
 * Checks how a collection's best scores are loaded, ranked, cut to ten and written back as JSON
 * text in Preferences. A Leaderboard takes its key from the collection's identifier. Load has to
 * run first, AddScore then changes only the list in memory, and Save writes it out. Further tests
 * cover the move of an old shared list into certain collections, text that does not decode, and a
 * store file that is damaged or blocked by a folder. Some replace the engine midway to prove that
 * the scores come back from disk.
 */
#include "wall_flick/leaderboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/files.h"
#include "engine/base/json_codec.h"
#include "engine/storage/preferences.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class LeaderboardTest : public testing::EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    // A folder of its own: the store is a file, and tests run in parallel.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names of parameterized tests contain slashes, which would turn into nested folders, so they
    // are replaced below.
    std::string name =
        std::string("wf_leaderboard_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    settings.dataFolder = ::testing::TempDir() + name;
    // Clears what an earlier run left behind. Tests that expect a key to be missing would
    // otherwise find old scores.
    std::filesystem::remove_all(settings.dataFolder);
    std::filesystem::create_directories(settings.dataFolder);
  }

  // Looks the service up on each call, so it still reaches the right store after a test has
  // replaced the engine.
  Preferences& prefs() { return engine->Service<Preferences>(); }

  // The scores of the live list, in order; -1 for a null entry.
  static std::vector<int> Scores(const Leaderboard& board) {
    // The list is dereferenced without a check, so the board must have been loaded before this is
    // called.
    std::vector<int> out;
    for (auto& s : *board.getHighScores()->scoreList) out.push_back(s ? s->score : -1);
    return out;
  }

  // Builds stored text with the same ToJSON encoding that a saved list has, so tests can compare
  // whole strings. The scores keep the order given and are not sorted.
  static std::string ListOf(const std::vector<int>& scores) {
    HighScoresData data;
    // Creates the list even when there are no scores, so ListOf({}) encodes an empty list and not
    // a missing one.
    data.scoreList.emplace();
    for (int s : scores) {
      auto entry = std::make_shared<ScoreData>();
      entry->date = "01 Jan 2024";
      entry->score = s;
      data.scoreList->push_back(entry);
    }
    return data.ToJSON();
  }

  // The date differs from the one in ListOf, so a new entry can be told from a stored one in the
  // saved text.
  static ScoreData Score(int score) {
    ScoreData data;
    data.date = "02 Feb 2025";
    data.score = score;
    return data;
  }
};

TEST_F(LeaderboardTest, NeverPlayedCollectionStartsEmptyAndKeepsItsFirstGame) {
  Leaderboard board("c1");
  EXPECT_EQ(board.scoreKey(), "scores_c1");
  EXPECT_FALSE(board.getHighScores());
  board.Load();
  EXPECT_TRUE(Logged("Loaded: 0 scores"));
  ASSERT_TRUE(board.getHighScores());
  EXPECT_TRUE(board.getHighScores()->scoreList->empty());
  EXPECT_FALSE(prefs().HasKey("scores_c1"));  // loading writes nothing

  board.AddScore(Score(42));
  EXPECT_FALSE(prefs().HasKey("scores_c1"));  // nor does adding
  board.Save();
  EXPECT_EQ(prefs().GetString("scores_c1"), R"({"scoreList":[{"date":"02 Feb 2025","score":42}]})");
}

TEST_F(LeaderboardTest, EmptyIdentifierUsesThePrefixAlone) {
  prefs().SetString("scores_", ListOf({7}));
  Leaderboard board("");
  EXPECT_EQ(board.scoreKey(), "scores_");
  board.Load();
  EXPECT_THAT(Scores(board), ElementsAreArray({7}));
}

TEST_F(LeaderboardTest, ElevenGamesKeepTheTenBestHighestFirst) {
  Leaderboard board("c1");
  board.Load();
  // The 20 arrives third but goes only when the eleventh score, 25, comes in. The cut therefore
  // follows rank, not age.
  for (int s : {30, 90, 20, 100, 55, 21, 70, 85, 40, 60, 25}) board.AddScore(Score(s));
  EXPECT_THAT(Scores(board), ElementsAreArray({100, 90, 85, 70, 60, 55, 40, 30, 25, 21}));
  board.Save();
  Leaderboard again("c1");
  again.Load();
  EXPECT_TRUE(Logged("Loaded: 10 scores"));
  EXPECT_THAT(Scores(again), ElementsAreArray({100, 90, 85, 70, 60, 55, 40, 30, 25, 21}));
}

// The new 20 ranks eleventh behind the lowest stored score of 55 and is cut at once. Comparing the
// whole text also shows that loading and saving changes neither the dates nor the order of the
// ten.
TEST_F(LeaderboardTest, ScoreBelowTenStoredOnesLeavesTheStoredTextAsItWas) {
  const std::string stored = ListOf({100, 95, 90, 85, 80, 75, 70, 65, 60, 55});
  prefs().SetString("scores_c1", stored);
  Leaderboard board("c1");
  board.Load();
  board.AddScore(Score(20));
  EXPECT_EQ(board.getHighScores()->scoreList->size(), 10u);
  board.Save();
  EXPECT_EQ(prefs().GetString("scores_c1"), stored);
}

TEST_F(LeaderboardTest, EqualScoresAreAllKeptWhileThereIsRoom) {
  prefs().SetString("scores_c1", ListOf({80, 50, 50}));
  Leaderboard board("c1");
  board.Load();
  board.AddScore(Score(50));
  board.AddScore(Score(80));
  EXPECT_THAT(Scores(board), ElementsAreArray({80, 80, 50, 50, 50}));
  // A full list of equal scores stays full and equal; which of them goes is not fixed.
  for (int i = 0; i < 8; ++i) board.AddScore(Score(50));
  EXPECT_THAT(Scores(board), ElementsAreArray({80, 80, 50, 50, 50, 50, 50, 50, 50, 50}));
}

// Load keeps all twelve entries in memory. AddScore makes them thirteen, sorts them and keeps ten,
// so 2, 1 and the new 0 drop out, and the ascending stored order is reversed.
TEST_F(LeaderboardTest, StoredListLongerThanTenIsCutAtTheNextGame) {
  prefs().SetString("scores_c1", ListOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  Leaderboard board("c1");
  board.Load();
  EXPECT_TRUE(Logged("Loaded: 12 scores"));
  board.AddScore(Score(0));
  EXPECT_THAT(Scores(board), ElementsAreArray({12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
}

// Four entries are fewer than ten, so nothing is removed here. The nulls sorting behind every real
// score is what makes them the first to go in a longer list. The entry without a date still loads.
TEST_F(LeaderboardTest, NullEntriesOfStoredTextGoFirstWhenTheListIsCut) {
  prefs().SetString("scores_c1", R"({"scoreList":[null,{"score":5},null]})");
  Leaderboard board("c1");
  board.Load();
  board.AddScore(Score(9));
  EXPECT_THAT(Scores(board), ElementsAreArray({9, 5, -1, -1}));
}

// Before Load there is no list. AddScore and Save then do nothing and report no error, so a stored
// list cannot be overwritten by an empty one.
TEST_F(LeaderboardTest, WithoutLoadNothingIsAddedOrWritten) {
  Leaderboard board("c1");
  board.AddScore(Score(10));
  board.Save();
  EXPECT_FALSE(board.getHighScores());
  EXPECT_FALSE(prefs().HasKey("scores_c1"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(LeaderboardTest, HighScoresAreTheLiveList) {
  Leaderboard board("c1");
  board.Load();
  // Taken before the score is added, so finding the new entry through it proves that callers share
  // the list and do not get a snapshot.
  auto live = board.getHighScores();
  board.AddScore(Score(3));
  EXPECT_EQ(board.getHighScores(), live);
  ASSERT_EQ(live->scoreList->size(), 1u);
}

TEST_F(LeaderboardTest, LegacyListMovesToEachLegacyCollection) {
  for (const char* id : {"lgcalbuma", "lgcalbumb", "lgcalbumc"}) {
    SCOPED_TRACE(id);
    // Each round needs a fresh store, because the previous one removed the old key and wrote a
    // collection's list.
    prefs().DeleteAll();
    prefs().SetString("leaderboard", ListOf({60, 40}));
    prefs().SetString(std::string("scores_") + id, ListOf({99}));  // replaced by the move
    Leaderboard board(id);
    board.Load();
    // No Save has been called yet: Load itself stores the list under the collection's key and
    // deletes the old one.
    EXPECT_FALSE(prefs().HasKey("leaderboard"));
    EXPECT_EQ(prefs().GetString(std::string("scores_") + id), ListOf({60, 40}));
    EXPECT_THAT(Scores(board), ElementsAreArray({60, 40}));
  }
}

TEST_F(LeaderboardTest, LegacyListIsMovedOnlyOnce) {
  prefs().SetString("leaderboard", ListOf({60}));
  Leaderboard first("lgcalbumb");
  first.Load();
  first.AddScore(Score(70));
  first.Save();
  // The first board's Load removed the old key, so this collection, though entitled to the list,
  // starts empty.
  Leaderboard other("lgcalbuma");  // nothing left to move to it
  other.Load();
  EXPECT_TRUE(other.getHighScores()->scoreList->empty());
  Leaderboard second("lgcalbumb");
  second.Load();
  EXPECT_THAT(Scores(second), ElementsAreArray({70, 60}));
}

TEST_F(LeaderboardTest, OtherCollectionsLeaveTheLegacyKeyAlone) {
  // Near misses of the accepted identifiers: the next letter, upper case, a trailing space and an
  // extra leading character. The match has to be exact.
  for (const char* id : {"lgcalbumd", "LGCALBUMB", "lgcalbumb ", "xlgcalbuma", ""}) {
    SCOPED_TRACE(id);
    prefs().DeleteAll();
    prefs().SetString("leaderboard", "not even JSON");
    prefs().SetString(std::string("scores_") + id, ListOf({12}));
    Leaderboard board(id);
    board.Load();  // would fail on the legacy text if it read it
    EXPECT_EQ(prefs().GetString("leaderboard"), "not even JSON");
    EXPECT_THAT(Scores(board), ElementsAreArray({12}));
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(LeaderboardTest, ListOutlivesTheEngine) {
  {
    Leaderboard board("c1");
    board.Load();
    board.AddScore(Score(77));
    board.Save();
  }
  // Copied before the reset because the engine that holds the settings is about to be destroyed.
  // The copy keeps the data folder, so the new engine opens the same store.
  ModuleSettings settings = engine->settings();
  engine.reset();
  engine = std::make_unique<Engine>(settings);
  Leaderboard board("c1");
  board.Load();
  EXPECT_THAT(Scores(board), ElementsAreArray({77}));
}

// A stored list that does not decode used to fail every load of the collection, so the game
// could never be set up again. It is now kept aside and the collection starts over.
class UnreadableLeaderboardTest : public LeaderboardTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableLeaderboardTest, IsKeptAsideAndTheGameStartsOver) {
  const std::string stored = GetParam();
  prefs().SetString("scores_c1", stored);
  Leaderboard board("c1");
  ASSERT_NO_THROW(board.Load());
  ASSERT_TRUE(board.getHighScores());
  EXPECT_TRUE(board.getHighScores()->scoreList->empty());
  EXPECT_TRUE(Logged("Loaded: 0 scores"));
  // The original text is preserved unchanged under a second key, so the Save further down can
  // reuse the collection's own key without losing it.
  EXPECT_EQ(prefs().GetString("scores_c1_unreadable"), stored);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("Leaderboard: Load: unreadable scores under \"scores_c1\""));
  EXPECT_THAT(errors[0], HasSubstr("scores_c1_unreadable"));

  board.AddScore(Score(64));
  board.Save();
  Leaderboard next("c1");
  next.Load();
  EXPECT_THAT(Scores(next), ElementsAreArray({64}));
  // Still the single error from the first load: the saved list replaced the bad text, so loading
  // again finds nothing to report.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(prefs().GetString("scores_c1_unreadable"), stored);
}

// The cases go from broken syntax to valid JSON of the wrong shape: an array or number at the top,
// a list or score of the wrong type, and a repeated name. All of them have to take the same
// recovery path.
INSTANTIATE_TEST_SUITE_P(StoredText, UnreadableLeaderboardTest,
                         ::testing::Values("{", "", "garbage", "[1,2]", "42",
                                           R"({"scoreList":"x"})",
                                           R"({"scoreList":[{"score":"high"}]})",
                                           R"({"scoreList":[],"scoreList":[]})"));

TEST_F(LeaderboardTest, UnreadableLegacyListIsKeptAsideUnderTheCollectionKey) {
  prefs().SetString("leaderboard", "{\"scoreList\":[");
  Leaderboard board("lgcalbumc");
  ASSERT_NO_THROW(board.Load());
  // The old key is removed even though its text cannot be decoded. Otherwise each later load of
  // such a collection would meet the same text again.
  EXPECT_FALSE(prefs().HasKey("leaderboard"));
  EXPECT_EQ(prefs().GetString("scores_lgcalbumc_unreadable"), "{\"scoreList\":[");
  EXPECT_TRUE(board.getHighScores()->scoreList->empty());
  EXPECT_EQ(ErrorsContaining("scores_lgcalbumc_unreadable"), 1);
}

// A folder where the store's file should be used to throw out of the store's loading, so the
// game's set-up stopped before any card was dealt.
class LeaderboardOverAFolder : public LeaderboardTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    // The base version has to run first, because it wipes the data folder and would delete the
    // blocking folder made here.
    LeaderboardTest::Configure(settings);
    std::filesystem::create_directories(std::filesystem::path(settings.dataFolder) /
                                        Preferences::kFileName);
  }
};

TEST_F(LeaderboardOverAFolder, StartsEmptyWithAnErrorLineAndKeepsPlaying) {
  Leaderboard board("c1");
  ASSERT_NO_THROW(board.Load());
  ASSERT_TRUE(board.getHighScores());
  EXPECT_TRUE(board.getHighScores()->scoreList->empty());
  EXPECT_EQ(ErrorsContaining("cannot be read (it is a folder)"), 1);
  board.AddScore(Score(64));
  // The board stays usable in memory, and Save must not throw while a folder blocks the file's
  // path.
  ASSERT_NO_THROW(board.Save());
  EXPECT_THAT(Scores(board), ElementsAreArray({64}));
}

// A store damaged on disk used to show the player no scores at all; the lists that read well
// are shown and kept.
class LeaderboardOverADamagedStore : public LeaderboardTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    LeaderboardTest::Configure(settings);
    store = (std::filesystem::path(settings.dataFolder) / Preferences::kFileName).string();
    // The file repeats scores_c1 with an empty list, holds a number among the strings and breaks
    // off inside the text of scores_c3. If the later duplicate won, the first list would come back
    // empty.
    WriteFileAtomic(store, "{\"scores_c1\":" + Quoted(ListOf({70, 60})) + ",\"volume\":3," +
                               "\"scores_c2\":" + Quoted(ListOf({50})) +
                               ",\"scores_c1\":" + Quoted(ListOf({})) + ",\"scores_c3\":\"{\\\"sc");
  }
  // A list is stored as a string inside the store's own JSON, so its text has to be quoted and
  // escaped once more.
  static std::string Quoted(const std::string& text) {
    return PrintJson(boost::json::string(text));
  }
  std::string store;
};

TEST_F(LeaderboardOverADamagedStore, ShowsTheListsThatReadWell) {
  Leaderboard first("c1"), second("c2"), cut("c3");
  for (Leaderboard* board : {&first, &second, &cut}) ASSERT_NO_THROW(board->Load());
  EXPECT_THAT(Scores(first), ElementsAreArray({70, 60})) << "the first of a repeated name";
  EXPECT_THAT(Scores(second), ElementsAreArray({50}));
  EXPECT_TRUE(Scores(cut).empty());
  // Three boards were loaded, but the damage is reported once, for the store as a whole.
  EXPECT_EQ(ErrorsContaining("Preferences: " + store + " is damaged"), 1);
  EXPECT_TRUE(ReadTextFile(store + ".corrupt-1"));

  // Saving one list must also carry the other recovered one into the new file. The second engine
  // reads both back: 64 ranks between 70 and 60, and c2 still has its 50.
  first.AddScore(Score(64));
  first.Save();
  ModuleSettings settings = engine->settings();
  engine.reset();
  engine = std::make_unique<Engine>(settings);
  Leaderboard again("c1"), other("c2");
  again.Load();
  other.Load();
  EXPECT_THAT(Scores(again), ElementsAreArray({70, 64, 60}));
  EXPECT_THAT(Scores(other), ElementsAreArray({50}));
  EXPECT_EQ(ErrorsContaining("is damaged"), 1) << "read well the second time";
}

}  // namespace
}  // namespace sp
