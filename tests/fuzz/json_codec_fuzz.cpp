// The record codec on any text from outside. What parses must print and parse back to the same
// tree, and every record that decodes must re-encode to the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/analytic_data.h"
#include "bridge/serialization_api.h"
#include "dice_football/records.h"
#include "engine/base/json_codec.h"
#include "fuzz_check.h"
#include "scanner/records.h"
#include "wall_flick/records.h"

namespace {

// Checks the JSON codec in two layers on the same input: the entry point prints and reparses the
// plain tree, then RoundTrip does the like for each record type. RoundTrip decodes a record,
// encodes it, decodes that output and encodes again. A refusal of the input is normal and ends
// that check quietly, while a refusal of the codec's own output stops the run.
template <class R>
void RoundTrip(std::string_view text) {
  std::shared_ptr<R> first;
  try {
    first = sp::SerializationAPI::Deserialize<R>(text);
  } catch (const sp::JsonError&) {
    return;
  }
  if (!first) return;
  const std::string encoded = first->ToJSON();
  std::shared_ptr<R> second;
  try {
    second = sp::SerializationAPI::Deserialize<R>(encoded);
  } catch (const sp::JsonError& e) {
    FUZZ_CHECK(false, "own output does not read back: %s\n%s", e.what(), encoded.c_str());
  }
  FUZZ_CHECK(second, "own output reads as null: %s", encoded.c_str());
  const std::string again = second->ToJSON();
  // Comparing the two encodings needs no equality operator on R, and the input's own spacing plays
  // no part.
  FUZZ_CHECK(again == encoded, "first: %s\nthen:  %s", encoded.c_str(), again.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const boost::json::value tree = sp::ParseJson(text);
    const std::string printed = sp::PrintJson(tree);
    boost::json::value back;
    // Without this inner try, the outer catch would take a failed reparse for an ordinary refusal
    // of the input.
    try {
      back = sp::ParseJson(printed);
    } catch (const sp::JsonError& e) {
      FUZZ_CHECK(false, "printed tree does not parse: %s\n%s", e.what(), printed.c_str());
    }
    FUZZ_CHECK(back == tree, "printed: %s\nreprinted: %s", printed.c_str(),
               sp::PrintJson(back).c_str());
  } catch (const sp::JsonError&) {
  }

  // These run even when ParseJson refused the text, since the catch above falls through.
  RoundTrip<sp::AnalyticData>(text);
  RoundTrip<sp::GameConfigData>(text);
  RoundTrip<sp::HighScoresData>(text);
  RoundTrip<sp::GameStateData>(text);
  RoundTrip<sp::GSCollectionConfigData>(text);
  RoundTrip<sp::GSGameConfigData>(text);
  RoundTrip<sp::GSStateData>(text);
  RoundTrip<sp::ScannerConfigData>(text);
  RoundTrip<sp::ScannerStateData>(text);
  return 0;
}
