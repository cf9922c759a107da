/*
 * Checks how RTLCore mirrors text. Within a line, each run of basic Latin letters and digits,
 * including single spaces between its words, is reversed where it stands, while other characters
 * keep their order. ReverseString does this line by line, and NeedsReversing reports whether a
 * text holds Hebrew. The tables are converted so that both the UTF-8 and the UTF-16 overload meet
 * the same cases; lone surrogates and malformed bytes, which belong to one encoding only, are
 * tested separately.
 */
#include "localisation/rtl_core.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/text_encoding.h"

namespace sp {
namespace {

struct LineCase {
  // Becomes the end of the test's name through the lambda that closes each table, so it must be
  // unique there and use only letters, digits and underscores.
  const char* name;
  std::string input;
  std::string expected;
};

class ReverseLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReverseLineTest, MirrorsEachLatinRunInPlace) {
  const LineCase& c = GetParam();
  EXPECT_EQ(RTLCore::ReverseLine(c.input), c.expected);
  EXPECT_EQ(RTLCore::ReverseLine(Utf8ToUtf16(c.input)), Utf8ToUtf16(c.expected));
}

// Holds because reversing a run leaves its bounds where they were: "abc  def" gives "cba  fed",
// whose runs cover the same places. ReverseString has no such test, since a carriage return comes
// back as a line feed.
TEST_P(ReverseLineTest, ProcessingTwiceRestoresTheLine) {
  const LineCase& c = GetParam();
  EXPECT_EQ(RTLCore::ReverseLine(RTLCore::ReverseLine(c.input)), c.input);
}

// A space belongs to a run only when it stands alone between two Latin characters. So "abc def" is
// one run and its words change places, while in "12 - 10" the spaces touch the hyphen and the
// numbers turn separately, giving "21 - 01". Rows such as "3 / 6" stay equal because a run of one
// character is its own mirror.
INSTANTIATE_TEST_SUITE_P(
    RTLCore, ReverseLineTest,
    testing::Values(LineCase{"Empty", "", ""}, LineCase{"SingleLetter", "a", "a"},
                    LineCase{"SingleSpaceJoinsWords", "abc def", "fed cba"},
                    LineCase{"TwoSpacesSeparateRuns", "abc  def", "cba  fed"},
                    LineCase{"PunctuationSplitsRuns", "12:30", "21:03"},
                    LineCase{"LeadingSpaceStays", " ab", " ba"},
                    LineCase{"TrailingSpaceStays", "ab ", "ba "},
                    LineCase{"LettersAndDigits", "A1 B2 C3.", "3C 2B 1A."},
                    LineCase{"TabIsNotASpace", "ab\tcd", "ba\tdc"},
                    LineCase{"NoBreakSpaceIsNotASpace", "ab\u00A0cd", "ba\u00A0dc"},
                    LineCase{"AccentedLetterIsNotLatin", "caf\u00E9", "fac\u00E9"},
                    LineCase{"HebrewThenLatin", "שלום abc def!", "שלום fed cba!"},
                    LineCase{"LatinThenHebrew", "abc שלום", "cba שלום"},
                    LineCase{"HebrewBetweenLatin", "ab שלום cd", "ba שלום dc"},
                    LineCase{"HebrewLetterSplitsRun", "abשcd", "baשdc"},
                    LineCase{"HebrewWithNumbers", "תוצאה 12 - 10", "תוצאה 21 - 01"},
                    LineCase{"HebrewWithMarkup", "ניקוד: <b>12</b>", "ניקוד: <b>21</b>"},
                    LineCase{"HebrewRoundLabel", "סיבוב 3 / 6", "סיבוב 3 / 6"},
                    LineCase{"EmojiSplitsRuns", "ab\U0001F600cd", "ba\U0001F600dc"},
                    LineCase{"SpaceBeforeEmojiIsNotInRun", "ab \U0001F600", "ba \U0001F600"},
                    LineCase{"HebrewEmojiLatin", "שלום \U0001F600 abc 12",
                             "שלום \U0001F600 21 cba"}),
    [](const auto& info) { return std::string(info.param.name); });

// Outside the basic plane a character is two units; neither is Latin and their order is kept.
const std::u16string kHigh = u"\xD83D";
const std::u16string kLow = u"\xDE00";
const std::u16string kEmoji = kHigh + kLow;

TEST(RTLCoreSurrogates, PairStaysInOrderBetweenRuns) {
  EXPECT_EQ(RTLCore::ReverseLine(u"ab" + kEmoji + u"cd"), u"ba" + kEmoji + u"dc");
  EXPECT_EQ(RTLCore::ReverseLine(u"a " + kEmoji + u" b"), u"a " + kEmoji + u" b");
  EXPECT_EQ(RTLCore::ReverseLine(u"\u05D0 " + kEmoji + u" xy"), u"\u05D0 " + kEmoji + u" yx");
}

TEST(RTLCoreSurrogates, LoneSurrogatesKeepTheirUnits) {
  EXPECT_EQ(RTLCore::ReverseLine(u"ab" + kHigh + u"cd"), u"ba" + kHigh + u"dc");
  EXPECT_EQ(RTLCore::ReverseLine(kLow + u"ab"), kLow + u"ba");
  EXPECT_EQ(RTLCore::ReverseString(u"x" + kLow + u"\r\n" + kHigh), u"x" + kLow + u"\n\n" + kHigh);
}

TEST(RTLCoreSurrogates, Utf8OverloadKeepsSupplementaryCharacters) {
  const std::string text = "\U0001D400 ab \U0001F600";
  const std::string reversed = RTLCore::ReverseLine(text);
  EXPECT_EQ(reversed, "\U0001D400 ba \U0001F600");
  EXPECT_TRUE(IsValidUtf8(reversed));
}

TEST(RTLCoreUtf8, MalformedBytesComeBackAsReplacementCharacters) {
  // The literal is split because \x takes as many hex digits as follow, and "cd" would be read as
  // part of the number. The replacement character then separates the runs "ab" and "cd".
  EXPECT_EQ(RTLCore::ReverseLine(std::string("ab\xFF") + "cd"), "ba\uFFFDdc");
  EXPECT_EQ(RTLCore::ReverseString(std::string("\xD7")), "\uFFFD");
  // 0xD7 begins the two-byte form of Hebrew letters, as in D7 90 for U+05D0, but without its
  // second byte it must not count as Hebrew.
  EXPECT_FALSE(RTLCore::NeedsReversing(std::string("\xD7")));
}

class ReverseStringTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReverseStringTest, ProcessesEachLineAndJoinsWithLineFeeds) {
  const LineCase& c = GetParam();
  EXPECT_EQ(RTLCore::ReverseString(c.input), c.expected);
  EXPECT_EQ(RTLCore::ReverseString(Utf8ToUtf16(c.input)), Utf8ToUtf16(c.expected));
}

