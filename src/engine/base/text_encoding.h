#pragma once
// Conversions between the module's UTF-8 texts and the 16-bit units that text layout works on.
// Outside input is never trusted: malformed sequences decode to U+FFFD instead of failing.
#include <string>
#include <string_view>

namespace sp {

inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

// Each maximal ill-formed subsequence (overlong forms, encoded surrogates, values above U+10FFFF,
// truncated or stray bytes) becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// A surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

bool IsValidUtf8(std::string_view text);

// The value of a hexadecimal digit, -1 for any other character.
int HexDigitValue(char c);

// "%41" becomes "A"; a '%' not followed by two hex digits stays as it is. With plusIsSpace (a
// query string), '+' becomes a space.
std::string PercentDecode(std::string_view text, bool plusIsSpace = false);

// A query component as an address carries it: a space as "+"; bytes outside 32..126 and the
// characters @&;:<>=?"'/\!#%+$,{}|^[]` as "%xx" in lower case; the rest as it is. The inverse of
// PercentDecode(text, true).
std::string EscapeQueryComponent(std::string_view text);

}  // namespace sp
