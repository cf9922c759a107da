// One frame of the software renderer at 540 x 960, half a 1080 x 1920 phone, on the busiest
// screens: the wall-flick room in play (floor, wall, goal, cover and sixteen sticker cards under
// the score bar and the launch gauges), a dice football round (the die, two sticker pictures and
// the score board) and the Hebrew right-to-left scene (text only), on one thread and on the
// renderer's own, with the 3D view drawn at the screen's size ("ss" 1) and supersampled (2, the
// default).
//
// Then the same screens at a phone's full 1080 x 1920 through both renderers in the same run:
// the software one on its threads, and OpenGL ES 3.0 into a headless EGL context (Mesa's
// llvmpipe here, so a CPU figure too; each frame ends with glFinish so the drawing is counted).
// The GL runs report draw calls and texture uploads per frame of the steady screen. Every run
// reports its mean frame (the time) and the 99th percentile frame ("p99_ms").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "dice_football/zoruza_vedevide_scene.h"
#include "engine/base/files.h"
#include "engine/core/engine.h"
#include "engine/picture/texture.h"
#include "engine/render/scene_renderer.h"
#include "engine/render_gl/gl_renderer.h"
#include "engine/scene3d/mesh.h"
#include "engine/ui/ui.h"
#include "localisation/rtl_testing_scene.h"
#include "offscreen_gl.h"
#include "wall_flick/rodiroz_scene.h"

namespace {

constexpr int kWidth = 540, kHeight = 960;

std::shared_ptr<sp::Texture> Picture(const std::string& file) {
  auto texture = std::make_shared<sp::Texture>(file);
  auto bytes = sp::ReadBinaryFile(std::string(SP_SOURCE_DIR) + "/samples/" + file);
  if (!bytes || !texture->LoadImage(*bytes)) throw std::runtime_error("cannot load " + file);
  return texture;
}

sp::GameObject& Find(sp::Engine& engine, const std::string& path) {
  sp::GameObject* object = engine.scenes().FindPath(path);
  if (!object) throw std::runtime_error("no object " + path);
  return *object;
}

void SetText(sp::Engine& engine, const std::string& path, std::string text) {
  Find(engine, path).GetComponent<sp::RichTextLabel>()->text = std::move(text);
}

// Times each frame `frame` draws, and reports the frames per second and the 99th percentile.
template <class Frame>
void TimeFrames(benchmark::State& state, Frame frame) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p99_ms"] = ms[static_cast<size_t>(0.99 * static_cast<double>(ms.size() - 1))];
}

// An engine with one scene, left as the screen shows it.
struct Stage {
  std::unique_ptr<sp::Engine> engine;
  sp::SceneRenderer renderer{sp::FontFolder(SP_FONT_DIR)};

  Stage(const std::string& name, sp::SceneManager::Builder builder) {
    sp::ModuleSettings settings;
    settings.platform = sp::PlatformId::LinuxEditor;
    settings.resourcesFolder = SP_SOURCE_DIR "/resources";
    engine = std::make_unique<sp::Engine>(settings);
    engine->scenes().Register(name, std::move(builder));
    engine->scenes().LoadScene(name);
    engine->Frame(1.0 / 30);
  }

  // The threads (0: half the cores, up to 4) and the supersampling factor.
  void Measure(benchmark::State& state, int threads, int supersampling, int width = kWidth,
               int height = kHeight) {
    renderer.SetThreads(threads);
    renderer.SetSupersampling(supersampling);
    sp::RenderTarget target(width, height);
    TimeFrames(state, [&] {
      renderer.Render(*engine, target);
      benchmark::DoNotOptimize(target.rgba().data());
    });
  }
};

void SetUpWallFlickPlay(Stage& s) {
  sp::Engine& engine = *s.engine;
  Find(engine, "PanelInit").SetActive(false);
  Find(engine, "PanelPlay").SetActive(true);
  SetText(engine, "ScoreLabel", "Score: <b>240</b>");
  SetText(engine, "CountdownLabel", "12");
  sp::GameObject& cards = Find(engine, "Cards");
  const sp::GameObject& card = Find(engine, "Card");
  // Four waiting in the carousel, twelve landed around the goal.
  for (int i = 0; i < 16; ++i) {
    sp::GameObject& copy = engine.Instantiate(card, &cards);
    copy.SetActive(true);
    const float x = static_cast<float>(i % 4) * 0.35f - 0.5f;
    const float z = i < 4 ? -0.1f * static_cast<float>(i) : 1.6f + 0.3f * static_cast<float>(i / 4);
    copy.transform.localPosition = {i < 4 ? 0.12f * static_cast<float>(i) : x, 0.01f, z};
    copy.transform.SetLocalEulerAngles({0, static_cast<float>(i) * 23.0f, 0});
    char file[40];
    std::snprintf(file, sizeof file, "wall_flick/stickers/%02d.png", i + 1);
    copy.GetComponent<sp::MeshRenderer>()->material->mainTexture = Picture(file);
  }
  engine.Frame(1.0 / 30);
}

