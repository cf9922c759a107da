/*
 * Checks image decoding, encoding, resizing and texture pixel handling against pictures built in
 * memory. Small builders make noise, gradients or grey rows from fixed seeds and values; the tests
 * encode these, decode them again and compare the bytes. Other helpers cut, damage or relabel
 * valid files, which the decoder must refuse with an empty optional or, after random damage, may
 * still turn into a consistent picture. Encoders and the resizer throw on bad arguments instead.
 * The last tests cover how textures replace and share their pixel buffers.
 */
#include "engine/picture/image.h"
#include "engine/picture/texture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;
using Pixel = std::array<uint8_t, 4>;

// Calls pixel row by row from the first, left to right, so a generator with state, such as the one
// in NoiseImage, gives the same picture for the same seed.
Bitmap MakeImage(int width, int height, const std::function<Pixel(int, int)>& pixel) {
  Bitmap image;
  image.width = width;
  image.height = height;
  image.rgba.reserve(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Pixel p = pixel(x, y);
      image.rgba.insert(image.rgba.end(), p.begin(), p.end());
    }
  }
  return image;
}

// The braces evaluate their four draws from left to right, which fixes the channel order for a
// seed. Alpha is random as well, so a codec that drops or alters it is caught.
Bitmap NoiseImage(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  return MakeImage(width, height, [&](int, int) {
    return Pixel{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  });
}

// Both sides must be at least 2, since the ramps divide by the side minus one. Red rises along x,
// green along y, and blue along the diagonal up to 127.
Bitmap SmoothImage(int width, int height) {
  return MakeImage(width, height, [&](int x, int y) {
    return Pixel{uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)),
                 uint8_t((x + y) * 127 / (width + height - 2)), 255};
  });
}

// Unchecked: x and y must lie inside the picture. Pixel (1, 0) starts at byte 4.
Pixel At(const Bitmap& image, int x, int y) {
  const size_t i = (size_t(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

// The caller has to pass width · height values, row by row; the count is not checked here.
Bitmap Gray(int width, int height, std::vector<uint8_t> values) {
  Bitmap image;
  image.width = width;
  image.height = height;
  for (uint8_t v : values) image.rgba.insert(image.rgba.end(), {v, v, v, 255});
  return image;
}

std::vector<uint8_t> Reds(const Bitmap& image) {
  std::vector<uint8_t> reds;
  for (size_t i = 0; i < image.rgba.size(); i += 4) reds.push_back(image.rgba[i]);
  return reds;
}

// Writes a PNG in another pixel layout than RGBA, as other tools would.
Bytes WritePng(png_uint_32 format, int width, int height, const std::vector<uint8_t>& pixels) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  png.format = format;
  // An upper bound for the finished file. The write call lowers size to the bytes really used, and
  // the buffer is then cut to that. The zero stride in that call means rows packed without gaps.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
    throw std::runtime_error(png.message);
  }
  out.resize(size);
  return out;
}

Bytes WriteGrayJpeg(int width, int height, const std::vector<uint8_t>& pixels) {
  tjhandle tj = tjInitCompress();
  // Starting from a null pointer lets TurboJPEG allocate the output. That memory must go back
  // through tjFree, so the bytes are copied out first. A failed call gives an empty result, which
  // the caller checks.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, pixels.data(), width, 0, height, TJPF_GRAY, &buffer, &size,
                             TJSAMP_GRAY, 95, 0);
  Bytes out;
  if (rc == 0) out.assign(buffer, buffer + size);
  tjFree(buffer);
  tjDestroy(tj);
  return out;
}

// --- Codec round trips ---------------------------------------------------------------------

struct SizeCase {
  int width, height;
};

class PngRoundTrip : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PngRoundTrip, IsExactIncludingAlpha) {
  const Bitmap original = NoiseImage(GetParam().width, GetParam().height, 7);
  const Bytes png = EncodePng(original);
  EXPECT_TRUE(LooksLikePng(png));
  const std::optional<Bitmap> decoded = DecodeImage(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, original.width);
  EXPECT_EQ(decoded->height, original.height);
  EXPECT_EQ(decoded->rgba, original.rgba);
}

