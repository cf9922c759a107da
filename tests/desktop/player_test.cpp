/*
 * Drives the desktop player through its public calls and checks the exact sequence of requests it
 * makes of the module. The fake module turns each request into a string, the fixture builds a
 * small samples folder on disk, and the lines the player reports are collected beside them. Tests
 * open experiences by index, key or menu click and mostly compare whole call lists, so an extra,
 * missing or reordered request fails. The player works on the fixture's own module, which lets a
 * test change the module's answers halfway through.
 */
#include "player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sp::desktop {
namespace {

namespace fs = std::filesystem;

// Writes down what the player asks of the module.
class FakeModule : public PlayerModule {
 public:
  void Send(const std::string& object, const std::string& method,
            const std::string& text) override {
    // An empty text adds no trailing space, so "send Bridge clearGame" in an expected list means a
    // message sent without text.
    calls.push_back("send " + object + " " + method + (text.empty() ? "" : " " + text));
  }
  void Touch(int phase, int finger, float x, float y) override {
    // Coordinates are cut to whole numbers to keep the expected strings simple; a difference in
    // the fraction does not show.
    calls.push_back("touch " + std::to_string(phase) + " " + std::to_string(finger) + " " +
                    std::to_string(static_cast<int>(x)) + " " +
                    std::to_string(static_cast<int>(y)));
  }
  bool SetText(const std::string& path, const std::string& text) override {
    calls.push_back("text " + path + " " + text);
    // The call is recorded whether or not it succeeds, so a list shows failed attempts too. Tests
    // clear labelExists to act out a label that is not there yet.
    return labelExists;
  }
  bool SetCameraPicture(const std::string& path) override {
    // Only the file name is kept, since the temporary folder differs from one fixture to another.
    calls.push_back("camera " + fs::path(path).filename().string());
    return true;
  }
  bool DeliverPageMessage(const std::string& url) override {
    calls.push_back("page " + url);
    return true;
  }
  bool PressWebViewClose() override {
    calls.push_back("close");
    return true;
  }

  std::vector<std::string> calls;
  bool labelExists = true;
};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    samples = fs::temp_directory_path() /
              ("stickerplay-desktop-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    // What is left out matters as much as what is written: there is no wall_flick folder and no
    // scanner/config.json, and several tests rely on opening those entries failing.
    fs::create_directories(samples / "dice_football");
    fs::create_directories(samples / "scanner" / "camera");
    std::ofstream(samples / "dice_football" / "collection.json") << R"({"u":"${CONTENT}/a"})";
    // The pictures are written out of name order and beside a text file. The tests expect a.png,
    // then b.jpg, and never notes.txt.
    std::ofstream(samples / "scanner" / "camera" / "b.jpg") << "b";
    std::ofstream(samples / "scanner" / "camera" / "a.png") << "a";
    std::ofstream(samples / "scanner" / "camera" / "notes.txt") << "not a picture";
  }
  ~PlayerTest() override { fs::remove_all(samples); }

  // The callback captures the fixture and the player uses its module, so the player must not
  // outlive the test. Tests hold it as a local variable, which is destroyed first.
  Player Make() {
    Player::Options options;
    options.samples = samples;
    options.variables["CONTENT"] = {std::string("http://127.0.0.1:9"), "needs a server"};
    return Player(module, options, [this](const std::string& line) { said.push_back(line); });
  }

  fs::path samples;
  FakeModule module;
  std::vector<std::string> said;
};

TEST_F(PlayerTest, OpeningSendsTheSetupWithTheSampleConfigurationExpanded) {
  Player player = Make();
  EXPECT_TRUE(player.Open(1));
  EXPECT_EQ(player.current(), 1u);
  // The file holds {"u":"${CONTENT}/a"}, and the variable set in Make turns that into the address
  // in this message.
  EXPECT_EQ(module.calls,
            std::vector<std::string>{
                R"(send Bridge ZORUZAVEDEVIDE_SetupScene {"u":"http://127.0.0.1:9/a"})"});
  player.BackToStart();
  EXPECT_EQ(module.calls.back(), "send Bridge clearGame");
  EXPECT_EQ(player.current(), std::nullopt);
}

TEST_F(PlayerTest, TheScannerOpensFilmingTheFirstSamplePicture) {
  // The fixture leaves this file out, so the scanner can open only in a test that adds it.
  std::ofstream(samples / "scanner" / "config.json") << "{}";
  Player player = Make();
  EXPECT_TRUE(player.Open(3));
  player.BackToStart();
  EXPECT_TRUE(player.Open(3));  // the picture shown stays
  // The picture is set before the setup message, and the second opening sends the setup alone.
  EXPECT_EQ(module.calls, (std::vector<std::string>{
                              "camera a.png", "send Bridge SCANNER_SetupScene {}",
                              "send Bridge clearGame", "send Bridge SCANNER_SetupScene {}"}));
}

TEST_F(PlayerTest, AMissingConfigurationOpensNothingAndSaysWhy) {
  Player player = Make();
  EXPECT_FALSE(player.Open(2));  // wall_flick/config.json is not in this samples folder
  EXPECT_FALSE(player.Open(99));
  EXPECT_TRUE(module.calls.empty());
  EXPECT_EQ(player.current(), std::nullopt);
  // Both openings fail, but only the missing file is reported; an index beyond the list adds no
  // line.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("config.json"), std::string::npos);
}

struct KeyCase {
  const char* key;
  bool handled;
  std::vector<std::string> calls;
};

// Joins the samples folder and fake module of PlayerTest with a parameter, so each case starts
// from a fresh fixture with nothing open.
class PlayerKeys : public PlayerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PlayerKeys, EachKeyDoesItsOneThing) {
  Player player = Make();
  EXPECT_EQ(player.Key(GetParam().key), GetParam().handled);
  EXPECT_EQ(module.calls, GetParam().calls);
}

// A digit opens the entry one below it: "1" is index 0, and "4" is index 3, the scanner. A digit
// whose entry cannot open counts as not handled. Escape is handled even with nothing open. The key
// text also names the test.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlayerKeys,
    ::testing::Values(KeyCase{"1", true, {"send Bridge TESTRTL_SetupScene"}},
                      KeyCase{"4", false, {}},  // its configuration is missing here
                      KeyCase{"Escape", true, {"send Bridge clearGame"}},
                      KeyCase{"L", true, {"send Bridge setLanguage it"}},
                      KeyCase{"Tab", true, {"send Bridge setLanguage it"}},
                      KeyCase{"C", true, {"camera a.png"}},
                      KeyCase{"V", true, {"page uniwebview://video_ended"}},
                      KeyCase{"X", true, {"close"}}, KeyCase{"Q", false, {}}),
    [](const auto& info) { return std::string(info.param.key); });

TEST_F(PlayerTest, CameraAndLanguageKeysCycle) {
  Player player = Make();
  // Three presses are one more than the two pictures, so the last wraps round to a.png. The
  // languages run it, he, en.
  for (int i = 0; i < 3; ++i) player.Key("C");
  for (int i = 0; i < 3; ++i) player.Key("L");
  EXPECT_EQ(module.calls,
            (std::vector<std::string>{"camera a.png", "camera b.jpg", "camera a.png",
                                      "send Bridge setLanguage it", "send Bridge setLanguage he",
                                      "send Bridge setLanguage en"}));
}

TEST_F(PlayerTest, ADragIsAFingerInScreenPixelsWithYUp) {
  Player player = Make();
  player.Open(1);
  // Drops the setup message sent by Open, leaving only touches to compare.
  module.calls.clear();
  // The 540 x 960 window shows the 1080 x 1920 screen.
  player.MouseDown(100, 900);
  player.MouseMove(100, 700);
  player.MouseUp(110, 500);
  // Phases 0, 1 and 2 are down, move and up. Positions are doubled and y is counted from the
  // bottom: (100, 900) becomes x 200 and y 1920 - 1800 = 120, and (110, 500) becomes 220 and 920.
  EXPECT_EQ(module.calls, (std::vector<std::string>{"touch 0 0 200 120", "touch 1 0 200 520",
                                                    "touch 2 0 220 920"}));
}

