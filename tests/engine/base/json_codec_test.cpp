/*
 * Exercises the JSON codec and OrderedDict, the dictionary it fills: which texts are accepted,
 * what message a bad one gives, and how described structs and numbers are read and written back.
 * Text reaches the codec by two routes, ParseJson building a tree and ReadJsonValue filling a
 * record, and some tests send the same text down both to compare them. Inner and Sample are the
 * records used, with initial values that show whether a field was touched. Failures mostly pass
 * through ErrorOf, which turns a thrown JsonError into its message so that tables of cases can
 * compare plain strings.
 */
#include "engine/base/json_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/ordered_dict.h"

namespace sp {
namespace {

struct Inner {
  // Not zero, so that a field the reader left alone (7) can be told from one it cleared.
  std::int32_t n = 7;
  std::optional<std::string> tag;
};
// Boost.Describe exposes just the members listed here, so a new field has to be added to the list
// as well as to the struct.
BOOST_DESCRIBE_STRUCT(Inner, (), (n, tag))

struct Sample {
  // Accepts null as missing, whereas plain below refuses null with an error; the pair covers both
  // kinds of text field.
  std::optional<std::string> text;
  std::string plain = "init";
  std::int32_t number = 5;
  bool flag = true;
  std::shared_ptr<Inner> inner;
  std::optional<std::vector<std::int32_t>> numbers;
  // The list itself may not be null, but its elements may: a null element becomes a null pointer
  // and keeps its place.
  std::vector<std::shared_ptr<Inner>> inners;
  std::optional<OrderedDict<std::int32_t>> dict;
};
// Boost.Describe yields members in the order of this list. The exact texts expected by the writing
// tests follow it, so reordering here changes their output.
BOOST_DESCRIBE_STRUCT(Sample, (), (text, plain, number, flag, inner, numbers, inners, dict))

using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

// Catches JsonError alone: an exception of another type passes through and fails the calling test
// instead of being taken for a message.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const JsonError& e) {
    return e.what();
  }
  // A text that stands for success, so a case expecting no error can use the same string
  // comparison as one that expects a message.
  return "(no error)";
}

// --- OrderedDict -----------------------------------------------------------------------------

TEST(OrderedDictTest, EnumeratesInInsertionOrderAndFindsByKey) {
  OrderedDict<int> d;
  d.Add("b", 1);
  d.Add("a", 2);
  d.Add("c", 3);
  EXPECT_THAT(d, ElementsAre(Pair("b", 1), Pair("a", 2), Pair("c", 3)));
  ASSERT_NE(d.Find("a"), nullptr);
  EXPECT_EQ(*d.Find("a"), 2);
  // Keys are matched by case: "a" was added, "A" was not.
  EXPECT_EQ(d.Find("A"), nullptr);
  EXPECT_TRUE(d.Contains("c"));
  EXPECT_FALSE(d.Contains("d"));
}

TEST(OrderedDictTest, AddRejectsARepeatedKeyAndKeepsTheFirstValue) {
  OrderedDict<int> d;
  d.Add("a", 1);
  try {
    d.Add("a", 2);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "An item with the same key has already been added.");
  }
  // The failed Add must leave nothing behind: still one entry, still holding 1 and not 2.
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(*d.Find("a"), 1);
}

TEST(OrderedDictTest, SetReplacesInPlaceOrAppends) {
  OrderedDict<int> d;
  d.Add("a", 1);
  d.Add("b", 2);
  // Replacing "a" keeps it in front with its new value 10, while the unknown key "c" goes to the
  // end.
  d.Set("a", 10);
  d.Set("c", 3);
  EXPECT_THAT(d, ElementsAre(Pair("a", 10), Pair("b", 2), Pair("c", 3)));
}

TEST(OrderedDictTest, RemoveKeepsTheOthersFindableInOrder) {
  OrderedDict<int> d;
  for (int i = 0; i < 5; ++i) d.Add(std::to_string(i), i);
  // The first call reports that the key was there, the second that it is gone. Keys "2" to "4"
  // each move up one place in the order, so they are the ones whose lookup could go astray; the
  // loop below checks that each still finds its own value.
  EXPECT_TRUE(d.Remove("1"));
  EXPECT_FALSE(d.Remove("1"));
  EXPECT_THAT(d, ElementsAre(Pair("0", 0), Pair("2", 2), Pair("3", 3), Pair("4", 4)));
  for (const char* key : {"0", "2", "3", "4"}) {
    ASSERT_NE(d.Find(key), nullptr) << key;
    EXPECT_EQ(*d.Find(key), std::stoi(key));
  }
  // A removed key is free again, so Add must not throw here as it does for a repeated key.
  d.Add("1", 1);
  EXPECT_EQ(*d.Find("1"), 1);
  d.Clear();
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(d.Find("0"), nullptr);
}

