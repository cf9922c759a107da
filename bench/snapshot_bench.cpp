// The scanner's snapshot: one 640 x 480 frame (the handler's own, and the encode alone as its
// anchor) of the camera texture encoded as JPEG at quality 75,
// through the engine's EncodeJpeg and beside a bare TurboJPEG call on the same pixels, so the cost
// of the pixel copy and of a fresh encoder per snapshot shows. BM_SnapshotOverEncodeAlone takes
// the handler's snapshot and the encode alone in turns and reports their ratio. Also the capture
// of one frame, with and without a snapshot holding the frame before.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>

#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera_driver.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/picture/image.h"
#include "scanner/webcam_texture_handler.h"

namespace {

// Gradients plus noise, like a photo held up to the camera.
std::vector<uint8_t> PhotoPng(int width, int height) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-10, 10);
  sp::Bitmap image{width, height, {}};
  image.rgba.reserve(size_t(width) * height * 4);
  auto channel = [&](int base) { return uint8_t(std::clamp(base + noise(rng), 0, 255)); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      image.rgba.push_back(channel(x * 255 / (width - 1)));
      image.rgba.push_back(channel(y * 255 / (height - 1)));
      image.rgba.push_back(channel(128 + (x - y) / 8));
      image.rgba.push_back(255);
    }
  return sp::EncodePng(image);
}

// One engine for the whole run, its camera filming the photo.
struct Scene {
  std::unique_ptr<sp::Engine> engine;
  sp::CameraTexturePtr texture;
  sp::WebcamTextureHandler* handler = nullptr;

  Scene() {
    sp::ModuleSettings settings;
    settings.platform = sp::PlatformId::LinuxEditor;
    engine = std::make_unique<sp::Engine>(settings);
    engine->scenes().Register("Snapshot", [](sp::Scene&) {});
    engine->scenes().LoadScene("Snapshot");
    auto& camera = engine->Service<sp::Camera>();
    camera.RequestPermission();
    engine->Frame(1.0 / 30);
    if (!camera.virtualCamera().SetPicture(PhotoPng(1024, 768)))
      throw std::runtime_error("bad picture");
    texture = camera.CreateTexture({}, 640, 480, 30);
    if (!texture->Play()) throw std::runtime_error("camera does not play");
    engine->Frame(1.0 / 30);
    if (texture->width() != 640 || texture->height() != 480)
      throw std::runtime_error("unexpected frame size");
  }
  static Scene& Get() {
    static Scene scene;
    return scene;
  }
};

