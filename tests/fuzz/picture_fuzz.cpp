// The picture decoders on any bytes a server or a file could hold. A picture that decodes is
// consistent and within the total-pixel cap; the run's malloc limit (fuzz.sh) catches a decoder
// that takes more memory than the cap allows.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/picture/image.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<sp::Bitmap> image = sp::DecodeImage(std::span(data, size));
  if (!image) return 0;
  FUZZ_CHECK(image->width > 0 && image->height > 0, "%dx%d", image->width, image->height);
  FUZZ_CHECK(image->width <= sp::kMaxImageDimension && image->height <= sp::kMaxImageDimension &&
                 (long long)image->width * image->height <= sp::kMaxImagePixels,
             "%dx%d", image->width, image->height);
  FUZZ_CHECK(image->rgba.size() == size_t(image->width) * size_t(image->height) * 4, "%zu bytes",
             image->rgba.size());
  return 0;
}