// --- Parsing ---------------------------------------------------------------------------------

struct ParseCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters GoogleTest allows there, such as letters and digits.
  const char* name;
  const char* text;
  const char* error;  // prefix of the message; nullptr when the text is accepted
};

class ParseJsonTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseJsonTest, AcceptsOrRejects) {
  const ParseCase& c = GetParam();
  // The parsed tree is dropped; what counts is whether the call threw, and with what message.
  const std::string error = ErrorOf([&] { ParseJson(c.text); });
  if (c.error) {
    // Comparing only the start lets a case give the offset where it matters and leave it out
    // elsewhere.
    EXPECT_THAT(error, StartsWith(c.error));
  } else {
    EXPECT_EQ(error, "(no error)");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonTest,
    ::testing::Values(ParseCase{"TrailingCommaInObject", R"({"a":1,})", nullptr},
                      ParseCase{"TrailingCommaInArray", R"([1,2,])", nullptr},
                      ParseCase{"NestedTrailingCommas", R"({"a":[{"b":1,},],})", nullptr},
                      ParseCase{"SameNameInSiblingObjects", R"([{"a":1},{"a":2}])", nullptr},
                      ParseCase{"SameNameAtTwoDepths", R"({"a":{"a":{"a":1}}})", nullptr},
                      ParseCase{"NameReusedAfterNestedObjectCloses", R"({"x":{"a":1},"a":2})",
                                nullptr},
                      ParseCase{"SurroundingWhitespace", " \n{}\t ", nullptr},
                      ParseCase{"RepeatedName", R"({"label":"a","label":"b"})",
                                "JSON: repeated member name \"label\" at offset"},
                      ParseCase{"RepeatedNameNested", R"({"x":[{"k":1,"j":2,"k":3}]})",
                                "JSON: repeated member name \"k\""},
                      ParseCase{"RepeatedNameAfterNestedObject", R"({"a":{"b":1},"a":2})",
                                "JSON: repeated member name \"a\""},
                      ParseCase{"RepeatedNameWrittenWithAnEscape", R"({"ab":1,"\u0061b":2})",
                                "JSON: repeated member name \"ab\""},
                      ParseCase{"Unclosed", "{", "JSON: syntax error at offset 1"},
                      ParseCase{"Empty", "", "JSON: syntax error at offset 0"},
                      ParseCase{"TwoCommas", R"([1,,])", "JSON: syntax error"},
                      ParseCase{"LoneComma", R"({,})", "JSON: syntax error"},
                      ParseCase{"TrailingText", "{} x", "JSON: syntax error at offset 3"},
                      ParseCase{"TwoDocuments", "{}{}", "JSON: syntax error at offset 2"},
                      ParseCase{"Comment", "{} // c", "JSON: syntax error"},
                      ParseCase{"SingleQuotes", "{'a':1}", "JSON: syntax error"},
                      ParseCase{"InvalidUtf8", "\"\xff\"", "JSON: syntax error"}),
    [](const auto& info) { return std::string(info.param.name); });

// Objects past a few members switch to a hashed name check; both paths must agree.
TEST(ParseJsonTreeTest, RepeatedNamesInLargeObjects) {
  // Builds an object with members k0 up to k(count-1), then the given last member. Each value is
  // itself {"k0":1}, so the name k0 also occurs one level down, where it must not clash with the
  // outer one.
  auto object = [](int count, const std::string& last) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += "\"k" + std::to_string(i) + "\":{\"k0\":1},";
    return text + last + "}";
  };
  // With the last member added, the objects hold 4, 16, 17, 18 and 41 names, which covers small
  // and large ones and the sizes around 16.
  for (int count : {3, 15, 16, 17, 40}) {
    SCOPED_TRACE(count);
    EXPECT_NO_THROW(ParseJson(object(count, "\"end\":0")));
    EXPECT_THAT(ErrorOf([&] { ParseJson(object(count, "\"k0\":0")); }),
                HasSubstr("repeated member name \"k0\""));
    EXPECT_THAT(ErrorOf([&] { ParseJson(object(count, "\"k\\u0030\":0")); }),
                HasSubstr("repeated member name \"k0\""));
    EXPECT_THAT(
        ErrorOf([&] {
          // Both objects share the names k0, k1 and so on, which is allowed between siblings. If
          // the first object's names leaked into the second, the message would name k0, the first
          // one met again, and not k2.
          ParseJson("[" + object(count, "\"end\":0") + "," + object(count, "\"k2\":0") + "]");
        }),
        HasSubstr("repeated member name \"k2\""));
  }
}