TEST_F(PlayerTest, AClickIsOnlyAFingerTheModuleRoutes) {
  Player player = Make();
  player.Open(1);
  module.calls.clear();
  player.MouseMove(10, 10);  // no button held: nothing
  player.MouseDown(270, 480);
  player.MouseMove(275, 482);  // a little wobble is still a click
  player.MouseUp(272, 481);
  // The wobble is passed on as it is: (275, 482) gives 550 and 1920 - 964 = 956. A click sends no
  // extra request of its own.
  EXPECT_EQ(module.calls, (std::vector<std::string>{"touch 0 0 540 960", "touch 1 0 550 956",
                                                    "touch 2 0 544 958"}));
}

TEST_F(PlayerTest, AClickOnTheStartMenuOpensThatExperience) {
  Player player = Make();
  const Rect row = player.MenuRow(1);
  const float x = row.x + row.width / 2, y = row.y + row.height / 2;
  EXPECT_EQ(player.MenuRowAt(x, y), 1u);
  // One unit above the first row already lies outside the menu.
  EXPECT_EQ(player.MenuRowAt(x, player.MenuRow(0).y - 1), std::nullopt);
  player.MouseDown(x, y);
  player.MouseUp(x, y);
  EXPECT_EQ(player.current(), 1u);
  // rfind with position 0 can match only at the start, so this checks the prefix and ignores the
  // configuration text after it.
  EXPECT_EQ(module.calls.back().rfind("send Bridge ZORUZAVEDEVIDE_SetupScene", 0), 0u);
  // Once an experience is open the menu is gone: the same click is a tap.
  EXPECT_EQ(player.MenuRowAt(x, y), std::nullopt);
}

TEST_F(PlayerTest, InTheRightToLeftSceneTypingFillsInputOnceTheSceneIsThere) {
  Player player = Make();
  // While SetText returns false, each Tick tries again; after the first success it stops. Three
  // ticks therefore give two text calls, one failed and one successful.
  module.labelExists = false;  // the scene is still loading
  player.Open(0);
  player.Tick();
  module.labelExists = true;
  player.Tick();
  player.Tick();  // the text is in: nothing more to do
  const std::string sample = Player::kRtlSampleText;
  EXPECT_EQ(module.calls,
            (std::vector<std::string>{"send Bridge TESTRTL_SetupScene", "text Input " + sample,
                                      "text Input " + sample}));
  module.calls.clear();
  // Returning false leaves the character to the Text call that follows. Each edit sends the whole
  // text again, not just the change.
  EXPECT_FALSE(player.Key("2"));  // typed, not a shortcut
  player.Text("2ש");
  EXPECT_TRUE(player.Key("Backspace"));  // one character, two bytes
  EXPECT_TRUE(player.Key("Escape"));
  // Escape has left the scene, so this text goes nowhere.
  player.Text("ignored");
  EXPECT_EQ(module.calls,
            (std::vector<std::string>{"text Input " + sample + "2ש", "text Input " + sample + "2",
                                      "send Bridge clearGame"}));
}

TEST_F(PlayerTest, KeysThatActAreNotTypedAndTabChangesTheLanguageWhileTyping) {
  Player player = Make();
  EXPECT_TRUE(player.Key("1"));
  player.Text("1");  // the same keystroke's text: it opened the scene, it is not typed
  // The tick puts the sample text in, and the typed letter is then appended to it.
  player.Tick();
  EXPECT_FALSE(player.Key("L"));  // a letter here
  // The character typed comes from here, not from the key name, which is why the result ends in a
  // small "l".
  player.Text("l");
  EXPECT_TRUE(player.Key("Tab"));
  const std::string sample = Player::kRtlSampleText;
  EXPECT_EQ(module.calls,
            (std::vector<std::string>{"send Bridge TESTRTL_SetupScene", "text Input " + sample,
                                      "text Input " + sample + "l", "send Bridge setLanguage it"}));
}

}  // namespace
}  // namespace sp::desktop