void BM_SnapshotEncodeJpeg(benchmark::State& state) {
  auto& texture = *Scene::Get().texture;
  size_t bytes = 0;
  for (auto _ : state) {
    sp::Bitmap frame{texture.width(), texture.height(), texture.GetPixels32()};
    std::vector<uint8_t> jpeg = sp::EncodeJpeg(frame, 75);
    bytes = jpeg.size();
    benchmark::DoNotOptimize(jpeg.data());
  }
  state.counters["jpeg_bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotEncodeJpeg)->Unit(benchmark::kMillisecond);

void BM_SnapshotTextureEncodeToJPG(benchmark::State& state) {
  auto& texture = *Scene::Get().texture;
  sp::Texture snapshot("snapshot", texture.width(), texture.height());  // made once, reused
  for (auto _ : state) {
    snapshot.SetPixels(texture.width(), texture.height(), texture.GetPixels32());
    std::vector<uint8_t> jpeg = snapshot.EncodeToJPG(75);
    benchmark::DoNotOptimize(jpeg.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotTextureEncodeToJPG)->Unit(benchmark::kMillisecond);

sp::WebcamTextureHandler& Handler() {
  Scene& scene = Scene::Get();
  if (!scene.handler) {
    auto& object = scene.engine->scenes().activeScene()->CreateObject("Webcam");
    scene.handler = &object.AddComponent<sp::WebcamTextureHandler>();
    scene.handler->webcamTexture = scene.texture;
  }
  sp::Logger::SetEnabled(false);
  return *scene.handler;
}

// The scanner's own snapshot, GrabWebCamImage on its handler, against the JPEG encode alone of
// the same frame (pixels copied out before the timing).
void BM_SnapshotScannerGrab(benchmark::State& state) {
  sp::WebcamTextureHandler& handler = Handler();
  for (auto _ : state) {
    std::int32_t width = 0, height = 0;
    auto jpeg = handler.GrabWebCamImage(width, height);
    if (!jpeg) state.SkipWithError("no snapshot");
    benchmark::DoNotOptimize(jpeg);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotScannerGrab)->Unit(benchmark::kMillisecond);

void BM_SnapshotEncodeAlone(benchmark::State& state) {
  auto& texture = *Scene::Get().texture;
  const sp::Bitmap frame{texture.width(), texture.height(), texture.GetPixels32()};
  for (auto _ : state) {
    std::vector<uint8_t> jpeg = sp::EncodeJpeg(frame, sp::WebcamTextureHandler::kJpegQuality);
    benchmark::DoNotOptimize(jpeg.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotEncodeAlone)->Unit(benchmark::kMillisecond);

// The two above in turns, one of each per iteration, so that a change in the machine's load
// falls on both alike. The time is the snapshot's; "ratio" is the median snapshot over the median
// encode alone of the same run.
void BM_SnapshotOverEncodeAlone(benchmark::State& state) {
  sp::WebcamTextureHandler& handler = Handler();
  auto& texture = *Scene::Get().texture;
  const sp::Bitmap frame{texture.width(), texture.height(), texture.GetPixels32()};
  using Clock = std::chrono::steady_clock;
  std::vector<double> grabs, encodes;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::int32_t width = 0, height = 0;
    auto jpeg = handler.GrabWebCamImage(width, height);
    benchmark::DoNotOptimize(jpeg);
    const auto grabbed = Clock::now();
    std::vector<uint8_t> alone = sp::EncodeJpeg(frame, sp::WebcamTextureHandler::kJpegQuality);
    benchmark::DoNotOptimize(alone.data());
    const auto encoded = Clock::now();
    if (!jpeg || *jpeg != alone) state.SkipWithError("the snapshot is not the frame's encoding");
    grabs.push_back(std::chrono::duration<double>(grabbed - start).count());
    encodes.push_back(std::chrono::duration<double>(encoded - grabbed).count());
    state.SetIterationTime(grabs.back());
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  const double grab = median(grabs), encode = median(encodes);
  state.counters["snapshot_ms"] = grab * 1e3;
  state.counters["encode_alone_ms"] = encode * 1e3;
  state.counters["ratio"] = encode > 0 ? grab / encode : 0;
}
BENCHMARK(BM_SnapshotOverEncodeAlone)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: one encoder kept across snapshots, straight from the texture's pixels.
void BM_SnapshotTurboJpegDirect(benchmark::State& state) {
  auto& texture = *Scene::Get().texture;
  tjhandle tj = tjInitCompress();
  unsigned long bytes = 0;
  for (auto _ : state) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, texture.pixels().data(), texture.width(), 0, texture.height(), TJPF_RGBA,
                    &buffer, &size, TJSAMP_420, 75, 0) != 0) {
      state.SkipWithError(tjGetErrorStr2(tj));
      break;
    }
    bytes = size;
    benchmark::DoNotOptimize(buffer);
    tjFree(buffer);
  }
  tjDestroy(tj);
  state.counters["jpeg_bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotTurboJpegDirect)->Unit(benchmark::kMillisecond);

// The same with a new encoder per snapshot, as EncodeJpeg makes one: what the handle costs.
void BM_SnapshotTurboJpegFreshHandle(benchmark::State& state) {
  auto& texture = *Scene::Get().texture;
  for (auto _ : state) {
    tjhandle tj = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj, texture.pixels().data(), texture.width(), 0, texture.height(),
                         TJPF_RGBA, &buffer, &size, TJSAMP_420, 75, 0);
    benchmark::DoNotOptimize(buffer);
    tjFree(buffer);
    tjDestroy(tj);
    if (rc != 0) {
      state.SkipWithError("tjCompress2 failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotTurboJpegFreshHandle)->Unit(benchmark::kMillisecond);

// One engine frame in which the camera captures: the cached filled picture copied into the
// texture, with or without the optional noise.
void BM_CameraCaptureFrame(benchmark::State& state) {
  Scene& scene = Scene::Get();
  auto& camera = scene.engine->Service<sp::Camera>();
  camera.virtualCamera().SetNoise(int(state.range(0)));
  for (auto _ : state) {
    scene.engine->Frame(1.0 / 30);
    benchmark::DoNotOptimize(scene.texture->pixels().data());
  }
  camera.virtualCamera().SetNoise(0);
}
BENCHMARK(BM_CameraCaptureFrame)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

// The same frame right after a snapshot that still holds the frame before, as in a scan: the
// camera cannot write into the held frame, so where a snapshot costs anything more, it shows
// here.
void BM_CameraCaptureFrameAfterSnapshot(benchmark::State& state) {
  Scene& scene = Scene::Get();
  sp::WebcamTextureHandler& handler = Handler();
  for (auto _ : state) {
    state.PauseTiming();
    std::int32_t width = 0, height = 0;
    benchmark::DoNotOptimize(handler.GrabWebCamImage(width, height));
    state.ResumeTiming();
    scene.engine->Frame(1.0 / 30);
    benchmark::DoNotOptimize(scene.texture->pixels().data());
  }
}
BENCHMARK(BM_CameraCaptureFrameAfterSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