TEST(ParseJsonTreeTest, KeepsMembersInDocumentOrder) {
  // The names are neither sorted nor in reverse order, so a tree that sorted them would be caught.
  const auto tree = ParseJson(R"({"z":1,"a":2,"m":3,})");
  std::vector<std::string> keys;
  for (const auto& member : tree.get_object()) keys.emplace_back(member.key());
  EXPECT_THAT(keys, ElementsAre("z", "a", "m"));
}

// --- Reading ---------------------------------------------------------------------------------

TEST(ReadJsonTest, AbsentKeysKeepInitialValues) {
  const auto s = ReadJsonValue<Sample>("{}");
  EXPECT_EQ(s.text, std::nullopt);
  EXPECT_EQ(s.plain, "init");
  EXPECT_EQ(s.number, 5);
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.inner, nullptr);
  EXPECT_EQ(s.numbers, std::nullopt);
  EXPECT_TRUE(s.inners.empty());
  EXPECT_EQ(s.dict, std::nullopt);
}

TEST(ReadJsonTest, FillsEveryKindOfField) {
  // The inner record leaves out n and the second list element is null, so partial records and null
  // elements are covered along with the plain values.
  const auto s = ReadJsonValue<Sample>(
      R"({"text":"t","plain":"p","number":-3,"flag":false,"inner":{"tag":"x"},)"
      R"("numbers":[1,2],"inners":[{"n":1},null],"dict":{"b":2,"a":1}})");
  EXPECT_EQ(s.text, "t");
  EXPECT_EQ(s.plain, "p");
  EXPECT_EQ(s.number, -3);
  EXPECT_FALSE(s.flag);
  ASSERT_NE(s.inner, nullptr);
  EXPECT_EQ(s.inner->n, 7) << "nested records start from their own initial values";
  EXPECT_EQ(s.inner->tag, "x");
  EXPECT_THAT(*s.numbers, ElementsAre(1, 2));
  ASSERT_EQ(s.inners.size(), 2u);
  EXPECT_EQ(s.inners[0]->n, 1);
  EXPECT_EQ(s.inners[1], nullptr);
  // The dictionary keeps the order of the text, b before a.
  EXPECT_THAT(*s.dict, ElementsAre(Pair("b", 2), Pair("a", 1)));
}

// Members are matched fastest in declaration order; any other order must fill the same fields.
TEST(ReadJsonTest, MembersInAnyOrderFillTheSameFields) {
  const auto inOrder = ReadJsonValue<Sample>(
      R"({"text":"t","plain":"p","number":-3,"flag":false,"numbers":[1],"dict":{"a":1}})");
  const auto reversed = ReadJsonValue<Sample>(
      R"({"dict":{"a":1},"numbers":[1],"flag":false,"number":-3,"plain":"p","text":"t"})");
  // Also puts an unknown member between known ones, which must not upset the matching of those
  // after it.
  const auto shuffled = ReadJsonValue<Sample>(
      R"({"number":-3,"extra":0,"text":"t","dict":{"a":1},"plain":"p","numbers":[1],"flag":false})");
  for (const Sample* s : {&inOrder, &reversed, &shuffled}) {
    EXPECT_EQ(s->text, "t");
    EXPECT_EQ(s->plain, "p");
    EXPECT_EQ(s->number, -3);
    EXPECT_FALSE(s->flag);
    EXPECT_THAT(*s->numbers, ElementsAre(1));
    EXPECT_THAT(*s->dict, ElementsAre(Pair("a", 1)));
  }
}