// Covers a single pixel, odd sides, a tall and a wide shape, and a width just past 256.
INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTrip,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{3, 2}, SizeCase{2, 5},
                                           SizeCase{170, 128}, SizeCase{257, 3}));

TEST(JpegRoundTrip, StaysCloseAndIsOpaque) {
  // A gradient, as JPEG would change noise far too much for the limits below.
  Bitmap original = SmoothImage(96, 64);
  for (size_t i = 3; i < original.rgba.size(); i += 4) original.rgba[i] = 40;  // JPEG drops it
  const Bytes jpeg = EncodeJpeg(original, 90);
  EXPECT_TRUE(LooksLikeJpeg(jpeg));
  const std::optional<Bitmap> decoded = DecodeImage(jpeg);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width, 96);
  ASSERT_EQ(decoded->height, 64);
  ASSERT_EQ(decoded->rgba.size(), original.rgba.size());
  long long totalError = 0;
  int worst = 0;
  for (size_t i = 0; i < original.rgba.size(); ++i) {
    if (i % 4 == 3) {
      ASSERT_EQ(decoded->rgba[i], 255) << "alpha at byte " << i;
      continue;
    }
    const int error = std::abs(int(decoded->rgba[i]) - int(original.rgba[i]));
    totalError += error;
    worst = std::max(worst, error);
  }
  // Alpha is left out of the sum, so the divisor counts three bytes in four: 24576 · 3 / 4 =
  // 18432.
  EXPECT_LT(double(totalError) / (original.rgba.size() * 3 / 4), 2.0);
  EXPECT_LE(worst, 16);
}

TEST(JpegRoundTrip, QualityChangesTheEncoding) {
  // Noise is full of fine detail to throw away, so a lower quality clearly shrinks the file.
  const Bitmap picture = NoiseImage(64, 64, 3);
  const Bytes low = EncodeJpeg(picture, 20);
  const Bytes high = EncodeJpeg(picture, 95);
  EXPECT_LT(low.size(), high.size());
  // Out-of-range qualities are clamped, not refused.
  EXPECT_EQ(EncodeJpeg(picture, 0), EncodeJpeg(picture, 1));
  EXPECT_EQ(EncodeJpeg(picture, 250), EncodeJpeg(picture, 100));
}

