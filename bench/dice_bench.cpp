// Frame times of the dice football scene on the sample content (eight clubs, the 448-sticker
// collection) and on the same clubs repeated 10 and 100 times (the benchmark's argument), as a
// share of a 60 fps frame (16.67 ms):
// - the dashboard build: the setup routine's frames, one club tile a frame, each tile reading
//   its logo and owned stickers' pictures from the cache;
// - a match in progress: every frame of a match against the computer, rolls and round changes
//   included, the cards read from the cache, with the dashboard of every club built and idle.
// The cache folder is filled before timing with the files the downloader would have written, so
// no frame waits for the network. The engine runs without a renderer and with logging off, as a
// release build on a device does.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "dice_football/gs_club_choice_handler.h"
#include "dice_football/gs_dashboard_handler.h"
#include "dice_football/gs_game_play_handler.h"
#include "dice_football/picture_names.h"
#include "dice_football/randomized_dice_roller.h"
#include "dice_football/records.h"
#include "dice_football/zoruza_vedevide_scene.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"
#include "engine/base/files.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/picture/texture.h"
#include "iterations.h"
#include "localisation/localization_manager.h"
#include "shared_ui/downloader_utils.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60;
constexpr double kBudgetMs = 1000.0 / 60;
const fs::path kSamples = fs::path(SP_SOURCE_DIR) / "samples" / "dice_football";

std::string Sample(const std::string& name) {
  auto text = sp::ReadTextFile((kSamples / name).string());
  if (!text) throw std::runtime_error("dice_bench: missing sample " + name);
  return *text;
}

// Hosts the dashboard's setup routine as the controller does.
class RoutineHost : public sp::Component {
 public:
  SP_COMPONENT(RoutineHost)
};

struct Bench {
  int scale = 1;
  bool dashboardBuilt = false;
  fs::path folder = fs::temp_directory_path() / ("sp_dice_bench_" + std::to_string(::getpid()));
  std::unique_ptr<sp::Engine> engine;
  std::shared_ptr<sp::GSCollectionConfigData> collection;
  std::shared_ptr<sp::GSGameConfigData> game;
  sp::ZoruzaVedevideSceneHandler* controller = nullptr;
  RoutineHost* host = nullptr;

