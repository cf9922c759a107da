/*
 * Checks conversion between UTF-8 and UTF-16, UTF-8 validation, and the percent coding of query
 * text, mostly from tables of input and exact expected output. Well-formed text goes both ways and
 * must come back unchanged; ill-formed text goes one way and must turn into U+FFFD. Those groups
 * are parameterized suites, where a row supplies the data and its name becomes the test's name.
 * The percent-coding tests loop over plain tables, and escaping is checked together with decoding
 * because decoding must restore the text.
 */
#include "engine/base/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace sp {
namespace {

// The strings own their text and length so that a row can hold a NUL. A row needs the s suffix for
// that, since a plain literal would end at the NUL.
struct RoundTripCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class Utf8RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(Utf8RoundTrip, ConvertsBothWaysAndIsValid) {
  const RoundTripCase& c = GetParam();
  EXPECT_TRUE(IsValidUtf8(c.utf8));
  EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    TextEncoding, Utf8RoundTrip,
    testing::Values(RoundTripCase{"Empty", "", u""},
                    RoundTripCase{"Ascii", "Score: 12", u"Score: 12"},
                    RoundTripCase{"EmbeddedNul", "a\0b"s, u"a\0b"s},
                    RoundTripCase{"TwoByteHebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                                  u"\u05E9\u05DC\u05D5\u05DD"},
                    RoundTripCase{"LastTwoByte", "\xDF\xBF", u"\u07FF"},
                    RoundTripCase{"FirstThreeByte", "\xE0\xA0\x80", u"\u0800"},
                    RoundTripCase{"EuroSign", "\xE2\x82\xAC", u"\u20AC"},
                    RoundTripCase{"BelowSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
                    RoundTripCase{"AboveSurrogates", "\xEE\x80\x80", u"\uE000"},
                    RoundTripCase{"HebrewPresentationForm", "\xEF\xAC\x9D", u"\uFB1D"},
                    RoundTripCase{"LastBasicPlane", "\xEF\xBF\xBF", u"\uFFFF"},
                    RoundTripCase{"FirstSupplementary", "\xF0\x90\x80\x80", u"\xD800\xDC00"},
                    RoundTripCase{"Emoji", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
                    RoundTripCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
                    RoundTripCase{"Mixed", "a\xD7\x90\xE2\x82\xAC\xF0\x9F\x98\x80\n",
                                  u"a\u05D0\u20AC\xD83D\xDE00\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// There is no way back to check here: different bad bytes give the same U+FFFD, so the original
// input cannot be recovered.
struct InvalidUtf8Case {
  const char* name;
  std::string utf8;
  std::u16string expected;
};

class InvalidUtf8 : public testing::TestWithParam<InvalidUtf8Case> {};

// One U+FFFD per maximal ill-formed subpart, and decoding resumes at the next possible start.
TEST_P(InvalidUtf8, BecomesReplacementCharacters) {
  const InvalidUtf8Case& c = GetParam();
  EXPECT_FALSE(IsValidUtf8(c.utf8));
  EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected);
}

// E0 80 80 gives three replacements because E0 must be followed by A0 to BF, so each byte is bad
// by itself. E2 82 cut short gives one, because both bytes are a good beginning. Literals are
// split before a letter such as b, which the hex escape would otherwise take as another digit.
INSTANTIATE_TEST_SUITE_P(
    TextEncoding, InvalidUtf8,
    testing::Values(
        InvalidUtf8Case{"LoneContinuation", "\x80", u"\uFFFD"},
        InvalidUtf8Case{"ContinuationsBetweenAscii", std::string("a\x80\xBF") + "b",
                        u"a\uFFFD\uFFFDb"},
        InvalidUtf8Case{"OverlongTwoByte", "\xC0\x80", u"\uFFFD\uFFFD"},
        InvalidUtf8Case{"OverlongTwoByteC1", "\xC1\xBF", u"\uFFFD\uFFFD"},
        InvalidUtf8Case{"OverlongThreeByte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"OverlongFourByte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"EncodedHighSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"EncodedLowSurrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"AboveLastCodePoint", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        InvalidUtf8Case{"LeadF5", "\xF5\x80", u"\uFFFD\uFFFD"},
        InvalidUtf8Case{"ByteFF", "\xFF", u"\uFFFD"},
        InvalidUtf8Case{"TruncatedTwoByteAtEnd", "a\xD7", u"a\uFFFD"},
        InvalidUtf8Case{"TruncatedThreeByteAtEnd", "\xE2\x82", u"\uFFFD"},
        InvalidUtf8Case{"TruncatedFourByteAtEnd", "\xF0\x9F\x98", u"\uFFFD"},
        InvalidUtf8Case{"TruncatedThenAscii", std::string("\xE2\x82") + "a", u"\uFFFDa"},
        InvalidUtf8Case{"TruncatedThenHebrew", "\xD7\xD7\x90", u"\uFFFD\u05D0"},
        InvalidUtf8Case{"TruncatedThenEmoji", "\xF0\x9F\xF0\x9F\x98\x80", u"\uFFFD\xD83D\xDE00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEncoding, DoesNotReadPastTheEndOfAView) {
  // The bytes after the view would complete the sequence; they must not be looked at.
  const std::string euro = "\xE2\x82\xAC";
  // Covers E2 82 and leaves AC just behind the view, so a decoder trusting the lead byte's length
  // would return U+20AC.
  const std::string_view truncated(euro.data(), 2);
  EXPECT_FALSE(IsValidUtf8(truncated));
  EXPECT_EQ(Utf8ToUtf16(truncated), u"\uFFFD");
}

struct LoneSurrogateCase {
  const char* name;
  std::u16string utf16;
  std::string expected;
};

class LoneSurrogate : public testing::TestWithParam<LoneSurrogateCase> {};

TEST_P(LoneSurrogate, EncodesAsReplacementCharacter) {
  const LoneSurrogateCase& c = GetParam();
  const std::string utf8 = Utf16ToUtf8(c.utf16);
  EXPECT_EQ(utf8, c.expected);
  // Writing the surrogate out directly would give bytes such as ED A0 80, which the InvalidUtf8
  // rows reject.
  EXPECT_TRUE(IsValidUtf8(utf8));
}

// U+FFFD in UTF-8: its bits split into 1111, 111111 and 111101, which give EF, BF and BD.
const std::string kFffd = "\xEF\xBF\xBD";

// A high surrogate pairs only with a low one directly after it. In D83D D83D DE00 the first is
// replaced and the second still joins DE00.
INSTANTIATE_TEST_SUITE_P(TextEncoding, LoneSurrogate,
                         testing::Values(LoneSurrogateCase{"HighAlone", u"\xD800", kFffd},
                                         LoneSurrogateCase{"LowAlone", u"\xDC00", kFffd},
                                         LoneSurrogateCase{"HighAtEnd", u"ab\xD83D", "ab" + kFffd},
                                         LoneSurrogateCase{"HighBeforeAscii",
                                                           u"a\xD83D"
                                                           u"b",
                                                           "a" + kFffd + "b"},
                                         LoneSurrogateCase{"PairInWrongOrder", u"\xDE00\xD83D",
                                                           kFffd + kFffd},
                                         LoneSurrogateCase{"TwoHighsThenLow", u"\xD83D\xD83D\xDE00",
                                                           kFffd + "\xF0\x9F\x98\x80"},
                                         LoneSurrogateCase{"LowAfterPair", u"\xD83D\xDE00\xDE00",
                                                           "\xF0\x9F\x98\x80" + kFffd}),
                         [](const auto& info) { return std::string(info.param.name); });

// A percent sign without two hex digits after it stays as it is. Plus signs turn into spaces only
// on request, and one that came from %2B is never turned: "a+b%2B" gives "a b+".
TEST(PercentDecode, DecodesPairsOfHexDigitsAndLeavesTheRest) {
  struct Case {
    const char* text;
    bool plusIsSpace;
    const char* decoded;
  } cases[] = {
      {"my%20song.mp3", false, "my song.mp3"},
      {"%41%62", false, "Ab"},
      {"100%", false, "100%"},
      {"%4", false, "%4"},
      {"%4G%", false, "%4G%"},
      {"a+b%2B", false, "a+b+"},
      {"a+b%2B", true, "a b+"},
      {"%e2%82%ac", false, "\xe2\x82\xac"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.text, c.plusIsSpace), c.decoded) << c.text;
}

// A space becomes a plus, so a real plus has to become %2b or it would come back as a space.
// Escaping works byte by byte with lowercase digits: C3 A9 becomes %c3%a9.
TEST(EscapeQueryComponent, EscapesWhatAQueryCannotCarryAndDecodesBack) {
  struct Case {
    std::string text, escaped;
  } cases[] = {
      {"p1", "p1"},
      {"a b&c", "a+b%26c"},
      {"", ""},
      {"caf\xc3\xa9\x01\x7f~-_.()*", "caf%c3%a9%01%7f~-_.()*"},
      {"@&;:<>=?\"'/\\!#%+$,{}|^[]`",
       "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
      {"100% +1", "100%25+%2b1"},
      {std::string("nul\0end", 7), "nul%00end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeQueryComponent(c.text), c.escaped);
    // The flag must be true here, since escaping writes spaces as plus signs.
    EXPECT_EQ(PercentDecode(c.escaped, true), c.text);
  }
}

TEST(EscapeQueryComponent, EveryByteComesBackThroughPercentDecode) {
  std::string all;
  // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::string escaped = EscapeQueryComponent(all);
  EXPECT_EQ(PercentDecode(escaped, true), all);
  // Nothing that separates or joins query parts survives unescaped.
  for (char c : std::string_view("&=#? \r\n"))
    EXPECT_EQ(escaped.find(c), std::string::npos) << int(c);
}

}  // namespace
}  // namespace sp
