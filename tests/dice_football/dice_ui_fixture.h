/*
 * Serves pictures generated on request from a local HTTP thread and drives the engine against it,
 * so downloads run through real network code. Setup starts the server before loading the start
 * scene, then clears the logs so that a test sees only its own. Record builders turn server paths
 * into full addresses, and stickers in clubs and collections are linked by equal ids. Request
 * counts are shared between the server's threads and the test under a mutex. Teardown stops the
 * engine first, then the server, and finally deletes the cache folder.
 */
#pragma once
// The dashboard, club choice and players panel tests' common ground: an engine whose start scene
// holds the bridge, the localisation manager and the downloader, a picture server on 127.0.0.1,
// a fresh cache folder per test, and builders for the game's records.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "dice_football/records.h"
#include "engine/core/engine.h"
#include "engine/picture/texture.h"
#include "engine/ui/ui.h"
#include "localisation/localization_manager.h"
#include "shared_ui/downloader_utils.h"
#include "support/engine_fixture.h"

namespace sp::testing {

// Hosts routines in place of the scene controller.
class RoutineHost : public Component {
 public:
  SP_COMPONENT(RoutineHost)
};

// Describes one entry of a collection. Ownership ends up in the record's scanFlag, and the picture
// path is completed with the server's address.
struct StickerSpec {
  std::string id;
  bool owned = true;
  std::string picture;  // server path of banner_mid, e.g. "/png/s1_40x60.png"
};

// The sticker ids should match ids used in a Collection when a test wants the two records to refer
// to the same sticker.
struct ClubSpec {
  std::string name;
  std::string color;
  std::string logo;  // server path
  std::vector<std::string> stickerIds;
  int values = 6;  // entries of actions_values of every sticker
};

class DiceUiTest : public EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    settings.developmentBuild = true;
    // The process id and test name keep test programs running side by side out of each other's
    // folders. Anything left there by an earlier run is removed, so every test starts with an
    // empty cache.
    base_ = std::filesystem::temp_directory_path() /
            ("sp_diceui_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    settings.dataFolder = (base_ / "data").string();
  }

