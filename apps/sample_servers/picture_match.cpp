/*
 * Decodes JPEG and PNG data to grey pictures and ranks indexed pictures by how well a camera frame
 * shows them. Pictures are compared by a 64-bit hash of their lowest frequencies and by a
 * normalised 16 x 16 thumbnail. Both are taken through an IntegralImage, which sums any rectangle
 * from its corners, so trying many windows is cheap. PictureIndex::Add prepares each item once;
 * Compare then tries the frame both as a crop of the item and as a scene holding the item near its
 * middle, and Find keeps the results that pass both thresholds.
 */
#include "picture_match.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

namespace sp::host {
namespace {

constexpr int kGrid = 32;        // thumbnail side the hash is taken from
constexpr int kFrequencies = 8;  // lowest frequencies per axis that make the hash
constexpr int kSmallGrid = 16;   // side of the correlation thumbnail
// Normalised fills a Thumbnail with one index over both arrays, so their sizes must agree.
static_assert(std::tuple_size_v<Thumbnail> == kSmallGrid * kSmallGrid);
constexpr double kMinWindow = 0.3;    // smallest window, as a share of the frame height
constexpr double kScaleStep = 1.08;   // between window sizes
constexpr double kShiftStep = 0.08;   // between window positions, as a share of the window
constexpr double kShiftRange = 0.12;  // how far windows stray from the centre, share of the frame
constexpr size_t kKept = 3;           // coarse windows per item that are refined
constexpr double kRefineStep = 0.04;  // first refining move, as a share of the window
constexpr int kRefineMoves = 6;       // per step size
constexpr size_t kMaxPixels = size_t{16} << 20;  // a large camera frame is 2 million

// Both decoders call this before they allocate pixels, so a header that claims a huge size costs
// no memory. The area limit is 16 x 1048576 = 16777216 pixels, on top of the limit for each side.
bool SizeAllowed(long width, long height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         size_t(width) * size_t(height) <= kMaxPixels;
}

GreyPicture FromRgb(int width, int height, const std::vector<uint8_t>& rgb, int channels) {
  GreyPicture out{width, height, std::vector<float>(size_t(width) * height)};
  for (size_t i = 0; i < out.luma.size(); ++i) {
    const uint8_t* p = &rgb[i * channels];
    // The weights add up to 1, so white stays 255. A fourth channel is stepped over: transparent
    // PNG pixels count with their stored colour.
    out.luma[i] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  }
  return out;
}

std::optional<GreyPicture> DecodeJpeg(std::span<const uint8_t> data) {
  tjhandle handle = tjInitDecompress();
  if (!handle) return std::nullopt;
  std::optional<GreyPicture> out;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  auto* bytes = const_cast<unsigned char*>(data.data());
  // TurboJPEG does not convert CMYK or YCCK pictures to RGB, so they are turned away here.
  if (tjDecompressHeader3(handle, bytes, data.size(), &width, &height, &subsampling, &colorspace) ==
          0 &&
      SizeAllowed(width, height) && colorspace != TJCS_CMYK && colorspace != TJCS_YCCK) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    // The pitch of 0 means tightly packed rows, as FromRgb expects. The flag turns a warning, such
    // as for data cut short, into a failure instead of a partly decoded picture.
    if (tjDecompress2(handle, bytes, data.size(), rgb.data(), width, 0, height, TJPF_RGB,
                      TJFLAG_STOPONWARNING) == 0) {
      out = FromRgb(width, height, rgb, 3);
    }
  }
  tjDestroy(handle);
  return out;
}

std::optional<GreyPicture> DecodePng(std::span<const uint8_t> data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
  if (!SizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer from the format: 4 bytes a pixel
  // here.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // No png_image_free on this path: a successful finish has already released libpng's state.
  return FromRgb(int(image.width), int(image.height), rgba, 4);
}

// cos((2x + 1) u pi / 2N) for the lowest frequencies of an N = kGrid point DCT-II.
const std::array<std::array<double, kGrid>, kFrequencies>& CosineTable() {
  // Built once, at the first call. Row u = 0 is all ones, so coefficient 0 of the transform is the
  // plain sum of the grid.
  static const auto table = [] {
    std::array<std::array<double, kGrid>, kFrequencies> t{};
    for (int u = 0; u < kFrequencies; ++u)
      for (int x = 0; x < kGrid; ++x)
        t[u][x] = std::cos((2 * x + 1) * u * std::numbers::pi / (2 * kGrid));
    return t;
  }();
  return table;
}

// Centre crop of `aspect` (width / height), as a camera fills a frame of that shape.
Region CentreCrop(int width, int height, double aspect) {
  double w = width, h = height;
  // A 400 x 300 picture cropped to aspect 1 is too wide: w becomes 300 and x 50. For aspect 2 it
  // is too tall: h becomes 200 and y 50.
  if (w / h > aspect) {
    w = h * aspect;
  } else {
    h = w / aspect;
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

GreyPicture Downscaled(const GreyPicture& picture, int maxSide) {
  int longer = std::max(picture.width, picture.height);
  // Pictures are never enlarged; a small one is returned as it is.
  if (longer <= maxSide) return picture;
  double factor = double(maxSide) / longer;
  int w = std::max(1, int(std::lround(picture.width * factor)));
  int h = std::max(1, int(std::lround(picture.height * factor)));
  IntegralImage sums(picture);
  // Taken from the rounded size, so the cells cover the source exactly. 1000 x 500 with maxSide
  // 250 becomes 250 x 125, each pixel the mean of a 4 x 4 block.
  double sx = double(picture.width) / w, sy = double(picture.height) / h;
  GreyPicture out{w, h, std::vector<float>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.luma[size_t(y) * w + x] = float(sums.Mean({x * sx, y * sy, sx, sy}));
  return out;
}

// A region of the frame and how much it looks like an item.
struct Candidate {
  Region region;
  // Lower than any real correlation, which lies between -1 and 1: the first measured window wins,
  // and Compare can tell that there was none.
  double correlation = -2;
};

// Windows of `aspect` over a range of sizes and positions around the frame's centre.
std::vector<Region> Windows(int width, int height, double aspect) {
  std::vector<Region> out;
  // The tallest window, as a share of the frame height, whose width still fits. In a 640 x 480
  // frame, aspect 1 gives 1, and aspect 2 gives 640 / 960 = 0.67, so 640 x 320. Aspect 5 gives
  // 0.27, below kMinWindow, so such a shape has no windows.
  double largest = std::min(1.0, width / (height * aspect));
  for (double s = largest; s >= kMinWindow; s /= kScaleStep) {
    double h = s * height, w = h * aspect;
    // At least one pixel, so tiny windows do not multiply positions. A 480 high window steps by
    // 38.4, and in a 480 high frame ny is int(57.6 / 38.4) = 1.
    double step = std::max(1.0, kShiftStep * h);
    int nx = int(kShiftRange * width / step), ny = int(kShiftRange * height / step);
    for (int j = -ny; j <= ny; ++j)
      for (int i = -nx; i <= nx; ++i) {
        double x = (width - w) / 2 + i * step, y = (height - h) / 2 + j * step;
        // The half pixel allows for rounding. A full-height window survives only with j = 0, as a
        // shift up or down leaves the frame.
        if (x < -0.5 || y < -0.5 || x + w > width + 0.5 || y + h > height + 0.5) continue;
        out.push_back({x, y, w, h});
      }
  }
  return out;
}

// Keeps the kKept most alike windows, best first.
void Keep(std::vector<Candidate>& kept, const Candidate& candidate) {
  if (kept.size() == kKept && candidate.correlation <= kept.back().correlation) return;
  // The list runs from high to low, so the comparison is reversed. 0.8 put into 0.9, 0.7, 0.5
  // gives 0.9, 0.8, 0.7; an equal candidate goes after the earlier one.
  auto at = std::upper_bound(
      kept.begin(), kept.end(), candidate.correlation,
      [](double correlation, const Candidate& c) { return correlation > c.correlation; });
  kept.insert(at, candidate);
  if (kept.size() > kKept) kept.pop_back();
}

// Moves and scales a coarse window, keeping its shape, while the likeness grows: the coarse
// grid is only within half a step of the item.
Candidate Refine(const IntegralImage& sums, const Thumbnail& item, Candidate best) {
  // The steps are 0.04, 0.02, 0.01 and 0.005. With at most 6 moves of 6 tries each, a window costs
  // up to 144 thumbnails.
  for (double step = kRefineStep; step >= kRefineStep / 8; step /= 2) {
    for (int moves = 0; moves < kRefineMoves; ++moves) {
      const Region& r = best.region;
      double d = step * r.height, dw = step * r.width;
      // Four shifts, then one growth and one shrinkage about the same centre.
      const Region tries[] = {
          {r.x - d, r.y, r.width, r.height},
          {r.x + d, r.y, r.width, r.height},
          {r.x, r.y - d, r.width, r.height},
          {r.x, r.y + d, r.width, r.height},
          {r.x - dw / 2, r.y - d / 2, r.width + dw, r.height + d},
          {r.x + dw / 2, r.y + d / 2, r.width - dw, r.height - d},
      };
      Candidate next = best;
      for (const Region& t : tries) {
        double c = Correlation(item, TakeThumbnail(sums, t));
        if (c > next.correlation) next = {t, c};
      }
      // Nothing around is better at this step size, so the next, halved step takes over.
      if (next.correlation <= best.correlation) break;
      best = next;
    }
  }
  return best;
}

}  // namespace

// The format is chosen by the leading bytes. Each length test comes before the bytes are read, so
// short or empty data gives nullopt, as does any other format.
std::optional<GreyPicture> DecodeGrey(std::span<const uint8_t> data) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), data.begin()))
    return DecodePng(data);
  if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return DecodeJpeg(data);
  return std::nullopt;
}

