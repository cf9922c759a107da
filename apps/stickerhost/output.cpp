/*
 * Turns events into single-line output and remembers enough of it to answer a watch. Line does the
 * work for Host and Log: it escapes, writes and flushes, then tests the line against the watch and
 * keeps it in a bounded history that Watch searches.
 */
#include "output.h"

namespace sp::host {

std::string EscapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

void Output::Line(std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line += ": ";
  line += EscapeLineBreaks(text);
  out_ << line << '\n';
  out_.flush();
  // The search covers prefix and escaped text, and must come before the move below empties the
  // line.
  if (watch_ && !matched_ && line.find(*watch_) != std::string::npos) matched_ = true;
  recent_.push_back(std::move(line));
  if (recent_.size() > kLookBehind) recent_.pop_front();
}

void Output::Host(const std::string& method, const std::optional<std::string>& argument) {
  // An empty argument keeps its separating space, so it differs from no argument.
  Line("host", argument ? method + " " + *argument : method);
}

void Output::Log(bool isError, const std::string& text) {
  Line(isError ? "error" : "log", text);
}

void Output::Watch(std::string text) {
  matched_ = false;
  for (const std::string& line : recent_) {
    if (line.find(text) != std::string::npos) {
      matched_ = true;
      break;
    }
  }
  watch_ = std::move(text);
}

}  // namespace sp::host