TEST(ReadJsonTest, NullReadsAsMissingForOptionalFields) {
  // Null is accepted by the optional fields and by the record pointer. The number, flag, plain
  // text and plain list refuse it, as the wrong-kind cases further down show.
  const auto s = ReadJsonValue<Sample>(R"({"text":null,"inner":null,"numbers":null,"dict":null})");
  EXPECT_EQ(s.text, std::nullopt);
  EXPECT_EQ(s.inner, nullptr);
  EXPECT_EQ(s.numbers, std::nullopt);
  EXPECT_EQ(s.dict, std::nullopt);
}

TEST(ReadJsonTest, IgnoresUnknownMembersAndMatchesNamesByCase) {
  // Only the exact name "number" reaches the field. The variants in case, the one with a trailing
  // space and the one nested under "extra" are skipped whatever kind their values have, and none
  // of them counts as a repeat.
  const auto s = ReadJsonValue<Sample>(
      R"({"Number":1,"NUMBER":"x","extra":{"deep":[1,{"number":"x"}]},"number ":2,"number":9})");
  EXPECT_EQ(s.number, 9);
}

TEST(ReadJsonTest, Int32BoundsAreAccepted) {
  EXPECT_EQ(ReadJsonValue<Sample>(R"({"number":2147483647})").number, 2147483647);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
  // literal would give a value of a wider type.
  EXPECT_EQ(ReadJsonValue<Sample>(R"({"number":-2147483648})").number, -2147483647 - 1);
  EXPECT_EQ(ReadJsonValue<Sample>(R"({"number":-0})").number, 0);
}

TEST(ReadJsonTest, TextKeepsEscapesAndUtf8) {
  const auto s = ReadJsonValue<Sample>(R"({"text":"a\"b\\c\n\u00e9\ud83d\ude00 \u05e9"})");
  EXPECT_EQ(s.text, "a\"b\\c\n\xc3\xa9\xf0\x9f\x98\x80 \xd7\xa9");
}

TEST(ReadJsonTest, TopLevelShapes) {
  EXPECT_THAT(ReadJsonValue<std::vector<std::int32_t>>("[1,2,]"), ElementsAre(1, 2));
  // Null is a valid top-level text for a record pointer, while reading it as the record itself is
  // an error.
  EXPECT_EQ(ReadJsonValue<std::shared_ptr<Inner>>("null"), nullptr);
  EXPECT_EQ(ReadJsonValue<std::shared_ptr<Inner>>(R"({"n":3})")->n, 3);
}

TEST(ReadJsonTest, ReadsTreesBuiltElsewhere) {
  // Trees built in code may hold small numbers as uint64, which the parser never produces.
  boost::json::value tree = boost::json::parse(R"({"number":1})");
  // Replaces the kind as well as the value: the parser stored 1 as int64, and the reader must take
  // the uint64 42 because it fits 32 bits.
  tree.get_object()["number"] = std::uint64_t{42};
  EXPECT_EQ(FromJsonValue<Sample>(tree).number, 42);
}

struct KindCase {
  const char* name;
  const char* text;
  // Compared in full, unlike the prefixes used for syntax errors, so a change of wording breaks
  // these cases.
  const char* message;
};

class WrongKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(WrongKindTest, FailsTheWholeTextNamingThePath) {
  const KindCase& c = GetParam();
  EXPECT_EQ(ErrorOf([&] { ReadJsonValue<Sample>(c.text); }), c.message);
}

