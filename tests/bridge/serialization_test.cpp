/*
 * Pins the JSON conventions of the bridge: the exact text written, what reading tolerates and what
 * it rejects. Parameterised cases feed accepted and rejected text to the analytic record, and a
 * small local struct shows that the generic serialize and deserialize calls work on other
 * described records too. Later groups cover bare arrays, which are wrapped in an object before
 * being read, and a dictionary stored as parallel key and value lists. Written output is compared
 * as whole strings, so a change in spacing or member order fails here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/analytic_data.h"
#include "bridge/json_helper.h"
#include "bridge/serializable_dictionary.h"
#include "bridge/serialization_api.h"

namespace sp {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The zero defaults matter to the read tests: a member missing from the JSON keeps them.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
// The description supplies the member names and their order, which is where the "x" and "y" keys
// in the expected text come from.
BOOST_DESCRIBE_STRUCT(Point, (), (x, y))

// --- AnalyticData and the record convention -------------------------------------------------

TEST(AnalyticDataTest, WritesTheFourFieldsCompactInOrder) {
  EXPECT_EQ(AnalyticData("gaming_stickers", "virtual_dice_roll", "3", 0).ToJSON(),
            R"({"category":"gaming_stickers","action":"virtual_dice_roll","label":"3","value":0})");
  // A missing text is written as null with its key kept, so the output has the same four members
  // whatever is set.
  EXPECT_EQ(AnalyticData("media_scanner", "share_audio", std::nullopt, 0).ToJSON(),
            R"({"category":"media_scanner","action":"share_audio","label":null,"value":0})");
  EXPECT_EQ(AnalyticData().ToJSON(), R"({"category":null,"action":null,"label":null,"value":0})");
}

TEST(AnalyticDataTest, NullGivesNothing) {
  EXPECT_EQ(AnalyticData::CreateFromJSON("null"), nullptr);
  // Space around the literal does not matter, and null gives a null pointer rather than an
  // exception or a default record.
  EXPECT_EQ(AnalyticData::CreateFromJSON(" null "), nullptr);
}

// One accepted input and the fields it must produce. std::nullopt stands for a member that is
// absent or null, which is distinct from an empty string.
struct ReadCase {
  const char* name;
  const char* json;
  std::optional<std::string> category, action, label;
  std::int32_t value;
};

class AnalyticReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AnalyticReadTest, ReadsFields) {
  const ReadCase& c = GetParam();
  const auto data = AnalyticData::CreateFromJSON(c.json);
  // ASSERT stops the test here, because the checks below dereference the pointer.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->category, c.category);
  EXPECT_EQ(data->action, c.action);
  EXPECT_EQ(data->label, c.label);
  EXPECT_EQ(data->value, c.value);
}

// Member order is free, a trailing comma is accepted and unknown keys are skipped. "Label" counts
// as an unknown key, so label stays unset instead of raising an error. Each case's name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyticReadTest,
    ::testing::Values(
        ReadCase{"Empty", "{}", std::nullopt, std::nullopt, std::nullopt, 0},
        ReadCase{"UnknownKeyIgnored", R"({"category":"a","extra":1})", "a", std::nullopt,
                 std::nullopt, 0},
        ReadCase{"TrailingComma", R"({"label":"a",})", std::nullopt, std::nullopt, "a", 0},
        ReadCase{"NamesAreCaseSensitive", R"({"Label":"a"})", std::nullopt, std::nullopt,
                 std::nullopt, 0},
        ReadCase{"ExplicitNulls", R"({"category":null,"action":null,"label":null})", std::nullopt,
                 std::nullopt, std::nullopt, 0},
        ReadCase{"All", R"({"value":-4,"label":"l","action":"b","category":"a"})", "a", "b", "l",
                 -4},
        ReadCase{"EmptyTextIsNotMissing", R"({"label":""})", std::nullopt, std::nullopt, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  const char* json;
};

class AnalyticRejectTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(AnalyticRejectTest, Throws) {
  EXPECT_THROW(AnalyticData::CreateFromJSON(GetParam().json), JsonError);
}

// These mark the limits of the tolerance above. Null is fine for a text but not for the integer,
// an unknown key is ignored but a repeated one throws, and the top level must be an object or
// null. Empty input throws, unlike the text "null".
INSTANTIATE_TEST_SUITE_P(Cases, AnalyticRejectTest,
                         ::testing::Values(BadCase{"Unclosed", "{"}, BadCase{"Empty", ""},
                                           BadCase{"StringForInt", R"({"value":"x"})"},
                                           BadCase{"NullForInt", R"({"value":null})"},
                                           BadCase{"FractionForInt", R"({"value":0.5})"},
                                           BadCase{"IntForText", R"({"label":3})"},
                                           BadCase{"RepeatedName", R"({"label":"a","label":"b"})"},
                                           BadCase{"TopLevelArray", "[]"},
                                           BadCase{"TopLevelString", R"("x")"},
                                           BadCase{"TopLevelTrue", "true"},
                                           BadCase{"TrailingText", "{}x"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerializationAPITest, RoundTripsThroughText) {
  const AnalyticData original("gaming_stickers", "game_end_multiplayer", "A,B", 0);
  const auto copy = AnalyticData::CreateFromJSON(original.ToJSON());
  ASSERT_NE(copy, nullptr);
  // Comparing the two texts covers all four fields at once.
  EXPECT_EQ(copy->ToJSON(), original.ToJSON());
}

TEST(SerializationAPITest, WorksOnAnyDescribedRecord) {
  EXPECT_EQ(SerializationAPI::Serialize(Point{1, -2}), R"({"x":1,"y":-2})");
  // Only y is given, so x must come back as its default 0.
  const auto p = SerializationAPI::Deserialize<Point>(R"({"y":5})");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 0);
  EXPECT_EQ(p->y, 5);
  EXPECT_EQ(SerializationAPI::Deserialize<Point>("null"), nullptr);
}

TEST(SerializationAPITest, ErrorNamesTheFailingField) {
  // EXPECT_THROW would check only the type. Catching by hand lets the message be compared, and
  // FAIL covers the case where nothing is thrown.
  try {
    AnalyticData::CreateFromJSON(R"({"value":"x"})");
    FAIL() << "no exception";
  } catch (const JsonError& e) {
    EXPECT_STREQ(e.what(), R"(JSON: "value": expected an integer, found a string)");
  }
}

// --- JsonHelper ------------------------------------------------------------------------------

TEST(JsonHelperTest, WrapsTheTextExactly) {
  EXPECT_EQ(JsonHelper::WrapArray("[1,2]"), R"({ "array": [1,2]})");
  EXPECT_EQ(JsonHelper::WrapList("[1,2]"), R"({ "list": [1,2]})");
  // The input is copied untouched: its leading space joins the one after the colon, giving two,
  // and its newline lands before the closing brace.
  EXPECT_EQ(JsonHelper::WrapArray(" [ ] \n"), "{ \"array\":  [ ] \n}");
}

TEST(JsonHelperTest, ReadsBareArrays) {
  EXPECT_THAT(*JsonHelper::getJsonArray<std::int32_t>("[1,2]"), ElementsAre(1, 2));
  EXPECT_THAT(*JsonHelper::getJsonList<std::string>(R"(["a","b",])"), ElementsAre("a", "b"));
  const auto points = JsonHelper::getJsonArray<Point>(R"([{"x":1},{"y":2}])");
  // The size is asserted first because the next lines index into the vector.
  ASSERT_EQ(points->size(), 2u);
  EXPECT_EQ((*points)[0].x, 1);
  EXPECT_EQ((*points)[1].y, 2);
  // A null array is reported as no value, not as an empty vector.
  EXPECT_EQ(JsonHelper::getJsonArray<std::int32_t>("null"), std::nullopt);
}

TEST(JsonHelperTest, ReportsTheMapperErrors) {
  // Wrapping does not hide faults in the input: a wrong element kind, an object in place of the
  // array and an unclosed bracket each surface as JsonError.
  EXPECT_THROW(JsonHelper::getJsonArray<std::int32_t>("[1,\"2\"]"), JsonError);
  EXPECT_THROW(JsonHelper::getJsonArray<std::int32_t>("{}"), JsonError);
  EXPECT_THROW(JsonHelper::getJsonList<std::int32_t>("[1"), JsonError);
  // The text is spliced in, so a second member inside it is still a repeated name.
  EXPECT_THROW(JsonHelper::getJsonArray<std::int32_t>(R"([1], "array": [2])"), JsonError);
}

// --- SerializableDictionary ------------------------------------------------------------------

using Scores = SerializableDictionary<std::string, std::int32_t>;

// The integer follows the dictionary so that the tests can see reading and writing carry on
// correctly past it.
struct Holder {
  Scores scores;
  std::int32_t after = 0;
};
BOOST_DESCRIBE_STRUCT(Holder, (), (scores, after))

TEST(SerializableDictionaryTest, WritesParallelListsInEnumerationOrder) {
  // "b" goes in before "a" so that insertion order and sorted order give different text.
  Scores d;
  d.Add("b", 2);
  d.Add("a", 1);
  EXPECT_EQ(WriteJson(d), R"({"keys":["b","a"],"values":[2,1]})");
  EXPECT_EQ(WriteJson(Scores{}), R"({"keys":[],"values":[]})");
}

TEST(SerializableDictionaryTest, ReadsPairsInListOrderReplacingEntries) {
  Holder h;
  // This entry must be gone after the read: the lists replace the contents and are not merged into
  // them. Reading into an existing object is what makes that visible.
  h.scores.Add("old", 9);
  FromJsonValue(ParseJson(R"({"scores":{"keys":["x","y"],"values":[1,2]},"after":3})"), h);
  EXPECT_THAT(h.scores, ElementsAre(Pair("x", 1), Pair("y", 2)));
  EXPECT_EQ(h.after, 3);
  // Two missing lists count as empty, so their lengths agree and the result is an empty
  // dictionary.
  EXPECT_THAT(ReadJsonValue<Scores>("{}"), ElementsAre());
}

TEST(SerializableDictionaryTest, RoundTripsInsideARecord) {
  Holder h;
  h.scores.Add("k", 4);
  const std::string text = SerializationAPI::Serialize(h);
  EXPECT_EQ(text, R"({"scores":{"keys":["k"],"values":[4]},"after":0})");
  EXPECT_THAT(SerializationAPI::Deserialize<Holder>(text)->scores, ElementsAre(Pair("k", 4)));
}

TEST(SerializableDictionaryTest, MismatchedListsRaiseTheCountMessage) {
  try {
    // Three keys against two values: both counts must appear in the message.
    ReadJsonValue<Scores>(R"({"keys":["a","b","c"],"values":[1,2]})");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "there are 3 keys and 2 values after deserialization. Make sure that both key "
                 "and value types are serializable.");
  }
}

TEST(SerializableDictionaryTest, RepeatedKeyRaisesTheDuplicateKeyError) {
  try {
    // The lists have equal length, so the count check has nothing to object to and the second "a"
    // is what fails. std::invalid_argument is not a std::runtime_error, so a handler for the count
    // message would not catch this one.
    ReadJsonValue<Scores>(R"({"keys":["a","a"],"values":[1,2]})");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "An item with the same key has already been added.");
  }
}

TEST(SerializableDictionaryTest, WrongKindsInTheListsAreJsonErrors) {
  EXPECT_THROW(ReadJsonValue<Scores>(R"({"keys":["a"],"values":["1"]})"), JsonError);
  EXPECT_THROW(ReadJsonValue<Scores>(R"({"keys":[1],"values":[1]})"), JsonError);
  // A list that is present but null is an error, whereas a list that is absent reads as empty.
  EXPECT_THROW(ReadJsonValue<Scores>(R"({"keys":null})"), JsonError);
  EXPECT_THROW(ReadJsonValue<Scores>("[]"), JsonError);
}

}  // namespace
}  // namespace sp
