// Picture downloads from a server that misbehaves: each request ends with the fallback, an error
// line, and nothing in the cache, so a later start does not serve a broken or oversized file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/picture/image.h"
#include "shared_ui/downloader_utils.h"
#include "support/engine_fixture.h"
#include "support/hostile_server.h"

namespace sp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A real picture, so that only the way it is served is at fault.
std::string Sticker() {
  Bitmap image{40, 30, {}};
  for (int i = 0; i < 40 * 30; ++i) image.rgba.insert(image.rgba.end(), {uint8_t(i), 9, 99, 255});
  return AsText(EncodePng(image));
}

// A small, complete PNG whose header claims 16384 x 16384: a gigabyte once decoded.
std::string PixelBomb() {
  std::string png = Sticker();
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + size_t(i)] = char(v >> (24 - 8 * i));
  };
  put(16, 16384);
  put(20, 16384);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 12; i < 29; ++i) {
    crc ^= uint8_t(png[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put(29, ~crc);
  return png;
}

class HostileDownloadTest : public testing::EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    data_ = fs::temp_directory_path() /
            ("sp_hostile_download_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(data_);
    settings.dataFolder = data_.string();
  }
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("StartScene", [](Scene& s) {
      s.CreateObject("DownloaderUtils").AddComponent<DownloaderUtils>();
    });
    engine->scenes().LoadScene("StartScene");
    engine->Frame(1.0 / 30);
    ASSERT_TRUE(DownloaderUtils::instance);
    fallback_ = engine->Service<TextureStore>().Create("fallback");
  }
  void TearDown() override {
    EngineTest::TearDown();
    fs::remove_all(data_);
  }

  struct Delivery {
    int calls = 0;
    TexturePtr texture;
  };
  std::shared_ptr<Delivery> Start(const std::string& url, const std::string& name) {
    auto d = std::make_shared<Delivery>();
    DownloaderUtils::instance->PerformDownloadAsync(url, name, fallback_, 0, [d](TexturePtr t) {
      ++d->calls;
      d->texture = std::move(t);
    });
    return d;
  }
  void FramesFor(std::chrono::milliseconds span, const std::function<bool()>& done = nullptr) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end && !(done && done())) {
      engine->Frame(1.0 / 30);
      std::this_thread::sleep_for(2ms);
    }
  }
  // The cache folder holds only what a test put there on purpose: no file, no temporary.
  bool CacheEmpty() const {
    const fs::path folder = data_ / "hostile";
    return !fs::exists(folder) || fs::is_empty(folder);
  }

  fs::path data_;
  TexturePtr fallback_;
};

TEST_F(HostileDownloadTest, EachMisbehaviourEndsWithTheFallbackAndNothingCached) {
  testing::HostileServer server(Sticker());
  testing::HostileServer bomb(PixelBomb());
  const std::string cases[] = {
      server.Url("/cut"),         server.Url("/huge"),         server.Url("/loop"),
      server.Url("/long-length"), server.Url("/short-length"), server.Url("/html"),
      bomb.Url("/sticker.png"),
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    errors.clear();
    auto d = Start(url, "hostile/sticker.png");
    FramesFor(20s, [&] { return d->calls > 0; });
    ASSERT_EQ(d->calls, 1);
    EXPECT_EQ(d->texture, fallback_);
    const bool told = !errors.empty() || Logged("error: ");
    EXPECT_TRUE(told) << "no line tells of the failure";
    EXPECT_TRUE(CacheEmpty());
  }
  // The same name from a good server is fetched afresh, not served from a broken file.
  auto good = Start(server.Url("/sticker.png"), "hostile/sticker.png");
  FramesFor(20s, [&] { return good->calls > 0; });
  ASSERT_TRUE(good->texture);
  EXPECT_EQ(good->texture->width(), 40);
  EXPECT_TRUE(fs::exists(data_ / "hostile/sticker.png"));
}

TEST_F(HostileDownloadTest, AServerThatHangsLeavesNothingCached) {
  testing::HostileServer server(Sticker());
  auto silent = Start(server.Url("/silent"), "hostile/silent.png");
  auto trickle = Start(server.Url("/trickle"), "hostile/trickle.png");
  FramesFor(500ms);
  EXPECT_EQ(silent->calls, 0);
  EXPECT_EQ(trickle->calls, 0);
  EXPECT_TRUE(CacheEmpty());
  engine.reset();  // aborts both
  EXPECT_LE(silent->calls, 1);
  EXPECT_LE(trickle->calls, 1);
  EXPECT_TRUE(CacheEmpty());
}

}  // namespace
}  // namespace sp
