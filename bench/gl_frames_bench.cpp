// Each experience set up through the public API, as a host does, against the sample content
// served on 127.0.0.1, drawn every frame through OpenGL ES 3.0 into a headless EGL context
// (Mesa's llvmpipe here). The GL context is made, and one frame drawn, before the setup, as a
// host draws its start screen. The scanner films a sample picture with the virtual camera.
//
// Counters, in milliseconds of the main thread's CPU (the frame and the GL draw with its
// glFinish): "first_ms", the first frame after the setup command; "setup_worst_ms", the worst
// frame until the experience is ready and three more; and beside them, the anchor, the steady
// frames of the same screen in the same run ("steady_mean_ms", "steady_p99_ms"; the scanner's
// while it scans, the camera picture renewed every frame), and their wall time
// ("steady_wall_mean_ms", "steady_wall_p99_ms").
#include <benchmark/benchmark.h>
#include <time.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "local_server.h"
#include "offscreen_gl.h"
#include "stickerplay/module.hpp"
#include "support/setup_cycles.h"

namespace {

constexpr int kWidth = 540, kHeight = 960;
constexpr double kFrame = 1.0 / 30;

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_GlFramesOfASetup(benchmark::State& state, const sp::testing::ExperienceSetup& experience) {
  const std::filesystem::path samples = std::filesystem::path(SP_SOURCE_DIR) / "samples";
  sp::host::ContentServer server(samples);
  std::vector<double> firsts, worsts, steady, steadyWall;
  for (auto _ : state) {
    const auto folder = std::filesystem::temp_directory_path() / "sp_gl_frames_bench";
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
      if (experience.ready && text && text->find(experience.ready) != std::string::npos)
        ready = true;
    });
    module.SetCameraPicture((samples / "scanner/camera/nothing.jpg").string());
    auto frame = [&] {
      const double t0 = CpuMs();
      module.Frame(kFrame);
      gl->Bind(kWidth, kHeight);
      module.RenderGl(kWidth, kHeight);
      glFinish();
      return CpuMs() - t0;
    };
    frame();
    module.SendMessage("Bridge", experience.command,
                       experience.config ? sp::testing::SampleText(samples / experience.config,
                                                                   server.BaseAddress())
                                         : "x");
    double first = frame(), worst = first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (experience.ready && !ready && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // downloads take wall time
      worst = std::max(worst, frame());
    }
    for (int i = 0; i < 3; ++i) worst = std::max(worst, frame());
    if (std::string(experience.name) == "Scanner") {
      module.Click("ScanButton");
      for (int i = 0; i < 3; ++i) frame();
    }
    for (int i = 0; i < 60; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      steady.push_back(frame());
      steadyWall.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    firsts.push_back(first);
    worsts.push_back(worst);
  }
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
  };
  std::sort(steady.begin(), steady.end());
  std::sort(steadyWall.begin(), steadyWall.end());
  state.counters["steady_wall_mean_ms"] = mean(steadyWall);
  state.counters["steady_wall_p99_ms"] = steadyWall[size_t(0.99 * double(steadyWall.size() - 1))];
  state.counters["first_ms"] = mean(firsts);
  state.counters["first_max_ms"] = *std::max_element(firsts.begin(), firsts.end());
  state.counters["setup_worst_ms"] = *std::max_element(worsts.begin(), worsts.end());
  state.counters["steady_mean_ms"] = mean(steady);
  state.counters["steady_p99_ms"] = steady[size_t(0.99 * double(steady.size() - 1))];
}

const bool registered = [] {
  for (const auto& experience : sp::testing::kExperienceSetups) {
    if (!experience.config) continue;
    benchmark::RegisterBenchmark((std::string("BM_GlFramesOfASetup/") + experience.name).c_str(),
                                 BM_GlFramesOfASetup, experience)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
