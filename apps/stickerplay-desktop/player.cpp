/*
 * Turns key, text and mouse events into commands, touches and label text for the module, and
 * tracks which experience is open. Opening one loads its configuration, fills in the variables and
 * sends the setup command; current_ then decides whether the menu answers clicks and whether keys
 * are typed or act as shortcuts. A key must reach Key() before its text reaches Text(), because
 * Key() decides if that text is dropped. Label text for which SetText() returned false stays
 * pending, and Tick() offers it again.
 */
#include "player.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace sp::desktop {
namespace {

// A position in the Experiences() list, as is kScanner: reordering that list means changing both.
constexpr size_t kRtl = 0;
constexpr size_t kScanner = 3;
const char* const kLanguages[] = {"en", "it", "he"};

// Drops the last UTF-8 code point.
void PopCodePoint(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    // Continuation bytes look like 10xxxxxx, so the loop runs through them and stops after the
    // lead byte: D7 9D, one Hebrew letter, goes in one call.
    if ((c & 0xC0) != 0x80) return;
  }
}

}  // namespace

const std::vector<Experience>& Experiences() {
  static const std::vector<Experience> experiences = {
      {"1", "Right-to-left text", "TESTRTL_SetupScene", ""},
      {"2", "Dice football", "ZORUZAVEDEVIDE_SetupScene", "dice_football/collection.json"},
      {"3", "Wall-flick", "RODIROZ_SetupScene", "wall_flick/config.json"},
      {"4", "Sticker scanner", "SCANNER_SetupScene", "scanner/config.json"},
  };
  return experiences;
}

Player::Player(PlayerModule& module, Options options, std::function<void(const std::string&)> say)
    : module_(module), options_(std::move(options)), say_(std::move(say)) {
  // With an error code, a missing folder gives an empty list instead of an exception.
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(options_.samples / "scanner" / "camera", error)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") cameraPictures_.push_back(entry.path());
  }
  // Directory order is unspecified; sorting lets the C key step through the pictures in a
  // repeatable order.
  std::sort(cameraPictures_.begin(), cameraPictures_.end());
}

bool Player::Open(size_t index) {
  const auto& experiences = Experiences();
  if (index >= experiences.size()) return false;
  const Experience& e = experiences[index];
  std::string text;
  if (!e.config.empty()) {
    const std::filesystem::path file = options_.samples / e.config;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      say_("cannot read " + file.string());
      return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    try {
      text = host::ExpandVariables(text, options_.variables);
    } catch (const std::invalid_argument& error) {
      say_(file.string() + ": " + error.what());
      return false;
    }
  }
  // The scanner films something from the start; C shows the next picture.
  if (index == kScanner && nextPicture_ == 0) ShowNextCameraPicture();
  module_.Send("Bridge", e.command, text);
  // The open experience changes only after the checks above have passed, so a failed Open leaves
  // the previous one current.
  current_ = index;
  typed_ = index == kRtl ? kRtlSampleText : "";
  inputPending_ = index == kRtl;
  say_("open " + e.key + ": " + e.title);
  return true;
}

void Player::BackToStart() {
  module_.Send("Bridge", "clearGame", "");
  current_.reset();
  say_("back to the start");
}

// Lays the menu out for a 540 x 960 window and scales it. At that size row 1 starts at y = 330 +
// 120 = 450 and ends at 546, 24 pixels above row 2.
Rect Player::MenuRow(size_t index) const {
  const float sx = options_.windowWidth / 540.0f, sy = options_.windowHeight / 960.0f;
  return {60 * sx, (330 + 120 * static_cast<float>(index)) * sy, 420 * sx, 96 * sy};
}

std::optional<size_t> Player::MenuRowAt(float x, float y) const {
  if (current_) return std::nullopt;
  for (size_t i = 0; i < Experiences().size(); ++i)
    if (MenuRow(i).Contains(x, y)) return i;
  return std::nullopt;
}

float Player::ScreenX(float x) const {
  return x * static_cast<float>(options_.screenWidth) / static_cast<float>(options_.windowWidth);
}