TEST(DecodeImage, ExpandsOtherPngLayoutsToRgba) {
  // One grey byte must become three equal colour channels and full alpha: 10 turns into 10, 10,
  // 10, 255.
  const Bytes gray = WritePng(PNG_FORMAT_GRAY, 2, 1, {10, 200});
  const std::optional<Bitmap> fromGray = DecodeImage(gray);
  ASSERT_TRUE(fromGray);
  EXPECT_EQ(fromGray->rgba, (Bytes{10, 10, 10, 255, 200, 200, 200, 255}));

  const Bytes rgb = WritePng(PNG_FORMAT_RGB, 1, 2, {1, 2, 3, 4, 5, 6});
  const std::optional<Bitmap> fromRgb = DecodeImage(rgb);
  ASSERT_TRUE(fromRgb);
  EXPECT_EQ(fromRgb->width, 1);
  EXPECT_EQ(fromRgb->height, 2);
  EXPECT_EQ(fromRgb->rgba, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(DecodeImage, ExpandsGrayJpegToRgba) {
  // An even grey survives JPEG to within a rounding step, and with no colour data the three
  // channels have to match exactly.
  const Bytes jpeg = WriteGrayJpeg(16, 8, std::vector<uint8_t>(16 * 8, 128));
  ASSERT_FALSE(jpeg.empty());
  const std::optional<Bitmap> decoded = DecodeImage(jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 16);
  EXPECT_EQ(decoded->height, 8);
  for (size_t i = 0; i < decoded->rgba.size(); i += 4) {
    ASSERT_NEAR(decoded->rgba[i], 128, 1);
    ASSERT_EQ(decoded->rgba[i + 1], decoded->rgba[i]);
    ASSERT_EQ(decoded->rgba[i + 2], decoded->rgba[i]);
    ASSERT_EQ(decoded->rgba[i + 3], 255);
  }
}

// --- Refused input -------------------------------------------------------------------------

struct BadInput {
  // Becomes part of the test's name, so it must be unique and made of characters GoogleTest
  // accepts there.
  std::string name;
  Bytes bytes;
};

// GoogleTest finds this overload by argument type and prints the name instead of dumping the
// file's bytes.
void PrintTo(const BadInput& input, std::ostream* os) {
  *os << input.name;
}

std::string BadInputName(const ::testing::TestParamInfo<BadInput>& info) {
  return info.param.name;
}

class DecodeRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(DecodeRefuses, ReturnsNothing) {
  EXPECT_FALSE(DecodeImage(GetParam().bytes));
}

// keep must not exceed the size, or the end iterator would run past the data.
Bytes Cut(const Bytes& bytes, size_t keep) {
  return Bytes(bytes.begin(), bytes.begin() + keep);
}

// Derives broken files from one valid PNG and one valid JPEG, next to inputs that were never
// images. Fixed seeds keep the bytes the same from run to run.
std::vector<BadInput> BadInputs() {
  const Bytes png = EncodePng(NoiseImage(40, 30, 11));
  const Bytes jpeg = EncodeJpeg(NoiseImage(40, 30, 12), 80);
  std::mt19937 rng(5);
  Bytes noise(2000);
  for (auto& b : noise) b = uint8_t(rng());
  const std::string html = "<html><body>Not Found</body></html>";

  auto join = [](Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Bytes jpegStart = {0xFF, 0xD8, 0xFF};

  std::vector<BadInput> cases = {
      {"Empty", {}},
      {"OneByte", {0x89}},
      {"Noise", noise},
      {"Html", Bytes(html.begin(), html.end())},
      {"PngSignatureOnly", Cut(png, 8)},
      {"JpegStartOnly", jpegStart},
      {"PngSignatureThenNoise", join(Cut(png, 8), noise)},
      {"JpegStartThenNoise", join(jpegStart, noise)},
  };

  // The PNG signature takes 8 bytes and the header chunk 25, so 33 ends just after the header and
  // 20 falls between its width and height. The closing chunk is 12 bytes long; losing it, or just
  // its last byte, already makes the file incomplete.
  const std::pair<const char*, size_t> pngCuts[] = {{"PngCutInHeader", 20},
                                                    {"PngCutAfterHeader", 33},
                                                    {"PngCutInPixelData", png.size() / 2},
                                                    {"PngWithoutEndChunk", png.size() - 12},
                                                    {"PngCutInEndChunk", png.size() - 1}};
  for (auto [name, keep] : pngCuts) cases.push_back({name, Cut(png, keep)});
  // A JPEG ends with a two-byte marker. Without it the scan data is whole, yet the file must still
  // count as truncated.
  const std::pair<const char*, size_t> jpegCuts[] = {{"JpegCutInHeader", 20},
                                                     {"JpegCutInTables", 200},
                                                     {"JpegCutInScan", jpeg.size() / 2},
                                                     {"JpegWithoutEndMarker", jpeg.size() - 2},
                                                     {"JpegCutInEndMarker", jpeg.size() - 1}};
  for (auto [name, keep] : jpegCuts) cases.push_back({name, Cut(jpeg, keep)});

  Bytes flipped = png;
  flipped[png.size() / 2] ^= 0x5A;  // inside the pixel data: its CRC no longer matches
  cases.push_back({"PngCorruptPixelData", flipped});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Inputs, DecodeRefuses, ::testing::ValuesIn(BadInputs()), BadInputName);

TEST(DecodeImage, SurvivesDamagedFiles) {
  // Whatever comes back must be a consistent picture; under the sanitizers, nothing else may
  // happen.
  std::mt19937 rng(99);
  for (const Bytes& original :
       {EncodePng(NoiseImage(24, 16, 4)), EncodeJpeg(NoiseImage(24, 16, 4), 85)}) {
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = original;
      const int flips = 1 + int(rng() % 8);
      // Offsets run from 4 to the last byte, so the first four bytes stay as they were and the
      // file still starts like its format.
      for (int i = 0; i < flips; ++i) damaged[4 + rng() % (damaged.size() - 4)] = uint8_t(rng());
      // Every third round also shortens the file, to between 4 bytes and one less than its full
      // length.
      if (round % 3 == 0) damaged.resize(4 + rng() % (damaged.size() - 4));
      const std::optional<Bitmap> decoded = DecodeImage(damaged);
      if (!decoded) continue;
      ASSERT_GT(decoded->width, 0);
      ASSERT_GT(decoded->height, 0);
      ASSERT_EQ(decoded->rgba.size(), size_t(decoded->width) * decoded->height * 4);
    }
  }
}

TEST(DecodeImage, RefusesPicturesBeyondTheSizeCap) {
  // One pixel past the limit in either direction; the other side is 1, which keeps the picture
  // small. The encoders have to accept it, so the refusal comes from the decoder.
  for (auto [w, h] : {std::pair{kMaxImageDimension + 1, 1}, {1, kMaxImageDimension + 1}}) {
    const Bitmap tooLarge = MakeImage(w, h, [](int, int) { return Pixel{1, 2, 3, 255}; });
    EXPECT_FALSE(DecodeImage(EncodePng(tooLarge))) << w << "x" << h;
    EXPECT_FALSE(DecodeImage(EncodeJpeg(tooLarge, 50))) << w << "x" << h;
  }
  // The limit itself is allowed.
  const Bitmap atCap = MakeImage(kMaxImageDimension, 1, [](int, int) {
    return Pixel{1, 2, 3, 255};
  });
  EXPECT_TRUE(DecodeImage(EncodePng(atCap)));
  EXPECT_TRUE(DecodeImage(EncodeJpeg(atCap, 50)));
}

// Bitwise CRC-32 as PNG uses it, starting from all ones and inverted at the end. The mask 0 - (crc
// & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is mixed in
// without a branch.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Highest byte first: 4097 in two bytes becomes 0x10, 0x01. The caller has to guarantee the room.
void PutBigEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

// The same file with a header that claims another size (and a CRC that matches it).
Bytes PngClaiming(Bytes png, uint32_t width, uint32_t height) {
  PutBigEndian(&png[16], width, 4);  // signature 8, IHDR length 4, type 4
  PutBigEndian(&png[20], height, 4);
  // The checksum covers the chunk type and 13 data bytes, 17 from offset 12. Left stale, it would
  // get the file refused for the wrong reason.
  PutBigEndian(&png[29], Crc32(&png[12], 17), 4);
  return png;
}

Bytes JpegClaiming(Bytes jpeg, uint16_t width, uint16_t height) {
  // Starts behind the two-byte start marker and searches for FF C0, the baseline frame header.
  // Marker, length and precision take 5 bytes, then come height and width with two each. The bound
  // keeps the last write, at i + 8, inside the buffer.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      PutBigEndian(&jpeg[i + 5], height, 2);
      PutBigEndian(&jpeg[i + 7], width, 2);
      return jpeg;
    }
  }
  // An unchanged file would make the refusal checks meaningless, so a missing header stops the
  // test.
  throw std::runtime_error("no baseline frame header");
}

