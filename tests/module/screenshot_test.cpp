// Pictures of the current frame and taps on the interface, through the public APIs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module/module_fixture.h"
#include "stickerplay/stickerplay.h"

namespace sp::testing {
namespace {

namespace fs = std::filesystem;

// Every test here starts from a module that has already run two frames; those that need known
// content call OpenRtl afterwards.
class ScreenshotTest : public ModuleTest {
 protected:
  void SetUp() override {
    Create();
    Frames(2);
  }
  // The right-to-left scene: light panels under dark text.
  void OpenRtl() {
    Send("TESTRTL_SetupScene");
    Frames(3);
    ASSERT_TRUE(module->SetText("Input", "Hello"));
  }
};

TEST_F(ScreenshotTest, RenderFrameGivesOpaquePixelsOfTheRequestedSize) {
  OpenRtl();
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(module->RenderFrame(54, 96, rgba));
  ASSERT_EQ(rgba.size(), 54u * 96u * 4u);
  // Alpha is the fourth byte of each RGBA pixel, so the walk starts at 3 and steps by 4; dividing
  // by 4 turns the byte index back into a pixel number.
  for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "pixel " << i / 4;
  // The right-to-left scene's background is light.
  EXPECT_GT(rgba[0], 200);
}

TEST_F(ScreenshotTest, SidesOutsideTheLimitsAreRefused) {
  // Three filler bytes: the size check after the loop shows that a refused call leaves the
  // caller's vector at its old length.
  std::vector<uint8_t> rgba{1, 2, 3};
  for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {16385, 10}}) {
    EXPECT_FALSE(module->RenderFrame(w, h, rgba)) << w << " x " << h;
    EXPECT_FALSE(module->Screenshot(::testing::TempDir() + "never.png", w, h));
  }
  EXPECT_EQ(rgba.size(), 3u);
}

TEST_F(ScreenshotTest, AScreenshotIsAPngFileAndAMissingFolderFailsIt) {
  OpenRtl();
  const fs::path file = fs::path(::testing::TempDir()) / "sp_screenshot_test.png";
  // A picture left by an earlier run would otherwise satisfy the read below.
  fs::remove(file);
  ASSERT_TRUE(module->Screenshot(file.string()));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The PNG signature (8 bytes) and the IHDR chunk (25) make 33, so a longer file certainly holds
  // the width at bytes 16 to 19 and the height at 20 to 23. The low two bytes are enough: 540 is 2
  // * 256 + 28.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // 540 x 960 by default, big-endian in the header.
  EXPECT_EQ(static_cast<unsigned char>(bytes[18]) * 256 + static_cast<unsigned char>(bytes[19]),
            540);
  EXPECT_EQ(static_cast<unsigned char>(bytes[22]) * 256 + static_cast<unsigned char>(bytes[23]),
            960);
  fs::remove(file);
  EXPECT_FALSE(
      module->Screenshot((fs::path(::testing::TempDir()) / "no" / "such" / "a.png").string()));
}

TEST_F(ScreenshotTest, ATapOnNoButtonPressesNothing) {
  OpenRtl();
  EXPECT_FALSE(module->PressAt(540, 960));
  EXPECT_FALSE(module->PressAt(-5, 1e9f));
}

TEST_F(ScreenshotTest, TheCInterfaceChecksItsBuffer) {
  module.reset();
  sp_settings settings;
  sp_settings_init(&settings);
  // The settings hold a bare pointer into this string, so it has to stay alive and unchanged while
  // they are in use.
  const std::string data = ::testing::TempDir() + "sp_screenshot_c";
  settings.data_folder = data.c_str();
  sp_module* m = sp_module_create(&settings, nullptr, 0);
  ASSERT_NE(m, nullptr);
  sp_module_frame(m, 1.0 / 30);
  std::vector<uint8_t> buffer(8 * 8 * 4);
  EXPECT_EQ(sp_module_render_frame(m, 8, 8, buffer.data(), buffer.size()), 1);
  // 8 x 8 pixels of 4 bytes need 256; a stated size of 255 must be refused.
  EXPECT_EQ(sp_module_render_frame(m, 8, 8, buffer.data(), buffer.size() - 1), 0);
  EXPECT_EQ(sp_module_render_frame(m, 8, 8, nullptr, buffer.size()), 0);
  EXPECT_EQ(sp_module_screenshot(m, nullptr, 8, 8), 0);
  EXPECT_EQ(sp_module_press_at(m, 1, 1), 0);
  EXPECT_EQ(sp_module_press_at(nullptr, 1, 1), 0);
  sp_module_destroy(m);
}

}  // namespace
}  // namespace sp::testing
