/*
 * Carries out parsed script commands against a module and reports what happens as output lines.
 * Run takes a whole list and checks it before the first command, while RunStream parses and
 * executes one line at a time; both go through Execute, which picks a handler by the command's
 * type. Throughout, an empty optional means go on, and a value is the exit status that ends the
 * run. Commands that advance the module either step it by a fixed dt without sleeping, or wait in
 * live time through RunUntilMatch, which the three until commands share.
 */
#include "runner.h"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <type_traits>

namespace sp::host {

namespace {

// Merges the call operators of several lambdas into one overload set, so std::visit can pick the
// handler by the type of the command.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets Overloaded{...} deduce its base classes from the lambdas passed to it, whose types cannot
// be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Stream formatting drops trailing zeros, so 2.0 becomes "2" and 2.5 stays "2.5", where
// std::to_string would give "2.000000".
std::string FormatSeconds(double seconds) {
  std::ostringstream out;
  out << seconds;
  return out.str();
}

// A missing member or one that is not a number becomes "?", so an incomplete node still gets its
// line.
std::string Int(const boost::json::value* v) {
  return v && v->is_number() ? std::to_string(v->to_number<long long>()) : "?";
}

}  // namespace

// Turns the accessibility JSON into prefix and text pairs: one "tree" summary, then a "node" line
// per element, such as `3 button "OK" 10,20 100x40 disabled [activate]`. Both the tree command and
// untiltree use it, so a change of format here also changes what scripts can wait for.
std::vector<std::pair<std::string, std::string>> TreeLines(const std::string& json) {
  std::vector<std::pair<std::string, std::string>> lines;
  boost::system::error_code error;
  // The error_code overload reports malformed JSON without throwing; that case and a root that is
  // not an object both end as the single line "none".
  const boost::json::value tree = boost::json::parse(json, error);
  if (error || !tree.is_object()) {
    lines.emplace_back("tree", "none");
    return lines;
  }
  const auto& o = tree.as_object();
  auto text = [](const boost::json::value* v) {
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
  };
  const boost::json::value* nodes = o.if_contains("nodes");
  // Stays 0 when "nodes" is missing or no array, which keeps the loop below from dereferencing a
  // null pointer. Entries that are not objects are counted here but get no line.
  const size_t count = nodes && nodes->is_array() ? nodes->as_array().size() : 0;
  lines.emplace_back("tree", text(o.if_contains("language")) + " " +
                                 text(o.if_contains("direction")) + " " +
                                 Int(o.if_contains("width")) + "x" + Int(o.if_contains("height")) +
                                 " " + std::to_string(count) + " nodes");
  for (size_t i = 0; i < count; ++i) {
    const auto* node = nodes->as_array()[i].if_object();
    if (!node) continue;
    std::string line = Int(node->if_contains("id")) + " " + text(node->if_contains("role")) +
                       " \"" + text(node->if_contains("label")) + "\"";
    // Printed only with exactly four entries, since all four are indexed: [10, 20, 100, 40]
    // becomes " 10,20 100x40".
    if (const auto* r = node->if_contains("rect");
        r && r->is_array() && r->as_array().size() == 4) {
      const auto& a = r->as_array();
      line += " " + Int(&a[0]) + "," + Int(&a[1]) + " " + Int(&a[2]) + "x" + Int(&a[3]);
    }
    for (const char* flag : {"disabled", "selected"})
      if (const auto* f = node->if_contains(flag); f && f->is_bool() && f->as_bool())
        line += std::string(" ") + flag;
    // Three outcomes, unlike the flags above: an element without a boolean "checked" gets no word
    // at all, so "unchecked" tells an element that can be checked from one that cannot.
    if (const auto* c = node->if_contains("checked"); c && c->is_bool())
      line += c->as_bool() ? " checked" : " unchecked";
    for (const char* number : {"value", "min", "max"})
      if (const auto* v = node->if_contains(number); v && v->is_number()) {
        // Goes through a stream to keep fractions short: 0.5 prints as "value=0.5" and 1.0 as
        // "value=1".
        std::ostringstream out;
        out << v->to_number<double>();
        line += std::string(" ") + number + "=" + out.str();
      }
    if (const auto* l = node->if_contains("list")) line += " list=" + Int(l);
    if (const auto* actions = node->if_contains("actions"); actions && actions->is_array())
      for (const auto& a : actions->as_array())
        if (a.is_string()) line += " [" + std::string(a.as_string()) + "]";
    lines.emplace_back("node", line);
  }
  return lines;
}

// Seconds from the steady clock's own starting point, so only differences between two calls mean
// anything; changes to the system time do not disturb them.
double SteadyClock::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A time already past returns at once, so a caller that is running late does not sleep.
void SteadyClock::SleepUntil(double time) {
  double wait = time - Now();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

Runner::Runner(ModuleControl& module, Output& output, Clock& clock,
               std::filesystem::path scriptFolder, Variables variables)
    : module_(module),
      output_(output),
      clock_(clock),
      scriptFolder_(std::move(scriptFolder)),
      variables_(std::move(variables)) {}

// A reason returned here makes Run stop before its first command, and Execute before the command
// at hand, both with kExitUsage.
std::optional<std::string> Runner::Unavailable(const Command&) {
  return std::nullopt;  // every command runs in this build
}

// Reports and returns the status in one step, so a handler can end the script with `return
// Error(...)`.
std::optional<int> Runner::Error(const Command& command, const std::string& message) {
  output_.Line("error", "line " + std::to_string(command.line) + ": " + message);
  return kExitUsage;
}

// Runs frames back to back without consulting the clock, each with the same dt. The interruption
// check follows the frame, so at least one frame runs when count is positive; a count of 0 or less
// does nothing.
std::optional<int> Runner::RunFrames(long count, double dt) {
  for (long i = 0; i < count; ++i) {
    module_.Frame(dt);
    if (interrupted_ && interrupted_()) return kExitInterrupted;
  }
  return std::nullopt;
}

// The watch has to start before the wait, and it also looks at recent lines, so text printed
// shortly before this command counts and then no frame runs. It is stopped whichever way the wait
// ends.
std::optional<int> Runner::RunUntil(const Until& until) {
  output_.Watch(until.text);
  std::optional<int> result = RunUntilMatch([this] { return output_.WatchMatched(); },
                                            "until \"" + until.text + "\"", until.seconds);
  output_.StopWatching();
  return result;
}

// Takes a fresh dump for every check and searches its raw JSON, so quotes and spacing in the text
// must be as the dump writes them. An object with no dump counts as not matched yet, which lets a
// script wait for one to appear.
std::optional<int> Runner::RunUntilDump(const UntilDump& until) {
  const auto matched = [&] {
    const std::optional<std::string> json = module_.Dump(until.object);
    return json && json->find(until.text) != std::string::npos;
  };
  return RunUntilMatch(matched, "untildump " + until.object + " \"" + until.text + "\"",
                       until.seconds);
}

std::optional<int> Runner::ActivateInTree(const Command& command, const Activate& activate) {
  boost::system::error_code error;
  const boost::json::value tree = boost::json::parse(module_.AccessibilityTree(), error);
  // A tree that cannot be parsed leaves this null and so ends in the same error as an element that
  // was not found.
  const boost::json::value* nodes =
      error || !tree.is_object() ? nullptr : tree.as_object().if_contains("nodes");
  // An id, else the first element in reading order with that label that can be activated.
  std::optional<uint32_t> id;
  if (nodes && nodes->is_array()) {
    for (const auto& n : nodes->as_array()) {
      const auto* node = n.if_object();
      if (!node) continue;
      const auto* nodeId = node->if_contains("id");
      const auto* label = node->if_contains("label");
      const auto* actions = node->if_contains("actions");
      // The action below is addressed by number, so an element without a numeric id cannot be
      // chosen, even if its label fits.
      if (!nodeId || !nodeId->is_number()) continue;
      const auto value = nodeId->to_number<uint32_t>();
      const bool activates = actions && actions->is_array() &&
                             std::find(actions->as_array().begin(), actions->as_array().end(),
                                       boost::json::value("activate")) != actions->as_array().end();
      // Only a label match requires the "activate" action to be listed; a match by id is taken as
      // it stands, and the result of AccessibilityAction decides.
      if (std::to_string(value) == activate.target ||
          (activates && label && label->is_string() && label->as_string() == activate.target)) {
        id = value;
        break;
      }
    }
  }
  // The order matters: `!id` is tested first, so the empty optional is never dereferenced. An
  // action the module turns down gives the same error as a missing element.
  if (!id || !module_.AccessibilityAction(*id, "activate"))
    return Error(command, "activate: no element \"" + activate.target + "\" to activate");
  return std::nullopt;
}

// Runs frames in live time until the condition holds, giving nullopt on a match, kExitInterrupted
// on interruption and kExitFailed on timeout. The condition is tested before the first frame, so
// one that already holds costs no time. It can be called twice per frame and should therefore have
// no side effects.
std::optional<int> Runner::RunUntilMatch(const std::function<bool()>& matched,
                                         const std::string& what, double seconds) {
  double start = clock_.Now();
  double last = start;
  while (!matched()) {
    // Paced from the previous frame, not from the start: after a slow frame the module gets one
    // longer step, not a burst of short ones to catch up.
    clock_.SleepUntil(last + kLiveFrameSeconds);
    double now = clock_.Now();
    module_.Frame(now - last);
    last = now;
    if (interrupted_ && interrupted_()) return kExitInterrupted;
    // Tested again after the frame, so a match made by the last frame wins over the timeout. Even
    // with a limit of 0 seconds, one frame runs before the wait fails.
    if (!matched() && now - start >= seconds) {
      output_.Line("error", what + " timed out after " + FormatSeconds(seconds) + " s");
      return kExitFailed;
    }
  }
  return std::nullopt;
}

std::optional<int> Runner::SendFileContent(const Command& command, const SendFile& send) {
  std::filesystem::path path(send.path);
  if (path.is_relative()) path = scriptFolder_ / path;
  // Binary mode passes the file's line endings on unchanged on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(command, "sendfile: cannot read " + path.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    // Variables are expanded when the command runs, over the whole content; a failed expansion is
    // reported with the file's path and nothing is sent.
    text = ExpandVariables(text, variables_);
  } catch (const std::invalid_argument& e) {
    return Error(command, "sendfile: " + path.string() + ": " + e.what());
  }
  module_.Send(send.object, send.method, text);
  return std::nullopt;
}

std::optional<int> Runner::ShowOnCamera(const Command& command, const Camera& camera) {
  std::filesystem::path path(camera.path);
  if (path.is_relative()) path = scriptFolder_ / path;
  std::error_code error;
  // Checked apart from decoding so that a wrong path and a file of the wrong format get different
  // messages. With the error_code overload, a failed lookup counts as "not a file" instead of
  // throwing.
  if (!std::filesystem::is_regular_file(path, error))
    return Error(command, "camera: cannot read " + path.string());
  if (!module_.SetCameraPicture(path.string()))
    return Error(command, "camera: " + path.string() + " is not a PNG or JPEG picture");
  return std::nullopt;
}

// Relative to the working folder, not the script's: pictures are output, and a test run keeps
// them in the folder it runs in.
std::optional<int> Runner::TakeScreenshot(const Command& command, const Screenshot& screenshot) {
  const std::filesystem::path path(screenshot.path);
  std::error_code error;
  // A bare file name has no parent to create, and a folder that already exists is no error, so
  // `error` is set only when the folder could not be made.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    return Error(command, "screenshot: cannot create " + path.parent_path().string() + ": " +
                              error.message());
  // Half the screen, so another aspect shows as the phone would: 540 x 960 for 1080 x 1920.
  const bool reference = screenWidth_ == 1080 && screenHeight_ == 1920;
  // Integer halves, each side clamped on its own: 1440 x 3120 gives 720 x 1560, and a side of 1
  // gives 1, not 0.
  const int width = reference ? kScreenshotWidth : std::clamp(screenWidth_ / 2, 1, 4096);
  const int height = reference ? kScreenshotHeight : std::clamp(screenHeight_ / 2, 1, 4096);
  if (!module_.Screenshot(path.string(), width, height))
    return Error(command, "screenshot: cannot write " + path.string());
  return std::nullopt;
}