float Player::ScreenY(float y) const {
  // Flips y before scaling: with the default sizes, y = 240 becomes (960 - 240) * 1920 / 960 =
  // 1440.
  return (static_cast<float>(options_.windowHeight) - y) *
         static_cast<float>(options_.screenHeight) / static_cast<float>(options_.windowHeight);
}

void Player::MouseDown(float x, float y) {
  mouseDown_ = true;
  dragged_ = false;
  downX_ = x;
  downY_ = y;
  module_.Touch(0, 0, ScreenX(x), ScreenY(y));
}

void Player::MouseMove(float x, float y) {
  if (!mouseDown_) return;
  // Stays set until the next press, so moving away and coming back is not a tap.
  if (std::hypot(x - downX_, y - downY_) > kTapDistance) dragged_ = true;
  module_.Touch(1, 0, ScreenX(x), ScreenY(y));
}

void Player::MouseUp(float x, float y) {
  if (!mouseDown_) return;
  mouseDown_ = false;
  module_.Touch(2, 0, ScreenX(x), ScreenY(y));
  // The release point is measured too, in case no move event came before it.
  if (dragged_ || std::hypot(x - downX_, y - downY_) > kTapDistance) return;
  // A tap on the module's interface needs nothing more: the touch itself presses its buttons.
  if (auto row = MenuRowAt(x, y)) Open(*row);
}

bool Player::Key(const std::string& key) {
  // The text event of a key that did something here is not typed: the "1" that opened the
  // right-to-left scene must not land in its label.
  const bool handled = Handle(key);
  // Overwritten by each key, so a handled key without a text event, such as Escape, does not
  // swallow the text of a later unhandled key.
  swallowText_ = handled;
  return handled;
}

bool Player::Handle(const std::string& key) {
  if (key == "Escape") {
    BackToStart();
    return true;
  }
  // Tab is never text, so it changes the language in the text scene too.
  if (key == "Tab" || (key == "L" && current_ != kRtl)) {
    language_ = (language_ + 1) % std::size(kLanguages);
    SetLanguage(kLanguages[language_]);
    return true;
  }
  if (current_ == kRtl) {
    if (key != "Backspace") return false;  // the rest is typed text
    PopCodePoint(typed_);
    inputPending_ = !module_.SetText("Input", typed_);
    return true;
  }
  const auto& experiences = Experiences();
  for (size_t i = 0; i < experiences.size(); ++i)
    if (experiences[i].key == key) return Open(i);
  if (key == "C") {
    ShowNextCameraPicture();
    return true;
  }
  if (key == "V") {
    say_(module_.DeliverPageMessage("uniwebview://video_ended") ? "page: video_ended"
                                                                : "no web view is open");
    return true;
  }
  if (key == "X") {
    say_(module_.PressWebViewClose() ? "web view: close pressed" : "no web view is open");
    return true;
  }
  return false;
}

void Player::Text(const std::string& utf8) {
  // The exchange comes first so that the flag is cleared in any scene and drops one text event at
  // most.
  if (std::exchange(swallowText_, false) || current_ != kRtl) return;
  typed_ += utf8;
  inputPending_ = !module_.SetText("Input", typed_);
}

void Player::Tick() {
  // The scene loads in the background: its label takes the text once it exists.
  if (inputPending_ && current_ == kRtl) inputPending_ = !module_.SetText("Input", typed_);
}

void Player::ShowNextCameraPicture() {
  if (cameraPictures_.empty()) {
    say_("no camera pictures in " + (options_.samples / "scanner" / "camera").string());
    return;
  }
  const std::filesystem::path& picture = cameraPictures_[nextPicture_ % cameraPictures_.size()];
  // Counts up without wrapping back, since Open() takes 0 to mean that no picture was tried yet.
  // It advances before the attempt, so a picture that cannot be shown does not block the next one.
  ++nextPicture_;
  if (module_.SetCameraPicture(picture.string()))
    say_("camera: " + picture.filename().string());
  else
    say_("camera: cannot show " + picture.string());
}

void Player::SetLanguage(const std::string& code) {
  module_.Send("Bridge", "setLanguage", code);
  say_("language: " + code);
}

}  // namespace sp::desktop