IntegralImage::IntegralImage(const GreyPicture& picture)
    : width_(picture.width),
      height_(picture.height),
      sums_(size_t(picture.width + 1) * (picture.height + 1), 0.0) {
  // The loop below indexes luma by the stated size, so a mismatch would read past its end.
  if (picture.luma.size() != size_t(width_) * height_)
    throw std::invalid_argument("picture: pixel count does not match its size");
  size_t stride = size_t(width_) + 1;
  for (int y = 0; y < height_; ++y) {
    double row = 0;
    for (int x = 0; x < width_; ++x) {
      row += picture.luma[size_t(y) * width_ + x];
      sums_[(y + 1) * stride + x + 1] = sums_[y * stride + x + 1] + row;
    }
  }
}

double IntegralImage::SumTo(double x, double y) const {
  if (width_ == 0 || height_ == 0) return 0;
  x = std::clamp(x, 0.0, double(width_));
  y = std::clamp(y, 0.0, double(height_));
  // Capped at the last pixel, so x = width reads that pixel's right edge with fx = 1 and not
  // beyond the row. For pixels 1 2 / 3 4, SumTo(1.5, 1) lies halfway between 1 and 3, which is 2.
  int x0 = std::min(int(x), width_ - 1), y0 = std::min(int(y), height_ - 1);
  double fx = x - x0, fy = y - y0;
  size_t stride = size_t(width_) + 1;
  const double* top = &sums_[y0 * stride + x0];
  const double* bottom = top + stride;
  // The sum over a growing rectangle is bilinear inside each pixel, so this is exact.
  return (top[0] * (1 - fx) + top[1] * fx) * (1 - fy) +
         (bottom[0] * (1 - fx) + bottom[1] * fx) * fy;
}

