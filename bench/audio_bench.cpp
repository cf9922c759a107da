// The host's audio thread's call: one 10 ms block (480 frames at 48 kHz stereo) mixed from
// sources that all need resampling (the scanner's 22.05 kHz anthem, looping), with 1, 4 and 16
// playing. Besides the mean per block, "worst_us" is the slowest block of a ten-minute run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "iterations.h"

namespace {

void BM_AudioRender10ms(benchmark::State& state) {
  sp::Logger::SetEnabled(false);
  sp::ModuleSettings settings;
  settings.dataFolder = (std::filesystem::temp_directory_path() / "sp_audio_bench").string();
  settings.resourcesFolder = SP_SOURCE_DIR "/resources";
  sp::Engine engine(settings);
  auto clip = sp::AudioClip::DecodeFile(SP_SOURCE_DIR "/samples/scanner/audio/anthem.mp3");
  std::vector<sp::AudioSource*> sources;
  engine.scenes().Register("S", [&](sp::Scene& s) {
    for (int i = 0; i < state.range(0); ++i)
      sources.push_back(&s.CreateObject("Player").AddComponent<sp::AudioSource>());
  });
  engine.scenes().LoadScene("S");
  engine.Frame(0.01);
  auto& mixer = engine.Service<sp::AudioService>().mixer();
  mixer.Attach(48000, 2);
  for (size_t i = 0; i < sources.size(); ++i) {
    sources[i]->SetClip(clip);
    sources[i]->loop = true;
    sources[i]->volume = 1.0f / float(sources.size());
    sources[i]->Play();
    sources[i]->SetTime(0.37 * double(i));
  }
  std::vector<float> out(480 * 2);
  double worst = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    mixer.Render(out.data(), 480);
    double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, us);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["worst_us"] = worst;
  mixer.Detach();
}
BENCHMARK(BM_AudioRender10ms)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(sp::bench::FixedIterations(60000))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
