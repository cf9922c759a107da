// The frames while a picture arrives and is handled, through the one picture routine
// (DownloaderUtils) against a loopback server: a 4096 x 4096 JPEG of 1 colour (a few KB that
// decode to 64 MB) and a 1024 x 768 photo-sized one, each stored scaled to 256 rows in the cache;
// the hostile ones, a gzip body that inflates to 1 GiB (1 MB on the wire, cut at the body limit)
// and a 350-byte progressive JPEG that claims 4096 x 4096; and cache hits, a photo-sized file
// already in the cache, read and decoded anew for each request.
// Per iteration, one request from its start to its callback; counters in milliseconds of wall
// time: the worst frame of each request, as a mean over the requests ("worst_mean_ms"), their
// 99th percentile ("worst_p99_ms") and the worst of all ("worst_max_ms"); beside them, the anchor,
// the frames of the same engine with nothing arriving ("idle_mean_ms", "idle_p99_ms",
// "idle_max_ms").
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/picture/texture.h"
#include "frame_stats.h"
#include "iterations.h"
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

// 350 bytes: the head of a progressive JPEG of 4096 x 4096 grey (its headers and the start of
// its first scan) and an end-of-image marker, which a decoder takes for a whole picture to fill
// out before it finds the data short.
std::string ProgressiveClaim() {
  const int side = 4096;
  std::vector<unsigned char> grey(size_t(side) * side, 128);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, grey.data(), side, side, side, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 80,
              TJFLAG_PROGRESSIVE);
  std::string claim(reinterpret_cast<const char*>(out), std::min<unsigned long>(size, 348));
  tjFree(out);
  tjDestroy(tj);
  while (!claim.empty() && static_cast<unsigned char>(claim.back()) == 0xFF) claim.pop_back();
  return claim + "\xFF\xD9";
}

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Case {
  std::string body;                  // what the server serves
  std::string path = "/p.jpg";       // and where
  std::size_t hugeBytes = 80 << 20;  // what /gzip-bomb inflates to
  bool cached = false;               // the body is in the cache already, under each request's name
  int iterations = 10;
};

void BM_PictureArrives(benchmark::State& state, const Case& c) {
  sp::testing::HostileServer server(c.body, c.hugeBytes);
  const fs::path folder =
      fs::temp_directory_path() / ("sp_picture_frames_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "bench");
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
    const std::string name = "bench/" + std::to_string(n++) + ".jpg";
    if (c.cached) {
      state.PauseTiming();
      std::ofstream(folder / name, std::ios::binary) << c.body;
      state.ResumeTiming();
    }
    bool done = false;
    sp::DownloaderUtils::instance->PerformDownloadAsync(
        server.Url(c.path), name, nullptr, 256, [&](std::shared_ptr<sp::Texture>) { done = true; });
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
  sp::bench::ReportFrames(state, worst, "worst");
  sp::bench::ReportFrames(state, idle, "idle");
}

void Register(const char* name, Case c) {
  const int iterations = c.iterations;
  benchmark::RegisterBenchmark(name,
                               [c = std::move(c)](benchmark::State& s) { BM_PictureArrives(s, c); })
      ->Iterations(sp::bench::FixedIterations(iterations))
      ->Unit(benchmark::kMillisecond);
}

const int kRegistered = [] {
  Register("BM_PictureArrives/Flat4096x4096", {.body = Jpeg(4096, 4096, false)});
  Register("BM_PictureArrives/Photo1024x768", {.body = Jpeg(1024, 768, true), .iterations = 30});
  Register("BM_PictureArrives/GzipBomb1GiB",
           {.body = "x", .path = "/gzip-bomb", .hugeBytes = std::size_t{1} << 30});
  Register("BM_PictureArrives/ProgressiveClaim4096x4096", {.body = ProgressiveClaim()});
  Register("BM_PictureArrives/CacheHitPhoto1024x768",
           {.body = Jpeg(1024, 768, true), .cached = true, .iterations = 30});
  return 0;
}();

}  // namespace