void SetUpDiceRound(Stage& s) {
  sp::Engine& engine = *s.engine;
  Find(engine, "ZoruzaVedevideSceneHandler").GetComponent<sp::Animator>()->Play("03_Play");
  for (const char* panel : {"RoundPanel", "ActionScores"}) Find(engine, panel).SetActive(true);
  SetText(engine, "RoundText", "Round 3 / 6");
  SetText(engine, "MyActionScore", "2");
  SetText(engine, "OppActionScore", "1");
  Find(engine, "MyCard").GetComponent<sp::RawImage>()->texture =
      Picture("dice_football/stickers/1.jpg");
  Find(engine, "OppCard").GetComponent<sp::RawImage>()->texture =
      Picture("dice_football/stickers/20.jpg");
  Find(engine, "Dice").SetActive(true);
  Find(engine, "Dice").transform.SetLocalEulerAngles({30, 40, 10});
}

void SetUpRightToLeft(Stage& s) {
  SetText(*s.engine, "Input", "שלום World 2026, <b>מה</b> נשמע?");
  s.engine->Frame(1.0 / 30);
}

// The GL path at this size: the first frame makes and uploads everything, the measured ones
// draw the steady screen.
void MeasureGl(Stage& stage, benchmark::State& state, int width, int height, int samples) {
  std::string error;
  auto gl = sp::gl::OffscreenGl::Create(width, height, samples, error);
  if (!gl) {
    state.SkipWithError(("no GL context: " + error).c_str());
    return;
  }
  sp::GlRenderer renderer{sp::FontFolder(SP_FONT_DIR)};
  gl->Bind(width, height);
  renderer.Render(*stage.engine, width, height);
  glFinish();
  TimeFrames(state, [&] {
    gl->Bind(width, height);
    renderer.Render(*stage.engine, width, height);
    glFinish();
  });
  state.counters["draw_calls"] = renderer.lastFrame().drawCalls;
  state.counters["uploads"] = renderer.lastFrame().textureUploads;
  renderer.Release();
}

// An engine is one per process: each run builds its own stage.
void BM_RenderWallFlickPlay(benchmark::State& state) {
  Stage stage("Rodiroz", sp::BuildRodirozScene);
  SetUpWallFlickPlay(stage);
  stage.Measure(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
void BM_RenderDiceRound(benchmark::State& state) {
  Stage stage("ZoruzaVedevide", sp::BuildZoruzaVedevideScene);
  SetUpDiceRound(stage);
  stage.Measure(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
void BM_RenderRightToLeftText(benchmark::State& state) {
  Stage stage("RTLTesting", sp::BuildRtlTestingScene);
  SetUpRightToLeft(stage);
  stage.Measure(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// Full phone size: "gl" 0 the software renderer on its threads, "aa" its supersampling factor;
// "gl" 1 OpenGL ES into a framebuffer of "aa" samples a pixel (0: not multisampled).
template <class SetUp>
void PhoneFrame(benchmark::State& state, const char* scene, sp::SceneManager::Builder builder,
                SetUp setUp) {
  Stage stage(scene, std::move(builder));
  setUp(stage);
  if (state.range(0) == 1) {
    MeasureGl(stage, state, 1080, 1920, static_cast<int>(state.range(1)));
  } else {
    stage.Measure(state, 0, static_cast<int>(state.range(1)), 1080, 1920);
  }
}
void BM_Phone1080x1920WallFlickPlay(benchmark::State& state) {
  PhoneFrame(state, "Rodiroz", sp::BuildRodirozScene, SetUpWallFlickPlay);
}
void BM_Phone1080x1920DiceRound(benchmark::State& state) {
  PhoneFrame(state, "ZoruzaVedevide", sp::BuildZoruzaVedevideScene, SetUpDiceRound);
}
void BM_Phone1080x1920RightToLeftText(benchmark::State& state) {
  PhoneFrame(state, "RTLTesting", sp::BuildRtlTestingScene, SetUpRightToLeft);
}

BENCHMARK(BM_RenderWallFlickPlay)
    ->ArgNames({"threads", "ss"})
    ->ArgsProduct({{1, 0}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderDiceRound)
    ->ArgNames({"threads", "ss"})
    ->ArgsProduct({{1, 0}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderRightToLeftText)
    ->ArgNames({"threads", "ss"})
    ->ArgsProduct({{1, 0}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Phone1080x1920WallFlickPlay)
    ->ArgNames({"gl", "aa"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Phone1080x1920DiceRound)
    ->ArgNames({"gl", "aa"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Phone1080x1920RightToLeftText)
    ->ArgNames({"gl", "aa"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
