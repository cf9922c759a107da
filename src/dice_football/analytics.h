#pragma once
// The category of every dice football analytics event: the match's and the free roll's.
namespace sp {

inline constexpr const char* kDiceFootballAnalyticsCategory = "gaming_stickers";

}  // namespace sp