// A few hundred bytes must not become a gigabyte of pixels, nor a grey picture the size of
// what the header claims: a header beyond the total cap is refused before any pixel memory is
// taken, and data too short for the size it claims is refused as truncated.
TEST(DecodeImage, RefusesHeadersTheDataDoesNotBackOrThatExceedThePixelCap) {
  const Bytes png = EncodePng(NoiseImage(16, 16, 3));
  const Bytes jpeg = EncodeJpeg(NoiseImage(16, 16, 3), 80);
  // Rewriting the true size must still give a readable file, which shows that the refusals below
  // come from the claimed size and not from the edit.
  ASSERT_TRUE(DecodeImage(PngClaiming(png, 16, 16)));
  ASSERT_TRUE(DecodeImage(JpegClaiming(jpeg, 16, 16)));
  // Two kinds of claim: 4097 · 4096 is one column more than the 4096 · 4096 accepted below, while
  // 1024 · 1024 and 16 · 17 are far smaller but ask for more rows than the data holds.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"png 16384x16384", PngClaiming(png, 16384, 16384)},
      {"png 4097x4096", PngClaiming(png, 4097, 4096)},
      {"png 1024x1024 from 16x16 data", PngClaiming(png, 1024, 1024)},
      {"png 16x17 from 16x16 data", PngClaiming(png, 16, 17)},
      {"jpeg 16384x16384", JpegClaiming(jpeg, 16384, 16384)},
      {"jpeg 4096x4097", JpegClaiming(jpeg, 4096, 4097)},
      {"jpeg 1024x1024 from 16x16 data", JpegClaiming(jpeg, 1024, 1024)},
      {"jpeg 16x64 from 16x16 data", JpegClaiming(jpeg, 16, 64)},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeImage(c.bytes)) << c.name;

  // Exactly 4096 · 4096 pixels, 64 MiB of RGBA, must still decode, so the cap is inclusive.
  Bitmap atPixelCap;
  atPixelCap.width = atPixelCap.height = 4096;
  atPixelCap.rgba.assign(size_t(4096) * 4096 * 4, 200);
  EXPECT_TRUE(DecodeImage(EncodePng(atPixelCap)));
}

