/*
 * Checks the JSON records of the dice football game: finding a collection's stickers by id,
 * deciding from them whether a club is complete, and reading and writing the config documents.
 * HTML colour parsing is covered at the end. The lookup and club tests share a fixture that parses
 * one small collection and captures error lines, so a case can check both the returned flag and
 * the exact log output. The sample test reads a file below SP_SOURCE_DIR and therefore needs the
 * source tree at run time.
 */
#include "dice_football/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/core/log.h"

namespace sp {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Collects error lines for the length of a test.
class LogCapture {
 public:
  // The sink keeps a pointer to this object, so a LogCapture must stay where it was built for as
  // long as it is in use.
  LogCapture() {
    Logger::SetEnabled(true);
    Logger::SetSink([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
  }
  // This body runs before errors is destroyed, so a later log line cannot reach the dead vector
  // through the sink.
  ~LogCapture() { Logger::SetSink(nullptr); }
  std::vector<std::string> errors;
};

// Stickers 1 and 2 owned, 3 not owned, "07" present under that exact name.
constexpr const char* kCollection = R"({
  "collectionId": "c1",
  "country": "IT",
  "stickers": {
    "1": {"progressive": "1", "banner_mid": "u1", "scanFlag": true},
    "2": {"progressive": "2", "scanFlag": true},
    "3": {"progressive": "3", "scanFlag": false},
    "07": {"progressive": "07", "scanFlag": true},
    "Ab": {"progressive": "Ab", "scanFlag": true},
    "nul": null
  }
})";

// Makes a club whose stickers carry nothing but an id. Whether they are owned comes from the
// collection the club is checked against.
GSClubData ClubOf(const std::vector<std::string>& ids) {
  GSClubData club;
  // The list is optional. Emplacing it first makes ClubOf({}) an empty list, which is a different
  // case from the absent list in noList.
  club.stickers.emplace();
  for (const auto& id : ids) {
    auto sticker = std::make_shared<GSActionStickerData>();
    sticker->id = id;
    club.stickers->push_back(sticker);
  }
  return club;
}

class DiceRecordsTest : public ::testing::Test {
 protected:
  // Declared before log, so it is parsed before capturing starts and errors holds just what is
  // logged after that.
  std::shared_ptr<GSCollectionConfigData> collection =
      GSCollectionConfigData::CreateFromJSON(kCollection);
  LogCapture log;
};

TEST_F(DiceRecordsTest, LookupIsExactOnMemberNames) {
  ASSERT_NE(collection, nullptr);
  const auto one = collection->getCollectionStickerByID("1");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->banner_mid, "u1");
  EXPECT_EQ(one, collection->getCollectionStickerByID("1")) << "the same object, not a copy";
  EXPECT_NE(collection->getCollectionStickerByID("07"), nullptr);
  EXPECT_NE(collection->getCollectionStickerByID("Ab"), nullptr);
  // Near misses of existing names: zeros added or dropped, other letter case, stray spaces. "nul"
  // does exist as a member, but its value is null, and that counts as not found.
  for (const char* id : {"7", "007", "01", "ab", "AB", " 1", "1 ", "", "4", "nul"}) {
    EXPECT_EQ(collection->getCollectionStickerByID(id), nullptr) << id;
  }
  EXPECT_EQ(collection->getCollectionStickerByID(std::nullopt), nullptr);
}

// The name becomes part of the test's name, so it must be unique and hold only characters gtest
// accepts there. The errors are the complete expected log, in order.
struct ClubCase {
  const char* name;
  std::vector<std::string> ids;
  bool completed;
  std::vector<std::string> errors;
};

class ClubCompletionTest : public DiceRecordsTest,
                           public ::testing::WithParamInterface<ClubCase> {};

TEST_P(ClubCompletionTest, OwnedStickersDecide) {
  const ClubCase& c = GetParam();
  EXPECT_EQ(ClubOf(c.ids).isClubCompleded(*collection), c.completed);
  // Comparing the whole list also catches an extra line, such as one from a lookup made after the
  // answer was already known.
  EXPECT_EQ(log.errors, c.errors);
}

