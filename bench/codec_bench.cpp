// Decoding the 448-sticker dice football collection, and the same collection with its stickers
// repeated 10 and 100 times (the benchmark's argument), in the sample's layout:
// - the codec straight into the records (every rule: trailing commas, repeated names refused,
//   kinds checked, error paths);
// - the anchor, simdjson's DOM parse of the same text (parser reused, as it is meant to be), and
//   simdjson with the same mapping into the records written by hand;
// - the codec's tree parse, and Boost's plain parse (no repeated-name check, no mapping).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bridge/serialization_api.h"
#include "dice_football/records.h"

namespace {

const std::string& SampleText() {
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

// The sample with every sticker entry repeated `copies` times under new names.
const std::string& CollectionText(int copies) {
  static std::map<int, std::string> texts;
  auto& text = texts[copies];
  if (!text.empty()) return text;
  const std::string& sample = SampleText();
  const std::string open = "\"stickers\": {";
  const std::size_t start = sample.find(open);
  const std::size_t body = start + open.size();
  const std::size_t end = sample.find("\n  }", body);
  if (start == std::string::npos || end == std::string::npos)
    throw std::runtime_error("codec_bench: the sample's layout changed");
  const std::string entries = sample.substr(body, end - body);
  text = sample.substr(0, end);
  const std::regex name(R"re((\n    "[^"]+)": \{)re");
  for (int copy = 1; copy < copies; ++copy) {
    text += ',';
    text += std::regex_replace(entries, name, "$1-" + std::to_string(copy) + "\": {");
  }
  text += sample.substr(end);
  return text;
}

void Count(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["stickers"] = 448.0 * double(state.range(0));
}

void BM_DeserializeCollection(benchmark::State& state) {
  const std::string& text = CollectionText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto config = sp::SerializationAPI::Deserialize<sp::GSCollectionConfigData>(text);
    benchmark::DoNotOptimize(config);
  }
  Count(state, text);
}
BENCHMARK(BM_DeserializeCollection)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(10)->Arg(100);

void BM_SimdjsonDomParse(benchmark::State& state) {
  const std::string& text = CollectionText(static_cast<int>(state.range(0)));
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc)) state.SkipWithError("simdjson refused the text");
    benchmark::DoNotOptimize(doc);
  }
  Count(state, text);
}
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(10)->Arg(100);

// simdjson with the records filled by hand: kinds checked, no repeated-name rule, no paths.
std::optional<std::string> Text(simdjson::dom::object o, const char* key) {
  std::string_view v;
  if (o[key].get(v)) return std::nullopt;
  return std::string(v);
}

void BM_SimdjsonMappedByHand(benchmark::State& state) {
  const std::string& text = CollectionText(static_cast<int>(state.range(0)));
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::object doc;
    if (parser.parse(padded).get(doc)) state.SkipWithError("simdjson refused the text");
    auto config = std::make_shared<sp::GSCollectionConfigData>();
    config->collectionId = Text(doc, "collectionId");
    config->collectionName = Text(doc, "collectionName");
    config->collectionCoverImage = Text(doc, "collectionCoverImage");
    config->config_url = Text(doc, "config_url");
    config->country = Text(doc, "country");
    simdjson::dom::object stickers;
    if (!doc["stickers"].get(stickers)) {
      auto& out = config->stickers.emplace();
      for (auto [key, value] : stickers) {
        simdjson::dom::object o;
        if (value.get(o)) continue;
        auto s = std::make_shared<sp::GSCollectionStickerData>();
        s->progressive = Text(o, "progressive");
        s->sticker_number = Text(o, "sticker_number");
        s->title = Text(o, "title");
        s->icon = Text(o, "icon");
        s->banner_mid = Text(o, "banner_mid");
        bool flag = false;
        if (!o["scanFlag"].get(flag)) s->scanFlag = flag;
        out.Add(std::string(key), std::move(s));
      }
    }
    benchmark::DoNotOptimize(config);
  }
  Count(state, text);
}
BENCHMARK(BM_SimdjsonMappedByHand)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(10)->Arg(100);

// The floor of any decoder into these records: the decoded collection copied deep, every
// sticker record and string made, filled and freed again, with no text read at all.
void BM_RecordsCopiedDeep(benchmark::State& state) {
  const std::string& text = CollectionText(static_cast<int>(state.range(0)));
  const auto decoded = sp::SerializationAPI::Deserialize<sp::GSCollectionConfigData>(text);
  for (auto _ : state) {
    auto config = std::make_shared<sp::GSCollectionConfigData>(*decoded);
    auto& out = config->stickers.emplace();
    for (const auto& [key, sticker] : *decoded->stickers)
      out.Add(key, sticker ? std::make_shared<sp::GSCollectionStickerData>(*sticker) : nullptr);
    benchmark::DoNotOptimize(config);
  }
  Count(state, text);
}
BENCHMARK(BM_RecordsCopiedDeep)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(10)->Arg(100);

// The codec's tree parse: every rule, no mapping.
void BM_StrictParseCollection(benchmark::State& state) {
  const std::string& text = CollectionText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    boost::json::monotonic_resource scratch;
    auto tree = sp::ParseJson(text, &scratch);
    benchmark::DoNotOptimize(tree);
  }
  Count(state, text);
}
BENCHMARK(BM_StrictParseCollection)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(10)->Arg(100);

void BM_BoostParseCollection(benchmark::State& state) {
  const std::string& text = CollectionText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto tree = boost::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  Count(state, text);
}
BENCHMARK(BM_BoostParseCollection)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(10)->Arg(100);

void BM_SerializeCollection(benchmark::State& state) {
  const std::string& text = CollectionText(static_cast<int>(state.range(0)));
  const auto config = sp::SerializationAPI::Deserialize<sp::GSCollectionConfigData>(text);
  for (auto _ : state) {
    auto out = config->ToJSON();
    benchmark::DoNotOptimize(out);
  }
  Count(state, text);
}
BENCHMARK(BM_SerializeCollection)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
