#pragma once
// Finds known pictures in camera frames for the recognition stand-in.
//
// A region of a picture is described by a 64-bit DCT hash (the signs of its lowest 8 x 8
// frequencies against their median, taken from a 32 x 32 grey thumbnail) and by a 16 x 16
// zero-mean thumbnail. A frame shows an item either filling it (the item itself filmed, cropped
// to the frame's shape) or near its middle at some size (a sticker lying on a table). So the
// index compares each item with the whole frame, and with windows of the item's shape over a
// range of sizes (down to about a third of the frame's height) and positions (up to about an
// eighth of the frame off its centre): a coarse grid ranked by the thumbnails' correlation,
// whose best windows are then moved and scaled in ever smaller steps while the correlation
// grows. An item is seen where both agree: a hash within kMaxDistance bits and a correlation
// of at least kMinCorrelation, so neither a busy region that happens to hash alike nor a
// region that merely shares the layout of the album's frame counts.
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
// Anything else, corrupt data, a side beyond kMaxPictureSide or more than 16 million pixels
// yields nullopt.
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

// 16 x 16 cell means, zero mean and unit length; all zero for a flat region.
using Thumbnail = std::array<float, 256>;

struct Fingerprint {
  uint64_t hash = 0;
  Thumbnail thumbnail{};
};

Thumbnail TakeThumbnail(const IntegralImage& image, const Region& region);
Fingerprint TakeFingerprint(const IntegralImage& image, const Region& region);
int HammingDistance(uint64_t a, uint64_t b);
// -1..1; 0 when either region is flat.
double Correlation(const Thumbnail& a, const Thumbnail& b);

struct PictureMatch {
  std::string id;
  int score = 0;      // 0..100: the thumbnails' correlation in percent
  int distance = 64;  // Hamming distance of the hashes
  double correlation = 0;
};

class PictureIndex {
 public:
  // A match needs both.
  static constexpr int kMaxDistance = 12;
  static constexpr double kMinCorrelation = 0.9;

  // Throws std::invalid_argument for an empty id, a repeated one or an empty picture.
  void Add(const std::string& id, const GreyPicture& picture);
  std::vector<std::string> Ids() const;
  bool empty() const { return items_.empty(); }

  // For every item, the region of the frame most like it (preferring regions within
  // kMaxDistance), best score first.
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
