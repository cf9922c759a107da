// stickerhost-png-check: checks the pictures that scripts' `screenshot` commands wrote. Each must
// be a PNG that is not blank (one colour nearly everywhere), and no two pictures of one script may
// show the same screen. Pictures of different scripts may be alike: the same screens in another
// language differ only in their words.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "script.h"

namespace {

namespace fs = std::filesystem;

// A picture whose commonest colour covers more than this is blank.
constexpr double kMaxCommonShare = 0.97;
// Two pictures are the same screen when fewer of their pixels differ than this.
constexpr double kMinDifferentShare = 0.01;
// How far apart a colour channel may be before the pixel counts as different: 100 and 124 are
// alike, 100 and 125 are not. Small differences in shading thus do not make two pictures different
// screens.
constexpr int kChannelTolerance = 24;

struct Picture {
  fs::path path;
  int width = 0, height = 0;
  // Four bytes per pixel, without padding between rows, so the loops below can step through it by
  // 4.
  std::vector<uint8_t> rgba;
  int script = 0;  // which of the scripts took it
};

// Gives nullopt both for a file that cannot be opened and for one that is no readable PNG; the
// caller reports the two alike.
std::optional<Picture> ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return std::nullopt;
  // Has to be set before PNG_IMAGE_SIZE, which works out the buffer from format, width and height.
  // libpng then converts whatever the file holds, such as grey or palette pictures, to this
  // layout.
  image.format = PNG_FORMAT_RGBA;
  Picture picture{path, static_cast<int>(image.width), static_cast<int>(image.height), {}, 0};
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

// Counts exact colours, leaving alpha out: red, green and blue are packed into one key, so (1, 2,
// 3) becomes 1 + 2 * 256 + 3 * 65536 = 197121. A picture without pixels gives 1.0 and so counts as
// blank.
double CommonestShare(const Picture& p) {
  std::unordered_map<uint32_t, size_t> counts;
  size_t most = 0;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    const uint32_t key = p.rgba[i] | (p.rgba[i + 1] << 8) | (p.rgba[i + 2] << 16);
    // The maximum is kept up to date while counting, which saves a second pass over the map.
    most = std::max(most, ++counts[key]);
  }
  const size_t pixels = p.rgba.size() / 4;
  return pixels ? static_cast<double>(most) / static_cast<double>(pixels) : 1.0;
}

// Pictures of unequal size count as wholly different, which also keeps the loop from reading past
// the end of the smaller one. Alpha is not compared.
double DifferentShare(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  size_t different = 0;
  for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > kChannelTolerance) {
        // One channel is enough; the break keeps a pixel from being counted up to three times.
        ++different;
        break;
      }
  const size_t pixels = a.rgba.size() / 4;
  return pixels ? static_cast<double>(different) / static_cast<double>(pixels) : 0.0;
}

std::string Percent(double share) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << share * 100 << " %";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: stickerhost-png-check SCRIPT...\n"
                 "Checks every picture the scripts' screenshot commands name (relative to the\n"
                 "working folder, as stickerhost writes them): each must be a PNG that is not\n"
                 "blank, and the pictures of each script must differ from each other.\n";
    return 2;
  }
  // Each picture with the position of its script among the arguments, which later decides what is
  // compared with what.
  std::vector<std::pair<fs::path, int>> files;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "stickerhost-png-check: cannot read " << argv[i] << "\n";
      return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      // Only screenshot commands matter; get_if gives null for the others.
      for (const sp::host::Command& command : sp::host::ParseScript(text, {}))
        if (auto* shot = std::get_if<sp::host::Screenshot>(&command.action))
          files.emplace_back(shot->path, i);
    } catch (const std::exception& e) {
      std::cerr << "stickerhost-png-check: " << argv[i] << ": " << e.what() << "\n";
      return 2;
    }
  }

  bool ok = true;
  std::vector<Picture> pictures;
  // A failure only clears `ok`, so one run reports every bad picture.
  for (const auto& [file, script] : files) {
    std::optional<Picture> picture = ReadPng(file);
    if (!picture) {
      std::cout << "FAILED: " << file.string() << " is missing or not a PNG\n";
      ok = false;
      // A picture that could not be read has nothing to compare and is left out of the pairs
      // below, while a blank one stays in.
      continue;
    }
    const double common = CommonestShare(*picture);
    // Exactly 97 % still passes: of 100 pixels, 97 of one colour are accepted and 98 are not.
    if (common > kMaxCommonShare) {
      std::cout << "FAILED: " << file.string() << " is blank: one colour covers " << Percent(common)
                << "\n";
      ok = false;
    }
    picture->script = script;
    pictures.push_back(std::move(*picture));
  }
  // j starts behind i, so each pair is looked at once and no picture meets itself: three pictures
  // of one script make three pairs.
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j) {
      if (pictures[i].script != pictures[j].script) continue;
      const double share = DifferentShare(pictures[i], pictures[j]);
      // With 1000 pixels, 9 differing ones mean the same screen and 10 are enough to pass.
      if (share < kMinDifferentShare) {
        std::cout << "FAILED: " << pictures[i].path.string() << " and " << pictures[j].path.string()
                  << " show the same screen (" << Percent(share) << " of the pixels differ)\n";
        ok = false;
      }
    }
  if (!ok) return 1;
  std::cout << "ok: " << pictures.size() << " pictures, none blank, all of each script different\n";
  return 0;
}