// Carriage return and line feed each end a line, even side by side: "x\r\ny" is "x", an empty line
// and "y", joined as "x\n\ny". Runs never cross a line end, so each line is mirrored separately
// and the lines keep their order.
INSTANTIATE_TEST_SUITE_P(
    RTLCore, ReverseStringTest,
    testing::Values(LineCase{"Empty", "", ""}, LineCase{"OneLine", "abc def", "fed cba"},
                    LineCase{"CrLfGivesEmptyLine", "x\r\ny", "x\n\ny"},
                    LineCase{"CrAloneBecomesLf", "ab\rcd", "ba\ndc"},
                    LineCase{"LfAlone", "ab\ncd", "ba\ndc"}, LineCase{"OnlyCrLf", "\r\n", "\n\n"},
                    LineCase{"OnlyCr", "\r", "\n"},
                    LineCase{"LfCrIsTwoSeparators", "a\n\rb", "a\n\nb"},
                    LineCase{"TrailingLfKeepsEmptyLine", "abc\n", "cba\n"},
                    LineCase{"LeadingLfKeepsEmptyLine", "\nabc", "\ncba"},
                    LineCase{"EmptyLinesKept", "ab\n\ncd", "ba\n\ndc"},
                    LineCase{"HebrewLines", "שלום abc\r\nעולם 12", "שלום cba\n\nעולם 21"},
                    LineCase{"WinnerTitle", "הקבוצה המנצחת\nFC Milano 1899",
                             "הקבוצה המנצחת\n9981 onaliM CF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HebrewCase {
  const char* name;
  std::u16string text;
  bool expected;
};

class NeedsReversingTest : public testing::TestWithParam<HebrewCase> {};

TEST_P(NeedsReversingTest, DetectsHebrewUnits) {
  const HebrewCase& c = GetParam();
  EXPECT_EQ(RTLCore::NeedsReversing(c.text), c.expected);
  EXPECT_EQ(RTLCore::NeedsReversing(Utf16ToUtf8(c.text)), c.expected);
}

// Both Hebrew ranges are tested at their first and last unit and just outside: U+0590 to U+05FF
// and U+FB1D to U+FB4F, ends included.
INSTANTIATE_TEST_SUITE_P(RTLCore, NeedsReversingTest,
                         testing::Values(HebrewCase{"Empty", u"", false},
                                         HebrewCase{"Latin", u"Hello 12", false},
                                         HebrewCase{"BeforeHebrewBlock", u"\u058F", false},
                                         HebrewCase{"HebrewBlockStart", u"\u0590", true},
                                         HebrewCase{"Alef", u"\u05D0", true},
                                         HebrewCase{"HebrewBlockEnd", u"\u05FF", true},
                                         HebrewCase{"Arabic", u"\u0600\u0627\u0644", false},
                                         HebrewCase{"BeforePresentationForms", u"\uFB1C", false},
                                         HebrewCase{"PresentationFormsStart", u"\uFB1D", true},
                                         HebrewCase{"PresentationFormsEnd", u"\uFB4F", true},
                                         HebrewCase{"AfterPresentationForms", u"\uFB50", false},
                                         HebrewCase{"HebrewAfterLatin", u"score 12 \u05E0", true},
                                         HebrewCase{"Emoji", kEmoji, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
