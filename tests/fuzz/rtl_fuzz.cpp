// Right-to-left processing of any text, as UTF-8 bytes and as UTF-16 units.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "localisation/rtl_core.h"

// Runs the text functions on the input twice. The byte calls discard their results and can only
// show crashes; the UTF-16 pass also checks that ReverseLine keeps the length. An odd last byte is
// dropped: 5 bytes give 2 units.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sp::RTLCore::NeedsReversing(bytes);
  sp::RTLCore::ReverseString(bytes);
  sp::RTLCore::ReverseLine(bytes);

  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  sp::RTLCore::NeedsReversing(units);
  const std::u16string line = sp::RTLCore::ReverseLine(units);
  FUZZ_CHECK(line.size() == units.size(), "%zu units became %zu", units.size(), line.size());
  sp::RTLCore::ReverseString(units);
  return 0;
}
