#pragma once
// The desktop player's logic, apart from the window: which experience is open, the start menu,
// the keys, and mouse drags and clicks turned into the fingers and taps of a phone.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "script.h"

namespace sp::desktop {

struct Experience {
  std::string key;      // the key that opens it: "1" to "4"
  std::string title;    // as the start menu shows it
  std::string command;  // the bridge's setup command
  std::string config;   // configuration file below the samples folder; empty: none
};

// The four experiences, in menu order.
const std::vector<Experience>& Experiences();

// What the player needs of the module; the real one wraps stickerplay::Module.
class PlayerModule {
 public:
  virtual ~PlayerModule() = default;
  virtual void Send(const std::string& object, const std::string& method,
                    const std::string& text) = 0;
  // Phase 0 down, 1 move, 2 up; screen pixels, origin at the bottom left. The module routes a
  // touch to its interface first, so a click presses buttons through this alone.
  virtual void Touch(int phase, int finger, float x, float y) = 0;
  virtual bool SetText(const std::string& path, const std::string& text) = 0;
  virtual bool SetCameraPicture(const std::string& path) = 0;
  virtual bool DeliverPageMessage(const std::string& url) = 0;
  virtual bool PressWebViewClose() = 0;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(float px, float py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

class Player {
 public:
  struct Options {
    std::filesystem::path samples;  // the sample content folder
    host::Variables variables;      // ${CONTENT} and ${RECOGNITION} in configurations
    int windowWidth = 540, windowHeight = 960;
    int screenWidth = 1080, screenHeight = 1920;  // the module's screen
  };
  // `say` hears one line for everything the player does, for the console.
  Player(PlayerModule& module, Options options, std::function<void(const std::string&)> say);

  // Sends the experience's setup command with its sample configuration. False (and a line
  // saying why) for an index out of range or a configuration that cannot be read.
  bool Open(size_t index);
  void BackToStart();
  // The open experience; nullopt on the start screen.
  std::optional<size_t> current() const { return current_; }

  // The start screen's menu: one row per experience, in window pixels.
  Rect MenuRow(size_t index) const;
  std::optional<size_t> MenuRowAt(float x, float y) const;

  // Mouse in window pixels (y down), as finger 0. A release close to where the button went down
  // is a tap: it presses the interface button under it (or opens a menu row).
  void MouseDown(float x, float y);
  void MouseMove(float x, float y);
  void MouseUp(float x, float y);

  // Keys by SDL name ("1", "Escape", "C", ...). False for a key that does nothing here. Tab
  // (and L outside the right-to-left scene, where L is a letter) changes the language.
  bool Key(const std::string& key);
  // Typed text: in the right-to-left scene it goes into the label "Input", which starts with a
  // sample text. The text of a key that Key() acted on is dropped.
  void Text(const std::string& utf8);
  // Once a frame, after the module's frame.
  void Tick();

  // Window pixels to the module's screen pixels (origin bottom left, y up).
  float ScreenX(float x) const;
  float ScreenY(float y) const;

  static constexpr float kTapDistance = 12;  // window pixels
  static constexpr const char* kRtlSampleText = "שלום World 2026, מה נשמע?";

 private:
  void ShowNextCameraPicture();
  void SetLanguage(const std::string& code);
  bool Handle(const std::string& key);

  PlayerModule& module_;
  Options options_;
  std::function<void(const std::string&)> say_;
  std::optional<size_t> current_;
  bool mouseDown_ = false;
  float downX_ = 0, downY_ = 0;
  bool dragged_ = false;
  std::string typed_;
  bool inputPending_ = false;
  bool swallowText_ = false;  // the last key was acted on: its text event is not typed
  std::vector<std::filesystem::path> cameraPictures_;
  size_t nextPicture_ = 0;
  size_t language_ = 0;
};

}  // namespace sp::desktop
