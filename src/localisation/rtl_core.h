#pragma once
// Prepares texts for labels that lay out right to left: Hebrew and punctuation stay where they
// are, and each Latin run (ASCII letters and digits, with single inner spaces) is mirrored inside
// its own span so that it reads normally once the label reverses the line.
//
// The work is done on 16-bit units, so a character outside the basic plane is two units, neither
// of them Latin. The UTF-8 overloads convert, process and convert back; malformed UTF-8 comes back
// with U+FFFD in place of the bad bytes.
#include <string>
#include <string_view>

namespace sp {

class RTLCore {
 public:
  // True when a unit lies in the Hebrew block (U+0590..U+05FF) or in the Hebrew presentation
  // forms (U+FB1D..U+FB4F).
  static bool NeedsReversing(std::u16string_view text);
  static bool NeedsReversing(std::string_view text);

  // Splits at every line feed and at every carriage return (each a separator of its own, so CR LF
  // yields an empty line between), processes each line and joins them with line feeds.
  static std::u16string ReverseString(std::u16string_view text);
  static std::string ReverseString(std::string_view text);

  // Processes one line; the result has as many units as the input.
  static std::u16string ReverseLine(std::u16string_view line);
  static std::string ReverseLine(std::string_view line);
};

}  // namespace sp
