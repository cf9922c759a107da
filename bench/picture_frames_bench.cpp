// The frames while a downloaded picture arrives and is handled, through the one picture routine
// (DownloaderUtils) against a loopback server: a 4096 x 4096 JPEG of 1 colour (a few KB that
// decode to 64 MB) and a 1024 x 768 photo-sized one, each stored scaled to 256 rows in the cache.
// Per iteration, one download from its request to its callback; counters in milliseconds of
// wall time: the worst frame of each download ("worst_mean_ms", its "worst_p99_ms") and beside
// it, the anchor, the frames of the same engine with nothing arriving ("idle_mean_ms",
// "idle_p99_ms").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/picture/texture.h"
#include "shared_ui/downloader_utils.h"
#include "support/hostile_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Jpeg(int width, int height, bool noise) {
  sp::Texture t("source", width, height);
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 200);
  std::mt19937 rng(3);
  if (noise)
    for (auto& b : rgba) b = uint8_t(rng());
  t.SetPixels(width, height, std::move(rgba));
  const std::vector<uint8_t> jpeg = t.EncodeToJPG(80);
  return {jpeg.begin(), jpeg.end()};
}

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

void BM_PictureArrives(benchmark::State& state, int width, int height, bool noise) {
  sp::testing::HostileServer server(Jpeg(width, height, noise));
  const fs::path folder =
      fs::temp_directory_path() / ("sp_picture_frames_" + std::to_string(getpid()));
  fs::remove_all(folder);
  sp::ModuleSettings settings;
  settings.dataFolder = folder.string();
  settings.resourcesFolder = SP_SOURCE_DIR "/resources";
  sp::Logger::SetEnabled(false);
  auto engine = std::make_unique<sp::Engine>(settings);
  engine->scenes().Register("StartScene", [](sp::Scene& s) {
    s.CreateObject("DownloaderUtils").AddComponent<sp::DownloaderUtils>();
  });
  engine->scenes().LoadScene("StartScene");
  engine->Frame(1.0 / 60);
  std::vector<double> worst, idle;
  int n = 0;
  for (auto _ : state) {
    bool done = false;
    sp::DownloaderUtils::instance->PerformDownloadAsync(
        server.Url("/p.jpg"), "bench/" + std::to_string(n++) + ".jpg", nullptr, 256,
        [&](std::shared_ptr<sp::Texture>) { done = true; });
    double w = 0;
    while (!done) {
      const auto t0 = Clock::now();
      engine->Frame(1.0 / 60);
      w = std::max(w, Ms(t0));
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    worst.push_back(w);
    for (int i = 0; i < 5; ++i) {
      const auto t0 = Clock::now();
      engine->Frame(1.0 / 60);
      idle.push_back(Ms(t0));
    }
  }
  engine.reset();
  fs::remove_all(folder);
  auto report = [&](std::vector<double>& v, const std::string& name) {
    double sum = 0;
    for (double x : v) sum += x;
    std::sort(v.begin(), v.end());
    state.counters[name + "_mean_ms"] = sum / double(v.size());
    state.counters[name + "_p99_ms"] = v[size_t(0.99 * double(v.size() - 1))];
  };
  report(worst, "worst");
  report(idle, "idle");
}

BENCHMARK_CAPTURE(BM_PictureArrives, Flat4096x4096, 4096, 4096, false)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureArrives, Photo1024x768, 1024, 768, true)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace
