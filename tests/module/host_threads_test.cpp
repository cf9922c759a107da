// The module as hosts stress it: many lives in one process, and commands from many threads
// while frames run. The sanitizer builds watch these: LeakSanitizer (scripts/test.sh --asan) for
// what a life keeps, ThreadSanitizer (scripts/test.sh --tsan) for the senders.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stickerplay/stickerplay.h"
#include "support/local_net.h"

namespace {

// A sample configuration, its content addresses pointing at a port nobody listens on, so every
// download fails at once.
std::string SampleConfig(const std::string& file, const std::string& content) {
  std::ifstream in(std::string(SP_SOURCE_DIR) + "/samples/" + file);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  const std::string placeholder = "${CONTENT}";
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + content.size()))
    text.replace(at, placeholder.size(), content);
  return text;
}

struct Experience {
  const char* command;
  std::string config;
};

std::vector<Experience> Experiences() {
  const std::string content = "http://127.0.0.1:" + std::to_string(sp::testing::ClosedPort());
  return {{"RODIROZ_SetupScene", SampleConfig("wall_flick/config.json", content)},
          {"SCANNER_SetupScene", SampleConfig("scanner/config.json", content)},
          {"ZORUZAVEDEVIDE_SetupScene", SampleConfig("dice_football/game_config.json", content)},
          {"TESTRTL_SetupScene", ""}};
}

void IgnoreCall(void*, const char*, const char*) {}

sp_module* Create(const std::string& folder) {
  sp_settings settings;
  sp_settings_init(&settings);
  settings.data_folder = folder.c_str();
  settings.has_random_seed = 1;
  settings.random_seed = 3;
  settings.development_build = 1;
  char error[256] = "";
  sp_module* module = sp_module_create(&settings, error, sizeof error);
  EXPECT_NE(module, nullptr) << error;
  if (module) sp_module_set_host_callback(module, IgnoreCall, nullptr);
  return module;
}

// Every life gives back all it took, whichever experiences it set up and however far they got.
TEST(HostLifetime, HundredLivesWithEveryExperienceSetUp) {
  const std::vector<Experience> experiences = Experiences();
  const std::string folder = ::testing::TempDir() + "sp_host_lifetime";
  for (int life = 0; life < 100; ++life) {
    SCOPED_TRACE("life " + std::to_string(life));
    sp_module* module = Create(folder);
    ASSERT_NE(module, nullptr);
    sp_module_frame(module, 1.0 / 30);
    for (const Experience& e : experiences) {
      sp_module_send(module, "Bridge", e.command, e.config.c_str());
      for (int frame = 0; frame < 4; ++frame) sp_module_frame(module, 1.0 / 30);
      sp_module_touch(module, 0, 0, 540, 400);
      sp_module_touch(module, 2, 0, 540, 900);
    }
    // Some lives end in the middle of a set-up, with commands still queued.
    sp_module_send(module, "Bridge", experiences[size_t(life) % experiences.size()].command,
                   experiences[size_t(life) % experiences.size()].config.c_str());
    if (life % 2) sp_module_frame(module, 1.0 / 30);
    sp_module_send(module, "Bridge", "pauseGame", nullptr);
    sp_module_destroy(module);
  }
}

// Eight host threads send, touch and swipe while the main thread runs frames of a game.
TEST(HostThreads, EightSendersWhileFramesRun) {
  const std::vector<Experience> experiences = Experiences();
  sp_module* module = Create(::testing::TempDir() + "sp_host_threads");
  ASSERT_NE(module, nullptr);
  std::vector<std::string> received;
  sp_module_set_log_callback(
      module,
      [](void* user, int, const char* text) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
      },
      &received);
  sp_module_send(module, "Bridge", experiences[0].command, experiences[0].config.c_str());
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string code = std::to_string(t) + ":" + std::to_string(i);
        sp_module_send(module, "Bridge", "setCountry", code.c_str());
        sp_module_touch(module, i % 3, t, float(100 + t * 100), float(200 + i));
        if (i % 10 == 0) sp_module_swipe(module, 0.5f, 0.1f);
      }
      --running;
    });
  while (running > 0) sp_module_frame(module, 1.0 / 30);
  for (auto& s : senders) s.join();
  for (int frame = 0; frame < 100; ++frame) sp_module_frame(module, 1.0 / 30);
  sp_module_destroy(module);

  std::vector<int> next(kThreads, 0);
  const std::string prefix = "received: setCountry: ";
  for (const std::string& line : received) {
    if (line.rfind(prefix, 0) != 0) continue;
    const std::string code = line.substr(prefix.size());
    const int t = std::stoi(code.substr(0, code.find(':')));
    const int i = std::stoi(code.substr(code.find(':') + 1));
    ASSERT_EQ(i, next[size_t(t)]) << "thread " << t;
    ++next[size_t(t)];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
}

}  // namespace
