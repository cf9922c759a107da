/*
 * Parses a hex colour into floats, checking length and digits before it writes the result.
 */
#include "engine/base/color.h"

#include <array>
#include <cstddef>

#include "engine/base/text_encoding.h"

namespace sp {
bool ParseHtmlColor(std::string_view text, Color& out) {
  if (text.empty() || text.front() != '#') return false;
  const std::string_view digits = text.substr(1);
  const std::size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return false;

  // Short forms repeat each digit: "#F80" is "#FF8800".
  const std::size_t width = n <= 4 ? 1 : 2;
  // Alpha starts at 1, so forms without alpha digits come out opaque.
  std::array<float, 4> channels{0, 0, 0, 1};
  for (std::size_t c = 0; c < n / width; ++c) {
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const int d = HexDigitValue(digits[c * width + i]);
      if (d < 0) return false;
      value = value * 16 + d;
    }
    // Same as repeating the digit: 8 x 17 = 136 = 0x88, and 15 x 17 = 255.
    if (width == 1) value *= 17;
    channels[c] = static_cast<float>(value) / 255.0f;
  }
  out = Color{channels[0], channels[1], channels[2], channels[3]};
  return true;
}

}  // namespace sp
