// The image cache's miss path (decode a download, scale it to 128 rows, encode it for the disk),
// its hit path (decode the stored small file) and the camera snapshot encode, each beside the bare
// TurboJPEG call so the wrapper's own cost shows.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "engine/picture/image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gradients plus noise: smooth areas like a photo, with enough detail to keep the codec busy.
sp::Bitmap SyntheticPicture(int width, int height) {
  // The fixed seed gives the same noise in every run, so timings and file sizes can be compared
  // between runs.
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> noise(-12, 12);
  sp::Bitmap image;
  image.width = width;
  image.height = height;
  image.rgba.reserve(size_t(width) * height * 4);
  // Clamped before narrowing to a byte: a base of 0 with noise of -12 would otherwise wrap to 244,
  // a bright speck in a dark area.
  auto channel = [&](int base) { return uint8_t(std::clamp(base + noise(rng), 0, 255)); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Dividing by width - 1 lets the gradient reach both ends, 0 at x = 0 and 1023 * 255 / 1023
      // = 255 at the last column of 1024. Both sides must therefore be at least 2 pixels.
      image.rgba.push_back(channel(x * 255 / (width - 1)));
      image.rgba.push_back(channel(y * 255 / (height - 1)));
      image.rgba.push_back(channel((x + y) * 255 / (width + height - 2)));
      image.rgba.push_back(255);
    }
  }
  return image;
}

// The cache's rule: 128 rows, width scaled in single precision and truncated (1024 x 768 -> 170).
constexpr int kCacheHeight = 128;
// 1024 / 768 * 128 is about 170.67, and the cast drops the fraction; rounding would give 171 and
// no longer match the sizes in the benchmark names.
int CacheWidth(const sp::Bitmap& image) {
  return int(float(image.width) / float(image.height) * float(kCacheHeight));
}

struct Pictures {
  sp::Bitmap download;  // decoded 1024 x 768
  Bytes downloadJpeg;   // as served, quality 90
  sp::Bitmap small;     // 170 x 128
  Bytes smallPng;
  Bytes smallJpeg;
  sp::Bitmap snapshot;  // 640 x 480 camera frame
};

// Built once, on the first call, and shared read-only afterwards. Callers fetch it before their
// timed loop, so making the pictures is never measured.
const Pictures& GetPictures() {
  static const Pictures pictures = [] {
    Pictures p;
    p.downloadJpeg = sp::EncodeJpeg(SyntheticPicture(1024, 768), 90);
    // Decoded from the JPEG rather than kept from the generator, so the resize works on pixels
    // that have been through the codec, as a real download's have.
    p.download = *sp::DecodeImage(p.downloadJpeg);
    p.small = sp::ResizeBilinear(p.download, CacheWidth(p.download), kCacheHeight);
    p.smallPng = sp::EncodePng(p.small);
    p.smallJpeg = sp::EncodeJpeg(p.small, 90);
    p.snapshot = SyntheticPicture(640, 480);
    return p;
  }();
  return pictures;
}

// Call it after the timed loop, when iterations() holds the final count. Decoders pass the
// compressed length and snapshot encoders the raw pixel size, so rates compare only within one
// kind.
void SetBytes(benchmark::State& state, size_t bytesPerIteration) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerIteration));
}

// --- Miss path -------------------------------------------------------------------------------

void BM_MissDecodeJpeg1024x768(benchmark::State& state) {
  const Bytes& jpeg = GetPictures().downloadJpeg;
  for (auto _ : state) benchmark::DoNotOptimize(sp::DecodeImage(jpeg));
  SetBytes(state, jpeg.size());
}
BENCHMARK(BM_MissDecodeJpeg1024x768);

void BM_MissResizeTo170x128(benchmark::State& state) {
  const sp::Bitmap& download = GetPictures().download;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sp::ResizeBilinear(download, CacheWidth(download), kCacheHeight));
  }
}
BENCHMARK(BM_MissResizeTo170x128);

void BM_MissEncodePng170x128(benchmark::State& state) {
  const sp::Bitmap& small = GetPictures().small;
  size_t size = 0;
  // The input never changes, so the size left by the last iteration stands for them all.
  for (auto _ : state) size = sp::EncodePng(small).size();
  state.counters["file_bytes"] = double(size);
}
BENCHMARK(BM_MissEncodePng170x128);

void BM_MissEncodeJpegQ90_170x128(benchmark::State& state) {
  const sp::Bitmap& small = GetPictures().small;
  size_t size = 0;
  for (auto _ : state) size = sp::EncodeJpeg(small, 90).size();
  state.counters["file_bytes"] = double(size);
}
BENCHMARK(BM_MissEncodeJpegQ90_170x128);