// A missing sticker is logged and skipped, and does not count against the club. So {"x", "3"} logs
// x and then fails on the unowned 3, while a club with nothing but missing ids is complete with
// one error line for each.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClubCompletionTest,
    ::testing::Values(
        ClubCase{"AllOwned", {"1", "2", "07"}, true, {}},
        ClubCase{"FirstNotOwned", {"3", "1", "2"}, false, {}},
        ClubCase{"LastNotOwned", {"1", "2", "3"}, false, {}},
        // "x" comes after the unowned sticker, so it is never looked up (no error line).
        ClubCase{"StopsAtFirstNotOwned", {"1", "3", "x"}, false, {}},
        ClubCase{"MissingStickerSkipped",
                 {"1", "x", "2"},
                 true,
                 {"GSClubData: Missing Sticker By ID: x"}},
        ClubCase{
            "MissingThenNotOwned", {"x", "3"}, false, {"GSClubData: Missing Sticker By ID: x"}},
        ClubCase{"AllMissing",
                 {"7", "ab", "nul"},
                 true,
                 {"GSClubData: Missing Sticker By ID: 7", "GSClubData: Missing Sticker By ID: ab",
                  "GSClubData: Missing Sticker By ID: nul"}},
        ClubCase{"EmptyList", {}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiceRecordsTest, ClubWithoutListOrWithNullEntriesDoesNotCrash) {
  GSClubData noList;
  EXPECT_TRUE(noList.isClubCompleded(*collection));

  // The null entry and the null id are both logged with an empty id and skipped. The walk then
  // reaches "3", which is present but not owned, so the club is incomplete.
  const auto club = GSClubData::CreateFromJSON(R"({"stickers":[null,{"id":null},{"id":"3"}]})");
  EXPECT_FALSE(club->isClubCompleded(*collection));
  EXPECT_THAT(log.errors, ElementsAre("GSClubData: Missing Sticker By ID: ",
                                      "GSClubData: Missing Sticker By ID: "));
}

TEST_F(DiceRecordsTest, CollectionWithoutStickersFindsNothingAndCompletesEveryClub) {
  const auto bare = GSCollectionConfigData::CreateFromJSON(R"({"collectionId":"c"})");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->stickers, std::nullopt);
  EXPECT_EQ(bare->getCollectionStickerByID("1"), nullptr);
  // In the shared collection "3" would make this club incomplete. Here neither id is found, so
  // both are logged and skipped, which gives the two error lines.
  EXPECT_TRUE(ClubOf({"1", "3"}).isClubCompleded(*bare));
  EXPECT_EQ(log.errors.size(), 2u);
}

TEST(DiceStateTest, StateMessageCarriesTheMemberName) {
  GSStateData state;
  state.currentState = "GSState_RollDice";
  EXPECT_EQ(state.ToJSON(), R"({"currentState":"GSState_RollDice"})");
  // An unset state is written as null; the member is not left out.
  EXPECT_EQ(GSStateData().ToJSON(), R"({"currentState":null})");
  EXPECT_EQ(GSStateData::CreateFromJSON(R"({"currentState":"GSState_Start"})")->currentState,
            "GSState_Start");
}

TEST(DiceGameConfigTest, ReadsClubsActionsAndMapping) {
  const auto config = GSGameConfigData::CreateFromJSON(R"({
    "instruction_url_placeholder": "https://x/[LANGUAGE]/i.html",
    "country_language_mapping": {"IT": "it", "CH": "de", "XX": null},
    "clubs": [
      {"name": "Reds", "color": "#F00", "logo": "l.png",
       "stickers": [{"id": "1", "actions_values": [1, 0, 2, 0, 3, -1]}, {"id": "2"}]},
      {"name": "Blues"}
    ]
  })");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->instruction_url_placeholder, "https://x/[LANGUAGE]/i.html");
  // The null value keeps its key and becomes an empty optional. IT coming before CH shows that the
  // document's order is kept, since sorting would swap them.
  EXPECT_THAT(*config->country_language_mapping,
              ElementsAre(Pair("IT", "it"), Pair("CH", "de"), Pair("XX", std::nullopt)));
  ASSERT_EQ(config->clubs->size(), 2u);
  const auto& reds = *(*config->clubs)[0];
  EXPECT_EQ(reds.name, "Reds");
  EXPECT_EQ(reds.color, "#F00");
  ASSERT_EQ(reds.stickers->size(), 2u);
  EXPECT_THAT(*(*reds.stickers)[0]->actions_values, ElementsAre(1, 0, 2, 0, 3, -1));
  EXPECT_EQ((*reds.stickers)[1]->actions_values, std::nullopt);
  const auto& blues = *(*config->clubs)[1];
  EXPECT_EQ(blues.color, std::nullopt);
  EXPECT_EQ(blues.logo, std::nullopt);
  EXPECT_EQ(blues.stickers, std::nullopt);
}

// One value of the wrong kind, however deep, makes the whole parse throw instead of leaving that
// field unset. Examples are 1.5 among the whole-number actions and the string "true" for a flag.
TEST(DiceGameConfigTest, WrongKindsFailTheWholeDocument) {
  for (const char* text :
       {R"({"clubs":{}})", R"({"clubs":[{"stickers":[{"actions_values":[1.5]}]}]})",
        R"({"clubs":[{"name":1}]})", R"({"country_language_mapping":{"IT":1}})",
        R"({"country_language_mapping":[]})"}) {
    EXPECT_THROW(GSGameConfigData::CreateFromJSON(text), JsonError) << text;
  }
  EXPECT_THROW(GSCollectionConfigData::CreateFromJSON(R"({"stickers":{"1":{"scanFlag":"true"}}})"),
               JsonError);
  EXPECT_THROW(GSCollectionConfigData::CreateFromJSON(R"({"stickers":[]})"), JsonError);
}