// The path quotes each member name, joins names with dots and adds list positions in brackets from
// zero, as in "inners"[1]."n"; a wrong top-level kind has no path. 1.0 and 1e2 are refused
// although their values are whole, because the notation makes them floating-point. An integer
// outside 32 bits, such as 2147483648, has the right kind and gets the range message with its
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongKindTest,
    ::testing::Values(
        KindCase{"StringForInt", R"({"number":"1"})",
                 R"(JSON: "number": expected an integer, found a string)"},
        KindCase{"FractionForInt", R"({"number":1.5})",
                 R"(JSON: "number": expected an integer, found a floating-point number)"},
        KindCase{"PointZeroForInt", R"({"number":1.0})",
                 R"(JSON: "number": expected an integer, found a floating-point number)"},
        KindCase{"ExponentForInt", R"({"number":1e2})",
                 R"(JSON: "number": expected an integer, found a floating-point number)"},
        KindCase{"AboveInt32", R"({"number":2147483648})",
                 R"(JSON: "number": 2147483648 is out of the 32-bit integer range)"},
        KindCase{"BelowInt32", R"({"number":-2147483649})",
                 R"(JSON: "number": -2147483649 is out of the 32-bit integer range)"},
        KindCase{"AboveInt64", R"({"number":18446744073709551615})",
                 R"(JSON: "number": 18446744073709551615 is out of the 32-bit integer range)"},
        KindCase{"NullForInt", R"({"number":null})",
                 R"(JSON: "number": expected an integer, found null)"},
        KindCase{"BoolForInt", R"({"number":true})",
                 R"(JSON: "number": expected an integer, found a boolean)"},
        KindCase{"IntForBool", R"({"flag":1})",
                 R"(JSON: "flag": expected a boolean, found an integer)"},
        KindCase{"StringForBool", R"({"flag":"true"})",
                 R"(JSON: "flag": expected a boolean, found a string)"},
        KindCase{"NullForBool", R"({"flag":null})",
                 R"(JSON: "flag": expected a boolean, found null)"},
        KindCase{"NullForPlainText", R"({"plain":null})",
                 R"(JSON: "plain": expected a string, found null)"},
        KindCase{"IntForText", R"({"text":1})",
                 R"(JSON: "text": expected a string, found an integer)"},
        KindCase{"ObjectForText", R"({"text":{}})",
                 R"(JSON: "text": expected a string, found an object)"},
        KindCase{"ArrayForRecord", R"({"inner":[]})",
                 R"(JSON: "inner": expected an object, found an array)"},
        KindCase{"StringForRecord", R"({"inner":"x"})",
                 R"(JSON: "inner": expected an object, found a string)"},
        KindCase{"InsideRecord", R"({"inner":{"n":"1"}})",
                 R"(JSON: "inner"."n": expected an integer, found a string)"},
        KindCase{"ObjectForList", R"({"numbers":{}})",
                 R"(JSON: "numbers": expected an array, found an object)"},
        KindCase{"InsideList", R"({"numbers":[1,"2"]})",
                 R"(JSON: "numbers"[1]: expected an integer, found a string)"},
        KindCase{"NullForPlainList", R"({"inners":null})",
                 R"(JSON: "inners": expected an array, found null)"},
        KindCase{"RecordInList", R"({"inners":[{"n":1},{"n":true}]})",
                 R"(JSON: "inners"[1]."n": expected an integer, found a boolean)"},
        KindCase{"ArrayForDictionary", R"({"dict":[]})",
                 R"(JSON: "dict": expected an object, found an array)"},
        KindCase{"InsideDictionary", R"({"dict":{"a":1,"b c":"x"}})",
                 R"(JSON: "dict"."b c": expected an integer, found a string)"},
        KindCase{"TopLevelArray", "[]", "JSON: expected an object, found an array"},
        KindCase{"TopLevelNull", "null", "JSON: expected an object, found null"},
        KindCase{"TopLevelNumber", "1", "JSON: expected an object, found an integer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadJsonTest, WrongKindAfterGoodFieldsStillFails) {
  // Two fields are already good when "flag" fails. The exception means the caller gets no
  // half-filled record.
  EXPECT_THROW(ReadJsonValue<Sample>(R"({"text":"ok","number":1,"flag":"no"})"), JsonError);
}

// Records are decoded straight from the text: the rules of the parse hold there too.
TEST(ReadJsonTest, RecordsKeepEveryParseRule) {
  // A wrong kind is reported only if the rest of the text holds up: in the case with offset 21,
  // "number" holds a string, yet the missing value after "text": is what gets named. Raw strings
  // leave escapes to the JSON reader, so "\xff" there is an unknown escape, not a bad byte, and
  // both spellings of the newline name unescape to the same one.
  const struct {
    const char* text;
    const char* message;  // prefix
  } cases[] = {
      {R"({"number":1,"number":2})", "JSON: repeated member name \"number\""},
      {R"({"number":1,"\u006eumber":2})", "JSON: repeated member name \"number\""},
      {R"({"x":1,"x":2})", "JSON: repeated member name \"x\""},
      // Repeats out of declaration order, and right after the field that came next in it.
      {R"({"text":"a","plain":"b","text":"c"})", "JSON: repeated member name \"text\""},
      {R"({"flag":true,"text":"a","flag":false})", "JSON: repeated member name \"flag\""},
      {R"({"number":1,"flag":true,"number":2})", "JSON: repeated member name \"number\""},
      {R"({"x\n":1,"x\u000a":2})", "JSON: repeated member name \"x\n\""},
      {R"({"extra":{"deep":[{"a":1,"a":2}]}})", "JSON: repeated member name \"a\""},
      {R"({"dict":{"a":1,"a":2}})", "JSON: repeated member name \"a\""},
      {R"({"inners":[{"n":1,"n":1}]})", "JSON: repeated member name \"n\""},
      // A value of the wrong kind early does not hide a broken text later.
      {R"({"number":"x","text":})", "JSON: syntax error at offset 21"},
      {R"({"number":"x"} x)", "JSON: syntax error at offset 15"},
      {R"({"number":"x","number":1})", "JSON: repeated member name \"number\""},
      {R"({"number":1,"text":"\xff"})", "JSON: syntax error"},
      {R"({"text":"\ud800"})", "JSON: syntax error"},
      {R"({"numbers":[1,,2]})", "JSON: syntax error"},
      {R"({"number":01})", "JSON: syntax error"},
      {R"({"number":1.})", "JSON: syntax error"},
      {R"({"number":-})", "JSON: syntax error"},
      {R"({"flag":tru})", "JSON: syntax error"},
      {R"({"text":"a)", "JSON: syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(ErrorOf([&] { ReadJsonValue<Sample>(c.text); }), StartsWith(c.message));
    EXPECT_THAT(ErrorOf([&] { ParseJson(c.text); }),
                ::testing::AnyOf(StartsWith(c.message), Eq("(no error)")))
        << "the tree parse may accept what only the record refuses, never the reverse";
  }
}

TEST(ReadJsonTest, NestingIsBoundedAlike) {
  // The outer object is the first level, so it adds depth - 1 arrays: nested(32) is one object
  // around 31 arrays. The depth must be at least 1.
  const auto nested = [](int depth) {
    return "{\"extra\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  // 32 levels pass and 33 fail by both routes. The record has no "extra" field, so the limit holds
  // in skipped values too.
  EXPECT_NO_THROW(ReadJsonValue<Sample>(nested(32)));
  EXPECT_NO_THROW(ParseJson(nested(32)));
  EXPECT_THAT(ErrorOf([&] { ReadJsonValue<Sample>(nested(33)); }), HasSubstr("too deeply nested"));
  EXPECT_THAT(ErrorOf([&] { ParseJson(nested(33)); }), HasSubstr("too deeply nested"));
}

// --- Numbers ---------------------------------------------------------------------------------

double TreeNumber(const boost::json::value& v) {
  if (v.is_double()) return v.get_double();
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  // Reached for whatever is neither double nor int64, and get_uint64 does not check the kind, so
  // callers must pass a number.
  return static_cast<double>(v.get_uint64());
}

TEST(JsonNumbersTest, ReadCorrectlyRoundedAndWrittenToReadBackTheSame) {
  // Covers both ends of the double range, integers just past 64 bits, which turn into doubles, and
  // values too small for a double, which read as zero instead of failing. 9007199254740993 fits
  // int64, so its rounding takes place in the cast inside TreeNumber.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"7E81", 7e81},
      {"0.1", 0.1},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"9007199254740993", 9007199254740992.0},  // halfway: to even
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775809.0},
      {"1e-400", 0.0},
      {"0.0000000000000000000000000000000000000000000000000000000001e-300", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Exact equality on purpose: a result one step away from the nearest double is a failure.
    EXPECT_EQ(TreeNumber(ParseJson(c.text)), c.value);
  }
  // The as_ accessors throw when the kind differs, so these lines also check that both extremes
  // stay integers and do not turn into doubles.
  EXPECT_EQ(ParseJson("-9223372036854775808").as_int64(), INT64_MIN);
  EXPECT_EQ(ParseJson("18446744073709551615").as_uint64(), UINT64_MAX);
  // -0.0 compares equal to 0.0, so the table above could not notice a lost sign.
  EXPECT_TRUE(std::signbit(ParseJson("-0.0").as_double()));
  // Beyond the double range there is nothing to read that could be written back as JSON.
  for (const char* text : {"1e400", "-1e400", "[4444444444444444444444e444444444]"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseJson(text), JsonError);
  }
  // The printed text has a capital E and no plus sign, and 17 digits are enough to read the
  // largest double back.
  EXPECT_EQ(PrintJson(ParseJson("1.7976931348623157e308")), "1.7976931348623157E308");
}