double IntegralImage::Mean(const Region& r) const {
  double x0 = std::max(0.0, r.x), y0 = std::max(0.0, r.y);
  double x1 = std::min(double(width_), r.x + r.width),
         y1 = std::min(double(height_), r.y + r.height);
  // A region wholly outside the picture, or an empty one, has mean 0 and no division by zero.
  if (x1 <= x0 || y1 <= y0) return 0;
  double sum = SumTo(x1, y1) - SumTo(x0, y1) - SumTo(x1, y0) + SumTo(x0, y0);
  // Divides by the part inside the picture, so an overhanging region is not darkened.
  return sum / ((x1 - x0) * (y1 - y0));
}

namespace {

// Mean luma of each cell of an n x n grid over the region, from one lookup per grid corner.
template <int N>
std::array<double, N * N> CellMeans(const IntegralImage& image, const Region& region) {
  // Neighbouring cells share corners: N = 16 needs 17 x 17 = 289 lookups instead of 4 x 256 =
  // 1024. SumTo clamps points outside the picture while the full cell area still divides, so
  // overhanging parts count as black.
  std::array<double, (N + 1) * (N + 1)> corners;
  double cw = region.width / N, ch = region.height / N;
  for (int j = 0; j <= N; ++j)
    for (int i = 0; i <= N; ++i)
      corners[j * (N + 1) + i] = image.SumTo(region.x + i * cw, region.y + j * ch);
  std::array<double, N * N> cells;
  // The floor keeps an empty region from dividing by zero.
  double area = std::max(cw * ch, 1e-9);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const double* c = &corners[y * (N + 1) + x];
      // Bottom right minus bottom left minus top right plus top left: the sum over this cell
      // alone.
      cells[y * N + x] = (c[N + 2] - c[N + 1] - c[1] + c[0]) / area;
    }
  return cells;
}