TEST(DecodeImage, KeepsJpegWithStrayBytesBetweenSegments) {
  // Some encoders leave padding between header segments; libjpeg warns but the picture is whole.
  const Bytes clean = EncodeJpeg(SmoothImage(32, 16), 90);
  Bytes padded = clean;
  // Bytes 4 and 5 hold the first segment's length, which counts itself but not the marker before
  // it. A length of 16 therefore puts the next marker at 20.
  const size_t afterFirstSegment = 4 + (size_t(padded[4]) << 8 | padded[5]);
  ASSERT_EQ(padded[afterFirstSegment], 0xFF);
  // None of the inserted bytes is 0xFF, so they cannot be taken for a marker.
  padded.insert(padded.begin() + afterFirstSegment, {0x00, 0x17, 0x00});
  const std::optional<Bitmap> expected = DecodeImage(clean);
  const std::optional<Bitmap> decoded = DecodeImage(padded);
  ASSERT_TRUE(expected);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 32);
  EXPECT_EQ(decoded->height, 16);
  EXPECT_EQ(decoded->rgba, expected->rgba);
}

TEST(Encoders, RefuseImagesWhosePixelsDoNotMatchTheirSize) {
  Bitmap empty;
  // One byte short: 63 where 4 · 4 pixels need 64.
  Bitmap shortBuffer = NoiseImage(4, 4, 2);
  shortBuffer.rgba.pop_back();
  for (Bitmap* bad : {&empty, &shortBuffer}) {
    EXPECT_THROW(EncodePng(*bad), std::invalid_argument);
    EXPECT_THROW(EncodeJpeg(*bad, 75), std::invalid_argument);
    EXPECT_THROW(ResizeBilinear(*bad, 2, 2), std::invalid_argument);
  }
}

// --- Bilinear resize -----------------------------------------------------------------------

struct ResizeCase {
  std::string name;
  Bitmap source;
  int width, height;
  std::vector<uint8_t> expectedReds;  // row by row
};

void PrintTo(const ResizeCase& c, std::ostream* os) {
  *os << c.name;
}

class ResizeValues : public ::testing::TestWithParam<ResizeCase> {};

// Output pixel i samples the source at (i + 0.5) · source / target - 0.5, held to the edges, along
// both axes.
TEST_P(ResizeValues, SamplesAtPixelCentres) {
  const ResizeCase& c = GetParam();
  const Bitmap out = ResizeBilinear(c.source, c.width, c.height);
  ASSERT_EQ(out.width, c.width);
  ASSERT_EQ(out.height, c.height);
  EXPECT_EQ(Reds(out), c.expectedReds);
}

