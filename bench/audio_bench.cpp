// The host's audio thread's call: one 10 ms block (480 frames at 48 kHz stereo) mixed from
// sources that all need resampling (the scanner's 22.05 kHz anthem, looping), with 1, 4 and 16
// playing, once the worker has resampled the clip. Beside it, the anchor: libsamplerate's
// converter alone making the same blocks from the clip as each voice would resample it as it
// plays. Each reports the mean per block, "p99_us" and "worst_us" over a ten-minute run, and
// "share_of_real_time", the mean block over its 10 ms.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "iterations.h"

namespace {

const char* const kAnthem = SP_SOURCE_DIR "/samples/scanner/audio/anthem.mp3";

template <typename Block>
void Measure(benchmark::State& state, Block&& block) {
  std::vector<double> us;
  us.reserve(size_t(state.max_iterations));
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    block();
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  if (us.empty()) return;
  double sum = 0;
  for (double u : us) sum += u;
  std::sort(us.begin(), us.end());
  state.counters["p99_us"] = us[size_t(0.99 * double(us.size() - 1))];
  state.counters["worst_us"] = us.back();
  state.counters["share_of_real_time"] = sum / double(us.size()) / 10000;
}

void BM_AudioRender10ms(benchmark::State& state) {
  sp::Logger::SetEnabled(false);
  sp::ModuleSettings settings;
  settings.dataFolder = (std::filesystem::temp_directory_path() / "sp_audio_bench").string();
  settings.resourcesFolder = SP_SOURCE_DIR "/resources";
  sp::Engine engine(settings);
  auto clip = sp::AudioClip::DecodeFile(kAnthem);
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
  mixer.FinishResampling();
  std::vector<float> out(480 * 2);
  Measure(state, [&] {
    mixer.Render(out.data(), 480);
    benchmark::DoNotOptimize(out.data());
  });
  mixer.Detach();
}

void BM_ResamplerAlone10ms(benchmark::State& state) {
  auto clip = sp::AudioClip::DecodeFile(kAnthem);
  const int voices = int(state.range(0));
  const double ratio = 48000.0 / clip->frequency();
  std::vector<SRC_STATE*> src(static_cast<size_t>(voices));
  std::vector<size_t> at(static_cast<size_t>(voices));
  for (int i = 0; i < voices; ++i) {
    int error = 0;
    src[size_t(i)] = src_new(SRC_SINC_FASTEST, clip->channels(), &error);
    at[size_t(i)] = size_t(0.37 * i * clip->frequency()) % clip->samples();
  }
  const size_t ch = size_t(clip->channels());
  std::vector<float> out(480 * ch);
  Measure(state, [&] {
    for (int i = 0; i < voices; ++i) {
      long made = 0;
      while (made < 480) {
        size_t& from = at[size_t(i)];
        if (from >= clip->samples()) from = 0;
        SRC_DATA d{};
        d.data_in = clip->data().data() + from * ch;
        d.input_frames = long(std::min<size_t>(512, clip->samples() - from));
        d.data_out = out.data() + size_t(made) * ch;
        d.output_frames = 480 - made;
        d.src_ratio = ratio;
        src_process(src[size_t(i)], &d);
        from += size_t(d.input_frames_used);
        made += d.output_frames_gen;
      }
    }
    benchmark::DoNotOptimize(out.data());
  });
  for (SRC_STATE* s : src) src_delete(s);
}

void Sources(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(4)->Arg(16)->Iterations(sp::bench::FixedIterations(60000));
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_AudioRender10ms)->Apply(Sources);
BENCHMARK(BM_ResamplerAlone10ms)->Apply(Sources);

}  // namespace