TEST(JsonNumbersTest, RandomLongNumbersReadAsStrtodAndRoundTrip) {
  // The fixed seed gives the engine the same sequence on each run, so a failure can be repeated
  // with the same standard library.
  std::mt19937_64 random(15);
  // Lengths go well past the 17 digits that identify a double, and exponents run a little beyond
  // both ends of its range, so rounding, underflow and overflow all come up.
  std::uniform_int_distribution<int> digit(0, 9), length(16, 45), exponent(-330, 310);
  for (int round = 0; round < 20000; ++round) {
    std::string text = random() % 2 ? "-" : "";
    const int digits = length(random);
    // The loop below stops at digits - 1, so a point equal to digits is never written and the
    // number stays whole: with 20 digits, 3 gives three digits before the point and 20 gives none
    // after it.
    const int point = std::uniform_int_distribution<int>(1, digits)(random);
    // Gives 1 to 9, since JSON does not allow a leading zero before further digits.
    text += static_cast<char>('1' + digit(random) % 9);
    for (int i = 1; i < digits; ++i) {
      if (i == point) text += '.';
      text += static_cast<char>('0' + digit(random));
    }
    if (random() % 2) text += "e" + std::to_string(exponent(random));
    SCOPED_TRACE(text);
    const double expected = std::strtod(text.c_str(), nullptr);
    // On overflow strtod returns an infinity, which JSON cannot express, so the parser has to
    // refuse the text.
    if (!std::isfinite(expected)) {
      EXPECT_THROW(ParseJson(text), JsonError) << "beyond the double range";
      continue;
    }
    const boost::json::value read = ParseJson(text);
    // ASSERT ends the test at the first mismatch, so one fault does not flood the log with
    // thousands of failures.
    ASSERT_EQ(TreeNumber(read), expected);
    // The values are compared, not the texts, because printing may spell the same number
    // differently from the random input.
    const boost::json::value again = ParseJson(PrintJson(read));
    ASSERT_EQ(TreeNumber(again), expected) << PrintJson(read);
  }
}