// Halving 4 to 2 samples at 0.5 and 2.5, giving 50 and 227.5, which rounds up to 228. A single
// output pixel sits in the middle of the 2 x 2 source and is the mean of the four: 340 / 4 = 85.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeValues,
    ::testing::Values(
        // Centres of 4 pixels over 2 sit at -0.25, 0.25, 0.75 and 1.25 source pixels; the outer
        // two clamp to the edge.
        ResizeCase{"Widen2To4", Gray(2, 1, {0, 255}), 4, 1, {0, 64, 191, 255}},
        ResizeCase{"Heighten2To4", Gray(1, 2, {0, 255}), 1, 4, {0, 64, 191, 255}},
        ResizeCase{"Widen2To3", Gray(2, 1, {0, 90}), 3, 1, {0, 45, 90}},
        ResizeCase{"Halve4To2", Gray(4, 1, {0, 100, 200, 255}), 2, 1, {50, 228}},
        ResizeCase{"ToOnePixelAveragesCentre", Gray(2, 2, {0, 100, 200, 40}), 1, 1, {85}},
        ResizeCase{"Square2To3",
                   Gray(2, 2, {0, 60, 120, 180}),
                   3,
                   3,
                   {0, 30, 60, 60, 90, 120, 120, 150, 180}},
        ResizeCase{"SameSizeIsIdentity", Gray(3, 2, {9, 8, 7, 6, 5, 4}), 3, 2, {9, 8, 7, 6, 5, 4}},
        ResizeCase{"OnePixelFills", Gray(1, 1, {77}), 3, 2, {77, 77, 77, 77, 77, 77}}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

TEST(ResizeBilinear, BlendsEveryChannelIndependently) {
  Bitmap source;
  source.width = 2;
  source.height = 1;
  source.rgba = {0, 255, 10, 0, 255, 0, 30, 200};
  const Bitmap out = ResizeBilinear(source, 4, 1);
  // Output pixel 1 sits at 0.25: red 63.75, green 191.25, blue 15, alpha 50. The left pixel has
  // alpha 0 and still gives three quarters of the colour, so colours are not weighted by alpha.
  EXPECT_EQ(At(out, 1, 0), (Pixel{64, 191, 15, 50}));
  EXPECT_EQ(At(out, 2, 0), (Pixel{191, 64, 25, 150}));
}

TEST(ResizeBilinear, CacheSizesFromLargePictures) {
  // 800 x 600 capped at 128 high is stored 170 x 128; a one-row picture keeps its colour.
  const Bitmap down = ResizeBilinear(SmoothImage(800, 600), 170, 128);
  // 800 · 128 / 600 is 170.67, cut down to 170.
  EXPECT_EQ(down.width, 170);
  EXPECT_EQ(down.height, 128);
  EXPECT_EQ(down.rgba.size(), size_t(170) * 128 * 4);

  // With a single source row there is no neighbour to blend in, so no stretch may alter the value.
  const Bitmap stripe = ResizeBilinear(Gray(1, 1, {200}), 1, 500);
  EXPECT_EQ(Reds(stripe), std::vector<uint8_t>(500, 200));
}

TEST(ResizeBilinear, RefusesBadSizes) {
  const Bitmap source = Gray(2, 2, {1, 2, 3, 4});
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 3}, {kMaxImageDimension + 1, 1}}) {
    EXPECT_THROW(ResizeBilinear(source, w, h), std::invalid_argument) << w << "x" << h;
  }
}

