#include "engine/picture/image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace sp {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool FitsLimits(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension;
}

bool FitsDecodeLimits(long long width, long long height) {
  return FitsLimits(width, height) && width * height <= kMaxImagePixels;
}

size_t ByteSize(int width, int height) {
  return size_t(width) * size_t(height) * 4;
}

void RequireValid(BitmapView image, const char* what) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != ByteSize(image.width, image.height)) {
    throw std::invalid_argument(std::string(what) + ": image is empty or its pixels do not match " +
                                std::to_string(image.width) + "x" + std::to_string(image.height));
  }
}

// libpng's simplified API keeps its setjmp inside libpng, so no error unwinds through our frames.
struct PngImage {
  png_image png{};
  PngImage() { png.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&png); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// libpng stops reading after the pixel data, so a file cut off in its last chunk would pass;
// a download that ends early must not.
bool PngReachesEnd(std::span<const uint8_t> data) {
  constexpr uint8_t kEnd[4] = {'I', 'E', 'N', 'D'};
  size_t pos = sizeof kPngSignature;
  while (data.size() - pos >= 8) {
    const uint8_t* chunk = data.data() + pos;
    const size_t length =
        size_t(chunk[0]) << 24 | size_t(chunk[1]) << 16 | size_t(chunk[2]) << 8 | size_t(chunk[3]);
    const size_t total = length + 12;  // length, type and CRC around the data
    if (data.size() - pos < total) return false;
    if (std::equal(chunk + 4, chunk + 8, kEnd)) return true;
    pos += total;
  }
  return false;
}

std::optional<Bitmap> DecodePng(std::span<const uint8_t> data) {
  if (!PngReachesEnd(data)) return std::nullopt;
  PngImage reader;
  if (!png_image_begin_read_from_memory(&reader.png, data.data(), data.size())) return std::nullopt;
  if (!FitsDecodeLimits(reader.png.width, reader.png.height)) return std::nullopt;
  reader.png.format = PNG_FORMAT_RGBA;
  // Untagged 16-bit files are almost always sRGB; libpng would otherwise assume linear.
  reader.png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  Bitmap image;
  image.width = int(reader.png.width);
  image.height = int(reader.png.height);
  image.rgba.resize(ByteSize(image.width, image.height));
  if (!png_image_finish_read(&reader.png, nullptr, image.rgba.data(), 0, nullptr)) {
    return std::nullopt;
  }
  // Short pixel data is only a warning to libpng, which leaves the missing rows blank.
  if ((reader.png.warning_or_error & PNG_IMAGE_WARNING) &&
      std::string_view(reader.png.message).find("image data") != std::string_view::npos) {
    return std::nullopt;
  }
  return image;
}

// Walks the marker segments to an end-of-image marker. libjpeg pads a cut-off stream with grey
// and only warns; this tells a truncated file from one with merely odd data, which still decodes.
bool JpegReachesEnd(std::span<const uint8_t> data) {
  const size_t n = data.size();
  size_t pos = 2;
  while (true) {
    while (pos < n && data[pos] != 0xFF) ++pos;  // stray bytes between segments
    while (pos < n && data[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return false;
    const uint8_t marker = data[pos++];
    if (marker == 0xD9) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (pos + 2 > n) return false;
    const size_t length = size_t(data[pos]) << 8 | data[pos + 1];
    if (length < 2) return false;
    pos += length;
    if (marker != 0xDA) continue;
    // Entropy-coded data: 0xFF is followed by a stuffed zero or a restart marker until the next
    // real marker.
    while (true) {
      if (pos >= n) return false;
      const auto* ff = static_cast<const uint8_t*>(std::memchr(data.data() + pos, 0xFF, n - pos));
      if (!ff) return false;
      pos = size_t(ff - data.data());
      if (pos + 1 >= n) return false;
      const uint8_t next = data[pos + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        pos += 2;
        continue;
      }
      break;
    }
  }
}

struct TjHandle {
  tjhandle handle;
  explicit TjHandle(tjhandle h) : handle(h) {}
  ~TjHandle() {
    if (handle) tjDestroy(handle);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
};

std::optional<Bitmap> DecodeJpeg(std::span<const uint8_t> data) {
  if (data.size() > ULONG_MAX || !JpegReachesEnd(data)) return std::nullopt;
  TjHandle tj(tjInitDecompress());
  if (!tj.handle) throw std::runtime_error("DecodeImage: cannot create a JPEG decoder");
  const auto* bytes = data.data();
  const auto size = static_cast<unsigned long>(data.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.handle, bytes, size, &width, &height, &subsamp, &colorspace) != 0 &&
      tjGetErrorCode(tj.handle) == TJERR_FATAL) {
    return std::nullopt;
  }
  if (!FitsDecodeLimits(width, height)) return std::nullopt;
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return std::nullopt;
  Bitmap image;
  image.width = width;
  image.height = height;
  image.rgba.resize(ByteSize(width, height));
  // Warnings about odd but complete data (stray bytes between segments) still give a picture.
  // Scan data that ends early is only a warning too, and libjpeg pads the rest with grey: that
  // is a truncated file, refused.
  if (tjDecompress2(tj.handle, bytes, size, image.rgba.data(), width, 0, height, TJPF_RGBA,
                    TJFLAG_LIMITSCANS) != 0) {
    if (tjGetErrorCode(tj.handle) == TJERR_FATAL) return std::nullopt;
    std::string warning = tjGetErrorStr2(tj.handle);
    for (char& c : warning) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (warning.find("premature end") != std::string::npos) return std::nullopt;
  }
  return image;
}

// Weights carry 8 fractional bits, as texture units do; the sums stay in 32-bit integers and the
// result does not depend on float rounding.
constexpr int kWeightBits = 8;
constexpr int kWeightOne = 1 << kWeightBits;

struct Tap {
  int first, second;
  int weight;  // of `second`, 0..kWeightOne
};

// Pixel-centre mapping: destination centre d + 0.5 lands on source position (d + 0.5) * scale,
// clamped so edge pixels repeat instead of blending with nothing.
std::vector<Tap> MakeTaps(int srcSize, int dstSize) {
  std::vector<Tap> taps(static_cast<size_t>(dstSize));
  const double scale = double(srcSize) / double(dstSize);
  for (int d = 0; d < dstSize; ++d) {
    const double s = std::max(0.0, (d + 0.5) * scale - 0.5);
    const int first = int(s);
    if (first >= srcSize - 1) {
      taps[size_t(d)] = {srcSize - 1, srcSize - 1, 0};
    } else {
      taps[size_t(d)] = {first, first + 1, int(std::lround((s - first) * kWeightOne))};
    }
  }
  return taps;
}

void ResizeRows(BitmapView src, Bitmap& dst, const std::vector<Tap>& xTaps,
                const std::vector<Tap>& yTaps, int rowBegin, int rowEnd) {
  const size_t srcStride = size_t(src.width) * 4;
  const size_t dstStride = size_t(dst.width) * 4;
  constexpr int kShift = 2 * kWeightBits;
  constexpr int kHalf = 1 << (kShift - 1);
  for (int y = rowBegin; y < rowEnd; ++y) {
    const Tap ty = yTaps[size_t(y)];
    const uint8_t* row0 = src.rgba.data() + size_t(ty.first) * srcStride;
    const uint8_t* row1 = src.rgba.data() + size_t(ty.second) * srcStride;
    uint8_t* out = dst.rgba.data() + size_t(y) * dstStride;
    const int wy1 = ty.weight, wy0 = kWeightOne - ty.weight;
    for (const Tap tx : xTaps) {
      const uint8_t* p00 = row0 + size_t(tx.first) * 4;
      const uint8_t* p01 = row0 + size_t(tx.second) * 4;
      const uint8_t* p10 = row1 + size_t(tx.first) * 4;
      const uint8_t* p11 = row1 + size_t(tx.second) * 4;
      const int wx1 = tx.weight, wx0 = kWeightOne - tx.weight;
      uint8_t pixel[4];  // a local, so the stores cannot alias the source reads
      for (int c = 0; c < 4; ++c) {
        const int top = p00[c] * wx0 + p01[c] * wx1;
        const int bottom = p10[c] * wx0 + p11[c] * wx1;
        pixel[c] = uint8_t((top * wy0 + bottom * wy1 + kHalf) >> kShift);
      }
      std::memcpy(out, pixel, 4);
      out += 4;
    }
  }
}

int PickWorkerCount(int requested, int width, int height) {
  if (requested > 0) return std::min(requested, height);
  // Below this a thread start costs more than the rows it would take over.
  constexpr long long kPixelsPerWorker = 1 << 17;
  const long long pixels = (long long)width * height;
  const long long byWork = std::max(1LL, pixels / kPixelsPerWorker);
  const int hardware = std::max(1, int(std::thread::hardware_concurrency()));
  return int(std::min<long long>({byWork, hardware, 8, height}));
}

}  // namespace

bool LooksLikePng(std::span<const uint8_t> data) {
  return data.size() >= sizeof kPngSignature &&
         std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin());
}

bool LooksLikeJpeg(std::span<const uint8_t> data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::optional<Bitmap> DecodeImage(std::span<const uint8_t> data) {
  if (LooksLikePng(data)) return DecodePng(data);
  if (LooksLikeJpeg(data)) return DecodeJpeg(data);
  return std::nullopt;
}

std::vector<uint8_t> EncodePng(BitmapView image) {
  RequireValid(image, "EncodePng");
  PngImage writer;
  writer.png.width = png_uint_32(image.width);
  writer.png.height = png_uint_32(image.height);
  writer.png.format = PNG_FORMAT_RGBA;
  // Cache files are written while frames run: the fast setting encodes about four times
  // quicker for files about two thirds larger.
  writer.png.flags |= PNG_IMAGE_FLAG_FAST;
  // The worst case (stored blocks) fits, so one compression pass is enough.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(writer.png);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&writer.png, out.data(), &size, 0, image.rgba.data(), 0,
                                 nullptr)) {
    throw std::runtime_error(std::string("EncodePng: ") + writer.png.message);
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> EncodeJpeg(BitmapView image, int quality) {
  RequireValid(image, "EncodeJpeg");
  TjHandle tj(tjInitCompress());
  if (!tj.handle) throw std::runtime_error("EncodeJpeg: cannot create a JPEG encoder");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj.handle, image.rgba.data(), image.width, 0, image.height, TJPF_RGBA,
                             &buffer, &size, TJSAMP_420, std::clamp(quality, 1, 100), 0);
  std::vector<uint8_t> out;
  if (rc == 0) out.assign(buffer, buffer + size);
  tjFree(buffer);
  if (rc != 0) throw std::runtime_error(std::string("EncodeJpeg: ") + tjGetErrorStr2(tj.handle));
  return out;
}

Bitmap ResizeBilinear(BitmapView image, int newWidth, int newHeight, int workerThreads) {
  RequireValid(image, "ResizeBilinear");
  if (!FitsLimits(newWidth, newHeight)) {
    throw std::invalid_argument("ResizeBilinear: bad size " + std::to_string(newWidth) + "x" +
                                std::to_string(newHeight));
  }
  Bitmap out;
  out.width = newWidth;
  out.height = newHeight;
  out.rgba.resize(ByteSize(newWidth, newHeight));
  const std::vector<Tap> xTaps = MakeTaps(image.width, newWidth);
  const std::vector<Tap> yTaps = MakeTaps(image.height, newHeight);

  const int workers = PickWorkerCount(workerThreads, newWidth, newHeight);
  auto rowOf = [&](int chunk) { return int((long long)newHeight * chunk / workers); };
  int done =
      0;  // chunks handed to threads; the caller takes the rest, so a failed start only slows
  {
    std::vector<std::jthread> threads;
    threads.reserve(size_t(workers));
    try {
      for (; done < workers - 1; ++done) {
        threads.emplace_back(ResizeRows, image, std::ref(out), std::cref(xTaps), std::cref(yTaps),
                             rowOf(done), rowOf(done + 1));
      }
    } catch (const std::system_error&) {
    }
    ResizeRows(image, out, xTaps, yTaps, rowOf(done), rowOf(workers));
  }  // jthreads join here
  return out;
}

}  // namespace sp