// Takes off the mean and scales to length 1. Brightness and contrast drop out, and the dot product
// in Correlation becomes a correlation coefficient.
Thumbnail Normalised(const std::array<double, kSmallGrid * kSmallGrid>& cells) {
  double mean = 0;
  for (double v : cells) mean += v;
  mean /= cells.size();
  double norm = 0;
  for (double v : cells) norm += (v - mean) * (v - mean);
  norm = std::sqrt(norm);
  Thumbnail out{};
  // Below about one grey level of spread the region is flat: its shape is noise.
  if (norm < 1.0 * kSmallGrid) return out;
  for (size_t i = 0; i < cells.size(); ++i) out[i] = float((cells[i] - mean) / norm);
  return out;
}

}  // namespace

Thumbnail TakeThumbnail(const IntegralImage& image, const Region& region) {
  return Normalised(CellMeans<kSmallGrid>(image, region));
}

Fingerprint TakeFingerprint(const IntegralImage& image, const Region& region) {
  std::array<double, kGrid* kGrid> grid = CellMeans<kGrid>(image, region);
  const auto& cosine = CosineTable();
  // The two-dimensional transform is done as two one-dimensional ones, along x here and along y
  // below. That takes 8192 + 2048 products instead of 65536.
  std::array<std::array<double, kGrid>, kFrequencies> rows{};  // [u][y]
  for (int y = 0; y < kGrid; ++y)
    for (int u = 0; u < kFrequencies; ++u) {
      double s = 0;
      for (int x = 0; x < kGrid; ++x) s += grid[y * kGrid + x] * cosine[u][x];
      rows[u][y] = s;
    }
  std::array<double, kFrequencies * kFrequencies> low;
  for (int v = 0; v < kFrequencies; ++v)
    for (int u = 0; u < kFrequencies; ++u) {
      double s = 0;
      for (int y = 0; y < kGrid; ++y) s += rows[u][y] * cosine[v][y];
      low[v * kFrequencies + u] = s;
    }
  // nth_element reorders its input, and the places in low decide which bit each coefficient sets,
  // so a copy is used.
  std::array<double, kFrequencies* kFrequencies> sorted = low;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  // Element 32 of 64, the upper of the two middle values. The strict test below thus sets at most
  // 31 bits.
  double median = sorted[sorted.size() / 2];

  Fingerprint out;
  for (size_t k = 0; k < low.size(); ++k)
    if (low[k] > median) out.hash |= uint64_t{1} << k;
  std::array<double, kSmallGrid * kSmallGrid> small;
  for (int y = 0; y < kSmallGrid; ++y)
    for (int x = 0; x < kSmallGrid; ++x) {
      // Averages 2 x 2 cells of the 32 grid already taken, which gives the 16 grid without new
      // lookups. The result can be compared with one from TakeThumbnail.
      const double* g = &grid[(2 * y) * kGrid + 2 * x];
      small[y * kSmallGrid + x] = (g[0] + g[1] + g[kGrid] + g[kGrid + 1]) / 4;
    }
  out.thumbnail = Normalised(small);
  return out;
}

int HammingDistance(uint64_t a, uint64_t b) {
  // Counts the differing bits: 1011 and 0010 differ in 1001, so the distance is 2.
  return std::popcount(a ^ b);
}

double Correlation(const Thumbnail& a, const Thumbnail& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += double(a[i]) * b[i];
  return s;
}

void PictureIndex::Add(const std::string& id, const GreyPicture& picture) {
  if (id.empty()) throw std::invalid_argument("picture index: empty id");
  if (picture.width <= 0 || picture.height <= 0)
    throw std::invalid_argument("picture index: empty picture for " + id);
  // The checks all come before push_back, so a refused picture leaves the index as it was.
  for (const Item& item : items_)
    if (item.id == id) throw std::invalid_argument("picture index: \"" + id + "\" twice");
  Item item;
  item.id = id;
  // Taken from the full size, as rounding in Downscaled can shift the shape slightly.
  item.aspect = double(picture.width) / picture.height;
  // The picture is kept, not just its fingerprint, because Compare crops it to the frame's shape,
  // which is known only then.
  item.picture = Downscaled(picture, kItemSide);
  IntegralImage sums(item.picture);
  item.whole =
      TakeFingerprint(sums, {0, 0, double(item.picture.width), double(item.picture.height)});
  items_.push_back(std::move(item));
}