TEST(ResizeBilinear, SameResultWhateverTheWorkerCount) {
  const Bitmap source = NoiseImage(1200, 900, 42);
  // One size enlarges, the other shrinks. Most of the worker counts do not divide 1333 or 217 rows
  // evenly, so a mistake where two shares meet would change bytes.
  for (auto [w, h] : {std::pair{1900, 1333}, {301, 217}}) {
    const Bitmap single = ResizeBilinear(source, w, h, 1);
    // Zero is accepted too and must give the same bytes as one worker.
    for (int workers : {0, 2, 3, 7, 16}) {
      EXPECT_EQ(ResizeBilinear(source, w, h, workers).rgba, single.rgba)
          << w << "x" << h << " with " << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace sp

namespace sp {
namespace {

// Both ways of renewing a texture's pixels check the buffer against the size, and each renewal
// counts as a change; a copy with a mismatched buffer leaves the texture as it was.
TEST(TexturePixels, SetAndCopyCheckTheBufferAndCountTheChange) {
  Texture texture("t", 2, 2);
  const std::uint64_t start = texture.version();
  // 24 bytes fit 3 x 2 but not the 2 x 2 tried below, which needs 16.
  const std::vector<std::uint8_t> frame(3 * 2 * 4, 7);
  texture.CopyPixels(3, 2, frame);
  EXPECT_EQ(texture.width(), 3);
  EXPECT_EQ(texture.pixels(), frame);
  EXPECT_EQ(texture.version(), start + 1);
  EXPECT_THROW(texture.CopyPixels(2, 2, frame), std::invalid_argument);
  EXPECT_THROW(texture.SetPixels(2, 2, frame), std::invalid_argument);
  EXPECT_EQ(texture.width(), 3);
  EXPECT_EQ(texture.pixels(), frame);
  // The two refused calls did not count as changes.
  EXPECT_EQ(texture.version(), start + 1);
  texture.SetPixels(1, 1, {1, 2, 3, 4});
  EXPECT_EQ(texture.pixels(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(texture.version(), start + 2);
}

// A texture that shares another's pixels, a copy of it and a kept buffer all hold the same bytes
// as they were, whatever either texture does next: a change never writes into a shared buffer.
TEST(TexturePixels, SharedPixelsStayAsTheyWereThroughEveryChange) {
  std::vector<std::uint8_t> frame(4 * 3 * 4);
  // Steps of 7 wrap past 255, yet the 48 values stay distinct, so a byte in the wrong place would
  // show.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint8_t(i * 7);
  const std::vector<std::uint8_t> png = EncodePng(Bitmap{2, 2, std::vector<std::uint8_t>(16, 50)});
  const std::vector<std::uint8_t> other(4 * 3 * 4, 1);
  // The 2 x 6 copy needs 48 bytes, just as 4 x 3 does, so a buffer of fitting length must not lead
  // the texture to write into shared memory.
  const std::vector<std::pair<const char*, std::function<void(Texture&)>>> changes = {
      {"copy of the same size", [&](Texture& t) { t.CopyPixels(4, 3, other); }},
      {"copy of another size", [&](Texture& t) { t.CopyPixels(2, 6, other); }},
      {"set", [&](Texture& t) { t.SetPixels(4, 3, other); }},
      {"resize", [](Texture& t) { t.Resize(8, 6); }},
      {"load", [&](Texture& t) { ASSERT_TRUE(t.LoadImage(png)); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Texture camera("camera", 4, 3);
    camera.CopyPixels(4, 3, frame);
    Texture snapshot("snapshot");
    const std::uint64_t start = snapshot.version();
    snapshot.SharePixels(camera);
    EXPECT_EQ(snapshot.version(), start + 1);
    EXPECT_EQ(snapshot.width(), 4);
    EXPECT_EQ(snapshot.height(), 3);
    EXPECT_EQ(snapshot.pixels().data(), camera.pixels().data()) << "shared, not copied";
    const Texture copy = camera;
    // From here the camera, the snapshot, the copy and this handle hold the frame's bytes.
    const SharedPixels kept = camera.sharedPixels();

    // The texture that lent its pixels changes first; the other holders must keep the old frame.
    change(camera);
    EXPECT_NE(camera.pixels(), frame);
    EXPECT_EQ(snapshot.pixels(), frame);
    EXPECT_EQ(snapshot.width(), 4);
    EXPECT_EQ(copy.pixels(), frame);
    EXPECT_EQ(*kept, frame);

    // Now the borrower changes, while the copy and the handle still hold the frame. Neither side
    // of the sharing may write into it.
    change(snapshot);
    EXPECT_EQ(copy.pixels(), frame);
    EXPECT_EQ(*kept, frame);
  }
}

}  // namespace
}  // namespace sp
