// The audio card's clock and clip name.
#include "scanner/scanner_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sp {
namespace {

// Seconds are cut, not rounded: 59.5 stays 0:59, and 754 is 12 times 60 plus 34. Negative, NaN and
// infinite lengths all read 0:00.
TEST(AudioProgressTest, TheClockShowsWholeMinutesAndSeconds) {
  struct Case {
    double seconds;
    const char* shown;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The value streamed at the end names the failing row.
  for (const Case& c :
       {Case{0, "0:00"}, Case{5.99, "0:05"}, Case{59.5, "0:59"}, Case{60, "1:00"},
        Case{754, "12:34"}, Case{-3, "0:00"}, Case{nan, "0:00"}, Case{INFINITY, "0:00"}})
    EXPECT_EQ(AudioProgress::Clock(c.seconds), c.shown) << c.seconds;
}

// The query is dropped and %20 decoded before the extension goes; an address ending in a slash
// gives an empty name.
TEST(AudioProgressTest, TheClipIsNamedByItsFileWithoutTheExtension) {
  EXPECT_EQ(AudioProgress::ClipName("http://h/audio/anthem.mp3"), "anthem");
  EXPECT_EQ(AudioProgress::ClipName("http://h/audio/club%20song.mp3?x=1"), "club song");
  EXPECT_EQ(AudioProgress::ClipName("http://h/audio/.mp3"), ".mp3");  // no name to cut it from
  EXPECT_EQ(AudioProgress::ClipName("http://h/audio/"), "");
  EXPECT_EQ(AudioProgress::ClipName(""), "");
}

}  // namespace
}  // namespace sp
