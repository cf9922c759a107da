#pragma once
// The host simulator's output: one event a line, with a watch that `until` waits on.
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace sp::host {

// Writes line feeds as "\n" and carriage returns as "\r", so one event stays one line.
std::string EscapeLineBreaks(std::string_view text);

class Output {
 public:
  // Lines before a watch starts that the watch still looks at.
  static constexpr size_t kLookBehind = 50;

  explicit Output(std::ostream& out) : out_(out) {}

  // Writes `prefix` + ": " + `text` (escaped) and flushes, so a reader sees each event at once.
  void Line(std::string_view prefix, std::string_view text);

  void Host(const std::string& method, const std::optional<std::string>& argument);
  void Log(bool isError, const std::string& text);

  // Looks for `text` in the last kLookBehind lines and in every line written from now on.
  void Watch(std::string text);
  bool WatchMatched() const { return matched_; }
  void StopWatching() { watch_.reset(); }

 private:
  std::ostream& out_;
  std::deque<std::string> recent_;
  std::optional<std::string> watch_;
  bool matched_ = false;
};

}  // namespace sp::host
