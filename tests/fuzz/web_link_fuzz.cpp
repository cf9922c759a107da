// The scanner's web links: an address from the configuration with query parameters from the
// sticker, the language and the country. What is appended is always escaped, and decodes back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/text_encoding.h"
#include "fuzz_check.h"
#include "scanner/scanner_scene_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string url = input.ConsumeRandomLengthString(200);
  const std::string param = input.ConsumeRandomLengthString(40);
  std::optional<std::string> value;
  if (input.ConsumeBool()) value = input.ConsumeRemainingBytesAsString();
  const std::string link = sp::ScannerSceneHandler::AppendQueryStringToURL(url, param, value);
  FUZZ_CHECK(link.compare(0, url.size(), url) == 0, "%s", link.c_str());
  for (size_t i = url.size(); i < link.size(); ++i) {
    const auto c = static_cast<unsigned char>(link[i]);
    FUZZ_CHECK(c > 32 && c < 127, "byte %u unescaped in %s", c, link.c_str());
  }
  const std::string escaped = sp::EscapeQueryComponent(param);
  for (char c : escaped)
    FUZZ_CHECK(std::string_view("&=?#").find(c) == std::string_view::npos, "%s", escaped.c_str());
  FUZZ_CHECK(sp::PercentDecode(escaped, true) == param, "%s", escaped.c_str());
  return 0;
}
