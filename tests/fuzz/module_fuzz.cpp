// The module through its C ABI, as a host drives it: a run of host commands with fuzzed text,
// each followed by frames. One module serves the whole run (one per process, and a scene set-up
// per input keeps the pace up). Downloads go to a closed loopback port and fail at once.
//
// Input: records separated by NUL bytes; a record's first byte picks the command, the rest is
// its text.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "stickerplay/stickerplay.h"

namespace {

struct Command {
  const char* object;
  const char* method;
};
constexpr Command kCommands[] = {
    {"Bridge", "RODIROZ_SetupScene"},
    {"Bridge", "SCANNER_SetupScene"},
    {"Bridge", "ZORUZAVEDEVIDE_SetupScene"},
    {"Bridge", "TESTRTL_SetupScene"},
    {"Bridge", "ZORUZAVEDEVIDE_SetState"},
    {"Bridge", "ZORUZAVEDEVIDE_TriggerShowInstructions"},
    {"Bridge", "RODIROZ_GetState"},
    {"Bridge", "setLanguage"},
    {"Bridge", "setCountry"},
    {"Bridge", "clearGame"},
    {"Bridge", "pauseGame"},
    {"Bridge", "resumeGame"},
    {"RodirozSceneHandler", "StartNewGame"},
    {"RodirozSceneHandler", "FinishGame"},
    {"RodirozSceneHandler", "ShowHighScore"},
    {"RodirozSceneHandler", "ResetScore"},
    {"ScannerSceneHandler", "PerformScan"},
    {"ScannerSceneHandler", "CloseVideoPlayer"},
    {"ScannerSceneHandler", "CloseAudioPlayer"},
    {"ZoruzaVedevideSceneHandler", "RollDice"},
    {"ZoruzaVedevideSceneHandler", "RestartGame"},
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

sp_module* g_module = nullptr;

void IgnoreCall(void*, const char*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const std::string folder =
      (std::filesystem::temp_directory_path() / ("sp_fuzz_module_" + std::to_string(::getpid())))
          .string();
  std::filesystem::remove_all(folder);
  sp_settings settings;
  sp_settings_init(&settings);
  settings.data_folder = folder.c_str();
  settings.sample_content_base = "http://127.0.0.1:9/";
  settings.recognition_endpoint = "http://127.0.0.1:9/";
  settings.has_random_seed = 1;
  settings.random_seed = 1;
  char error[256] = "";
  g_module = sp_module_create(&settings, error, sizeof error);
  if (!g_module) {
    std::fprintf(stderr, "module_fuzz: %s\n", error);
    std::abort();
  }
  sp_module_set_host_callback(g_module, IgnoreCall, nullptr);
  sp_module_frame(g_module, 1.0 / 30);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  int records = 0;
  while (!rest.empty() && records++ < 16) {
    const size_t end = std::min(rest.find('\0'), rest.size());
    const std::string_view record = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (record.empty()) continue;
    const Command& command = kCommands[static_cast<unsigned char>(record[0]) % kCommandCount];
    const std::string text(record.substr(1));
    sp_module_send(g_module, command.object, command.method, text.c_str());
    for (int frame = 0; frame < 3; ++frame) sp_module_frame(g_module, 1.0 / 30);
  }
  return 0;
}
