/*
 * Gives a test a running engine, a local HTTP server on its own thread and a record of what the
 * engine logs and tells its host. SetUp starts the server before the engine loads its start scene,
 * and clears the records last, so a test sees only what it caused itself. Code under test fetches
 * from addresses made by Url(), and the answers are counted by path. Network answers need
 * FramesUntil, which lets real time pass; pure game time is stepped by Advance and AdvanceUntil.
 */
#pragma once
// Match play and scene controller tests: an engine whose start scene holds the bridge (its host
// calls recorded), the localisation manager and the downloader; a server on 127.0.0.1 for
// pictures and game configurations; log lines with the game time they were written at.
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
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "dice_football/records.h"
#include "engine/core/engine.h"
#include "engine/picture/texture.h"
#include "localisation/localization_manager.h"
#include "shared_ui/downloader_utils.h"
#include "support/engine_fixture.h"

namespace sp::testing {

// A call made without an argument is stored with an empty one, so the two cannot be told apart
// here. The equality lets whole lists of calls be compared.
struct HostCall {
  std::string method;
  std::string argument;
  friend bool operator==(const HostCall&, const HostCall&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostCall.
inline void PrintTo(const HostCall& c, std::ostream* os) {
  *os << c.method << "(" << c.argument << ")";
}

// The time is the engine's game time, or 0 for a line written while there is no engine.
struct TimedLine {
  double time;
  std::string text;
};

class DicePlayTest : public EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    settings.developmentBuild = true;
    // The process id and the test's name keep tests that run side by side out of each other's
    // folders. Anything left by an earlier run is removed, or its cached pictures could stand in
    // for downloads.
    base_ = std::filesystem::temp_directory_path() /
            ("sp_diceplay_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    settings.dataFolder = (base_ / "data").string();
  }

  void SetUp() override {
    EngineTest::SetUp();
    // "/png/<name>_<W>x<H>.png": a picture of that size; "/slow/..." the same after 300 ms;
    // "/missing/...": 404; "/body/<name>": the text set with Serve().
    auto picture = [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the delay, so a test can see that a slow request has arrived while its
      // answer is still pending.
      Hit(req.path);
      if (req.path.rfind("/slow/", 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      res.set_content(Png(std::stoi(req.matches[1]), std::stoi(req.matches[2])), "image/png");
    };
    // The first group does not capture, so match 1 is the width and match 2 the height:
    // "/png/logo_a_100x200.png" gives 100 and 200.
    server_.Get(R"(/(?:png|slow)/[\w.-]+_(\d+)x(\d+)\.png)", picture);
    server_.Get(R"(/missing/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Hit(req.path);
      res.status = 404;
      res.set_content("nothing here", "text/plain");
    });
    server_.Get(R"(/body/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Hit(req.path);
      // Held until the body has been copied into the answer, because Serve() may replace the text
      // from the test's thread.
      std::lock_guard lock(mutex_);
      auto it = bodies_.find(req.path);
      if (it == bodies_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/json");
    });
    // Binding comes first so that the port is known before Url() is used. Listening blocks until
    // the server is stopped and therefore gets its own thread; SetUp waits below until it is
    // running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto host = std::make_unique<CallbackHostChannel>();
    host->SetCallback([this](const std::string& method, const std::optional<std::string>& arg) {
      // Recorded before the listener is told, so a listener that looks at hostCalls finds the call
      // already there.
      hostCalls.push_back({method, arg.value_or("")});
      if (hostListener) hostListener(hostCalls.back());
    });
    engine->SetHostChannel(std::move(host));
    // Each line is stored twice: by level, where everything but an error goes to logs, and in
    // timed, which keeps all levels in the order written.
    Logger::SetSink([this](LogLevel level, const std::string& text) {
      (level == LogLevel::Error ? errors : logs).push_back(text);
      timed.push_back({engine ? engine->time() : 0, text});
    });
    engine->scenes().Register("StartScene", [](Scene& s) {
      s.CreateObject("Bridge").AddComponent<Bridge>();
      s.CreateObject("LocalizationManager").AddComponent<LocalizationManager>();
      s.CreateObject("DownloaderUtils").AddComponent<DownloaderUtils>();
    });
    engine->scenes().LoadScene("StartScene");
    engine->Frame(1.0 / 30);
    ASSERT_TRUE(Bridge::GetInstance());
    ASSERT_TRUE(DownloaderUtils::instance);
    fallback = std::make_shared<Texture>("fallback", 3, 4);
    ClearRecords();
  }

  void TearDown() override {
    // The engine's part goes down while the server still answers. The server must be stopped
    // before the join, since its thread returns only then.
    EngineTest::TearDown();
    server_.stop();
    thread_.join();
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }

  // The server's hit counts and bodies are not touched, so Hits() goes on counting from the start
  // of the test.
  void ClearRecords() {
    logs.clear();
    errors.clear();
    timed.clear();
    hostCalls.clear();
  }

  // Loads a scene of the test's own; the start scene's objects stay.
  void LoadScene(const std::function<void(Scene&)>& build) {
    // The counter gives each scene a new name, so one test can load several in turn.
    const std::string name = "DicePlay" + std::to_string(++scenes_);
    engine->scenes().Register(name, build);
    engine->scenes().LoadScene(name);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The path must begin with "/body/" to reach the handler that reads these texts. A second call
  // for the same path replaces the text for later requests.
  void Serve(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[path] = std::move(body);
  }
  // Takes the path without host and port, as the server sees it. A path that was not requested
  // gives 0.
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }
  std::filesystem::path CachePath(const std::string& localName) const {
    return base_ / "data" / localName;
  }

  // Frames paced to the wall clock (network answers arrive in real time) until `done`; false
  // after 10 s.
  bool FramesUntil(const std::function<bool()>& done, double dt = 1.0 / 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->Frame(dt);
      // Leaves the server's thread time to answer. Game time runs on by `dt` per round whatever
      // the wall clock says.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Frames of `dt` game time, as fast as they go, until `done` or `limit` seconds passed.
  bool AdvanceUntil(const std::function<bool()>& done, double limit = 60, double dt = kDt) {
    // The condition is tested before the first frame, so one that already holds costs no frame.
    // The limit is in game time.
    for (double t = 0; !done(); t += dt) {
      if (t > limit) return false;
      engine->Frame(dt);
    }
    return true;
  }
  void Advance(double seconds, double dt = kDt) {
    // Rounds to the nearest whole frame: 0.13 s at 0.05 s a frame is 2.6, so three frames run.
    const int frames = static_cast<int>(seconds / dt + 0.5);
    for (int i = 0; i < frames; ++i) engine->Frame(dt);
  }

  // The first time a log line equal to `text` was written, or -1.
  double TimeOf(const std::string& text) const {
    for (auto& line : timed)
      if (line.text == text) return line.time;
    return -1;
  }
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    for (auto& line : timed)
      if (line.text.rfind(prefix, 0) == 0) out.push_back(line.text);
    return out;
  }
  std::vector<HostCall> CallsTo(const std::string& method) const {
    std::vector<HostCall> out;
    for (auto& c : hostCalls)
      if (c.method == method) out.push_back(c);
    return out;
  }

  // Each pair is a sticker's id and the path of its picture on the test server. All stickers are
  // marked as scanned; a test that needs another state changes the entry afterwards.
  std::shared_ptr<GSCollectionConfigData> Collection(
      const std::string& id, const std::vector<std::pair<std::string, std::string>>& stickers) {
    auto config = std::make_shared<GSCollectionConfigData>();
    config->collectionId = id;
    config->stickers.emplace();
    for (const auto& [progressive, picture] : stickers) {
      auto sticker = std::make_shared<GSCollectionStickerData>();
      sticker->progressive = progressive;
      sticker->banner_mid = Url(picture);
      sticker->scanFlag = true;
      config->stickers->Add(progressive, sticker);
    }
    return config;
  }
  // A club whose sticker i has the id ids[i] and the values values[i].
  static std::shared_ptr<GSClubData> Club(const std::string& name,
                                          const std::vector<std::string>& ids,
                                          const std::vector<std::vector<int32_t>>& values) {
    auto club = std::make_shared<GSClubData>();
    club->name = name;
    club->color = "#336699";
    club->stickers.emplace();
    for (size_t i = 0; i < ids.size(); ++i) {
      auto action = std::make_shared<GSActionStickerData>();
      action->id = ids[i];
      // The last list of values serves all remaining stickers: three ids with the lists {1} and
      // {2} get 1, 2 and 2. With any ids at all, at least one list must be given.
      action->actions_values = i < values.size() ? values[i] : values.back();
      club->stickers->push_back(action);
    }
    return club;
  }

  // Twenty frames to a second of game time.
  static constexpr double kDt = 0.05;

  std::shared_ptr<Texture> fallback;
  std::vector<TimedLine> timed;
  std::vector<HostCall> hostCalls;
  std::function<void(const HostCall&)> hostListener;  // told of each host call as it is made

 private:
  // Runs on the server's side while the test may be reading the counts, hence the lock.
  void Hit(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++hits_[path];
  }
  // Encodes a new texture of the wanted size; only its dimensions are chosen here, not its pixels.
  static std::string Png(int width, int height) {
    Texture picture("served", width, height);
    const std::vector<uint8_t> png = picture.EncodeToPNG();
    return std::string(png.begin(), png.end());
  }

  std::filesystem::path base_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  int scenes_ = 0;
  // Guards hits_ and bodies_, the two maps shared between the request handlers and the test.
  std::mutex mutex_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::string> bodies_;
};

}  // namespace sp::testing
