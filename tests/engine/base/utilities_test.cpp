/*
 * Checks three separate helpers: a smoothing step, UTC date text, and reading and writing whole
 * files. Smoothing keeps its state with the caller, who passes the same velocity by reference into
 * each step, so single steps are compared with fixed numbers and then many steps are chained.
 * Dates are compared with fixed text and with the C library. Files are written to a temporary
 * folder and read back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/base/date_format.h"
#include "engine/base/files.h"
#include "engine/base/smooth_damp.h"

namespace sp {
namespace {

using namespace std::chrono;

// ---- smoothing ----

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SmoothDamp, OneStepMatchesReferenceValues) {
  // Reference values from a separate double-precision calculation of the same spring.
  struct Case {
    const char* what;
    Vec3 current, target, velocity;
    float smoothTime, maxSpeed, dt;
    Vec3 output, newVelocity;
  };
  // In the overshoot row the point is 0.1 short of the target at speed 5, which would carry it
  // about 0.167 in 1/30 s. It must land exactly on the target with its velocity cleared, or it
  // would swing past in the next step.
  const Case cases[] = {
      {"from rest",
       {0, 0, 0},
       {1, 0, 0},
       {0, 0, 0},
       0.3f,
       kInf,
       1 / 30.0f,
       {0.0210512f, 0, 0},
       {1.1866046f, 0, 0}},
      {"diagonal, fixed step",
       {0, 0, 0},
       {1, 2, -2},
       {0, 0, 0},
       1,
       kInf,
       0.02f,
       {0.0007524f, 0.0015047f, -0.0015047f},
       {0.0768652f, 0.1537304f, -0.1537304f}},
      {"speed limited",
       {0, 0, 0},
       {10, 0, 0},
       {0, 0, 0},
       0.5f,
       2,
       0.1f,
       {0.0615616f, 0, 0},
       {1.0725011f, 0, 0}},
      {"would overshoot",
       {0.9f, 0, 0},
       {1, 0, 0},
       {5, 0, 0},
       0.3f,
       kInf,
       1 / 30.0f,
       {1, 0, 0},
       {0, 0, 0}},
      {"moving away",
       {1, 1, 1},
       {0, 0, 0},
       {-1, 0, 0.5f},
       0.2f,
       kInf,
       0.05f,
       {0.8791209f, 0.9094354f, 0.9245926f},
       {-3.3345964f, -3.0314513f, -2.8798787f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 velocity = c.velocity;
    Vec3 out = SmoothDamp(c.current, c.target, velocity, c.smoothTime, c.maxSpeed, c.dt);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(out[i], c.output[i], 2e-6) << "axis " << i;
      // Velocity gets the wider tolerance because float rounding error grows with size: velocities
      // here reach 3.3, while positions stay within 1.
      EXPECT_NEAR(velocity[i], c.newVelocity[i], 2e-5) << "axis " << i;
    }
  }
}

TEST(SmoothDamp, GlidesWithoutOvershootAndSettles) {
  // The velocity must live outside the loop. Starting each frame from zero would lose the speed
  // built up so far.
  Vec3 pos(0), velocity(0), target(1, 0, 0);
  float previous = 0;
  for (int frame = 0; frame < 30; ++frame) {
    pos = SmoothDamp(pos, target, velocity, 0.3f, 1 / 30.0f);
    EXPECT_GE(pos.x, previous);
    EXPECT_LE(pos.x, 1);
    previous = pos.x;
  }
  EXPECT_NEAR(pos.x, 0.9901622f, 1e-5);  // reference value after one second
  EXPECT_NEAR(velocity.x, 0.0570310f, 1e-5);
  // Ninety more frames make four seconds in total, over thirteen smoothing times.
  for (int frame = 0; frame < 90; ++frame) pos = SmoothDamp(pos, target, velocity, 0.3f, 1 / 30.0f);
  EXPECT_NEAR(pos.x, 1, 1e-4);
}

TEST(SmoothDamp, DegenerateInputs) {
  Vec3 velocity(2, 0, 0);
  // A step of zero time must leave both the position and the velocity as they were, so both are
  // checked.
  EXPECT_EQ(SmoothDamp(Vec3(3), Vec3(0), velocity, 0.3f, 0), Vec3(3)) << "no time, no change";
  EXPECT_EQ(velocity, Vec3(2, 0, 0));
  velocity = Vec3(0);
  Vec3 out = SmoothDamp(Vec3(0), Vec3(1, 0, 0), velocity, 0, 1 / 30.0f);  // smoothTime 0.0001
  EXPECT_NEAR(out.x, 1, 1e-3);
  // The call above changed the velocity, so it is cleared to start from rest again.
  velocity = Vec3(0);
  EXPECT_EQ(SmoothDamp(Vec3(0), Vec3(1, 0, 0), velocity, 0.3f, 0, 1 / 30.0f), Vec3(0))
      << "no speed allowed";
  // The float overload must give the same numbers as the x axis of the "from rest" row.
  float v = 0;
  EXPECT_NEAR(SmoothDamp(0.0f, 1.0f, v, 0.3f, kInf, 1 / 30.0f), 0.0210512f, 2e-6);
  EXPECT_NEAR(v, 1.1866046f, 2e-5);
}

// ---- dates ----

sys_seconds At(year_month_day day, int h = 0, int m = 0, int s = 0) {
  // sys_days counts days in UTC, so the machine's time zone has no influence on the result.
  return sys_days(day) + hours(h) + minutes(m) + seconds(s);
}

TEST(DateFormat, DayAbbreviatedMonthAndYearInUtc) {
  struct Case {
    sys_seconds when;
    const char* text;
  };
  // The last second of 1969 is time -1. Dividing by the length of a day with rounding towards zero
  // would put it on 1 January 1970, so days must be rounded down.
  const Case cases[] = {
      {At(2026y / March / 5), "05 Mar 2026"},
      {At(2026y / March / 5, 23, 59, 59), "05 Mar 2026"},
      {At(1970y / January / 1), "01 Jan 1970"},
      {At(1969y / December / 31, 23, 59, 59), "31 Dec 1969"},
      {At(2024y / February / 29, 12), "29 Feb 2024"},
      {At(1901y / June / 15), "15 Jun 1901"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateUtc(c.when), c.text);

  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (unsigned m = 1; m <= 12; ++m)
    EXPECT_EQ(FormatDateUtc(At(2025y / month(m) / 10)),
              std::string("10 ") + months[m - 1] + " 2025");
}

TEST(DateFormat, AgreesWithTheCLibrary) {
  // The fixed seed repeats the same times in each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int64_t> seconds(-2208988800LL, 4102444799LL);  // 1900..2099
  auto viaC = [](int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm parts{};
    gmtime_r(&tt, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%d %b %Y", &parts);  // the "C" locale's month names
    return std::string(text);
  };
  for (int i = 0; i < 2000; ++i) {
    int64_t t = seconds(rng);
    // The duration needs its full name because the distribution above hides the name seconds.
    ASSERT_EQ(FormatDateUtc(system_clock::time_point(std::chrono::seconds(t))), viaC(t)) << t;
  }
  int64_t now = duration_cast<std::chrono::seconds>(NowUtc().time_since_epoch()).count();
  // The two clocks are read one after the other and may fall in different seconds, hence the small
  // allowance.
  EXPECT_LE(std::abs(now - static_cast<int64_t>(std::time(nullptr))), 2);
}

TEST(Files, ReadWholeFilesOfEverySizeAndNothingForAFolder) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sp_files_test";
  std::filesystem::create_directories(folder);
  // The sizes cover an empty file, a single byte, both 4095 and 4096, and a file far larger than
  // that.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                           std::size_t{100001}}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    // Stepping by 7, which is odd, runs through all 256 byte values in the larger files, so NULs,
    // line ends and high bytes must survive too.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + 3);
    const std::string path = (folder / "f.bin").string();
    // Each round writes to the same path, so a longer file replaces the shorter one before it.
    WriteFileAtomic(path, text);
    EXPECT_EQ(ReadTextFile(path), text);
    const auto bytes = ReadBinaryFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text);
  }
  // Failure is nullopt, which callers can tell from the empty string that an empty file gives.
  EXPECT_EQ(ReadTextFile(folder.string()), std::nullopt);
  EXPECT_EQ(ReadBinaryFile((folder / "missing").string()), std::nullopt);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sp