TEST(DiceCollectionTest, WritesFieldsInOrderAndRoundTrips) {
  GSCollectionConfigData config;
  config.collectionId = "c";
  config.stickers.emplace();
  auto sticker = std::make_shared<GSCollectionStickerData>();
  sticker->progressive = "9";
  sticker->scanFlag = true;
  config.stickers->Add("9", sticker);
  const std::string text = config.ToJSON();
  // Unset fields appear as null in their fixed places, so reordering the fields of the record
  // changes this text and fails the test.
  EXPECT_EQ(
      text,
      R"({"collectionId":"c","collectionName":null,"collectionCoverImage":null,)"
      R"("config_url":null,"country":null,"stickers":{"9":{"progressive":"9",)"
      R"("sticker_number":null,"title":null,"icon":null,"banner_mid":null,"scanFlag":true}}})");
  // The nulls must read back as unset fields for the second writing to give identical text.
  EXPECT_EQ(GSCollectionConfigData::CreateFromJSON(text)->ToJSON(), text);
}

TEST(DiceSampleTest, SampleCollectionOwnsFourClubsAndFourMore) {
  std::ifstream file(std::string(SP_SOURCE_DIR) + "/samples/dice_football/collection.json");
  ASSERT_TRUE(file) << "samples/dice_football/collection.json";
  std::stringstream text;
  text << file.rdbuf();
  const auto config = GSCollectionConfigData::CreateFromJSON(text.str());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->collectionId, "sampleclubs");
  EXPECT_EQ(config->country, "IT");
  // Parsing leaves the ${CONTENT} placeholder as it is; expanding it is not the record's work.
  EXPECT_EQ(config->config_url, "${CONTENT}/dice_football/game_config.json");
  ASSERT_TRUE(config->stickers);
  ASSERT_EQ(config->stickers->size(), 448u);
  std::set<int> owned;
  int expected = 1;
  for (const auto& [key, sticker] : *config->stickers) {
    // Expects the keys 1 to 448 in counting order. A container sorted by string would give "10"
    // straight after "1" and fail at the second sticker.
    EXPECT_EQ(key, std::to_string(expected++));
    ASSERT_NE(sticker, nullptr);
    EXPECT_EQ(sticker->progressive, key);
    EXPECT_EQ(sticker->banner_mid, "${CONTENT}/dice_football/stickers/" + key + ".jpg");
    if (sticker->scanFlag) owned.insert(std::stoi(key));
  }
  std::set<int> want;
  for (int i = 1; i <= 24; ++i) want.insert(i);
  for (int i = 30; i <= 33; ++i) want.insert(i);
  EXPECT_EQ(owned, want);
}

// --- HTML colours ------------------------------------------------------------------------------

struct ColorCase {
  const char* text;
  bool ok;
  Color want;
};

class HtmlColorTest : public ::testing::TestWithParam<ColorCase> {};

// On failure the output colour must keep its old value. The four starting channels all differ, so
// a partly written or swapped channel shows up.
TEST_P(HtmlColorTest, ParsesOrLeavesTheColourAlone) {
  const ColorCase& c = GetParam();
  const Color before{0.25f, 0.5f, 0.75f, 0.125f};
  Color color = before;
  EXPECT_EQ(ParseHtmlColor(c.text, color), c.ok);
  const Color want = c.ok ? c.want : before;
  EXPECT_FLOAT_EQ(color.r, want.r);
  EXPECT_FLOAT_EQ(color.g, want.g);
  EXPECT_FLOAT_EQ(color.b, want.b);
  EXPECT_FLOAT_EQ(color.a, want.a);
}

// A single hex digit in the short form stands for that digit doubled, so 8 becomes 0x88, which is
// 136 / 255 or about 0.533.
constexpr float k88 = 0x88 / 255.0f;

// Three, four, six or eight digits after the # are accepted, and alpha is 1 when it is not given.
// "#-F8", "#+F8" and "#FF 800" have an accepted length, so they fail on their characters alone; a
// number parser that allows signs or spaces could let them through.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlColorTest,
    ::testing::Values(
        ColorCase{"#F80", true, {1, k88, 0, 1}}, ColorCase{"#f80", true, {1, k88, 0, 1}},
        ColorCase{"#F808", true, {1, k88, 0, k88}}, ColorCase{"#FF8800", true, {1, k88, 0, 1}},
        ColorCase{"#ff880080", true, {1, k88, 0, 0x80 / 255.0f}},
        ColorCase{"#000000", true, {0, 0, 0, 1}},
        ColorCase{"#12aBcD", true, {0x12 / 255.0f, 0xab / 255.0f, 0xcd / 255.0f, 1}},
        ColorCase{"#FFFFFF00", true, {1, 1, 1, 0}}, ColorCase{"", false, {}},
        ColorCase{"#", false, {}}, ColorCase{"#F", false, {}}, ColorCase{"#F8", false, {}},
        ColorCase{"#FF880", false, {}}, ColorCase{"#FF88001", false, {}},
        ColorCase{"#FF8800801", false, {}}, ColorCase{"FF8800", false, {}},
        ColorCase{"##F80", false, {}}, ColorCase{"#GG8800", false, {}},
        ColorCase{"#FF 800", false, {}}, ColorCase{"#FF8800 ", false, {}},
        ColorCase{" #FF8800", false, {}}, ColorCase{"#-F8", false, {}},
        ColorCase{"#+F8", false, {}}, ColorCase{"red", false, {}}));

}  // namespace
}  // namespace sp
