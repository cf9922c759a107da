// What a phone does to the module around its frames: the app's pause and resume, the step a
// frame takes after a gap, the low-memory signal, a surface that changes, the back key, and the
// queue's answer to a send.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/input/gestures.h"
#include "engine/picture/texture.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_builder.h"
#include "module_fixture.h"
#include "stickerplay/stickerplay.h"

namespace sp::testing {
namespace {

// Each test built on this fixture drives a started module through its public calls and reads the
// effect back from the engine behind it, from rendered samples or from the logged errors. `Load`
// puts a small scene of the test's own in place, and the pointers its build function fills in are
// what the test then watches. Calls such as `Pause`, `PressAt`, `Back` and the surface settings
// are checked straight after the call, while touches and sent commands get a frame first. The last
// two tests make their own modules, one through the C interface and one whose log callback throws.
class HostLife : public ModuleTest {
 protected:
  void SetUp() override {
    Create();
    Started();
  }
  // A scene of the test's own, loaded now.
  Scene& Load(const std::function<void(Scene&)>& build) {
    Engine::Get().scenes().Register("HostLifeScene", build);
    Engine::Get().scenes().LoadScene("HostLifeScene");
    Frames(1);
    return *Engine::Get().scenes().activeScene();
  }
  // The peak magnitude, 0 for an empty buffer, so a result of exactly 0 means that no sample makes
  // a sound.
  static float Loudest(const std::vector<float>& samples) {
    float loudest = 0;
    for (float s : samples) loudest = std::max(loudest, std::abs(s));
    return loudest;
  }
  std::vector<float> Render(int frames = 4800) {
    // Two floats per frame for stereo: 4800 frames are 9600 samples, 0.1 s at 48000 Hz. The buffer
    // starts at 1 rather than 0 so that a render which leaves it untouched cannot pass for
    // silence.
    std::vector<float> out(size_t(frames) * 2, 1.0f);
    EXPECT_TRUE(module->RenderAudio(out.data(), frames));
    return out;
  }
};

TEST_F(HostLife, PauseStopsTimeAndSoundAtOnceAndResumeGoesOnWhereItStopped) {
  ASSERT_TRUE(module->AttachAudioOutput(48000, 2));
  AudioSource* source = nullptr;
  Load([&](Scene& scene) {
    source = &scene.CreateObject("Speaker").AddComponent<AudioSource>();
    source->SetClip(AudioClip::DecodeFile(SP_SOURCE_DIR "/tests/data/tone_2s_mono_44k.mp3"));
    source->Play();
  });
  Frames(1);
  EXPECT_GT(Loudest(Render()), 0.1f) << "the tone plays";

  module->Pause();  // no frame after it: the render thread stopped with the pause
  EXPECT_TRUE(module->Paused());
  // Read before the paused render and the 30 frames below, either of which would move the place if
  // the pause let the source run.
  const double heard = source->time();
  EXPECT_EQ(Loudest(Render()), 0) << "silence from the pause on";
  const double time = module->Time();
  const uint64_t frames = module->FrameCount();
  Frames(30);
  EXPECT_EQ(module->Time(), time) << "game time stands still";
  EXPECT_EQ(module->FrameCount(), frames) << "frames while paused run nothing";
  EXPECT_EQ(source->time(), heard) << "the tone holds its place";

  // The commands keep their own meaning beside the host's pause.
  Send("resumeGame");
  module->Resume();
  EXPECT_FALSE(module->Paused());
  Frames(1);
  // One frame's step and no more: the 30 frames asked for during the pause are not made up
  // afterwards.
  EXPECT_NEAR(module->Time(), time + 1.0 / 30, 1e-9);
  EXPECT_GT(Loudest(Render()), 0.1f) << "the tone goes on";
  EXPECT_GT(source->time(), heard);
  Send("pauseGame");
  // `pauseGame` is a queued command, so it needs this frame to take effect; the host's `Pause`
  // above silenced the output without one.
  Frames(1);
  EXPECT_EQ(Loudest(Render()), 0) << "pauseGame silences too";
  // The two pauses are held apart: this pair sets and lifts the host's own, and the one from the
  // command must outlast it.
  module->Pause();
  module->Resume();
  EXPECT_EQ(Loudest(Render()), 0) << "a host resume does not undo pauseGame";
}

TEST_F(HostLife, AFrameStepIsAtMostAQuarterOfASecond) {
  struct Case {
    double seconds, step;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each pair is the step handed in and the step the clock may take. Negative and NaN steps count
  // as 0, and NaN needs its own case because it fails every ordered comparison, so a plain clamp
  // can let it through and spoil the clock for good.
  for (const Case& c :
       std::vector<Case>{{4, 0.25}, {0.25, 0.25}, {0.1, 0.1}, {-1, 0}, {nan, 0}, {inf, 0.25}}) {
    // The cases share one module and its time adds up, so each is measured from where the last one
    // ended.
    const double before = module->Time();
    ASSERT_TRUE(module->Frame(c.seconds));
    EXPECT_NEAR(module->Time() - before, c.step, 1e-9) << c.seconds << " s";
  }
  EXPECT_EQ(stickerplay::Module::kMaxFrameSeconds, 0.25);
}

TEST_F(HostLife, TrimMemoryFreesThePicturesNothingShows) {
  auto& store = Engine::Get().Service<TextureStore>();
  // Clears out whatever was already unused, so that the second trim has exactly one picture to
  // free and the logged count can be compared.
  module->TrimMemory();
  logs.clear();
  TexturePtr shown = store.Create("Shown", 64, 64);
  // The returned pointer is dropped at once, which leaves this picture without a user outside the
  // store.
  store.Create("Unused", 64, 64);
  const size_t count = store.Count();
  module->TrimMemory();
  EXPECT_EQ(store.Count(), count - 1);
  // One reference is `shown`, the other the store's; a count of 1 would mean the store had let go
  // of a picture still in use.
  EXPECT_EQ(shown.use_count(), 2) << "a picture in use stays";
  EXPECT_TRUE(Logged("TrimMemory: 1 pictures freed"));
}

TEST_F(HostLife, SurfaceSettingsOutOfRangeAreRefusedAndKeepTheOldOnes) {
  Engine& engine = Engine::Get();
  ASSERT_TRUE(module->SetScreenSize(1920, 1080));
  ASSERT_TRUE(module->SetScreenDensity(2));
  ASSERT_TRUE(module->SetSafeAreaInsets(10, 20, 30, 40));
  EXPECT_EQ(engine.screenWidth(), 1920);
  EXPECT_EQ(engine.screenHeight(), 1080);
  EXPECT_EQ(engine.screenDensity(), 2);
  // 160 dots per inch for each unit of density: 2 x 160 = 320.
  EXPECT_EQ(engine.Service<Gestures>().screenDpi(), 320) << "tap and swipe distances follow";
  EXPECT_EQ(engine.safeAreaInsets(), (Engine::Insets{10, 20, 30, 40}));
  errors.clear();

  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Refused {
    const char* what;
    std::function<bool()> set;
  };
  // Where a call takes several values, a bad one comes with good ones, and the call must be
  // refused whole: after (-5, 1920) the height has to remain 1080, not become 1920.
  const std::vector<Refused> refused = {
      {"width -5", [&] { return module->SetScreenSize(-5, 1920); }},
      {"height 0", [&] { return module->SetScreenSize(1080, 0); }},
      {"width 16385", [&] { return module->SetScreenSize(16385, 1920); }},
      {"density 0", [&] { return module->SetScreenDensity(0); }},
      {"density -2", [&] { return module->SetScreenDensity(-2); }},
      {"density NaN", [&] { return module->SetScreenDensity(nan); }},
      {"density 17", [&] { return module->SetScreenDensity(17); }},
      {"inset -1", [&] { return module->SetSafeAreaInsets(0, -1, 0, 0); }},
      {"inset 16385", [&] { return module->SetSafeAreaInsets(0, 0, 16385, 0); }},
  };
  std::vector<stickerplay::ErrorCode> codes;
  module->SetErrorCallback(
      [&](stickerplay::ErrorCode code, const std::string&) { codes.push_back(code); });
  // Both lists are emptied for each case, so one logged error and one `BadArgument` must come from
  // this very call.
  for (const Refused& r : refused) {
    errors.clear();
    codes.clear();
    EXPECT_FALSE(r.set()) << r.what;
    ASSERT_EQ(errors.size(), 1u) << r.what;
    EXPECT_NE(errors[0].find("refused"), std::string::npos) << errors[0];
    EXPECT_EQ(codes, std::vector{stickerplay::ErrorCode::BadArgument}) << r.what;
  }
  EXPECT_EQ(engine.screenWidth(), 1920);
  EXPECT_EQ(engine.screenHeight(), 1080);
  EXPECT_EQ(engine.screenDensity(), 2);
  EXPECT_EQ(engine.safeAreaInsets(), (Engine::Insets{10, 20, 30, 40}));
}

TEST_F(HostLife, TheInterfaceLaysOutInTheSafeAreaAndTouchesFollow) {
  int presses = 0;
  Load([&](Scene& scene) {
    GameObject& canvas = MakeCanvas(scene, "Canvas");
    // A band along the bottom edge of the 1080 x 1920 canvas, 100 units tall.
    MakeButton(canvas, "Band", BottomRect(0, 100, 0), "band", Color{1, 1, 1, 1})
        .onClick.push_back([&] { ++presses; });
  });
  // Press and release each get a frame of their own. The y given here counts up from the bottom
  // edge, as the canvas does.
  auto tap = [&](float x, float y) {
    module->Touch(0, 0, x, y);
    Frames(1);
    module->Touch(2, 0, x, y);
    Frames(1);
  };
  tap(540, 50);
  EXPECT_EQ(presses, 1);
  // A navigation bar of 200 pixels: the canvas fits into the 1080 x 1720 above it.
  ASSERT_TRUE(module->SetSafeAreaInsets(0, 0, 0, 200));
  tap(540, 50);
  EXPECT_EQ(presses, 1) << "the bar covers where the band was";
  // The scale is now 1720 / 1920, about 0.896, so the band is some 90 pixels tall and reaches from
  // 200 to about 290; 240 is inside it and 50 is below.
  tap(540, 240);
  EXPECT_EQ(presses, 2) << "the band sits on the bar";
  // Turned to landscape: the canvas fits the height, centred; the band's middle follows.
  ASSERT_TRUE(module->SetSafeAreaInsets(0, 0, 0, 0));
  ASSERT_TRUE(module->SetScreenSize(1920, 1080));
  // The scale is 1080 / 1920 = 0.5625, which makes the canvas 607.5 pixels wide, from x 656 to
  // 1264, and the band 56 tall. So (960, 20) hits it and x = 100 lies outside the canvas.
  // `PressAt` needs no frame: the count is up as soon as it returns.
  EXPECT_TRUE(module->PressAt(960, 20));
  EXPECT_EQ(presses, 3);
  EXPECT_FALSE(module->PressAt(100, 20)) << "beside the canvas";
}

TEST_F(HostLife, BackPressesTheTopmostBackButtonShown) {
  std::vector<std::string> pressed;
  GameObject* popup = nullptr;
  Load([&](Scene& scene) {
    GameObject& canvas = MakeCanvas(scene, "Canvas");
    auto record = [&](Button& button) {
      // The name is copied into the handler; `pressed` is held by reference and belongs to the
      // test body, so it is still there when the button is pressed after the build function has
      // ended.
      button.onClick.push_back([&, name = button.gameObject().name] { pressed.push_back(name); });
    };
    record(MakeButton(canvas, "MatchBackButton", CenterRect(0, -600, 300, 100), "back",
                      Color{1, 1, 1, 1}));
    // A shown button that is not for going back: it is still active at the last `Back`, which must
    // pass it over and return false.
    record(MakeButton(canvas, "PlayButton", CenterRect(0, 0, 300, 100), "play", Color{1, 1, 1, 1}));
    // Added after the other buttons, so it lies above them and its close button is to be chosen
    // first.
    popup = &MakeRectObject(canvas, "Popup", FullRect());
    popup->AddComponent<Image>();
    record(MakeButton(*popup, "ClosePopupButton", CenterRect(0, 300, 300, 100), "close",
                      Color{1, 1, 1, 1}));
  });
  EXPECT_TRUE(module->Back());
  // Hiding the popup takes its close button with it, so the next `Back` falls to the button
  // beneath.
  popup->SetActive(false);
  EXPECT_TRUE(module->Back());
  Engine::Get().scenes().FindPath("MatchBackButton")->SetActive(false);
  EXPECT_FALSE(module->Back()) << "no back button shown: the host finishes the activity";
  EXPECT_EQ(pressed, (std::vector<std::string>{"ClosePopupButton", "MatchBackButton"}));
}

TEST_F(HostLife, ASendSaysWhetherItWasQueued) {
  EXPECT_TRUE(module->SendMessage("Bridge", "setCountry", "DE"));
  // Starts at 1 for the send above. No frame runs during the loop, so nothing leaves the queue and
  // the first refusal marks its full size.
  size_t queued = 1;
  while (module->SendMessage("Bridge", "setCountry", "FR")) ++queued;
  EXPECT_EQ(queued, stickerplay::Module::kMaxQueuedCommands);
  // Only the one refused send reports an error.
  EXPECT_EQ(errors.size(), 1u);
  Frames(1);
  EXPECT_TRUE(module->SendMessage("Bridge", "setCountry", "IT")) << "a frame makes room";
}

TEST(HostLifeCApi, CarriesTheSameCalls) {
  std::string folder = ::testing::TempDir() + "sp_host_life_c";
  sp_settings settings;
  sp_settings_init(&settings);
  settings.data_folder = folder.c_str();
  sp_module* module = sp_module_create(&settings, nullptr, 0);
  ASSERT_NE(module, nullptr);
  Engine& engine = Engine::Get();

  EXPECT_EQ(sp_module_send(module, "Bridge", "setCountry", "DE"), 1);
  EXPECT_EQ(sp_module_send(module, "Bridge", nullptr, "DE"), 0);
  sp_module_pause(module);
  EXPECT_EQ(sp_module_paused(module), 1);
  // A paused frame still answers 1, for success, though the clock stays at 0.
  EXPECT_EQ(sp_module_frame(module, 1.0 / 30), 1);
  EXPECT_EQ(engine.time(), 0);
  sp_module_resume(module);
  EXPECT_EQ(sp_module_paused(module), 0);
  EXPECT_EQ(sp_module_frame(module, 4), 1);
  // The clock stood at 0 until this frame, so its whole value is the one step, cut from 4 s to the
  // limit.
  EXPECT_DOUBLE_EQ(engine.time(), SP_MAX_FRAME_SECONDS);
  sp_module_trim_memory(module);

  EXPECT_EQ(sp_module_set_screen_size(module, -5, 1920), 0);
  EXPECT_EQ(sp_module_set_screen_size(module, 1440, 1920), 1);
  EXPECT_EQ(sp_module_set_screen_density(module, 0), 0);
  EXPECT_EQ(sp_module_set_screen_density(module, 3.5f), 1);
  EXPECT_EQ(sp_module_set_safe_area(module, 0, 96, 0, -1), 0);
  EXPECT_EQ(sp_module_set_safe_area(module, 0, 96, 0, 48), 1);
  EXPECT_EQ(engine.screenWidth(), 1440);
  EXPECT_EQ(engine.screenDensity(), 3.5f);
  EXPECT_EQ(engine.safeAreaInsets(), (Engine::Insets{0, 96, 0, 48}));
  EXPECT_EQ(sp_module_back(module), 0) << "the start scene has no back button";

  EXPECT_EQ(sp_module_destroy(module), 1);
  // A handle that is gone answers as a NULL one does.
  for (sp_module* gone : {module, static_cast<sp_module*>(nullptr)}) {
    EXPECT_EQ(sp_module_send(gone, "Bridge", "setCountry", "DE"), 0);
    sp_module_pause(gone);
    sp_module_resume(gone);
    EXPECT_EQ(sp_module_paused(gone), 0);
    sp_module_trim_memory(gone);
    EXPECT_EQ(sp_module_set_screen_size(gone, 1080, 1920), 0);
    EXPECT_EQ(sp_module_set_screen_density(gone, 3), 0);
    EXPECT_EQ(sp_module_set_safe_area(gone, 0, 0, 0, 0), 0);
    EXPECT_EQ(sp_module_back(gone), 0);
  }
}

TEST(ModuleStart, ALogCallbackThatThrowsWhileTheModuleStartsBreaksNothing) {
  stickerplay::Settings settings;
  settings.dataFolder = ::testing::TempDir() + "sp_host_life_start";
  settings.developmentBuild = true;
  int lines = 0;
  {
    // The inner block ends this module's life before the next one is made.
    stickerplay::Module module(settings, [&](bool, const std::string&) {
      // Counted before the throw, so the check below can tell that the callback really ran and the
      // test did not pass on silence.
      ++lines;
      throw std::runtime_error("the host's log is broken");
    });
    module.Frame(1.0 / 30);
  }
  EXPECT_GT(lines, 0);
  // The next module's start-up lines reach its own callback, not the first module's parts.
  std::vector<std::string> heard;
  stickerplay::Module next(settings, [&](bool, const std::string& text) { heard.push_back(text); });
  next.Frame(1.0 / 30);
  EXPECT_FALSE(heard.empty());
}

}  // namespace
}  // namespace sp::testing
