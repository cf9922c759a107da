// Colours in configuration texts ("#RRGGBB" and its kin).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/color.h"
#include "fuzz_check.h"

// Feeds the raw input to the colour parser and holds it to a contract: refused text leaves the
// output alone, accepted text has a fitting length and channels in range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sp::Color untouched{0.25f, 0.5f, 0.75f, 0.125f};
  sp::Color color = untouched;
  if (!sp::ParseHtmlColor(text, color)) {
    FUZZ_CHECK(color == untouched, "a refused text changed the colour");
    return 0;
  }
  FUZZ_CHECK(size == 4 || size == 5 || size == 7 || size == 9, "%zu characters", size);
  // NaN fails these comparisons too, so it also stops the run.
  for (float channel : {color.r, color.g, color.b, color.a})
    FUZZ_CHECK(channel >= 0 && channel <= 1, "channel %f", channel);
  return 0;
}