// --- Writing ---------------------------------------------------------------------------------

TEST(WriteJsonTest, CompactInDeclarationOrderWithNullForMissing) {
  Sample s;
  // Missing fields are written as null and not left out, while the plain list, which is empty but
  // not missing, is written as [].
  EXPECT_EQ(WriteJson(s),
            R"({"text":null,"plain":"init","number":5,"flag":true,"inner":null,"numbers":null,)"
            R"("inners":[],"dict":null})");
}

TEST(WriteJsonTest, WritesEveryKindOfField) {
  Sample s;
  s.text = "q\"\\\n\x01\xc3\xa9";
  s.number = -2147483647 - 1;
  s.flag = false;
  s.inner = std::make_shared<Inner>();
  s.numbers = std::vector<std::int32_t>{3, 1};
  s.inners = {std::make_shared<Inner>(), nullptr};
  // The dictionary starts out missing; it has to exist before anything can be added to it.
  s.dict.emplace();
  s.dict->Add("z", 1);
  s.dict->Add("a", 2);
  EXPECT_EQ(WriteJson(s),
            "{\"text\":\"q\\\"\\\\\\n\\u0001\xc3\xa9\",\"plain\":\"init\",\"number\":-2147483648,"
            "\"flag\":false,\"inner\":{\"n\":7,\"tag\":null},\"numbers\":[3,1],"
            "\"inners\":[{\"n\":7,\"tag\":null},null],\"dict\":{\"z\":1,\"a\":2}}");
}

TEST(WriteJsonTest, RoundTripIsExact) {
  // The text comes back unchanged because it is compact and names every member in declared order;
  // a member left out would return as its initial value or null. The empty list, the empty string
  // and the empty key must each survive as they are.
  const std::string text =
      R"({"text":"x","plain":"","number":0,"flag":false,"inner":{"n":-1,"tag":"t"},)"
      R"("numbers":[],"inners":[null],"dict":{"k":0,"":1}})";
  EXPECT_EQ(WriteJson(ReadJsonValue<Sample>(text)), text);
}

TEST(WriteJsonTest, TreeHelpersMatchTheTextOnes) {
  Sample s;
  s.text = "a";
  // The same record goes through a tree here and straight to text below, and the two outputs must
  // not differ.
  const boost::json::value tree = ToJsonValue(s);
  EXPECT_EQ(PrintJson(tree), WriteJson(s));
  EXPECT_EQ(FromJsonValue<Sample>(tree).text, "a");
}

}  // namespace
}  // namespace sp
