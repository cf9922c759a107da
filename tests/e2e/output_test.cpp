/*
 * Checks how Output writes events as prefixed lines and how its watch finds text in them. A watch
 * looks back over recent lines when it is set and then at the lines that follow.
 */
#include "output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sp::host {
namespace {

// Line breaks are escaped so that one event cannot spread over several lines. An empty argument
// still leaves a space after the name, while no argument leaves none.
TEST(HostOutput, OneEventIsOneLine) {
  std::ostringstream text;
  Output output(text);
  output.Host("unityIsReady", std::nullopt);
  output.Host("SCANNER_onShowWebContent", std::string());
  output.Host("RODIROZ_onState", std::string("{\"currentState\":\"GameState_Play\"}"));
  output.Log(false, "first\nsecond\r\nthird");
  output.Log(true, "boom");
  EXPECT_EQ(text.str(),
            "host: unityIsReady\n"
            "host: SCANNER_onShowWebContent \n"
            "host: RODIROZ_onState {\"currentState\":\"GameState_Play\"}\n"
            "log: first\\nsecond\\r\\nthird\n"
            "error: boom\n");
}

TEST(HostOutput, WatchSeesTheLookBehindAndLaterLines) {
  std::ostringstream text;
  Output output(text);
  output.Line("log", "early marker");
  // The marker plus 49 fillers makes 50 lines, just inside the look-behind; one more filler pushes
  // it out.
  for (size_t i = 0; i < Output::kLookBehind - 1; ++i) output.Line("log", "filler");
  output.Watch("marker");
  EXPECT_TRUE(output.WatchMatched()) << "the marker is the 50th line back";

  output.Line("log", "filler");
  output.Watch("marker");
  EXPECT_FALSE(output.WatchMatched()) << "the marker is now 51 lines back";
  output.Line("host", "x");
  EXPECT_FALSE(output.WatchMatched());
  output.Line("log", "late marker");
  EXPECT_TRUE(output.WatchMatched());

  output.StopWatching();
  output.Watch("absent");
  EXPECT_FALSE(output.WatchMatched());
}

TEST(HostOutput, WatchMatchesTheWrittenLineWithItsPrefixAndEscapes) {
  std::ostringstream text;
  Output output(text);
  output.Watch("host: a");
  output.Log(false, "host: a");  // written as "log: host: a"
  EXPECT_TRUE(output.WatchMatched());
  // A backslash and an n, two characters, because watches compare with the escaped form.
  output.Watch("one\\ntwo");
  EXPECT_FALSE(output.WatchMatched());
  output.Log(false, "one\ntwo");
  EXPECT_TRUE(output.WatchMatched());
}

}  // namespace
}  // namespace sp::host
