// What the lifecycle gate costs a host: calls through the C ABI, each passing the gate, from one
// thread and from several at once (senders, the audio thread), while no frame runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "stickerplay/stickerplay.h"

namespace {

sp_module* g_module = nullptr;

void Create(const benchmark::State& state) {
  if (state.thread_index() != 0) return;
  static const std::string folder =
      (std::filesystem::temp_directory_path() / "sp_host_calls_bench").string();
  sp_settings settings;
  sp_settings_init(&settings);
  settings.data_folder = folder.c_str();
  g_module = sp_module_create(&settings, nullptr, 0);
  sp_module_frame(g_module, 1.0 / 30);
  sp_module_audio_attach(g_module, 48000, 2);
}

void Destroy(const benchmark::State& state) {
  if (state.thread_index() != 0) return;
  sp_module_destroy(g_module);
  g_module = nullptr;
}

void BM_Touch(benchmark::State& state) {
  for (auto _ : state) sp_module_touch(g_module, 1, state.thread_index(), 100, 200);
}
BENCHMARK(BM_Touch)->Setup(Create)->Teardown(Destroy)->ThreadRange(1, 8)->UseRealTime();

// A 1 ms block of silence: the gate's share of the audio thread's call.
void BM_AudioRender1ms(benchmark::State& state) {
  std::vector<float> out(48 * 2);
  for (auto _ : state) benchmark::DoNotOptimize(sp_module_audio_render(g_module, out.data(), 48));
}
BENCHMARK(BM_AudioRender1ms)->Setup(Create)->Teardown(Destroy)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
