// Frames only when needed: what the module answers when asked for its next frame, what wakes a
// host that left frames out, and the gap such a host may pass whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/worker.h"
#include "module_fixture.h"
#include "support/setup_cycles.h"

namespace sp::testing {
namespace {

using stickerplay::Module;

// Waits the given game time, then says so to the host.
class Timer : public Component {
 public:
  SP_COMPONENT(Timer)
  double seconds = 2.5;
  void Start() override { StartRoutine(Run()); }

 private:
  Routine Run() {
    co_await Seconds{seconds};
    Engine::Get().DeliverMessage("Bridge", "setCountry", "DE");
  }
};

class FrameHint : public ModuleTest {
 protected:
  void SetUp() override {
    Create();
    module->SetWakeCallback([this] { ++wakes; });
    Started();
  }
  // Frames of 1/30 s until the module stops asking for the next one; false when it never does.
  bool Settle(int most = 20) {
    for (int i = 0; i < most; ++i) {
      if (module->NextFrameSeconds() != 0) return true;
      Frames(1);
    }
    return false;
  }
  std::atomic<int> wakes{0};
};

TEST_F(FrameHint, TheIdleStartScreenAsksForNoFrame) {
  ASSERT_TRUE(Settle());
  EXPECT_EQ(module->NextFrameSeconds(), Module::kNoFrameNeeded);
}

TEST_F(FrameHint, ATimedWaitAsksForAWakeWhenItEndsAndGetsItsTimeWhole) {
  Engine::Get().scenes().Register("TimerScene", [](Scene& scene) {
    scene.CreateObject("Timer").AddComponent<Timer>().seconds = 2.5;
  });
  Engine::Get().scenes().LoadScene("TimerScene");
  Frames(1);
  const double started = module->Time();
  ASSERT_TRUE(Settle());
  const double next = module->NextFrameSeconds();
  EXPECT_NEAR(module->Time() + next, started + 2.5, 1e-9) << "the wait's end, not a frame sooner";

  // Left out up to just before the end, the frame passes the whole gap and the wait goes on.
  ASSERT_TRUE(module->Frame(next - 0.01));
  EXPECT_NEAR(module->Time(), started + 2.5 - 0.01, 1e-9);
  EXPECT_TRUE(calls.empty());
  EXPECT_NEAR(module->NextFrameSeconds(), 0.01, 1e-9);
  ASSERT_TRUE(module->Frame(0.01));
  EXPECT_TRUE(Logged("received: setCountry: DE")) << "the wait ended in the frame it asked for";
  ASSERT_TRUE(Settle());
  EXPECT_EQ(module->NextFrameSeconds(), Module::kNoFrameNeeded);
}

TEST_F(FrameHint, OnlyAGapTheHostWasToldOfPassesWhole) {
  ASSERT_TRUE(Settle());
  struct Case {
    const char* what;
    std::function<void()> before;
    double step;  // of a 3 s gap
  };
  const std::vector<Case> cases = {
      {"told the screen is idle", [this] { module->NextFrameSeconds(); }, 3.0},
      {"never asked", [] {}, Module::kMaxFrameSeconds},
      {"told, then a wake: what was told stands",
       [this] {
         module->NextFrameSeconds();
         module->SendMessage("Bridge", "setCountry", "FR");
         EXPECT_EQ(module->NextFrameSeconds(), 0);
       },
       3.0},
      {"told, then paused and resumed",
       [this] {
         module->NextFrameSeconds();
         module->Pause();
         module->Resume();
       },
       Module::kMaxFrameSeconds},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Settle()) << c.what;
    Frames(1);  // takes back what settling was told
    c.before();
    const double before = module->Time();
    ASSERT_TRUE(module->Frame(3.0));
    EXPECT_NEAR(module->Time() - before, c.step, 1e-9) << c.what;
  }
}

TEST_F(FrameHint, WhatArrivesForAFrameWakesTheHostOnce) {
  struct Case {
    const char* what;
    std::function<void()> arrive;
  };
  const std::vector<Case> cases = {
      {"a command", [this] { module->SendMessage("Bridge", "setCountry", "DE"); }},
      {"a touch", [this] { module->Touch(0, 0, 540, 100); }},
      {"a swipe", [this] { module->Swipe(0.5f, 0.5f); }},
      {"a new surface size", [this] { module->SetScreenSize(1920, 1080); }},
      {"a lost GL context", [this] { module->GlContextLost(); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Settle()) << c.what;
    ASSERT_NE(module->NextFrameSeconds(), 0) << c.what;
    wakes = 0;
    c.arrive();
    c.arrive();
    EXPECT_EQ(wakes, 1) << c.what << ": once until the next frame";
    EXPECT_EQ(module->NextFrameSeconds(), 0) << c.what;
    Frames(1);
    module->Touch(2, 0, 540, 100);
  }
}

TEST_F(FrameHint, AResultABackgroundThreadFinishedWakesTheHostFromThatThread) {
  ASSERT_TRUE(Settle());
  std::mutex mutex;
  std::condition_variable woken;
  std::thread::id wakeThread;
  module->SetWakeCallback([&] {
    std::lock_guard lock(mutex);
    wakeThread = std::this_thread::get_id();
    woken.notify_all();
  });
  std::thread::id jobThread;
  bool finished = false;
  Worker worker;
  worker.Post([&](const std::atomic<bool>&) -> Worker::Finish {
    jobThread = std::this_thread::get_id();
    return [&] { finished = true; };
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(30),
                               [&] { return wakeThread != std::thread::id(); }));
  }
  EXPECT_EQ(wakeThread, jobThread);
  EXPECT_EQ(module->NextFrameSeconds(), 0);
  worker.Wait();
  EXPECT_TRUE(finished);
}

TEST_F(FrameHint, PausedTheModuleAsksForNothingAndTheResumeWakesTheHost) {
  module->Pause();
  module->SendMessage("Bridge", "setCountry", "DE");
  EXPECT_EQ(module->NextFrameSeconds(), Module::kNoFrameNeeded);
  wakes = 0;
  module->Resume();
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(module->NextFrameSeconds(), 0) << "the command sent while paused waits";
}

// Each experience's start screen, set up against the sample content: once it has settled, the
// wall-flick and dice screens ask for nothing, and the scanner's only for the camera's next
// picture. A per-frame step that does not say when it changes keeps frames coming; the message
// names it.
class IdleStartScreen : public ::testing::TestWithParam<ExperienceSetup> {};

TEST_P(IdleStartScreen, AsksForNoFrameOnceSettled) {
  const ExperienceSetup& experience = GetParam();
  const auto folder = std::filesystem::path(::testing::TempDir()) / "sp_idle_start_screen";
  std::filesystem::remove_all(folder);
  {
    SetupCycles setup(experience, Network::Served, folder,
                      std::filesystem::path(SP_SOURCE_DIR) / "samples");
    setup.Run(false);
    Module& module = setup.module();
    module.SetCameraPicture(SP_SOURCE_DIR "/samples/scanner/camera/nothing.jpg");
    // Cards glide to their places and pictures arrive, in a few seconds of either time.
    std::string asker;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; Engine::Get().NextFrameIn(&asker) == 0 &&
                    (i < 300 || std::chrono::steady_clock::now() < deadline);
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // downloads take wall time
      module.Frame(1.0 / 30);
    }
    const double next = module.NextFrameSeconds();
    if (std::string(experience.name) == "Scanner")
      EXPECT_GT(next, 0) << "asked for by " << asker;
    else
      EXPECT_EQ(next, Module::kNoFrameNeeded) << "asked for by " << asker;
  }
  std::filesystem::remove_all(folder);
}

