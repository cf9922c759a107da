// One 1280 x 720 camera frame in Android's YUV 4:2:0 layout (Y plane, V and U interleaved,
// padded rows): pushed through the camera service, beside libyuv's own conversion of the same
// frame into a buffer of its own, so the service's cost over the conversion shows. And the push
// together with the frame's delivery to a playing texture in the next engine frame.
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <filesystem>
#include <random>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kPadding = 64;

struct Frame {
  int yStride = kWidth + kPadding, uvStride = kWidth + kPadding;
  std::vector<uint8_t> y, vu;
  Frame() {
    std::mt19937 rng(7);
    y.resize(size_t(yStride) * kHeight);
    vu.resize(size_t(uvStride) * kHeight / 2);
    for (auto& b : y) b = uint8_t(rng());
    for (auto& b : vu) b = uint8_t(rng());
  }
  sp::CameraFrameYuv420 View() const {
    return {kWidth, kHeight, y.data(), vu.data() + 1, vu.data(), yStride, uvStride, 2, 90, 0};
  }
};

std::unique_ptr<sp::Engine> MakeEngine() {
  sp::Logger::SetEnabled(false);
  sp::ModuleSettings settings;
  settings.dataFolder = (std::filesystem::temp_directory_path() / "sp_camera_bench").string();
  settings.resourcesFolder = SP_SOURCE_DIR "/resources";
  return std::make_unique<sp::Engine>(settings);
}

void BM_LibyuvConvert(benchmark::State& state) {
  Frame f;
  std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    libyuv::Android420ToABGR(f.y.data(), f.yStride, f.vu.data() + 1, f.uvStride, f.vu.data(),
                             f.uvStride, 2, out.data(), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LibyuvConvert)->Unit(benchmark::kMicrosecond);

void BM_CameraPushYuv(benchmark::State& state) {
  auto engine = MakeEngine();
  auto& camera = engine->Service<sp::Camera>();
  camera.SetHost({});
  Frame f;
  for (auto _ : state) benchmark::DoNotOptimize(camera.PushFrame(f.View()));
}
BENCHMARK(BM_CameraPushYuv)->Unit(benchmark::kMicrosecond);

void BM_CameraPushAndDeliver(benchmark::State& state) {
  auto engine = MakeEngine();
  auto& camera = engine->Service<sp::Camera>();
  camera.SetHost({});
  camera.SetDevices({{"back", false}});
  camera.AnswerPermission(true);
  engine->Frame(1.0 / 30);
  auto texture = camera.CreateTexture("back", kWidth, kHeight);
  texture->Play();
  Frame f;
  for (auto _ : state) {
    camera.PushFrame(f.View());
    engine->Frame(1.0 / 30);
    benchmark::DoNotOptimize(texture->pixels().data());
  }
}
BENCHMARK(BM_CameraPushAndDeliver)->Unit(benchmark::kMicrosecond);

}  // namespace
