// The image cache's own work as the download routine calls it. Miss: decode a 1024 x 768 JPEG
// download, scale it to 128 rows and encode the cache file (as PNG or as JPEG at quality 90);
// hit: read and decode the stored 170 x 128 file, against a plain read and decode of it. Both
// include the asset unload the routine runs after each decode. The hit path also runs end to end
// through an engine (no network on a hit); the miss path's file write is timed apart, since it
// syncs the file and its folder to disk on the main thread. The start's tidying of the cache (a
// walk of the whole folder for temporaries killed writes left) is timed over caches of 1,000 and
// 10,000 pictures laid out as the dice game lays them out.
//
// bench/image_bench.cpp times the codec calls alone; its picture helpers are local to that file,
// so the picture here is made through Texture.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/base/files.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/picture/texture.h"
#include "shared_ui/downloader_utils.h"
#include "shared_ui/picture_cache.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kLimit = 128;

// Soft gradients with grain, so the codecs work as on a photo.
sp::Texture Photo(int width, int height) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grain(-10, 10);
  Bytes rgba;
  rgba.reserve(size_t(width) * height * 4);
  auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      rgba.push_back(clamp(255 * x / width + grain(rng)));
      rgba.push_back(clamp(255 * y / height + grain(rng)));
      rgba.push_back(clamp(128 + grain(rng)));
      rgba.push_back(255);
    }
  sp::Texture texture("photo");
  texture.SetPixels(width, height, std::move(rgba));
  return texture;
}

// One engine for the whole run (one per process), with the cache in a temporary folder.
struct Bench {
  fs::path folder = fs::temp_directory_path() / ("sp_cache_bench_" + std::to_string(::getpid()));
  std::unique_ptr<sp::Engine> engine;
  sp::DownloaderUtils* downloader = nullptr;
  Bytes download;  // the 1024 x 768 JPEG as served
  Bytes cachedPng, cachedJpeg;

  Bench() {
    fs::create_directories(folder);
    sp::ModuleSettings settings;
    settings.dataFolder = folder.string();
    engine = std::make_unique<sp::Engine>(settings);
    sp::Logger::SetEnabled(false);
    engine->scenes().Register("Cache", [this](sp::Scene& s) {
      downloader = &s.CreateObject("DownloaderUtils").AddComponent<sp::DownloaderUtils>();
    });
    engine->scenes().LoadScene("Cache");

    download = Photo(1024, 768).EncodeToJPG(90);
    sp::Texture small("small");
    small.LoadImage(download);
    small.Resize(sp::DownloaderUtils::ScaledWidth(1024, 768, kLimit), kLimit);
    cachedPng = small.EncodeToPNG();
    cachedJpeg = small.EncodeToJPG(90);
    sp::WriteFileAtomic((folder / "hit.png").string(),
                        {reinterpret_cast<const char*>(cachedPng.data()), cachedPng.size()});
    sp::WriteFileAtomic((folder / "hit.jpg").string(),
                        {reinterpret_cast<const char*>(cachedJpeg.data()), cachedJpeg.size()});
  }
  ~Bench() {
    engine.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  sp::TextureStore& store() { return engine->Service<sp::TextureStore>(); }
};

Bench& GetBench() {
  static Bench bench;
  return bench;
}

const char* Name(bool jpeg) {
  return jpeg ? "x.jpg" : "x.png";
}

// Range 0: the file is stored as PNG; 1: as JPEG at quality 90.
void BM_MissPrepare1024x768(benchmark::State& state) {
  Bench& b = GetBench();
  const bool jpeg = state.range(0) == 1;
  const std::string path = (b.folder / Name(jpeg)).string();
  size_t fileBytes = 0;
  for (auto _ : state) {
    auto prepared =
        sp::DownloaderUtils::PrepareDownload(b.store(), b.download, Name(jpeg), path, kLimit, true);
    fileBytes = prepared.encoded.size();
    benchmark::DoNotOptimize(prepared.texture.get());
    prepared.texture.reset();
    b.store().UnloadUnusedAssets();
  }
  state.counters["file_bytes"] = double(fileBytes);
  state.SetLabel(jpeg ? "store jpeg q90" : "store png");
}
BENCHMARK(BM_MissPrepare1024x768)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// No limit: the routine only decodes and stores the download as it came.
void BM_MissPrepareNoLimit1024x768(benchmark::State& state) {
  Bench& b = GetBench();
  const std::string path = (b.folder / "x.jpg").string();
  for (auto _ : state) {
    auto prepared =
        sp::DownloaderUtils::PrepareDownload(b.store(), b.download, "x.jpg", path, 0, true);
    benchmark::DoNotOptimize(prepared.texture.get());
    prepared.texture.reset();
    b.store().UnloadUnusedAssets();
  }
}
BENCHMARK(BM_MissPrepareNoLimit1024x768)->Unit(benchmark::kMillisecond);

// The cache file write of a miss (write, fsync, rename), which the routine does in its frame.
void BM_MissWriteCacheFile(benchmark::State& state) {
  Bench& b = GetBench();
  const std::string path = (b.folder / "written.png").string();
  const std::string_view bytes{reinterpret_cast<const char*>(b.cachedPng.data()),
                               b.cachedPng.size()};
  for (auto _ : state) sp::WriteFileAtomic(path, bytes);
  state.counters["file_bytes"] = double(bytes.size());
}
BENCHMARK(BM_MissWriteCacheFile)->Unit(benchmark::kMicrosecond);

// Range 0: the stored 170 x 128 PNG; 1: the stored JPEG.
void BM_HitDecode170x128(benchmark::State& state) {
  Bench& b = GetBench();
  const bool jpeg = state.range(0) == 1;
  const Bytes& file = jpeg ? b.cachedJpeg : b.cachedPng;
  for (auto _ : state) {
    sp::TexturePtr texture = b.store().Create("hit");
    benchmark::DoNotOptimize(texture->LoadImage(file));
    texture.reset();
    b.store().UnloadUnusedAssets();
  }
  state.SetLabel(jpeg ? "jpeg" : "png");
}
BENCHMARK(BM_HitDecode170x128)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The anchor of a hit: a plain read of the stored file (its size known, one fread) and its
// decode, with the same unload.
void BM_PlainReadAndDecode170x128(benchmark::State& state) {
  Bench& b = GetBench();
  const bool jpeg = state.range(0) == 1;
  const std::string path = (b.folder / (jpeg ? "hit.jpg" : "hit.png")).string();
  const size_t size = (jpeg ? b.cachedJpeg : b.cachedPng).size();
  for (auto _ : state) {
    Bytes file(size);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(file.data(), 1, size, f) != size) state.SkipWithError("read failed");
    if (f) std::fclose(f);
    sp::TexturePtr texture = b.store().Create("hit");
    benchmark::DoNotOptimize(texture->LoadImage(file));
    texture.reset();
    b.store().UnloadUnusedAssets();
  }
  state.SetLabel(jpeg ? "jpeg" : "png");
}
BENCHMARK(BM_PlainReadAndDecode170x128)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The cache's read of the stored file alone, and the plain read it is held to.
void BM_CacheRead170x128(benchmark::State& state) {
  Bench& b = GetBench();
  const std::string path = (b.folder / "hit.png").string();
  for (auto _ : state) benchmark::DoNotOptimize(sp::ReadBinaryFile(path));
}
BENCHMARK(BM_CacheRead170x128)->Unit(benchmark::kMicrosecond);

