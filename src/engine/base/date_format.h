#pragma once
// Calendar dates as the games show them.
#include <chrono>
#include <string>

namespace sp {

// The current time.
std::chrono::system_clock::time_point NowUtc();
// "dd MMM yyyy" in UTC with the English month abbreviations, e.g. "05 Mar 2026".
std::string FormatDateUtc(std::chrono::system_clock::time_point when);

}  // namespace sp
