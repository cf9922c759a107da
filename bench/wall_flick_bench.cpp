// Cost of one whole frame of the wall-flick game, in the real "Rodiroz" scene with its
// controller: sixteen cards of a game in flight at once (thrust, spin and air each physics step,
// the glide, the countdown and the interface), and the same cards at rest on the floor. The
// collection holds 16 cards (the argument 1), 160 or 1,600 (10 and 100 times), or 700 (a full
// album): the cards not flicked wait in the carousel. Set-up and a new game are timed as the
// frames they take (the trigger, its frame and the ten after), the worst one reported.
//
// share_of_30fps_frame is the mean frame time as a fraction of the 33.3 ms a frame has at the
// game's 30 frames per second; p99 and worst frames are in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "iterations.h"
#include "wall_flick/rodiroz_scene.h"
#include "wall_flick/rodiroz_scene_handler.h"
#include "wall_flick/sticker_mono_behaviour.h"

namespace sp {
namespace {

constexpr double kFrame = 1.0 / 30;
constexpr int kCards = 16;  // flicked at once

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// An engine with the game's scene and a collection of `cards` cards without pictures.
class Game {
 public:
  explicit Game(int cards) {
    folder_ = std::filesystem::temp_directory_path() / "sp_wall_flick_bench";
    std::filesystem::remove_all(folder_);
    ModuleSettings settings;
    settings.dataFolder = folder_.string();
    settings.resourcesFolder = SP_SOURCE_DIR "/resources";
    settings.randomSeed = 1;
    Logger::SetEnabled(false);
    engine_ = std::make_unique<Engine>(settings);
    engine_->scenes().Register("Rodiroz", BuildRodirozScene);
    engine_->scenes().LoadScene("Rodiroz");
    engine_->Frame(kFrame);
    handler_ =
        engine_->scenes().FindWithTag("RodirozSceneHandler")->GetComponent<RodirozSceneHandler>();
    std::string config = R"({"collectionId":"bench","stickerList":[)";
    for (int i = 0; i < cards; ++i) config += i ? ",{}" : "{}";
    config_ = config + "]}";
  }

  // The set-up as the host triggers it: the configuration arrives, then the frames that follow
  // until the carousel is still. Returns the worst of those frames, in seconds.
  double SetUp() {
    return WorstFrameAfter([this] { handler_->SetGameConfig(config_); });
  }
  // A new game after one: the frame the controller rebuilds its cards in, and the next ten.
  double NewGame() {
    return WorstFrameAfter([this] {
      handler_->FinishGame();
      handler_->StartNewGame();
    });
  }
  // As the back button calls it: inside the next frame.
  void FinishGameNow() { engine_->PostMessage("RodirozSceneHandler", "FinishGame", ""); }
  // Cards are made as the carousel reaches them: this makes the rest, as a game that reached the
  // last card has them.
  void MakeEveryCard() { handler_->getSticker(static_cast<int>(handler_->stickers.size()) - 1); }
  // The worst of the frame that `trigger` starts (timed with it) and the ten after it.
  template <class Trigger>
  double WorstFrameAfter(Trigger trigger) {
    auto start = Clock::now();
    trigger();
    engine_->Frame(kFrame);
    double worst = Since(start);
    for (int i = 0; i < 10; ++i) {
      start = Clock::now();
      engine_->Frame(kFrame);
      worst = std::max(worst, Since(start));
    }
    return worst;
  }
  ~Game() {
    engine_.reset();
    Logger::SetEnabled(true);
    std::filesystem::remove_all(folder_);
  }

  // A fresh game whose sixteen cards are all flicked in the same frame, from a 4 x 4 block around
  // the launch place, with a spread of strengths, precisions and directions.
  void LaunchAll() {
    handler_->FinishGame();
    handler_->StartNewGame();
    const Vec3 launch = handler_->placeholders[0]->transform.position();
    for (int i = 0; i < kCards; ++i) {
      Sticker* card = handler_->getSticker(i);
      card->stickerGO->transform.SetPosition(
          launch + Vec3(0.15f * (i % 4 - 1.5f), 0.04f * (i / 4), -0.15f * (i / 4)));
      card->Launch(0.1f + 0.05f * i, 1 - 0.06f * i, Vec3(0.03f * (i % 7) - 0.09f, 1, 1));
    }
  }
  bool AllScored() const {
    for (int i = 0; i < kCards; ++i)
      if (!handler_->getSticker(i)->stickerMB->mScored) return false;
    return true;
  }
  void Frame() { engine_->Frame(kFrame); }

