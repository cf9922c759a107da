/*
 * Checks how the game's records are read from JSON text and written back. CreateFromJSON fills a
 * record, leaves absent keys at their initial values and throws JsonError for malformed text or a
 * value of the wrong kind. For the text "null" GameStateData gives a null pointer, while
 * HighScoresData comes back with an empty list. ToJSON turns a record into text again, and
 * ScoreData::Make turns a point in time into the date text stored with a score.
 */
#include "wall_flick/records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/base/json_codec.h"

namespace sp {
namespace {

using namespace std::chrono;

TEST(WallFlickRecordsTest, ConfigurationReadsEveryKeyAndNullCards) {
  // An unknown key and a comma before the closing brace are both accepted.
  auto config = GameConfigData::CreateFromJSON(R"({
    "collectionId": "lgcalbuma", "collectionName": "Album A",
    "collectionCoverImage": "http://127.0.0.1/cover.png", "scanThreshold": 3,
    "stickerList": [{"stickerURL": "http://127.0.0.1/1.png", "stickerName": "s1.png"}, null, {}],
    "unknown": [1, 2],
  })");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->collectionId, "lgcalbuma");
  EXPECT_EQ(config->collectionName, "Album A");
  EXPECT_EQ(config->collectionCoverImage, "http://127.0.0.1/cover.png");
  EXPECT_EQ(config->scanThreshold, 3);
  ASSERT_TRUE(config->stickerList);
  ASSERT_EQ(config->stickerList->size(), 3u);
  EXPECT_EQ((*config->stickerList)[0]->stickerURL, "http://127.0.0.1/1.png");
  EXPECT_EQ((*config->stickerList)[0]->stickerName, "s1.png");
  // A null element keeps its slot as a null pointer, so code that walks the list must test each
  // card; the empty object after it is a real card with unset fields.
  EXPECT_EQ((*config->stickerList)[1], nullptr);
  EXPECT_FALSE((*config->stickerList)[2]->stickerURL);
}

TEST(WallFlickRecordsTest, AbsentKeysKeepInitialValues) {
  auto config = GameConfigData::CreateFromJSON("{}");
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->collectionId);
  EXPECT_EQ(config->scanThreshold, 0);
  EXPECT_FALSE(config->stickerList);
  // Unset members are written as null, not left out.
  EXPECT_EQ(config->ToJSON(),
            R"({"collectionId":null,"collectionName":null,"collectionCoverImage":null,)"
            R"("scanThreshold":0,"stickerList":null})");
  auto score = ScoreData::CreateFromJSON("{}");
  ASSERT_TRUE(score);
  EXPECT_FALSE(score->date);
  EXPECT_EQ(score->score, 0);
}

TEST(WallFlickRecordsTest, WrongKindsAndMalformedTextThrow) {
  // In order: text for a number, an object for a list, a number for a card, a number for text,
  // cut-off text, a list for the whole record, and a key given twice.
  for (const char* text :
       {R"({"scanThreshold":"3"})", R"({"stickerList":{}})", R"({"stickerList":[1]})",
        R"({"collectionId":1})", "{", "[]", R"({"collectionId":"a","collectionId":"b"})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(GameConfigData::CreateFromJSON(text), JsonError);
  }
  EXPECT_THROW(ScoreData::CreateFromJSON(R"({"score":1.5})"), JsonError);
  EXPECT_THROW(GameStateData::CreateFromJSON(R"({"scores":[]})"), JsonError);
}

TEST(WallFlickRecordsTest, OnlyHighScoresAlwaysComeWithAList) {
  struct Case {
    const char* json;
    size_t entries;
  };
  // A null entry in the list counts like any other, hence 2 in the last case.
  for (const Case& c : {Case{"{}", 0}, Case{R"({"scoreList":null})", 0}, Case{"null", 0},
                        Case{R"({"scoreList":[]})", 0},
                        Case{R"({"scoreList":[{"date":"01 Jan 2024","score":9},null]})", 2}}) {
    SCOPED_TRACE(c.json);
    auto scores = HighScoresData::CreateFromJSON(c.json);
    ASSERT_TRUE(scores);
    ASSERT_TRUE(scores->scoreList);
    EXPECT_EQ(scores->scoreList->size(), c.entries);
  }
  EXPECT_THROW(HighScoresData::CreateFromJSON("{"), JsonError);
  EXPECT_THROW(HighScoresData::CreateFromJSON(R"({"scoreList":"x"})"), JsonError);
  // The other records keep the general rule.
  EXPECT_EQ(GameStateData::CreateFromJSON("null"), nullptr);
  EXPECT_FALSE(GameStateData::CreateFromJSON("{}")->scores);
}

TEST(WallFlickRecordsTest, StateMessageText) {
  GameStateData state;
  state.currentState = "GameState_GameOver";
  state.scores = HighScoresData::CreateFromJSON("{}");
  EXPECT_EQ(state.ToJSON(), R"({"currentState":"GameState_GameOver","scores":{"scoreList":[]}})");
  // One minute before midnight still counts as the 5th, and the day is written with two digits.
  state.scores->scoreList->push_back(std::make_shared<ScoreData>(
      ScoreData::Make(70, sys_days{year{2026} / March / 5} + hours{23} + minutes{59})));
  const std::string text = state.ToJSON();
  EXPECT_EQ(text, R"({"currentState":"GameState_GameOver","scores":{"scoreList":[)"
                  R"({"date":"05 Mar 2026","score":70}]}})");
  auto back = GameStateData::CreateFromJSON(text);
  EXPECT_EQ(back->ToJSON(), text);
}

TEST(WallFlickRecordsTest, ScoreDateIsTheUtcDay) {
  struct Case {
    sys_seconds when;
    const char* date;
  };
  // Both ends of a day are covered: local time west of UTC would turn the first case into 31
  // December, and east of UTC the second into 1 January.
  for (const Case& c : {
           Case{sys_days{year{2024} / January / 1}, "01 Jan 2024"},
           Case{sys_days{year{2023} / December / 31} + hours{23} + minutes{59} + seconds{59},
                "31 Dec 2023"},
           Case{sys_days{year{2024} / February / 29} + hours{12}, "29 Feb 2024"},
       }) {
    SCOPED_TRACE(c.date);
    ScoreData score = ScoreData::Make(5, c.when);
    EXPECT_EQ(score.date, c.date);
    EXPECT_EQ(score.score, 5);
  }
}

}  // namespace
}  // namespace sp
