#pragma once
// Picture codec (PNG, JPEG) and bilinear resize for the image cache and camera snapshots.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sp {

// Pixels laid out as in Bitmap but held elsewhere (by a texture), read without a copy.
struct BitmapView {
  int width = 0, height = 0;
  std::span<const uint8_t> rgba;
};

// 8-bit RGBA, rows top to bottom, no padding between rows.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  operator BitmapView() const { return {width, height, rgba}; }
};

// Larger headers are refused before any pixel memory is taken.
inline constexpr int kMaxImageDimension = 16384;
// Total pixels a decoded picture may have (64 MiB as RGBA). Stickers, logos and camera frames
// stay far below; a small file whose header claims more would only take memory.
inline constexpr long long kMaxImagePixels = 4096LL * 4096;

bool LooksLikePng(std::span<const uint8_t> data);
bool LooksLikeJpeg(std::span<const uint8_t> data);

// PNG or JPEG, told apart by signature. Anything else, truncated or corrupt data (also where the
// decoder would only warn and pad the rest), an unsupported colour model (CMYK JPEG), a side
// beyond kMaxImageDimension or more than kMaxImagePixels pixels yields nullopt.
std::optional<Bitmap> DecodeImage(std::span<const uint8_t> data);

// Both throw std::invalid_argument for an empty image or one whose pixel buffer does not match its
// size. JPEG drops alpha, uses 4:2:0 chroma and clamps quality to 1..100.
std::vector<uint8_t> EncodePng(BitmapView image);
std::vector<uint8_t> EncodeJpeg(BitmapView image, int quality);

// Bilinear with pixel-centre sampling, clamped edges and weights in 1/256 steps as texture units
// use. Large outputs are split by rows across worker threads (workerThreads 0 picks a count from
// the size); the result is bit-identical for any count. Throws std::invalid_argument for a bad
// source or a new size outside 1..kMaxImageDimension.
Bitmap ResizeBilinear(BitmapView image, int newWidth, int newHeight, int workerThreads = 0);

}  // namespace sp