// Range 0: stored as PNG; 1: stored as JPEG at quality 90.
void BM_MissWholePath(benchmark::State& state) {
  const Bytes& jpeg = GetPictures().downloadJpeg;
  const bool storeJpeg = state.range(0) == 1;
  for (auto _ : state) {
    // Nothing is carried over between iterations: each one pays for allocating and freeing both
    // bitmaps as well as for the three steps.
    const sp::Bitmap download = *sp::DecodeImage(jpeg);
    const sp::Bitmap small = sp::ResizeBilinear(download, CacheWidth(download), kCacheHeight);
    benchmark::DoNotOptimize(storeJpeg ? sp::EncodeJpeg(small, 90) : sp::EncodePng(small));
  }
  state.SetLabel(storeJpeg ? "store jpeg q90" : "store png");
}
BENCHMARK(BM_MissWholePath)->Arg(0)->Arg(1);

// --- Hit path --------------------------------------------------------------------------------

void BM_HitDecodePng170x128(benchmark::State& state) {
  const Bytes& png = GetPictures().smallPng;
  for (auto _ : state) benchmark::DoNotOptimize(sp::DecodeImage(png));
  SetBytes(state, png.size());
}
BENCHMARK(BM_HitDecodePng170x128);

void BM_HitDecodeJpeg170x128(benchmark::State& state) {
  const Bytes& jpeg = GetPictures().smallJpeg;
  for (auto _ : state) benchmark::DoNotOptimize(sp::DecodeImage(jpeg));
  SetBytes(state, jpeg.size());
}
BENCHMARK(BM_HitDecodeJpeg170x128);

// --- Bare TurboJPEG, one handle and one buffer reused ---------------------------------------

// Range 0: the 1024 x 768 download; 1: the 170 x 128 cached JPEG.
void BM_RawTjDecompress2(benchmark::State& state) {
  const Pictures& p = GetPictures();
  const bool small = state.range(0) == 1;
  const Bytes& jpeg = small ? p.smallJpeg : p.downloadJpeg;
  const int width = small ? p.small.width : p.download.width;
  const int height = small ? p.small.height : p.download.height;
  // The handle and output buffer are made outside the loop, so their setup stays out of the bare
  // call's time.
  tjhandle tj = tjInitDecompress();
  Bytes out(size_t(width) * height * 4);
  for (auto _ : state) {
    // The pitch of 0 means tightly packed rows, width * 4 bytes each, which is how out is sized:
    // 1024 * 768 * 4 = 3,145,728 bytes for the download.
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), width, 0, height, TJPF_RGBA, 0) !=
        0) {
      state.SkipWithError(tjGetErrorStr2(tj));
      // Leaves the loop but not the function, so the handle is still destroyed below.
      break;
    }
    benchmark::ClobberMemory();
  }
  tjDestroy(tj);
  SetBytes(state, jpeg.size());
  state.SetLabel(small ? "170x128" : "1024x768");
}
BENCHMARK(BM_RawTjDecompress2)->Arg(0)->Arg(1);

// --- Camera snapshot -------------------------------------------------------------------------

void BM_SnapshotEncodeJpegQ75_640x480(benchmark::State& state) {
  const sp::Bitmap& snapshot = GetPictures().snapshot;
  for (auto _ : state) benchmark::DoNotOptimize(sp::EncodeJpeg(snapshot, 75));
  SetBytes(state, snapshot.rgba.size());
}
BENCHMARK(BM_SnapshotEncodeJpegQ75_640x480);

void BM_RawTjCompress2Q75_640x480(benchmark::State& state) {
  const sp::Bitmap& snapshot = GetPictures().snapshot;
  tjhandle tj = tjInitCompress();
  // The worst-case JPEG size for these dimensions and 4:2:0 subsampling. TJFLAG_NOREALLOC forbids
  // the library to grow the buffer, so the subsampling here must match the one passed to
  // tjCompress2.
  unsigned long capacity = tjBufSize(snapshot.width, snapshot.height, TJSAMP_420);
  unsigned char* buffer = tjAlloc(int(capacity));
  for (auto _ : state) {
    // Reset every time because the call overwrites it with the length of the JPEG it wrote.
    unsigned long size = capacity;
    if (tjCompress2(tj, snapshot.rgba.data(), snapshot.width, 0, snapshot.height, TJPF_RGBA,
                    &buffer, &size, TJSAMP_420, 75, TJFLAG_NOREALLOC) != 0) {
      state.SkipWithError(tjGetErrorStr2(tj));
      break;
    }
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
  // Memory from tjAlloc has to go back through tjFree.
  tjFree(buffer);
  tjDestroy(tj);
  // Raw RGBA bytes, 640 * 480 * 4 = 1,228,800 per iteration, as in the wrapper's benchmark, so the
  // two rates can be read side by side.
  SetBytes(state, snapshot.rgba.size());
}
BENCHMARK(BM_RawTjCompress2Q75_640x480);

}  // namespace
