/*
 * Reads the expectations of an end-to-end script and compares them with the output of a run.
 * ParseExpectations splits its text with SplitLines and sorts the lines into patterns and
 * directives; FindMismatch then walks the output once, asking LineMatches about one pattern at a
 * time, and returns the first reason for failure. ScriptOptions stands apart: it takes the options
 * for the run from the script's first line. The functions share no state, and what they return
 * owns its strings, so the texts passed in need not outlive the call.
 */
#include "e2e_expect.h"

#include <charconv>
#include <stdexcept>

namespace sp::host {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A carriage return is dropped at the end only, where a CRLF line break leaves it.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

bool IsHostLine(std::string_view line) {
  return line.substr(0, 6) == "host: ";
}

}  // namespace

// A final line break adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and "". Empty
// lines in between are kept, so positions in the result are true line numbers.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

Expectations ParseExpectations(std::string_view text) {
  Expectations expected;
  for (const std::string& raw : SplitLines(text)) {
    std::string_view line = raw;
    std::string_view trimmed = Trim(line);
    if (trimmed.empty()) continue;
    if (trimmed.front() != '#') {
      // The untrimmed line is kept, so blanks at either end of a pattern count when it is matched.
      expected.lines.emplace_back(line);
      continue;
    }
    std::string_view directive = Trim(trimmed.substr(1));
    if (directive == "any-host") {
      expected.anyHost = true;
    } else if (directive.substr(0, 5) == "exit ") {
      std::string_view number = Trim(directive.substr(5));
      int status = 0;
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), status);
      // The whole rest must be a number: for "1x" from_chars stops at the x, `end` falls short and
      // the directive is refused.
      if (number.empty() || ec != std::errc() || end != number.data() + number.size()) {
        throw std::invalid_argument("bad directive \"" + std::string(trimmed) + "\"");
      }
      expected.exitStatus = status;
    }
  }
  return expected;
}

// The pattern must cover the whole line. "a*c" on "acc": the star is noted at p = 1 with starLine
// = 1, the first c matches and uses up the pattern with a character left, so p goes back to 2 and
// l to 2, where the second c matches and both end. Going back to the last star is enough, as an
// earlier one could gain nothing by taking more.
bool LineMatches(std::string_view pattern, std::string_view line) {
  // Glob with '*' only: after a mismatch, let the last '*' swallow one more character.
  size_t p = 0, l = 0;
  size_t star = std::string_view::npos, starLine = 0;
  while (l < line.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starLine = l;
    } else if (p < pattern.size() && pattern[p] == line[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++starLine;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The line is used up, so only stars, which match nothing too, may remain: "a**" matches "a".
  return p == pattern.size();
}

std::optional<std::string> FindMismatch(const Expectations& expected,
                                        const std::vector<std::string>& output, int exitStatus) {
  size_t next = 0;
  for (const std::string& pattern : expected.lines) {
    bool found = false;
    while (next < output.size()) {
      // `next` never moves back, so no output line serves two patterns. After the increment it is
      // also the line's number counted from 1, as the messages need it.
      const std::string& line = output[next++];
      if (LineMatches(pattern, line)) {
        found = true;
        break;
      }
      // Asked only after the pattern failed to match, so an expected host line is not reported.
      if (!expected.anyHost && IsHostLine(line)) {
        return "unexpected host call at output line " + std::to_string(next) + ": " + line +
               "\n  (next expected line: " + pattern + ")";
      }
    }
    if (!found) return "expected line not found: " + pattern;
  }
  if (!expected.anyHost) {
    // Host lines behind the last match have met no pattern yet; without this pass, extra calls at
    // the end would go unnoticed.
    for (size_t i = next; i < output.size(); ++i) {
      if (IsHostLine(output[i])) {
        return "unexpected host call at output line " + std::to_string(i + 1) + ": " + output[i] +
               "\n  (after the last expected line)";
      }
    }
  }
  // Comes last, so a difference in the output is reported ahead of the status it may have led to.
  if (exitStatus != expected.exitStatus) {
    return "exit status " + std::to_string(exitStatus) + ", expected " +
           std::to_string(expected.exitStatus);
  }
  return std::nullopt;
}

std::vector<std::string> ScriptOptions(std::string_view script,
                                       const std::map<std::string, std::string>& variables) {
  std::string_view first = script.substr(0, script.find('\n'));
  if (first.substr(0, 2) != "#!") return {};
  first.remove_prefix(2);
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < first.size()) {
    size_t start = first.find_first_not_of(" \t\r", pos);
    if (start == std::string_view::npos) break;
    size_t end = first.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = first.size();
    std::string word(first.substr(start, end - start));
    // Replaced after the split, so a folder with a blank in its name stays one word. The search
    // goes on behind the inserted value, so a value that contains its own token cannot loop
    // forever.
    for (const auto& [name, value] : variables) {
      std::string token = "${" + name + "}";
      for (size_t at = word.find(token); at != std::string::npos;
           at = word.find(token, at + value.size())) {
        word.replace(at, token.size(), value);
      }
    }
    words.push_back(std::move(word));
    pos = end;
  }
  return words;
}

}  // namespace sp::host
