// stickerhost-png-compare: checks that two renderers drew the same screens. For every picture the
// scripts' `screenshot` commands name, the copy below FOLDER_A and the one below FOLDER_B must
// have the same size and agree: a pixel differs when one of its colour channels is more than
// --channel apart, and at most --share of the pixels may differ. With --skip-loading, pictures
// whose file name says "loading" (a screen pictured on purpose while it loads) are left out.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "script.h"

namespace {

namespace fs = std::filesystem;

// The pixels are RGBA, four bytes each and row after row without padding, so equal sizes mean that
// the same index is the same pixel in both pictures.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// An empty result covers both a missing file and one libpng cannot decode.
std::optional<Picture> ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return std::nullopt;
  // Asking for one fixed format makes files stored in different ways, for instance with and
  // without alpha, comparable byte by byte. It must be set before the buffer size is worked out
  // from it.
  image.format = PNG_FORMAT_RGBA;
  Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

int Usage() {
  std::cerr << "usage: stickerhost-png-compare [--skip-loading] [--channel N] [--share FRACTION] "
               "FOLDER_A FOLDER_B SCRIPT...\n"
               "Compares each picture the scripts' screenshot commands name, below FOLDER_A and\n"
               "FOLDER_B: a pixel differs when a channel is more than N apart (default 48); at\n"
               "most FRACTION of the pixels may differ (default 0.02). --skip-loading leaves out\n"
               "the pictures whose file name says \"loading\".\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int channel = 48;
  double share = 0.02;
  bool skipLoading = false;
  while (!args.empty() && args[0] == "--skip-loading") {
    skipLoading = true;
    args.erase(args.begin());
  }
  while (args.size() >= 2 && (args[0] == "--channel" || args[0] == "--share")) {
    if (args[0] == "--channel")
      channel = std::atoi(args[1].c_str());
    else
      share = std::atof(args[1].c_str());
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 3 || channel < 0 || !(share >= 0)) return Usage();
  const fs::path a = args[0], b = args[1];
  std::vector<fs::path> files;
  for (size_t i = 2; i < args.size(); ++i) {
    std::ifstream in(args[i], std::ios::binary);
    if (!in) {
      std::cerr << "stickerhost-png-compare: cannot read " << args[i] << "\n";
      return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      for (const sp::host::Command& command : sp::host::ParseScript(text, {}))
        if (auto* shot = std::get_if<sp::host::Screenshot>(&command.action))
          // A screen pictured while it loads says so in its name.
          if (!skipLoading ||
              fs::path(shot->path).filename().string().find("loading") == std::string::npos)
            files.push_back(shot->path);
    } catch (const std::exception& e) {
      std::cerr << "stickerhost-png-compare: " << args[i] << ": " << e.what() << "\n";
      return 2;
    }
  }
  bool ok = true;
  for (const fs::path& file : files) {
    const std::optional<Picture> pa = ReadPng(a / file), pb = ReadPng(b / file);
    if (!pa || !pb) {
      std::cout << "FAILED: " << file.string() << " is missing or not a PNG below "
                << (pa ? b : a).string() << "\n";
      ok = false;
      continue;
    }
    if (pa->width != pb->width || pa->height != pb->height) {
      std::cout << "FAILED: " << file.string() << " has two sizes\n";
      ok = false;
      continue;
    }
    size_t different = 0;
    int largest = 0;
    // Where they differ, so a failure points at the element that did.
    int left = pa->width, top = pa->height, right = -1, bottom = -1;
    for (size_t i = 0; i + 3 < pa->rgba.size(); i += 4) {
      int worst = 0;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(pa->rgba[i + c] - pb->rgba[i + c]));
      largest = std::max(largest, worst);
      if (worst > channel) {
        ++different;
        const int x = static_cast<int>(i / 4) % pa->width, y = static_cast<int>(i / 4) / pa->width;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    const double found = static_cast<double>(different) / static_cast<double>(pa->rgba.size() / 4);
    const bool agree = found <= share;
    std::cout << (agree ? "ok: " : "FAILED: ") << file.string() << ": " << std::fixed
              << std::setprecision(2) << found * 100 << " % of the pixels differ by more than "
              << channel << " (at most " << share * 100 << " %), largest difference " << largest;
    if (different > 0)
      std::cout << ", within x " << left << ".." << right << ", y " << top << ".." << bottom
                << " from the top left";
    std::cout << "\n";
    ok = ok && agree;
  }
  return ok ? 0 : 1;
}
