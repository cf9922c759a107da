// What an idle start screen costs a host, each experience set up through the public API against
// the sample content served on 127.0.0.1, as a phone draws it through OpenGL ES 3.0 (a headless
// EGL context, Mesa's llvmpipe). Once the start screen is shown and has settled, each iteration
// is one second of a 60 Hz display:
//   every_frame: a frame and a GL draw at every refresh, as a host that ignores the module's
//                answer draws;
//   on_demand:   a frame and a draw only when the module's answer (NextFrameSeconds) says so,
//                at the first refresh on or after the time it gives; nothing while it says none.
// The scanner's start screen films a picture with the virtual camera, 30 pictures a second.
//
// Counters, per second of display as a share of one core, the mean and the 99th percentile over
// the seconds: "cpu_*", the main thread's CPU (frame, draw and its glFinish, the host's
// question); "process_cpu_*", every thread's, llvmpipe's drawing included (a phone's GPU work);
// and "frames_per_s", the frames run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "iterations.h"
#include "local_server.h"
#include "offscreen_gl.h"
#include "stickerplay/module.hpp"
#include "support/setup_cycles.h"

namespace {

constexpr int kWidth = 540, kHeight = 960;
constexpr int kRefresh = 60;  // display frames a second
constexpr double kRefreshSeconds = 1.0 / kRefresh;

double CpuSeconds(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Report(benchmark::State& state, const char* name, std::vector<double> shares) {
  std::sort(shares.begin(), shares.end());
  double sum = 0;
  for (double s : shares) sum += s;
  state.counters[std::string(name) + "_mean_pct"] = sum / double(shares.size());
  state.counters[std::string(name) + "_p99_pct"] =
      shares[size_t(std::ceil(0.99 * double(shares.size()))) - 1];
}

void BM_IdleStartScreen(benchmark::State& state, const sp::testing::ExperienceSetup& experience,
                        bool onDemand) {
  const std::filesystem::path samples = std::filesystem::path(SP_SOURCE_DIR) / "samples";
  sp::host::ContentServer server(samples);
  const auto folder = std::filesystem::temp_directory_path() / "sp_idle_frames_bench";
  std::filesystem::remove_all(folder);
  std::string error;
  auto gl = sp::gl::OffscreenGl::Create(kWidth, kHeight, 0, error);
  if (!gl) {
    state.SkipWithError(("no GL context: " + error).c_str());
    return;
  }
  stickerplay::Settings settings;
  settings.dataFolder = folder.string();
  settings.sampleContentBase = server.BaseAddress();
  settings.randomSeed = 7;
  stickerplay::Module module(settings);
  bool ready = false;
  module.SetHostCallback([&](const std::string&, const std::optional<std::string>& text) {
    if (text && text->find(experience.ready) != std::string::npos) ready = true;
  });
  module.SetCameraPicture((samples / "scanner/camera/nothing.jpg").string());
  auto frame = [&](double seconds) {
    module.Frame(seconds);
    gl->Bind(kWidth, kHeight);
    module.RenderGl(kWidth, kHeight);
    glFinish();
  };
  frame(kRefreshSeconds);
  module.SendMessage("Bridge", experience.command,
                     sp::testing::SampleText(samples / experience.config, server.BaseAddress()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // downloads take wall time
    frame(kRefreshSeconds);
  }
  if (!ready) {
    state.SkipWithError("the start screen never came");
    return;
  }
  // The screen settles (cards glide to their places, pictures fade in) before it is idle.
  for (int i = 0; i < 20 * kRefresh && module.NextFrameSeconds() == 0; ++i) frame(kRefreshSeconds);

  std::vector<double> shares, processShares;
  long frames = 0;
  double sinceFrame = 0;  // display time since the last frame run
  for (auto _ : state) {
    const double start = CpuSeconds(), processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int refresh = 0; refresh < kRefresh; ++refresh) {
      sinceFrame += kRefreshSeconds;
      if (onDemand) {
        const double next = module.NextFrameSeconds();
        if (next < 0 || sinceFrame + 1e-9 < next) continue;
      }
      frame(sinceFrame);
      sinceFrame = 0;
      ++frames;
    }
    shares.push_back(100 * (CpuSeconds() - start));
    processShares.push_back(100 * (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart));
  }
  Report(state, "cpu", shares);
  Report(state, "process_cpu", processShares);
  state.counters["frames_per_s"] = double(frames) / double(shares.size());
}

const bool registered = [] {
  for (const auto& experience : sp::testing::kExperienceSetups) {
    if (!experience.config) continue;
    for (bool onDemand : {false, true})
      benchmark::RegisterBenchmark((std::string("BM_IdleStartScreen/") + experience.name +
                                    (onDemand ? "/on_demand" : "/every_frame"))
                                       .c_str(),
                                   BM_IdleStartScreen, experience, onDemand)
          ->Iterations(sp::bench::FixedIterations(100))
          ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
