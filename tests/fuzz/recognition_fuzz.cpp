// The recognition service's answer as it comes over the network.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "scanner/records.h"

// Decodes the input as a recognition answer, then re-encodes and re-reads each match. Refused
// texts, null answers and null entries are skipped. The second read is outside the try, so a
// JsonError there escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<sp::CatchoomIdList> matches;
  try {
    matches = sp::CatchoomResponseData::CreateFromJSON(text);
  } catch (const sp::JsonError&) {
    return 0;
  }
  if (!matches) return 0;
  for (const auto& match : *matches) {
    if (!match) continue;
    const std::string encoded = match->ToJSON();
    const auto back = sp::CatchoomIdData::CreateFromJSON(encoded);
    FUZZ_CHECK(back && back->ToJSON() == encoded, "%s", encoded.c_str());
  }
  return 0;
}
