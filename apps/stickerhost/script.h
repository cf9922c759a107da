#pragma once
// The host simulator's script language: one command a line.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sp::host {

inline constexpr double kDefaultFrameSeconds = 1.0 / 30.0;
inline constexpr double kDefaultUntilSeconds = 10.0;

struct Send {
  std::string object, method, text;
};
struct SendFile {
  std::string object, method, path;  // path as written in the script
};
struct Frames {
  long count = 0;
  double dt = kDefaultFrameSeconds;
};
struct Wait {
  double seconds = 0;
  double dt = kDefaultFrameSeconds;
};
struct Until {
  std::string text;
  double seconds = kDefaultUntilSeconds;
};
// Like Until, for a state that shows in an object's dump rather than in an output line.
struct UntilDump {
  std::string object, text;
  double seconds = kDefaultUntilSeconds;
};
struct Type {
  std::string object, text;
};
struct Click {
  std::string object;
};
struct Screen {
  int width = 0, height = 0;
};
struct Dump {
  std::string object;
};
struct Echo {
  std::string text;
};
struct Touch {
  std::string phase;  // down, move or up
  int finger = 0;
  double x = 0, y = 0;
};
struct Swipe {
  double dx = 0, dy = 0;
};
struct Camera {
  std::string path;  // as written in the script
};
struct Permission {
  bool granted = true;
};
struct Sensor {
  int rotation = 0;  // degrees clockwise that turn the host camera's frames upright
  bool mirrored = false;
};
struct PageMessage {
  std::string url;
};
struct CloseView {};
struct Screenshot {
  std::string path;
};
// The accessibility tree, as a screen reader reads it.
struct Tree {};
// The tap a screen reader makes on an element of the tree: its label, or its id.
struct Activate {
  std::string target;
};
// Like UntilDump, until the printed tree contains TEXT.
struct UntilTree {
  std::string text;
  double seconds = kDefaultUntilSeconds;
};

// The app's life cycle and its surface, as a phone's host calls them.
struct HostPause {
  bool paused = true;  // pause, or resume
};
struct TrimMemory {};
struct Density {
  double pixelsPerDp = 0;
};
struct SafeArea {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct Back {};

using Action =
    std::variant<Send, SendFile, Frames, Wait, Until, UntilDump, Type, Click, Screen, Dump, Echo,
                 Touch, Swipe, Camera, Permission, Sensor, PageMessage, CloseView, Screenshot, Tree,
                 Activate, UntilTree, HostPause, TrimMemory, Density, SafeArea, Back>;

struct Command {
  int line = 0;
  std::string name;  // the command word, for messages
  Action action;
};

// A fault in a script line; the host reports it as "error: line N: message".
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// `${NAME}` in script lines. A known variable without a value is an error naming `unsetReason`.
struct Variable {
  std::optional<std::string> value;
  std::string unsetReason;  // e.g. "needs --serve"
};
using Variables = std::map<std::string, Variable>;

// Replaces every `${NAME}` of a known variable; unknown names stay as written. Throws
// std::invalid_argument when a known variable has no value.
std::string ExpandVariables(std::string_view text, const Variables& variables);

// One line of a script; nullopt for a blank line or a comment. Throws ScriptError.
std::optional<Command> ParseLine(std::string_view line, int lineNumber, const Variables& variables);

// Every line of a script text. Throws ScriptError at the first bad line.
std::vector<Command> ParseScript(std::string_view text, const Variables& variables);

// A number as scripts write it: decimal, or a fraction "A/B" such as "1/60".
std::optional<double> ParseNumber(std::string_view word);

}  // namespace sp::host
