// The frame after a flood of touches between two frames, through the public API on the start
// screen, and the heap the flood left queued (mallinfo2, in KB): moves of one finger, taps of
// every finger, and fingers that go down and never lift (as many numbers as the argument; only
// 32 are taken). Each iteration floods, then times the one frame that takes the flood in; the
// host's cost of sending a touch comes as ns_per_touch_sent.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "iterations.h"
#include "stickerplay/module.hpp"

namespace {

enum class Flood { Moves, Taps, FingersNeverLifted };

std::size_t HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

void Send(stickerplay::Module& module, Flood flood, long touches) {
  constexpr int kFingers = stickerplay::Module::kMaxFingers;
  switch (flood) {
    case Flood::Moves:
      module.Touch(0, 0, 10, 10);
      for (long i = 0; i < touches; ++i) module.Touch(1, 0, float(i % 1000), 500);
      module.Touch(2, 0, 10, 10);
      break;
    case Flood::Taps:
      for (long i = 0; i < touches / 2; ++i) {
        const int finger = int(i % kFingers);
        module.Touch(0, finger, 540, float(i % 1900));
        module.Touch(2, finger, 540, float(i % 1900));
      }
      break;
    case Flood::FingersNeverLifted:
      for (long i = 0; i < touches; ++i) module.Touch(0, int(i), float(i % 1000), 500);
      break;
  }
}

void BM_FrameAfterFlood(benchmark::State& state, Flood flood) {
  stickerplay::Settings settings;
  settings.dataFolder =
      (std::filesystem::temp_directory_path() / ("sp_touch_bench_" + std::to_string(::getpid())))
          .string();
  auto module = std::make_unique<stickerplay::Module>(settings, [](bool, const std::string&) {});
  for (int i = 0; i < 3; ++i) module->Frame(1.0 / 60);
  double queuedKb = 0, sendNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    Send(*module, flood, state.range(0));
    sendNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        double(state.range(0));
    queuedKb = double(HeapInUse()) / 1024 - double(before) / 1024;
    state.ResumeTiming();
    module->Frame(1.0 / 60);
  }
  state.counters["queued_KB"] = queuedKb;
  state.counters["ns_per_touch_sent"] = sendNs;
  module.reset();
  std::filesystem::remove_all(settings.dataFolder);
}

BENCHMARK_CAPTURE(BM_FrameAfterFlood, moves, Flood::Moves)
    ->Arg(20'000'000)
    ->Iterations(sp::bench::FixedIterations(3))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameAfterFlood, taps, Flood::Taps)
    ->Arg(20'000'000)
    ->Iterations(sp::bench::FixedIterations(3))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameAfterFlood, fingers_never_lifted, Flood::FingersNeverLifted)
    ->Arg(200'000)
    ->Iterations(sp::bench::FixedIterations(3))
    ->Unit(benchmark::kMillisecond);

}  // namespace
