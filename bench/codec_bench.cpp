// Decoding the 448-sticker dice football collection: the full codec against Boost's plain parse
// of the same text (no repeated-name check, no mapping).
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bridge/serialization_api.h"
#include "dice_football/records.h"

namespace {

const std::string& CollectionText() {
  static const std::string text = [] {
    const std::string path = std::string(SP_SOURCE_DIR) + "/samples/dice_football/collection.json";
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot open " + path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }();
  return text;
}

void BM_DeserializeCollection(benchmark::State& state) {
  const std::string& text = CollectionText();
  for (auto _ : state) {
    auto config = sp::SerializationAPI::Deserialize<sp::GSCollectionConfigData>(text);
    benchmark::DoNotOptimize(config);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DeserializeCollection)->Unit(benchmark::kMicrosecond);

void BM_BoostParseCollection(benchmark::State& state) {
  const std::string& text = CollectionText();
  for (auto _ : state) {
    auto tree = boost::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BoostParseCollection)->Unit(benchmark::kMicrosecond);

// The codec's parse step alone: trailing commas and the repeated-name check, no mapping.
void BM_StrictParseCollection(benchmark::State& state) {
  const std::string& text = CollectionText();
  for (auto _ : state) {
    boost::json::monotonic_resource scratch;
    auto tree = sp::ParseJson(text, &scratch);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StrictParseCollection)->Unit(benchmark::kMicrosecond);

void BM_SerializeCollection(benchmark::State& state) {
  const auto config =
      sp::SerializationAPI::Deserialize<sp::GSCollectionConfigData>(CollectionText());
  for (auto _ : state) {
    auto text = config->ToJSON();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SerializeCollection)->Unit(benchmark::kMicrosecond);

}  // namespace