  void SetUp() override {
    EngineTest::SetUp();
    // "/png/<any>_<W>x<H>.png": a picture of that size; "/missing/...": 404.
    server_.Get(R"(/png/[\w.-]+_(\d+)x(\d+)\.png)", [this](const httplib::Request& req,
                                                           httplib::Response& res) {
      Hit(req.path);
      // The two groups of the route pattern are width and height: "/png/s1_40x60.png" gives a
      // picture 40 wide and 60 high.
      res.set_content(Png(std::stoi(req.matches[1]), std::stoi(req.matches[2])), "image/png");
    });
    server_.Get(R"(/missing/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // Failed requests are counted as well, so a test can see whether a missing picture was asked
      // for again.
      Hit(req.path);
      res.status = 404;
      res.set_content("no such picture", "text/plain");
    });
    // Binding happens here and not on the thread, so the port is known before any address is built
    // from it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // Listening blocks this thread until the server is stopped. The wait that follows keeps the
    // test from sending requests before the server runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    engine->scenes().Register("StartScene", [](Scene& s) {
      s.CreateObject("Bridge").AddComponent<Bridge>();
      s.CreateObject("LocalizationManager").AddComponent<LocalizationManager>();
      s.CreateObject("DownloaderUtils").AddComponent<DownloaderUtils>();
    });
    engine->scenes().LoadScene("StartScene");
    engine->Frame(1.0 / 30);
    ASSERT_TRUE(DownloaderUtils::instance);
    ASSERT_TRUE(LocalizationManager::instance);
    fallback = std::make_shared<Texture>("fallback");
    logs.clear();
    errors.clear();
  }

  void TearDown() override {
    EngineTest::TearDown();
    // Stopping makes the listening call return; without it the join below would wait forever.
    server_.stop();
    thread_.join();
    std::error_code ec;
    // The error code overload reports a failed removal without throwing, so leftover files cannot
    // fail a test.
    std::filesystem::remove_all(base_, ec);
  }

  // Loads a scene of the test's own; the start scene's objects stay.
  void LoadScene(const std::function<void(Scene&)>& build) {
    // Numbered names let one test load several scenes without registering the same name twice.
    const std::string name = "DiceUi" + std::to_string(++scenes_);
    engine->scenes().Register(name, build);
    engine->scenes().LoadScene(name);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Looking up a path that was never requested adds it with a count of 0, which is why this
    // method is not const.
    return hits_[path];
  }
  std::string CachePath(const std::string& localName) const {
    return (base_ / "data" / localName).string();
  }

  // Frames of real time (network answers arrive in real time) until `done`; false after 10 s.
  bool FramesUntil(const std::function<bool()>& done, double dt = 1.0 / 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline and before the first frame, so something already
    // true costs no frame.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->Frame(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Game time, in frames of `dt`.
  void Advance(double seconds, double dt = 0.01) {
    // The small margin absorbs rounding in the sum: ten steps of 0.01 can end just under 0.1 and
    // would otherwise cause an eleventh frame. A time that is not a whole number of steps is
    // rounded up, so 0.025 takes three frames.
    for (double t = 0; t < seconds - 1e-9; t += dt) engine->Frame(dt);
  }

  std::shared_ptr<GSCollectionConfigData> Collection(const std::string& id,
                                                     const std::vector<StickerSpec>& stickers) {
    auto config = std::make_shared<GSCollectionConfigData>();
    config->collectionId = id;
    // The container is created even for an empty list, so the record has no stickers rather than
    // no sticker data.
    config->stickers.emplace();
    for (const auto& s : stickers) {
      auto sticker = std::make_shared<GSCollectionStickerData>();
      sticker->progressive = s.id;
      sticker->banner_mid = Url(s.picture);
      sticker->scanFlag = s.owned;
      config->stickers->Add(s.id, sticker);
    }
    return config;
  }
  std::shared_ptr<GSClubData> Club(const ClubSpec& wanted) {
    auto club = std::make_shared<GSClubData>();
    club->name = wanted.name;
    club->color = wanted.color;
    club->logo = Url(wanted.logo);
    club->stickers.emplace();
    for (const auto& id : wanted.stickerIds) {
      auto action = std::make_shared<GSActionStickerData>();
      action->id = id;
      action->actions_values.emplace();
      // The values count up from 1, so six of them are 1 to 6; a count of 0 leaves an empty list
      // that is still present.
      for (int v = 0; v < wanted.values; ++v) action->actions_values->push_back(v + 1);
      club->stickers->push_back(action);
    }
    return club;
  }
  static std::shared_ptr<GSGameConfigData> Game(std::vector<std::shared_ptr<GSClubData>> clubs) {
    auto game = std::make_shared<GSGameConfigData>();
    game->clubs = std::move(clubs);
    return game;
  }
  // Six stickers "<prefix>1".."<prefix>6", owned unless listed in `unowned`, pictures 40 x 60.
  static std::vector<StickerSpec> Six(const std::string& prefix,
                                      const std::vector<int>& unowned = {}) {
    std::vector<StickerSpec> out;
    for (int i = 1; i <= 6; ++i) {
      bool owned = true;
      // One match in the list is enough to clear the flag, so Six("a", {2}) leaves only a2
      // unowned.
      for (int u : unowned) owned = owned && u != i;
      out.push_back(
          {prefix + std::to_string(i), owned, "/png/" + prefix + std::to_string(i) + "_40x60.png"});
    }
    return out;
  }
  // Produces the same ids as Six for the same prefix, which ties a club's stickers to a
  // collection's.
  static std::vector<std::string> Ids(const std::string& prefix, int n = 6) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  }

  std::vector<std::string> LogsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : logs)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  std::shared_ptr<Texture> fallback;

 private:
  void Hit(const std::string& path) {
    // Route handlers run on the server's threads while the test reads the counts, so both sides
    // take the lock.
    std::lock_guard lock(mutex_);
    ++hits_[path];
  }
  // Pixels form a gradient, so position can be told from colour: (10, 20) is red 30, green 40,
  // blue 90 and opaque. Red wraps past 255 from column 86 on, and green from row 128.
  static std::string Png(int width, int height) {
    Texture picture("served", width, height);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        rgba.insert(rgba.end(), {uint8_t(x * 3), uint8_t(y * 2), 90, 255});
    picture.SetPixels(width, height, std::move(rgba));
    const std::vector<uint8_t> png = picture.EncodeToPNG();
    return std::string(png.begin(), png.end());
  }

  std::filesystem::path base_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  int scenes_ = 0;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
};

}  // namespace sp::testing