void BM_PlainRead170x128(benchmark::State& state) {
  Bench& b = GetBench();
  const std::string path = (b.folder / "hit.png").string();
  const size_t size = b.cachedPng.size();
  for (auto _ : state) {
    Bytes file(size);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(file.data(), 1, size, f) != size) state.SkipWithError("read failed");
    if (f) std::fclose(f);
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_PlainRead170x128)->Unit(benchmark::kMicrosecond);

// The whole hit: the routine started on the downloader finds the file and calls back at once.
void BM_HitThroughEngine170x128(benchmark::State& state) {
  Bench& b = GetBench();
  const bool jpeg = state.range(0) == 1;
  const std::string name = jpeg ? "hit.jpg" : "hit.png";
  int delivered = 0;
  int64_t n = 0;
  for (auto _ : state) {
    b.downloader->PerformDownloadAsync("http://127.0.0.1:9/unused", name, nullptr, kLimit,
                                       [&](sp::TexturePtr t) { delivered += t != nullptr; });
    if (++n % 256 == 0) b.engine->Frame(0);  // let the engine drop the finished routines
  }
  b.engine->Frame(0);
  if (delivered != n) state.SkipWithError("a hit did not deliver");
  state.SetLabel(jpeg ? "jpeg" : "png");
}
BENCHMARK(BM_HitThroughEngine170x128)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The cache's start: range(0) pictures in folders of 50, as collections of clubs and stickers
// are stored, with nothing stray; the walk finds nothing to remove.
void BM_CacheStartWalk(benchmark::State& state) {
  const fs::path folder =
      fs::temp_directory_path() / ("sp_cache_walk_" + std::to_string(::getpid()));
  const int pictures = int(state.range(0));
  for (int i = 0; i < pictures; ++i) {
    const fs::path file = folder / std::to_string(i / 500) / "stickers" / "small" /
                          std::to_string(i / 50) / (std::to_string(i) + ".png");
    fs::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f) std::fclose(f);
  }
  for (auto _ : state) {
    sp::PictureCache cache(folder.string());
    if (cache.strayTemporariesRemoved() != 0) state.SkipWithError("found a temporary");
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_CacheStartWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
