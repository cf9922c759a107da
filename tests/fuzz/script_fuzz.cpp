// The host simulator's script parser: any text is commands or one ScriptError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sp::host::Variables variables;
  variables["SAMPLES"] = {"/samples", ""};
  variables["CONTENT"] = {std::nullopt, "needs --serve"};
  try {
    sp::host::ParseScript(text, variables);
  } catch (const sp::host::ScriptError&) {
  }
  return 0;
}
