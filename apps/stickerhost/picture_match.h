#pragma once
// Finds known pictures in camera frames for the recognition stand-in.
//
// Each region of a picture is described by a 64-bit DCT hash (the signs of its lowest 8 x 8
// frequencies against their median, from a 32 x 32 grey thumbnail) and by a 16 x 16 zero-mean
// thumbnail. The hash finds candidates; the thumbnails' correlation confirms them, so a flat or
// busy region whose hash happens to come close does not count as a match.
//
// A frame shows an item either filling it (the item itself filmed, cropped to the frame's shape)
// or somewhere near its middle at some size (a sticker on a table): the index compares the item
// with the centre crop of the frame and with windows of the item's shape over a range of sizes
// and positions around the centre.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sp::host {

// Larger pictures are refused before their pixels are decoded.
inline constexpr int kMaxPictureSide = 8192;

struct GreyPicture {
  int width = 0, height = 0;
  std::vector<float> luma;  // 0..255, rows top to bottom
};

// PNG or JPEG, told apart by signature, as luma (alpha is ignored, as a JPEG encoder drops it).
// Anything else, corrupt data or a side beyond kMaxPictureSide yields nullopt.
std::optional<GreyPicture> DecodeGrey(std::span<const uint8_t> data);

// Pixel coordinates; fractions are sampled exactly (area average).
struct Region {
  double x = 0, y = 0, width = 0, height = 0;
};

// Sums over regions of a picture in constant time.
class IntegralImage {
 public:
  explicit IntegralImage(const GreyPicture& picture);
  int width() const { return width_; }
  int height() const { return height_; }
  // Mean luma of the region, clipped to the picture; 0 for an empty one.
  double Mean(const Region& region) const;
  // Sum over [0,x) x [0,y), the point clamped to the picture.
  double SumTo(double x, double y) const;

 private:
  int width_, height_;
  std::vector<double> sums_;  // (width + 1) x (height + 1)
};

struct Fingerprint {
  uint64_t hash = 0;
  // Zero mean and unit length; all zero for a flat region.
  std::array<float, 256> thumbnail{};
};

Fingerprint TakeFingerprint(const IntegralImage& image, const Region& region);
int HammingDistance(uint64_t a, uint64_t b);
// -1..1; 0 when either region is flat.
double Correlation(const Fingerprint& a, const Fingerprint& b);

struct PictureMatch {
  std::string id;
  int score = 0;       // 0..100: the thumbnails' correlation in percent
  int distance = 64;   // Hamming distance of the hashes
  double correlation = 0;
};

class PictureIndex {
 public:
  // A match needs both.
  static constexpr int kMaxDistance = 12;
  static constexpr double kMinCorrelation = 0.8;

  // Throws std::invalid_argument for an empty id, a repeated one or an empty picture.
  void Add(const std::string& id, const GreyPicture& picture);
  std::vector<std::string> Ids() const;
  bool empty() const { return items_.empty(); }

  // For every item, how closely the frame's regions resemble it, best score first: the smallest
  // hash distance, and the best correlation among the regions within kMaxDistance (else the
  // correlation of the closest region).
  std::vector<PictureMatch> Compare(const GreyPicture& frame) const;
  // The items seen in the frame: Compare's entries that pass both thresholds.
  std::vector<PictureMatch> Find(const GreyPicture& frame) const;

 private:
  struct Item {
    std::string id;
    double aspect = 1;  // width / height
    Fingerprint whole;
    GreyPicture picture;  // at most kItemSide on its longer side, for frame-shaped crops
  };
  static constexpr int kItemSide = 512;
  std::vector<Item> items_;
};

}  // namespace sp::host