std::string ExperienceName(const ::testing::TestParamInfo<ExperienceSetup>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Experiences, IdleStartScreen, ::testing::ValuesIn(kExperienceSetups),
                         ExperienceName);

TEST(FrameHintCApi, CarriesTheHintAndTheWake) {
  sp_settings settings;
  sp_settings_init(&settings);
  const std::string folder = ::testing::TempDir() + "sp_frame_hint_c";
  settings.data_folder = folder.c_str();
  sp_module* module = sp_module_create(&settings, nullptr, 0);
  ASSERT_NE(module, nullptr);
  int wakes = 0;
  sp_module_set_wake_callback(
      module, [](void* user) { ++*static_cast<int*>(user); }, &wakes);
  for (int i = 0; i < 20 && sp_module_next_frame(module) == 0; ++i) sp_module_frame(module, 0.03);
  EXPECT_EQ(sp_module_next_frame(module), SP_NO_FRAME_NEEDED);
  sp_module_send(module, "Bridge", "setCountry", "DE");
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(sp_module_next_frame(module), 0);
  sp_module_set_wake_callback(module, nullptr, nullptr);
  EXPECT_EQ(sp_module_destroy(module), 1);
  EXPECT_EQ(sp_module_next_frame(nullptr), SP_NO_FRAME_NEEDED);
}

}  // namespace
}  // namespace sp::testing
