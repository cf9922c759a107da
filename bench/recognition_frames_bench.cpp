// The frames of a scan whose recognition answers are 56 MB each, through the public API, as a
// host drives the scanner: the recognition stand-in (apps/sample_servers) answers every picture
// with a JSON array of 1.6 million matches, none of a sticker the configuration knows, so each
// of the three tries of a scan reads a whole answer. Per iteration, one scan from the press of
// the scan button until its last answer has been taken; counters in milliseconds of wall time:
// the worst frame of each scan as a mean over the scans ("worst_mean_ms"), their 99th percentile
// ("worst_p99_ms") and the worst of all ("worst_max_ms"); beside them, the anchor, the frames of
// the same scanner waiting on its start screen ("idle_mean_ms", "idle_p99_ms", "idle_max_ms").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frame_stats.h"
#include "iterations.h"
#include "recognizer.h"
#include "stickerplay/module.hpp"
#include "support/local_net.h"
#include "support/setup_cycles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string LongAnswer(std::size_t bytes) {
  std::string text = "[";
  for (int i = 0; text.size() < bytes; ++i)
    text += "{\"score\":1,\"id\":\"nobody-" + std::to_string(1000000 + i) + "\"},";
  text.back() = ']';
  return text;
}

class Frames {
 public:
  explicit Frames(stickerplay::Module& module) : module_(module) {}
  // One frame of the wall time since the last, a little real time after it; its wall time.
  double Next() {
    const auto t0 = Clock::now();
    module_.Frame(1.0 / 60);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ms;
  }

 private:
  stickerplay::Module& module_;
};

void BM_LongRecognitionAnswer(benchmark::State& state) {
  sp::host::Recognizer::Options options;
  // Not a type the server compresses: brotli at its best takes minutes over 56 MB.
  options.script = {{200, LongAnswer(std::size_t{56} << 20), "application/octet-stream"}};
  sp::host::Recognizer recognizer(std::move(options), [](const std::string&) {});
  const fs::path folder =
      fs::temp_directory_path() / ("sp_recognition_frames_" + std::to_string(getpid()));
  fs::remove_all(folder);
  stickerplay::Settings settings;
  settings.dataFolder = folder.string();
  settings.recognitionEndpoint = recognizer.BaseAddress();
  settings.caBundle = recognizer.caBundle().string();
  settings.randomSeed = 7;
  std::vector<double> worst, idle;
  {
    stickerplay::Module module(settings);
    std::string lastState;
    int notFound = 0;
    module.SetHostCallback([&](const std::string& method, const std::optional<std::string>& text) {
      if (method != "SCANNER_onState" || !text) return;
      lastState = *text;
      if (lastState.find("\"ScannerState_NotFound\"") != std::string::npos) ++notFound;
    });
    Frames frames(module);
    frames.Next();
    module.SetCameraPicture(SP_SOURCE_DIR "/samples/scanner/camera/nothing.jpg");
    module.SendMessage(
        "Bridge", "SCANNER_SetupScene",
        sp::testing::SampleText(SP_SOURCE_DIR "/samples/scanner/config.json",
                                "http://127.0.0.1:" + std::to_string(sp::testing::ClosedPort())));
    const auto inStart = [&] {
      return lastState.find("\"ScannerState_Start\"") != std::string::npos;
    };
    while (!inStart()) frames.Next();
    for (int i = 0; i < 60; ++i) idle.push_back(frames.Next());
    for (auto _ : state) {
      notFound = 0;
      module.Click("ScanButton");
      double w = 0;
      // Each of the three answers taken finds no sticker, and the scan ends on its start screen.
      while (notFound < 3 || !inStart()) w = std::max(w, frames.Next());
      worst.push_back(w);
      for (int i = 0; i < 30; ++i) idle.push_back(frames.Next());
    }
  }
  fs::remove_all(folder);
  sp::bench::ReportFrames(state, worst, "worst");
  sp::bench::ReportFrames(state, idle, "idle");
}

BENCHMARK(BM_LongRecognitionAnswer)
    ->Iterations(sp::bench::FixedIterations(5))
    ->Unit(benchmark::kMillisecond);

}  // namespace