std::vector<std::string> PictureIndex::Ids() const {
  std::vector<std::string> ids;
  for (const Item& item : items_) ids.push_back(item.id);
  return ids;
}

std::vector<PictureMatch> PictureIndex::Compare(const GreyPicture& frame) const {
  std::vector<PictureMatch> out;
  if (items_.empty() || frame.width <= 0 || frame.height <= 0) return out;
  IntegralImage sums(frame);

  // The item somewhere near the middle: a coarse grid of windows of its shape (one grid per
  // shape), whose best few are then refined.
  std::vector<std::vector<Candidate>> coarse(items_.size());
  std::map<long, std::vector<size_t>> byShape;
  // Aspects are grouped to the nearest hundredth: 0.712 and 0.708 both go under 71 and share
  // windows of aspect 0.71.
  for (size_t i = 0; i < items_.size(); ++i)
    byShape[std::lround(items_[i].aspect * 100)].push_back(i);
  for (const auto& [shape, members] : byShape) {
    for (const Region& window : Windows(frame.width, frame.height, shape / 100.0)) {
      // Taken once per window and compared with every item of the shape, so more items of one
      // shape add only dot products.
      Thumbnail region = TakeThumbnail(sums, window);
      for (size_t i : members)
        Keep(coarse[i], {window, Correlation(items_[i].whole.thumbnail, region)});
    }
  }

  Fingerprint whole = TakeFingerprint(sums, {0, 0, double(frame.width), double(frame.height)});
  double frameAspect = double(frame.width) / frame.height;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    PictureMatch match;
    match.id = item.id;
    // The item itself filmed: the frame is the item's centre crop of the frame's shape.
    IntegralImage itemSums(item.picture);
    Fingerprint crop =
        TakeFingerprint(itemSums, CentreCrop(item.picture.width, item.picture.height, frameAspect));
    match.distance = HammingDistance(crop.hash, whole.hash);
    match.correlation = Correlation(crop.thumbnail, whole.thumbnail);

    Candidate best;
    for (const Candidate& c : coarse[i]) {
      Candidate refined = Refine(sums, item.whole.thumbnail, c);
      if (refined.correlation > best.correlation) best = refined;
    }
    if (best.correlation > -2) {
      // The hash is taken for the best window alone, since refining goes by correlation only.
      int distance = HammingDistance(item.whole.hash, TakeFingerprint(sums, best.region).hash);
      bool closer = distance <= kMaxDistance && match.distance > kMaxDistance;
      bool bothClose = distance <= kMaxDistance && match.distance <= kMaxDistance;
      bool neither = distance > kMaxDistance && match.distance > kMaxDistance;
      // Being within kMaxDistance outranks correlation: a window inside it at 0.6 replaces a crop
      // outside it at 0.9. When both or neither are inside, the higher correlation wins. Distance
      // and correlation change together, so Find judges a pair from one and the same reading.
      if (closer || ((bothClose || neither) && best.correlation > match.correlation)) {
        match.distance = distance;
        match.correlation = best.correlation;
      }
    }
    // 0.874 becomes 87, and a negative correlation becomes 0.
    match.score = std::clamp(int(std::lround(match.correlation * 100)), 0, 100);
    out.push_back(std::move(match));
  }
  // Stable, so items equal in both score and distance stay in the order they were added.
  std::stable_sort(out.begin(), out.end(), [](const PictureMatch& a, const PictureMatch& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.distance < b.distance;
  });
  return out;
}

std::vector<PictureMatch> PictureIndex::Find(const GreyPicture& frame) const {
  std::vector<PictureMatch> found;
  // The loop keeps the temporary from Compare alive, so its matches can be moved out, still in
  // ranked order.
  for (PictureMatch& match : Compare(frame))
    if (match.distance <= kMaxDistance && match.correlation >= kMinCorrelation)
      found.push_back(std::move(match));
  return found;
}

}  // namespace sp::host