  explicit Bench(int clubCopies) : scale(clubCopies) {
    sp::ModuleSettings settings;
    settings.dataFolder = folder.string();
    settings.resourcesFolder = std::string(SP_SOURCE_DIR) + "/resources";
    settings.platform = sp::PlatformId::LinuxEditor;
    settings.randomSeed = 7;
    sp::Logger::SetSink([](sp::LogLevel, const std::string&) {});
    engine = std::make_unique<sp::Engine>(settings);
    sp::Logger::SetEnabled(false);

    std::string collectionText = Sample("collection.json");
    for (size_t at = collectionText.find("${CONTENT}"); at != std::string::npos;
         at = collectionText.find("${CONTENT}", at))
      collectionText.replace(at, 10, "http://127.0.0.1:9");  // never asked: every picture is cached
    collection = sp::GSCollectionConfigData::CreateFromJSON(collectionText);
    game = sp::GSGameConfigData::CreateFromJSON(Sample("game_config.json"));
    const auto clubs = *game->clubs;
    for (int copy = 1; copy < scale; ++copy)
      for (const auto& club : clubs) {
        auto more = std::make_shared<sp::GSClubData>(*club);
        more->name = *club->name + " " + std::to_string(copy);
        game->clubs->push_back(more);
      }
    FillCache();

    engine->scenes().Register("StartScene", [](sp::Scene& s) {
      s.CreateObject("Bridge").AddComponent<sp::Bridge>();
      s.CreateObject("LocalizationManager").AddComponent<sp::LocalizationManager>();
      s.CreateObject("DownloaderUtils").AddComponent<sp::DownloaderUtils>();
    });
    engine->scenes().Register("ZoruzaVedevide", sp::BuildZoruzaVedevideScene);
    engine->scenes().LoadScene("StartScene");
    engine->Frame(kFrame);
    OpenScene();
  }
  // The scene with its controller holding the configurations; the dashboard is not built yet.
  void OpenScene() {
    engine->scenes().LoadScene("ZoruzaVedevide");
    dashboardBuilt = false;
    sp::GameObject* tagged = engine->scenes().FindWithTag("ZoruzaVedevideSceneHandler");
    controller = tagged ? tagged->GetComponent<sp::ZoruzaVedevideSceneHandler>() : nullptr;
    if (!controller) throw std::runtime_error("dice_bench: the scene has no controller");
    host = &engine->scenes().activeScene()->CreateObject("BenchHost").AddComponent<RoutineHost>();
    engine->Frame(kFrame);
    controller->collectionConfig = collection;
    controller->gameConfigData = game;
    sp::Logger::SetEnabled(false);
  }
  void BuildDashboard() {
    auto* dashboard = Find<sp::GSDashboardHandler>("GSDashboardHandler");
    sp::RoutineHandle routine =
        dashboard ? host->StartRoutine(dashboard->Setup(game, collection)) : nullptr;
    while (routine && !routine->done) engine->Frame(kFrame);
    dashboardBuilt = true;
  }
  ~Bench() {
    engine.reset();
    sp::Logger::SetSink(nullptr);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Every picture of the game under the names and at the heights the downloader stores it.
  void FillCache() {
    sp::TextureStore& store = engine->Service<sp::TextureStore>();
    auto put = [&](const std::string& source, const std::string& localName, int maxHeight) {
      auto bytes = sp::ReadBinaryFile(source);
      if (!bytes) throw std::runtime_error("dice_bench: missing picture " + source);
      const std::string path = (folder / localName).string();
      sp::CreateDirectories(sp::ParentFolder(path));
      auto prepared =
          sp::DownloaderUtils::PrepareDownload(store, *bytes, localName, path, maxHeight, true);
      const auto& out = prepared.scaled ? prepared.encoded : *bytes;
      sp::WriteFileAtomic(path, {reinterpret_cast<const char*>(out.data()), out.size()});
    };
    for (const auto& club : *game->clubs) {
      const std::string logo = (kSamples / *club->logo).string();
      put(logo, sp::PictureCacheName(*collection, "/clubs/", club->logo), 128);
      put(logo, sp::PictureCacheName(*collection, "/clubs/small/", club->logo), 128);
      for (const auto& action : *club->stickers) {
        const auto sticker = collection->getCollectionStickerByID(action->id);
        const std::string file =
            (kSamples / "stickers" / sp::PictureFileName(*sticker->banner_mid)).string();
        put(file, sp::PictureCacheName(*collection, "/stickers/small/", sticker->banner_mid), 128);
        put(file, sp::PictureCacheName(*collection, "/stickers/medium/", sticker->banner_mid), 256);
      }
    }
    store.UnloadUnusedAssets();
  }

  template <class T>
  T* Find(const char* name) {
    sp::GameObject* o = engine->scenes().FindPath(name);
    return o ? o->GetComponent<T>() : nullptr;
  }
};

// One engine at a time: a new scale replaces the bench of the previous one.
Bench& GetBench(int scale) {
  static std::unique_ptr<Bench> bench;
  if (!bench || bench->scale != scale) {
    bench.reset();
    bench = std::make_unique<Bench>(scale);
  }
  return *bench;
}

void Report(benchmark::State& state, double seconds, long frames) {
  const double ms = frames ? seconds * 1000 / double(frames) : 0;
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  state.counters["ms_per_frame"] = ms;
  state.counters["share_of_60fps_frame"] = ms / kBudgetMs;
}

// One iteration: the whole dashboard build, from the routine's start to its end.
void BM_DashboardBuild(benchmark::State& state) {
  Bench& b = GetBench(static_cast<int>(state.range(0)));
  auto* dashboard = b.Find<sp::GSDashboardHandler>("GSDashboardHandler");
  if (!dashboard) {
    state.SkipWithError("no dashboard");
    return;
  }
  double seconds = 0;
  long frames = 0;
  double worst = 0;
  std::vector<double> each;
  for (auto _ : state) {
    sp::RoutineHandle routine = b.host->StartRoutine(dashboard->Setup(b.game, b.collection));
    while (!routine->done) {
      const auto start = Clock::now();
      b.engine->Frame(kFrame);
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      seconds += s;
      worst = std::max(worst, s);
      each.push_back(s);
      ++frames;
    }
    b.dashboardBuilt = true;
  }
  Report(state, seconds, frames);
  state.counters["worst_frame_share"] = worst * 1000 / kBudgetMs;
  std::sort(each.begin(), each.end());
  if (!each.empty()) state.counters["p99_ms"] = each[size_t(0.99 * double(each.size() - 1))] * 1000;
  // What the built dashboard holds: the heap in use, the module's and the bench's own.
  const struct mallinfo2 heap = ::mallinfo2();
  state.counters["heap_MB"] = double(heap.uordblks + heap.hblkhd) / (1 << 20);
}
BENCHMARK(BM_DashboardBuild)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(10)->Arg(100);

// One iteration: one frame of a match against the computer; the user's rounds are swiped as
// soon as they start, and a finished match makes way for the next one outside the timing.
void BM_MatchFrame(benchmark::State& state) {
  Bench& b = GetBench(static_cast<int>(state.range(0)));
  auto* choice = b.Find<sp::GSClubChoiceHandler>("GSClubChoiceHandler");
  auto* play = b.Find<sp::GSGamePlayHandler>("GSGamePlayHandler");
  auto* roller = b.Find<sp::RandomizedDiceRoller>("RandomizedDiceRoller");
  if (!choice || !play || !roller) {
    state.SkipWithError("no match screen");
    return;
  }
  if (!b.dashboardBuilt) b.BuildDashboard();
  auto startMatch = [&] {
    choice->mMyClub = (*b.game->clubs)[0];
    choice->mOpponendClub = (*b.game->clubs)[5];
    choice->mIsOpponentAI = true;
    b.controller->PlayWithSelectedClubs();
  };
  startMatch();
  double worst = 0;
  long frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (play->mCurrentState == sp::GSGamePlayState::GSGamePlayState_EndGame) {
      state.PauseTiming();
      startMatch();
      state.ResumeTiming();
    }
    if (play->mCurrentState == sp::GSGamePlayState::GSGamePlayState_StartRound &&
        roller->mRollEnabled)
      roller->OnSwipe({0.8f, 0.6f});
    const auto start = Clock::now();
    b.engine->Frame(kFrame);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    seconds += s;
    worst = std::max(worst, s);
    ++frames;
  }
  Report(state, seconds, frames);
  state.counters["worst_frame_share"] = worst * 1000 / kBudgetMs;
}
BENCHMARK(BM_MatchFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(sp::bench::FixedIterations(20000))
    ->Arg(1)
    ->Arg(10)
    ->Arg(100);

// One iteration: leaving the game as the host does (its clearGame command loads the start scene
// in the next frame), that frame and the sixty after, by which the scene left is freed and the
// pictures only it held are let go; the worst of them. The game is left from the
// built dashboard (second argument 0) or from the club choice, whose grid holds a tile for every
// club besides the dashboard's (1). Beside it, the anchor: frames of the idle screen it is left
// from. "mean_ms", "p99_ms" and "worst_ms" are of the worst frame of each iteration.
void BM_LeaveGame(benchmark::State& state) {
  Bench& b = GetBench(static_cast<int>(state.range(0)));
  const bool fromClubChoice = state.range(1) != 0;
  std::vector<double> worst, idle;
  const auto timed = [&](std::vector<double>& into) {
    const auto start = Clock::now();
    b.engine->Frame(kFrame);
    into.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  };
  for (auto _ : state) {
    state.PauseTiming();
    if (!b.controller) b.OpenScene();
    if (!b.dashboardBuilt) b.BuildDashboard();
    if (fromClubChoice) {
      b.controller->StartNewGame();
      // Past the club choice's opening delay: the grid is built and its crests read.
      for (int i = 0; i < 120; ++i) b.engine->Frame(kFrame);
    }
    for (int i = 0; i < 10; ++i) timed(idle);
    state.ResumeTiming();
    const auto start = Clock::now();
    b.engine->PostMessage("Bridge", "clearGame", "");
    b.engine->Frame(kFrame);
    double frame = std::chrono::duration<double>(Clock::now() - start).count();
    for (int i = 0; i < 60; ++i) {
      const auto next = Clock::now();
      b.engine->Frame(kFrame);
      frame = std::max(frame, std::chrono::duration<double>(Clock::now() - next).count());
    }
    worst.push_back(frame);
    state.PauseTiming();
    if (b.engine->scenes().FindWithTag("ZoruzaVedevideSceneHandler")) {
      state.SkipWithError("the game was not left");
      return;
    }
    b.controller = nullptr;  // went with the scene
    b.OpenScene();
    state.ResumeTiming();
  }
  const auto summary = [&](std::vector<double>& frames, const std::string& prefix) {
    double sum = 0;
    for (double f : frames) sum += f;
    std::sort(frames.begin(), frames.end());
    state.counters[prefix + "mean_ms"] = sum / double(frames.size()) * 1000;
    state.counters[prefix + "p99_ms"] = frames[size_t(0.99 * double(frames.size() - 1))] * 1000;
    if (prefix.empty()) state.counters["worst_ms"] = frames.back() * 1000;
  };
  summary(worst, "");
  summary(idle, "idle_");
}
BENCHMARK(BM_LeaveGame)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->Iterations(sp::bench::FixedIterations(20));

}  // namespace
