/*
 * Turns script text into typed commands. The text is cut at newlines; each line has its variables
 * filled in, its first word looked up in the usage table, and its remaining words read left to
 * right into the struct for that command. The reader works on a view of the expanded line, so that
 * string has to outlive it, while the finished command owns copies of what it needs. A fault in a
 * line leaves as a ScriptError that carries the line's place in the script, and parsing stops
 * there.
 */
#include "script.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sp::host {
namespace {

// Keeps a wait's frame count far inside a long.
constexpr double kMaxWaitFrames = 1e9;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Takes the next blank-separated word off the front of `rest`; `rest` keeps the separator.
std::string_view NextWord(std::string_view& rest) {
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// What follows the one separator after the last word, exactly as written.
std::string_view Verbatim(std::string_view rest) {
  // Drops a single blank, so in "send A B  hi", with two blanks before hi, the text keeps one of
  // them: " hi". With nothing after the last word the result is empty.
  if (!rest.empty()) rest.remove_prefix(1);
  return rest;
}

std::optional<double> ParseDecimal(std::string_view word) {
  double value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops at the first character it cannot use, so a result counts when it has eaten
  // the whole word: "1.5x" is refused. It also reads "inf" and "nan", which the finite check turns
  // away.
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<long> ParseWhole(std::string_view word) {
  long value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // "12.5" stops at the dot and is refused; a value too large for long comes back as an error
  // code.
  if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// Hands out a line's arguments in written order. Word and the number readers move rest_ forward,
// so callers must ask in the order of the usage text; the two Rest methods and HasMore leave it
// where it is.
class LineParser {
 public:
  LineParser(std::string_view rest, int line, std::string name, std::string usage)
      : rest_(rest), line_(line), name_(std::move(name)), usage_(std::move(usage)) {}

  // A bare "screen" gives "screen: missing W (usage: screen W H)". Being noreturn, it lets callers
  // use a value right after their check without another branch.
  [[noreturn]] void Fail(const std::string& why) const {
    throw ScriptError(line_, name_ + ": " + why + " (usage: " + usage_ + ")");
  }

  std::string Word(const char* what) {
    std::string_view word = NextWord(rest_);
    if (word.empty()) Fail(std::string("missing ") + what);
    return std::string(word);
  }
  bool HasMore() const { return !Trim(rest_).empty(); }
  void End() const {
    if (HasMore()) Fail("unexpected \"" + std::string(Trim(rest_)) + "\"");
  }
  std::string VerbatimRest() const { return std::string(Verbatim(rest_)); }
  std::string TrimmedRest() const { return std::string(Trim(rest_)); }

  // Both bounds are inclusive. A max of the largest long is printed as "up", so "frames x" reads
  // "N must be a whole number from 0 up, not "x"".
  long Whole(const char* what, long min, long max) {
    std::string word = Word(what);
    auto value = ParseWhole(word);
    if (!value || *value < min || *value > max) {
      Fail(std::string(what) + " must be a whole number from " + std::to_string(min) +
           (max == std::numeric_limits<long>::max() ? " up" : " to " + std::to_string(max)) +
           ", not \"" + word + "\"");
    }
    return *value;
  }
  double Number(const char* what) {
    std::string word = Word(what);
    auto value = ParseNumber(word);
    if (!value) Fail(std::string(what) + " must be a number, not \"" + word + "\"");
    return *value;
  }
  double Positive(const char* what) {
    double value = Number(what);
    if (value <= 0) Fail(std::string(what) + " must be above 0");
    return value;
  }
  double NonNegative(const char* what) {
    double value = Number(what);
    if (value < 0) Fail(std::string(what) + " must not be negative");
    return value;
  }
  // DT has to be the last argument, as End refuses whatever follows it. Left out, the default of
  // 1/30 second applies.
  double OptionalDt() {
    if (!HasMore()) return kDefaultFrameSeconds;
    double dt = Positive("DT");
    End();
    return dt;
  }

 private:
  std::string_view rest_;
  int line_;
  std::string name_;
  std::string usage_;
};

// ParseLine refuses a name that is not in this table before ParseAction sees it, so a new command
// needs an entry here and a branch there.
const std::map<std::string, std::string, std::less<>>& Usages() {
  static const std::map<std::string, std::string, std::less<>> usages = {
      {"send", "send OBJECT METHOD [TEXT]"},
      {"sendfile", "sendfile OBJECT METHOD FILE"},
      {"frames", "frames N [DT]"},
      {"wait", "wait SECONDS [DT]"},
      {"until", "until TEXT [SECONDS]"},
      {"untildump", "untildump OBJECT TEXT [SECONDS]"},
      {"type", "type OBJECT TEXT"},
      {"click", "click OBJECT"},
      {"screen", "screen W H"},
      {"dump", "dump OBJECT"},
      {"echo", "echo TEXT"},
      {"touch", "touch down|move|up|cancel FINGER X Y"},
      {"swipe", "swipe DX DY"},
      {"camera", "camera FILE"},
      {"permission", "permission granted|denied"},
      {"sensor", "sensor 0|90|180|270 [mirrored]"},
      {"pagemessage", "pagemessage URL"},
      {"closeview", "closeview"},
      {"screenshot", "screenshot FILE"},
      {"tree", "tree"},
      {"activate", "activate LABEL|ID"},
      {"untiltree", "untiltree TEXT [SECONDS]"},
      {"pause", "pause"},
      {"resume", "resume"},
      {"trimmemory", "trimmemory"},
      {"density", "density PIXELS_PER_DP"},
      {"safearea", "safearea LEFT TOP RIGHT BOTTOM"},
      {"back", "back"},
  };
  return usages;
}

// The rest of an until line: TEXT, and SECONDS when the last word is a number.
std::string UntilText(LineParser& p, double& seconds) {
  std::string rest = p.TrimmedRest();
  // Just the last word can be the time: "until score 5 20" waits 20 seconds for "score 5", while
  // "until score 5" waits 5 seconds for "score".
  size_t split = rest.find_last_of(" \t");
  // A single word has no blank to split at, so "until 42" waits for the text 42 and `seconds`
  // keeps the caller's default.
  if (split != std::string::npos) {
    if (auto number = ParseNumber(std::string_view(rest).substr(split + 1))) {
      if (*number <= 0) p.Fail("SECONDS must be above 0");
      seconds = *number;
      rest = std::string(Trim(std::string_view(rest).substr(0, split)));
    }
  }
  if (rest.empty()) p.Fail("missing TEXT");
  return rest;
}

// Each branch reads its arguments in line order and then either takes the whole rest or has End
// check it, so surplus words are an error instead of being dropped.
Action ParseAction(const std::string& name, LineParser& p) {
  if (name == "send") {
    Send send;
    send.object = p.Word("OBJECT");
    send.method = p.Word("METHOD");
    send.text = p.VerbatimRest();
    return send;
  }
  if (name == "sendfile") {
    SendFile send;
    send.object = p.Word("OBJECT");
    send.method = p.Word("METHOD");
    send.path = p.TrimmedRest();
    if (send.path.empty()) p.Fail("missing FILE");
    return send;
  }
  if (name == "frames") {
    Frames frames;
    frames.count = p.Whole("N", 0, std::numeric_limits<long>::max());
    frames.dt = p.OptionalDt();
    return frames;
  }
  if (name == "wait") {
    Wait wait;
    wait.seconds = p.NonNegative("SECONDS");
    wait.dt = p.OptionalDt();
    // OptionalDt returns a value above 0, so the division is defined. One second at 1/30 is 30
    // frames.
    if (wait.seconds / wait.dt > kMaxWaitFrames) p.Fail("more than a billion frames");
    return wait;
  }
  if (name == "until") {
    Until until;
    until.text = UntilText(p, until.seconds);
    return until;
  }
  if (name == "untildump") {
    UntilDump until;
    until.object = p.Word("OBJECT");
    until.text = UntilText(p, until.seconds);
    return until;
  }
  if (name == "type") {
    Type type;
    type.object = p.Word("OBJECT");
    type.text = p.VerbatimRest();
    return type;
  }
  if (name == "click") {
    Click click{p.Word("OBJECT")};
    p.End();
    return click;
  }
  if (name == "dump") {
    Dump dump{p.Word("OBJECT")};
    p.End();
    return dump;
  }
  if (name == "screen") {
    Screen screen;
    screen.width = static_cast<int>(p.Whole("W", 1, 1 << 16));
    screen.height = static_cast<int>(p.Whole("H", 1, 1 << 16));
    p.End();
    return screen;
  }
  if (name == "echo") return Echo{p.VerbatimRest()};
  if (name == "touch") {
    Touch touch;
    touch.phase = p.Word("down|move|up|cancel");
    if (touch.phase != "down" && touch.phase != "move" && touch.phase != "up" &&
        touch.phase != "cancel") {
      p.Fail("the phase must be down, move or up, or cancel, not \"" + touch.phase + "\"");
    }
    touch.finger = static_cast<int>(p.Whole("FINGER", 0, 31));
    touch.x = p.Number("X");
    touch.y = p.Number("Y");
    p.End();
    return touch;
  }
  if (name == "swipe") {
    Swipe swipe;
    swipe.dx = p.Number("DX");
    swipe.dy = p.Number("DY");
    p.End();
    return swipe;
  }
  if (name == "permission") {
    std::string answer = p.Word("granted|denied");
    if (answer != "granted" && answer != "denied")
      p.Fail("the answer must be granted or denied, not \"" + answer + "\"");
    p.End();
    return Permission{answer == "granted"};
  }
  if (name == "sensor") {
    Sensor sensor;
    sensor.rotation = static_cast<int>(p.Whole("ROTATION", 0, 270));
    // Whole has already limited the range to 0 to 270, so the remainder test leaves 0, 90, 180 and
    // 270.
    if (sensor.rotation % 90 != 0) p.Fail("the rotation must be 0, 90, 180 or 270");
    std::string rest = p.TrimmedRest();
    if (!rest.empty() && rest != "mirrored")
      p.Fail("after the rotation only \"mirrored\" may follow, not \"" + rest + "\"");
    sensor.mirrored = rest == "mirrored";
    return sensor;
  }
  if (name == "pagemessage") {
    std::string url = p.Word("URL");
    p.End();
    return PageMessage{url};
  }
  if (name == "closeview") {
    p.End();
    return CloseView{};
  }
  if (name == "tree") {
    p.End();
    return Tree{};
  }
  if (name == "activate") {
    Activate activate{p.TrimmedRest()};
    if (activate.target.empty()) p.Fail("missing LABEL or ID");
    return activate;
  }
  if (name == "untiltree") {
    UntilTree until;
    until.text = UntilText(p, until.seconds);
    return until;
  }
  if (name == "pause" || name == "resume") {
    p.End();
    return HostPause{name == "pause"};
  }
  if (name == "trimmemory") {
    p.End();
    return TrimMemory{};
  }
  if (name == "back") {
    p.End();
    return Back{};
  }
  if (name == "density") {
    Density density{p.Number("PIXELS_PER_DP")};
    p.End();
    return density;
  }
  if (name == "safearea") {
    SafeArea area;
    // The list's order is the order of the words on the line. Negative insets parse as well.
    for (int* side : {&area.left, &area.top, &area.right, &area.bottom})
      *side = static_cast<int>(p.Whole("an inset", -(1 << 16), 1 << 16));
    p.End();
    return area;
  }
  if (name == "camera" || name == "screenshot") {
    std::string path = p.TrimmedRest();
    if (path.empty()) p.Fail("missing FILE");
    if (name == "camera") return Camera{path};
    return Screenshot{path};
  }
  // Usages() and this function list the same commands.
  p.Fail("not handled");
}

}  // namespace

std::optional<double> ParseNumber(std::string_view word) {
  size_t slash = word.find('/');
  if (slash == std::string_view::npos) return ParseDecimal(word);
  auto numerator = ParseDecimal(word.substr(0, slash));
  // The split is at the first slash, so "1/2/3" leaves "2/3" as the denominator, which
  // ParseDecimal refuses.
  auto denominator = ParseDecimal(word.substr(slash + 1));
  if (!numerator || !denominator || *denominator == 0) return std::nullopt;
  return *numerator / *denominator;
}

std::string ExpandVariables(std::string_view text, const Variables& variables) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    // One pass from left to right: inserted values are not searched again, so a value that itself
    // contains "${" is copied as it is.
    size_t open = text.find("${", pos);
    if (open == std::string_view::npos) break;
    size_t close = text.find('}', open + 2);
    // Without a closing brace the loop ends and the final append copies the remainder unchanged.
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    std::string name(text.substr(open + 2, close - open - 2));
    auto it = variables.find(name);
    if (it == variables.end()) {
      out.append(text.substr(open, close + 1 - open));
    } else if (it->second.value) {
      out.append(*it->second.value);
    } else {
      throw std::invalid_argument("${" + name + "} " + it->second.unsetReason);
    }
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

std::optional<Command> ParseLine(std::string_view line, int lineNumber,
                                 const Variables& variables) {
  // Lines end at \n, so a file with \r\n endings leaves a \r here that would otherwise stick to
  // the last word.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view trimmed = Trim(line);
  // Tested before expansion, so a comment may mention a variable that has no value.
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;

  std::string expanded;
  try {
    // Expansion comes before the split into words, so a value with blanks in it can supply several
    // arguments.
    expanded = ExpandVariables(line, variables);
  } catch (const std::invalid_argument& e) {
    throw ScriptError(lineNumber, e.what());
  }
  std::string_view rest = expanded;
  std::string name(NextWord(rest));
  auto usage = Usages().find(name);
  if (usage == Usages().end()) {
    throw ScriptError(lineNumber, "unknown command \"" + name + "\"");
  }
  LineParser parser(rest, lineNumber, name, usage->second);
  return Command{lineNumber, name, ParseAction(name, parser)};
}

std::vector<Command> ParseScript(std::string_view text, const Variables& variables) {
  std::vector<Command> commands;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final newline leaves empty text and so adds no line. Blank lines and comments are still
    // counted, which keeps the reported numbers equal to those in an editor.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (auto command = ParseLine(line, lineNumber, variables)) {
      commands.push_back(std::move(*command));
    }
  }
  return commands;
}

}  // namespace sp::host
