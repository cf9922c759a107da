#pragma once
#include <string_view>

namespace sp {

// Linear RGBA, each channel 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

// "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA"; anything else returns false and leaves `out` alone.
bool ParseHtmlColor(std::string_view text, Color& out);

}  // namespace sp
