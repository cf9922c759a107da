// Cost of one whole frame of the wall-flick game, in the real "Rodiroz" scene with its
// controller: all sixteen cards of a game in flight at once (thrust, spin and air each physics
// step, the glide, the countdown and the interface), and the same cards at rest on the floor.
//
// share_of_30fps_frame is the mean frame time as a fraction of the 33.3 ms a frame has at the
// game's 30 frames per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "wall_flick/rodiroz_scene.h"
#include "wall_flick/rodiroz_scene_handler.h"
#include "wall_flick/sticker_mono_behaviour.h"

namespace sp {
namespace {

constexpr double kFrame = 1.0 / 30;
constexpr int kCards = 16;

// An engine with the game's scene and a sixteen-card collection without pictures.
class Game {
 public:
  Game() {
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
    for (int i = 0; i < kCards; ++i) config += i ? ",{}" : "{}";
    handler_->SetGameConfig(config + "]}");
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
  std::unique_ptr<Engine> engine_;
  RodirozSceneHandler* handler_ = nullptr;
};

void Report(benchmark::State& state, double seconds, int64_t frames) {
  state.counters["share_of_30fps_frame"] = frames ? seconds / frames / kFrame : 0;
}

// Frames 1 to 20 after the flick: every card is still in the air.
void BM_FrameSixteenCardsInFlight(benchmark::State& state) {
  Game game;
  double seconds = 0;
  int64_t frames = 0;
  int sinceLaunch = 20;
  for (auto _ : state) {
    if (sinceLaunch == 20) {
      state.PauseTiming();
      game.LaunchAll();
      sinceLaunch = 0;
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    game.Frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++frames;
    ++sinceLaunch;
  }
  Report(state, seconds, frames);
}
BENCHMARK(BM_FrameSixteenCardsInFlight)->Unit(benchmark::kMicrosecond);

// All sixteen on the floor and scored. The air effect keeps touching bodies that still creep,
// so resting cards stay awake: this is the rest the game sees.
void BM_FrameSixteenCardsAtRest(benchmark::State& state) {
  Game game;
  game.LaunchAll();
  for (int i = 0; i < 600 && !game.AllScored(); ++i) game.Frame();
  if (!game.AllScored()) {
    state.SkipWithError("the cards did not come to rest");
    return;
  }
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    game.Frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++frames;
  }
  Report(state, seconds, frames);
}
BENCHMARK(BM_FrameSixteenCardsAtRest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sp