std::optional<int> Runner::Execute(const Command& command) {
  // Run has already checked its list, but commands from RunStream arrive here unchecked.
  if (auto reason = Unavailable(command)) {
    output_.Line("error", *reason);
    return kExitUsage;
  }
  return std::visit(
      Overloaded{
          [&](const Send& send) -> std::optional<int> {
            module_.Send(send.object, send.method, send.text);
            return std::nullopt;
          },
          [&](const SendFile& send) { return SendFileContent(command, send); },
          [&](const Frames& frames) { return RunFrames(frames.count, frames.dt); },
          [&](const Wait& wait) {
            // Whole frames, so a wait is as repeatable as the same number of
            // `frames`.
            long count = static_cast<long>(std::ceil(wait.seconds / wait.dt - 1e-9));
            // Rounds up to whole frames: 1 s at 0.3 s per frame is 3.33, so 4 frames. Subtracting
            // 1e-9 keeps a quotient that rounding left just above 3 from costing a fourth frame.
            return RunFrames(count, wait.dt);
          },
          [&](const Until& until) { return RunUntil(until); },
          [&](const UntilDump& until) { return RunUntilDump(until); },
          [&](const Type& type) -> std::optional<int> {
            if (!module_.SetText(type.object, type.text)) {
              return Error(command, "type: no label \"" + type.object + "\"");
            }
            return std::nullopt;
          },
          [&](const Click& click) -> std::optional<int> {
            if (!module_.Click(click.object)) {
              return Error(command, "click: no button to press on \"" + click.object + "\"");
            }
            return std::nullopt;
          },
          [&](const Screen& screen) -> std::optional<int> {
            module_.SetScreenSize(screen.width, screen.height);
            // Kept because TakeScreenshot derives its picture size from the last screen size set
            // here.
            screenWidth_ = screen.width;
            screenHeight_ = screen.height;
            return std::nullopt;
          },
          [&](const HostPause& pause) -> std::optional<int> {
            module_.SetPaused(pause.paused);
            return std::nullopt;
          },
          [&](const TrimMemory&) -> std::optional<int> {
            module_.TrimMemory();
            return std::nullopt;
          },
          [&](const Density& density) -> std::optional<int> {
            // A refusal is written as an ordinary line and the script goes on, unlike the handlers
            // that return Error; the safe area is treated the same way.
            if (!module_.SetScreenDensity(density.pixelsPerDp))
              output_.Line("surface", "density refused");
            return std::nullopt;
          },
          [&](const SafeArea& area) -> std::optional<int> {
            if (!module_.SetSafeArea(area.left, area.top, area.right, area.bottom))
              output_.Line("surface", "safe area refused");
            return std::nullopt;
          },
          [&](const Back&) -> std::optional<int> {
            output_.Line("back", module_.Back() ? "handled" : "not handled");
            return std::nullopt;
          },
          [&](const Dump& dump) -> std::optional<int> {
            std::optional<std::string> json = module_.Dump(dump.object);
            // An object without a dump prints as "null" and does not end the script.
            output_.Line("dump", dump.object + " " + json.value_or("null"));
            return std::nullopt;
          },
          [&](const Touch& touch) -> std::optional<int> {
            // Any word other than down, move and up is sent as phase 3.
            const int phase = touch.phase == "down"   ? 0
                              : touch.phase == "move" ? 1
                              : touch.phase == "up"   ? 2
                                                      : 3;
            module_.Touch(phase, touch.finger, touch.x, touch.y);
            return std::nullopt;
          },
          [&](const Swipe& swipe) -> std::optional<int> {
            module_.Swipe(swipe.dx, swipe.dy);
            return std::nullopt;
          },
          [&](const Echo& echo) -> std::optional<int> {
            output_.Line("echo", echo.text);
            return std::nullopt;
          },
          [&](const Camera& camera) { return ShowOnCamera(command, camera); },
          [&](const Screenshot& screenshot) { return TakeScreenshot(command, screenshot); },
          [&](const Permission& permission) -> std::optional<int> {
            module_.SetCameraPermission(permission.granted);
            return std::nullopt;
          },
          [&](const Sensor& sensor) -> std::optional<int> {
            if (!module_.SetCameraSensor(sensor.rotation, sensor.mirrored))
              return Error(command, "sensor: needs --camera-host");
            return std::nullopt;
          },
          [&](const PageMessage& message) -> std::optional<int> {
            if (!module_.DeliverPageMessage(message.url))
              return Error(command, "pagemessage: no web view is open");
            return std::nullopt;
          },
          [&](const CloseView&) -> std::optional<int> {
            if (!module_.PressWebViewClose())
              return Error(command, "closeview: no web view is open");
            return std::nullopt;
          },
          [&](const Tree&) -> std::optional<int> {
            for (const auto& [prefix, line] : TreeLines(module_.AccessibilityTree()))
              output_.Line(prefix, line);
            return std::nullopt;
          },
          [&](const Activate& activate) { return ActivateInTree(command, activate); },
          [&](const UntilTree& until) {
            const auto matched = [&] {
              // Rebuilds each line with its prefix, as Output::Line joins them, so a script can
              // wait for text copied from the tree command, such as "node: 3 button". The text
              // must lie within a single line.
              for (const auto& [prefix, line] : TreeLines(module_.AccessibilityTree()))
                if ((prefix + ": " + line).find(until.text) != std::string::npos) return true;
              return false;
            };
            return RunUntilMatch(matched, "untiltree \"" + until.text + "\"", until.seconds);
          },
          [&](const auto&) -> std::optional<int> { return std::nullopt; },
      },
      command.action);
}

// Two passes, so a command that is unavailable halfway down stops the script before anything has
// run. The second pass ends at the first command that yields a status.
std::optional<int> Runner::Run(const std::vector<Command>& commands) {
  for (const Command& command : commands) {
    if (auto reason = Unavailable(command)) {
      output_.Line("error", *reason);
      return kExitUsage;
    }
  }
  for (const Command& command : commands) {
    if (auto status = Execute(command)) return status;
  }
  return std::nullopt;
}

// Each line is parsed only after the previous command has finished, so commands ahead of a bad
// line have already taken effect when the error is reported. The end of the input gives nullopt.
std::optional<int> Runner::RunStream(std::istream& in) {
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    // Counts from 1 and includes lines without a command, so error messages give the position in
    // the input.
    ++lineNumber;
    std::optional<Command> command;
    try {
      command = ParseLine(line, lineNumber, variables_);
    } catch (const ScriptError& e) {
      output_.Line("error", "line " + std::to_string(e.line()) + ": " + e.what());
      return kExitUsage;
    }
    if (!command) continue;
    if (auto status = Execute(*command)) return status;
  }
  return std::nullopt;
}

}  // namespace sp::host
