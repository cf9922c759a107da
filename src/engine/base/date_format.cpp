/*
 * Reads the system clock and formats a time as a UTC date, independent of the locale's month
 * names.
 */
#include "engine/base/date_format.h"

#include <cstdio>

namespace sp {

std::chrono::system_clock::time_point NowUtc() {
  return std::chrono::system_clock::now();
}

std::string FormatDateUtc(std::chrono::system_clock::time_point when) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Floor also picks the right day before 1970, where truncation would round up.
  std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(when)};
  unsigned month = static_cast<unsigned>(date.month());
  char text[32];
  // Month 3 gives 14 % 12 = 2, "Mar".
  std::snprintf(text, sizeof text, "%02u %s %04d", static_cast<unsigned>(date.day()),
                kMonths[(month + 11) % 12], static_cast<int>(date.year()));
  return text;
}

}  // namespace sp