 private:
  std::filesystem::path folder_;
  std::string config_;
  std::unique_ptr<Engine> engine_;
  RodirozSceneHandler* handler_ = nullptr;
};

void Report(benchmark::State& state, std::vector<double>& frames) {
  double seconds = 0;
  for (double f : frames) seconds += f;
  std::sort(frames.begin(), frames.end());
  const auto at = [&](double q) { return frames[size_t(q * double(frames.size() - 1))] * 1000; };
  state.counters["share_of_30fps_frame"] =
      frames.empty() ? 0 : seconds / double(frames.size()) / kFrame;
  if (frames.empty()) return;
  state.counters["p99_ms"] = at(0.99);
  state.counters["worst_ms"] = frames.back() * 1000;
  state.counters["p99_share"] = at(0.99) / 1000 / kFrame;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(10)->Arg(100)->Arg(700)->Unit(benchmark::kMicrosecond);
}
int CardsOf(const benchmark::State& state) {
  return state.range(0) == 700 ? 700 : kCards * int(state.range(0));
}

// Frames 1 to 20 after the flick: every card is still in the air.
void BM_FrameSixteenCardsInFlight(benchmark::State& state) {
  Game game(CardsOf(state));
  game.SetUp();
  std::vector<double> frames, steady;
  int sinceLaunch = 20;
  for (auto _ : state) {
    if (sinceLaunch == 20) {
      state.PauseTiming();
      game.LaunchAll();
      sinceLaunch = 0;
      state.ResumeTiming();
    }
    const auto start = Clock::now();
    game.Frame();
    frames.push_back(Since(start));
    if (sinceLaunch > 0) steady.push_back(frames.back());
    ++sinceLaunch;
  }
  Report(state, frames);
  // Without the first frame of each new game, which frees the previous game's cards.
  std::sort(steady.begin(), steady.end());
  if (!steady.empty())
    state.counters["steady_p99_ms"] = steady[size_t(0.99 * double(steady.size() - 1))] * 1000;
}
BENCHMARK(BM_FrameSixteenCardsInFlight)->Apply(Sizes);

// All sixteen on the floor and scored. The air effect keeps touching bodies that still creep,
// so resting cards stay awake: this is the rest the game sees.
void BM_FrameSixteenCardsAtRest(benchmark::State& state) {
  Game game(CardsOf(state));
  game.SetUp();
  game.LaunchAll();
  for (int i = 0; i < 600 && !game.AllScored(); ++i) game.Frame();
  if (!game.AllScored()) {
    state.SkipWithError("the cards did not come to rest");
    return;
  }
  std::vector<double> frames;
  for (auto _ : state) {
    const auto start = Clock::now();
    game.Frame();
    frames.push_back(Since(start));
  }
  Report(state, frames);
}
BENCHMARK(BM_FrameSixteenCardsAtRest)->Apply(Sizes);

// Gives the process's free memory back to the system, so that the next set-up finds the heap as
// a process starting up does. Without it a size that runs after a larger one finds its pages
// already mapped, and the sizes cannot be compared (a fresh page costs a fault of several
// microseconds, about as much as building the card that lands on it).
void ColdHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// One iteration: a fresh engine's set-up, then a new game; each reports its worst frame. Every
// iteration starts from a cold heap: the first set-up of a process maps all its memory, and the
// first new game maps a second album, since the old cards are freed only over the frames after.
// A later new game, once those are gone, builds its album in the memory they left.
void BM_SetUpAndNewGame(benchmark::State& state) {
  double setUp = 0, newGame = 0, laterNewGame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ColdHeap();
    auto game = std::make_unique<Game>(CardsOf(state));
    state.ResumeTiming();
    setUp = std::max(setUp, game->SetUp());
    newGame = std::max(newGame, game->NewGame());
    state.PauseTiming();
    for (int i = 0; i < 30; ++i) game->Frame();
    state.ResumeTiming();
    laterNewGame = std::max(laterNewGame, game->NewGame());
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["setup_worst_ms"] = setUp * 1000;
  state.counters["new_game_worst_ms"] = newGame * 1000;
  state.counters["later_new_game_worst_ms"] = laterNewGame * 1000;
}
BENCHMARK(BM_SetUpAndNewGame)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

// FinishGame at the end of a game, as the back button calls it: the frame it is called in, timed
// with it, and the ten after, at 1,000 to 16,000 cards; the second argument 1 has every card of
// the album made before each call (a game that reached its last card), 0 the cards a set-up
// makes. Beside it, the anchor: a frame of the same album at rest on the start screen. Each
// iteration is one call; "mean_ms", "p99_ms" and "worst_ms" are of the worst frame of each,
// "per_card_us" the mean worst frame over the cards.
void BM_FinishGame(benchmark::State& state) {
  const int cards = int(state.range(0));
  const bool everyCard = state.range(1) != 0;
  Game game(cards);
  game.SetUp();
  std::vector<double> worst, rest;
  for (auto _ : state) {
    if (everyCard) {
      state.PauseTiming();
      game.MakeEveryCard();
      state.ResumeTiming();
    }
    worst.push_back(game.WorstFrameAfter([&] { game.FinishGameNow(); }));
    state.PauseTiming();
    for (int i = 0; i < 10; ++i) {
      const auto start = Clock::now();
      game.Frame();
      rest.push_back(Since(start));
    }
    state.ResumeTiming();
  }
  double sum = 0;
  for (double w : worst) sum += w;
  state.counters["mean_ms"] = sum / double(worst.size()) * 1000;
  state.counters["per_card_us"] = sum / double(worst.size()) / cards * 1e6;
  std::sort(worst.begin(), worst.end());
  state.counters["p99_ms"] = worst[size_t(0.99 * double(worst.size() - 1))] * 1000;
  state.counters["worst_ms"] = worst.back() * 1000;
  sum = 0;
  for (double r : rest) sum += r;
  std::sort(rest.begin(), rest.end());
  state.counters["rest_mean_ms"] = sum / double(rest.size()) * 1000;
  state.counters["rest_p99_ms"] = rest[size_t(0.99 * double(rest.size() - 1))] * 1000;
}
BENCHMARK(BM_FinishGame)
    ->ArgsProduct({{1000, 4000, 16000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(sp::bench::FixedIterations(20));

}  // namespace
}  // namespace sp
