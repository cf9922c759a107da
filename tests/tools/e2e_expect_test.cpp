/*
 * Pins down the rules by which an end-to-end run passes or fails, using short texts in memory,
 * with no program started and no file read. The tests go from single patterns, through the parsing
 * of expectation files, to whole outputs with an exit status, and end with script options and line
 * splitting. They share no state, so each can run alone and in any order. Most check a returned
 * value against a literal, so a change in wording or matching shows up here first.
 */
#include "e2e_expect.h"

#include <gtest/gtest.h>

namespace sp::host {
namespace {

TEST(ExpectedLines, TrailingStarMatchesAnyRest) {
  EXPECT_TRUE(LineMatches("log: received: setCountry: DE", "log: received: setCountry: DE"));
  // Without a star the pattern is no mere prefix: the extra U makes the match fail.
  EXPECT_FALSE(LineMatches("log: received: setCountry: DE", "log: received: setCountry: DEU"));
  EXPECT_TRUE(LineMatches("dump: Output *", "dump: Output {\"text\":\"x\"}"));
  // The star may stand for nothing at all; the blank before it must still be there.
  EXPECT_TRUE(LineMatches("error: *", "error: "));
  EXPECT_FALSE(LineMatches("dump: Output *", "dump: Outpu"));
  EXPECT_TRUE(LineMatches("*", "anything"));
}

// "aXbYbZc" needs the second star to give up its first try, and "acc" needs the star to take the
// first c. "aXbYcZ" fails because the pattern ends in c and the line does not.
TEST(ExpectedLines, StarInsideMatchesAnyRun) {
  struct Case {
    const char* pattern;
    const char* line;
    bool matches;
  } cases[] = {
      {"dump: Output *\"text\":\"x\"*", "dump: Output {\"a\":1,\"text\":\"x\",\"b\":2}", true},
      {"dump: Output *\"text\":\"x\"*", "dump: Output {\"text\":\"y\"}", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"a*c", "acc", true},
      {"a**", "a", true},
      {"", "", true},
      {"", "a", false},
      {"abc", "ab", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineMatches(c.pattern, c.line), c.matches) << c.pattern << " / " << c.line;
  }
}

// The CRLF after the host line and the blanks around "# any-host" check that line ends and
// indentation do not change what a line means, while the plain comment and the empty line leave no
// pattern behind.
TEST(ExpectedFile, DirectivesAndComments) {
  Expectations expected = ParseExpectations(
      "# a comment\n"
      "\n"
      "host: unityIsReady\r\n"
      "  # any-host  \n"
      "# exit 1\n"
      "log: x *\n");
  EXPECT_EQ(expected.lines, (std::vector<std::string>{"host: unityIsReady", "log: x *"}));
  EXPECT_TRUE(expected.anyHost);
  EXPECT_EQ(expected.exitStatus, 1);
  // any-host and the exit status fall back to false and 0 when a file names neither.
  EXPECT_FALSE(ParseExpectations("host: a\n").anyHost);
  EXPECT_EQ(ParseExpectations("host: a\n").exitStatus, 0);
  EXPECT_THROW(ParseExpectations("# exit one\n"), std::invalid_argument);
}

TEST(ExpectedOutput, Mismatches) {
  const std::vector<std::string> output = {
      "log: Unity started",
      "host: unityIsReady",
      "log: received: setCountry: DE",
      "error: boom",
  };
  struct Case {
    const char* name;
    Expectations expected;
    int status;
    const char* mismatch;  // nullptr: the output passes
  } cases[] = {
      {"in order with lines between", {{"host: unityIsReady", "error: *"}}, 0, nullptr},
      {"out of order",
       {{"log: received: setCountry: DE", "host: unityIsReady"}},
       0,
       "unexpected host call at output line 2: host: unityIsReady"},
      {"missing line",
       {{"host: unityIsReady", "log: nope"}},
       0,
       "expected line not found: log: nope"},
      {"host call not expected",
       {{"log: Unity started"}},
       0,
       "unexpected host call at output line 2"},
      {"host call not expected, any-host", {{"log: Unity started"}, true}, 0, nullptr},
      {"host call expected twice",
       {{"host: unityIsReady", "host: unityIsReady"}},
       0,
       "expected line not found: host: unityIsReady"},
      {"exit status", {{"host: *"}, false, 1}, 0, "exit status 0, expected 1"},
      {"exit status as expected", {{"host: *"}, false, 1}, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mismatch = FindMismatch(c.expected, output, c.status);
    if (!c.mismatch) {
      EXPECT_EQ(mismatch, std::nullopt);
    } else {
      // ASSERT leaves the test here, so the next line never reads an empty optional.
      ASSERT_TRUE(mismatch.has_value());
      // Looks for a part only, as the full message may go on with the line and the next pattern.
      EXPECT_NE(mismatch->find(c.mismatch), std::string::npos) << *mismatch;
    }
  }
}

// The same expectation passes with one call and fails with two: the second is caught by the pass
// over what follows the last match.
TEST(ExpectedOutput, EveryHostCallNeedsItsOwnLine) {
  Expectations once{{"host: unityIsReady"}};
  EXPECT_EQ(FindMismatch(once, {"host: unityIsReady"}, 0), std::nullopt);
  EXPECT_NE(FindMismatch(once, {"host: unityIsReady", "host: unityIsReady"}, 0), std::nullopt);
}

TEST(ScriptOptionLine, OnlyTheFirstLineWithVariables) {
  std::map<std::string, std::string> variables = {{"SAMPLES", "/repo/samples"},
                                                  {"SOURCE", "/repo"}};
  // Two blanks, a tab and the CRLF all separate words without making empty ones, and a variable is
  // replaced inside a word as well: ${SOURCE}/x becomes /repo/x.
  EXPECT_EQ(
      ScriptOptions("#! --logs  --serve ${SAMPLES}\t--data ${SOURCE}/x\r\nframes 1\n", variables),
      (std::vector<std::string>{"--logs", "--serve", "/repo/samples", "--data", "/repo/x"}));
  // A "#!" on the second line does not count.
  EXPECT_TRUE(ScriptOptions("# just a comment\n#! --logs\n", variables).empty());
  EXPECT_TRUE(ScriptOptions("#!\n", variables).empty());
  EXPECT_TRUE(ScriptOptions("", variables).empty());
}

TEST(SplitOutput, LinesWithoutTheirBreaks) {
  // The empty line between b and c is kept, and c is a line although no break follows it.
  EXPECT_EQ(SplitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(SplitLines("a\n"), std::vector<std::string>{"a"});
  EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace
}  // namespace sp::host
