/*
 * Detects Hebrew and mirrors the Latin runs of a text for labels that lay out right to left.
 * ReverseString cuts the text into lines and hands each to ReverseLine, which does the mirroring;
 * the UTF-8 overloads wrap the UTF-16 ones. ReverseString does not test for Hebrew itself, so
 * "abc" becomes "cba" and callers ask NeedsReversing first.
 */
#include "localisation/rtl_core.h"

#include <algorithm>
#include <cstddef>

#include "engine/base/text_encoding.h"

namespace sp {
namespace {

bool IsLatin(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
         (unit >= u'0' && unit <= u'9');
}

bool IsHebrew(char16_t unit) {
  return (unit >= 0x0590 && unit <= 0x05FF) || (unit >= 0xFB1D && unit <= 0xFB4F);
}

}  // namespace

bool RTLCore::NeedsReversing(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), IsHebrew);
}

bool RTLCore::NeedsReversing(std::string_view text) {
  return NeedsReversing(Utf8ToUtf16(text));
}

std::u16string RTLCore::ReverseString(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(u"\r\n", start);
    // On the last line npos is passed on as the length, which takes everything that remains. An
    // empty text goes through here once and gives an empty result.
    out += ReverseLine(text.substr(start, end == std::u16string_view::npos ? end : end - start));
    if (end == std::u16string_view::npos) break;
    out.push_back(u'\n');
    start = end + 1;
  }
  return out;
}

std::string RTLCore::ReverseString(std::string_view text) {
  return Utf16ToUtf8(ReverseString(Utf8ToUtf16(text)));
}

std::u16string RTLCore::ReverseLine(std::u16string_view line) {
  // Units outside a run keep their index, so the output starts as a copy and each finished run,
  // which always covers consecutive indices, is mirrored in place.
  std::u16string out(line);
  constexpr std::size_t kNoRun = std::u16string::npos;
  std::size_t run_start = kNoRun;
  // run_end is exclusive. With no run open this does nothing, so it can be called at every unit
  // outside a run.
  const auto flush = [&](std::size_t run_end) {
    if (run_start == kNoRun) return;
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(run_start),
                 out.begin() + static_cast<std::ptrdiff_t>(run_end));
    run_start = kNoRun;
  };

  bool in_run = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    // A space joins a run only between two Latin units: "ab cd, ef" becomes "dc ba, fe", where the
    // comma ends the first run and the space after it stays put. Two spaces in a row also end a
    // run.
    const bool next_latin = i + 1 < line.size() && IsLatin(line[i + 1]);
    if (IsLatin(c) || (c == u' ' && in_run && next_latin)) {
      if (run_start == kNoRun) run_start = i;
      in_run = true;
    } else {
      flush(i);
      in_run = false;
    }
  }
  // Mirrors a run that reaches the end of the line, which no later unit would close.
  flush(line.size());
  return out;
}

std::string RTLCore::ReverseLine(std::string_view line) {
  return Utf16ToUtf8(ReverseLine(Utf8ToUtf16(line)));
}

}  // namespace sp
