/*
 * Checks how one script line becomes a command, how a whole script becomes a list of them, and how
 * ${NAME} substitution and number parsing behave when called directly. Cases go through Parse,
 * which fixes the line number and the variable table, and then take the expected kind out of the
 * command's variant. Rejected lines are checked by the ScriptError they raise: its line number and
 * a piece of its message. No server runs here, since the base address is only text to substitute.
 */
#include "script.h"

#include <gtest/gtest.h>

namespace sp::host {
namespace {

// Each name maps to an optional value and the hint to report when that value is absent. CONTENT is
// set and RECOGNITION is not, so one table serves both the substitutions and the "needs
// --recognizer" error.
Variables ServedAt(std::string base) {
  return {{"CONTENT", {std::move(base), "needs --serve"}},
          {"RECOGNITION", {std::nullopt, "needs --recognizer"}}};
}

Command Parse(std::string_view line) {
  // The 7 is arbitrary, but the tests compare against it to see that the number given here reaches
  // the command or the error.
  auto command = ParseLine(line, 7, ServedAt("http://127.0.0.1:99"));
  // An empty result must not be dereferenced below. The ScriptError handlers don't catch
  // std::logic_error, so this fails the test instead of passing for a parse error.
  if (!command) throw std::logic_error("no command");
  return *command;
}

// Only one separator after METHOD is eaten: of two spaces before "two spaces", the second stays in
// the text, and so do trailing blanks. A # inside the text starts no comment, an unknown ${OTHER}
// stays as written, and the carriage return of a Windows line end is dropped.
TEST(ScriptParse, SendKeepsTheRestOfTheLineVerbatim) {
  struct Case {
    const char* line;
    const char* object;
    const char* method;
    const char* text;
  } cases[] = {
      {"send Bridge setCountry DE", "Bridge", "setCountry", "DE"},
      {"send Bridge clearGame", "Bridge", "clearGame", ""},
      {"send Bridge X {\"a\": \"# not a comment\"}  ", "Bridge", "X",
       "{\"a\": \"# not a comment\"}  "},
      {"send Bridge X  two spaces", "Bridge", "X", " two spaces"},
      {"  send\tBridge\tX\tשלום abc", "Bridge", "X", "שלום abc"},
      {"send Bridge X ${CONTENT}/a.json ${OTHER}", "Bridge", "X",
       "http://127.0.0.1:99/a.json ${OTHER}"},
      {"send Bridge X windows line\r", "Bridge", "X", "windows line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Command command = Parse(c.line);
    // std::get throws if the line parsed as another kind of command, which fails the test.
    const auto& send = std::get<Send>(command.action);
    EXPECT_EQ(send.object, c.object);
    EXPECT_EQ(send.method, c.method);
    EXPECT_EQ(send.text, c.text);
    EXPECT_EQ(command.line, 7);
  }
}

TEST(ScriptParse, FramesAndWaitTakeAnOptionalFrameTime) {
  auto frames = std::get<Frames>(Parse("frames 12").action);
  EXPECT_EQ(frames.count, 12);
  // Without a second word a frame lasts 1/30 s.
  EXPECT_DOUBLE_EQ(frames.dt, 1.0 / 30.0);
  frames = std::get<Frames>(Parse("frames 0 1/60").action);
  // Zero frames is a legal count; BadLinesNameTheirFault has the negative one that is refused.
  EXPECT_EQ(frames.count, 0);
  EXPECT_DOUBLE_EQ(frames.dt, 1.0 / 60.0);
  auto wait = std::get<Wait>(Parse("wait 2.5 0.1").action);
  EXPECT_DOUBLE_EQ(wait.seconds, 2.5);
  EXPECT_DOUBLE_EQ(wait.dt, 0.1);
}

// The last word is the timeout only if it reads as a number and text remains before it; otherwise
// the timeout is 10 s. So "30" alone is text and "round 3 done" keeps its 3, but "round 3 of 4"
// gives up its 4. Blanks at the end are cut.
TEST(ScriptParse, UntilTakesSecondsOnlyFromTheLastWord) {
  struct Case {
    const char* line;
    const char* text;
    double seconds;
  } cases[] = {
      {"until host: unityIsReady", "host: unityIsReady", 10},
      {"until host: unityIsReady 2.5", "host: unityIsReady", 2.5},
      {"until 30", "30", 10},
      {"until round 3 done ", "round 3 done", 10},
      {"until round 3 of 4", "round 3 of", 4},
      {"until ${CONTENT}/x 1/2", "http://127.0.0.1:99/x", 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto until = std::get<Until>(Parse(c.line).action);
    EXPECT_EQ(until.text, c.text);
    EXPECT_DOUBLE_EQ(until.seconds, c.seconds);
  }
  auto dump = std::get<UntilDump>(Parse("untildump AudioHandler \"Error\" state 3").action);
  EXPECT_EQ(dump.object, "AudioHandler");
  // The quotes belong to the text; they don't group words.
  EXPECT_EQ(dump.text, "\"Error\" state");
  EXPECT_DOUBLE_EQ(dump.seconds, 3);
}

TEST(ScriptParse, OtherCommands) {
  auto type = std::get<Type>(Parse("type Input שלום abc def").action);
  EXPECT_EQ(type.object, "Input");
  EXPECT_EQ(type.text, "שלום abc def");
  EXPECT_EQ(std::get<Click>(Parse("click Panel/Button[2]").action).object, "Panel/Button[2]");
  EXPECT_EQ(std::get<Dump>(Parse("dump Output").action).object, "Output");
  // Unlike until or click, echo accepts an empty rest of line.
  EXPECT_EQ(std::get<Echo>(Parse("echo").action).text, "");
  EXPECT_EQ(std::get<Echo>(Parse("echo a  b").action).text, "a  b");
  auto screen = std::get<Screen>(Parse("screen 1920 1080").action);
  EXPECT_EQ(screen.width, 1920);
  EXPECT_EQ(screen.height, 1080);
  auto file = std::get<SendFile>(Parse("sendfile Bridge X samples/my config.json ").action);
  // A path may hold spaces, so it takes the rest of the line, but unlike the text of send it loses
  // its trailing blank.
  EXPECT_EQ(file.path, "samples/my config.json");
  EXPECT_EQ(std::get<Camera>(Parse("camera camera/item goal.jpg ").action).path,
            "camera/item goal.jpg");
  EXPECT_FALSE(std::get<Permission>(Parse("permission denied").action).granted);
  EXPECT_TRUE(std::get<Permission>(Parse("permission granted").action).granted);
  auto sensor = std::get<Sensor>(Parse("sensor 270 mirrored").action);
  EXPECT_EQ(sensor.rotation, 270);
  EXPECT_TRUE(sensor.mirrored);
  EXPECT_FALSE(std::get<Sensor>(Parse("sensor 90").action).mirrored);
  EXPECT_EQ(std::get<PageMessage>(Parse("pagemessage uniwebview://video_ended?a=1").action).url,
            "uniwebview://video_ended?a=1");
  EXPECT_TRUE(std::holds_alternative<CloseView>(Parse("closeview").action));
  EXPECT_TRUE(std::holds_alternative<Tree>(Parse("tree").action));
  EXPECT_EQ(std::get<Activate>(Parse("activate Start a match ").action).target, "Start a match");
  auto untilTree = std::get<UntilTree>(Parse("untiltree button \"Play\" 4").action);
  EXPECT_EQ(untilTree.text, "button \"Play\"");
  EXPECT_DOUBLE_EQ(untilTree.seconds, 4);
  auto touch = std::get<Touch>(Parse("touch move 1 10.5 -3").action);
  EXPECT_EQ(touch.phase, "move");
  EXPECT_EQ(touch.finger, 1);
  EXPECT_DOUBLE_EQ(touch.x, 10.5);
  EXPECT_DOUBLE_EQ(touch.y, -3);
}

// The message is searched for within what(), so a case may give just its start, as "sensor:
// ROTATION" does. Command names are case-sensitive, and a # after the arguments is an unexpected
// word, not a comment. In "wait 1e300 1e-300" both numbers are valid alone; it is their quotient,
// the frame count, that is refused.
TEST(ScriptParse, BadLinesNameTheirFault) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"sned Bridge x", "unknown command \"sned\""},
      {"Send Bridge x", "unknown command \"Send\""},
      {"send Bridge", "send: missing METHOD"},
      {"frames", "frames: missing N"},
      {"frames -1", "frames: N must be a whole number from 0 up"},
      {"frames 1.5", "frames: N must be a whole number"},
      {"frames 10 0", "frames: DT must be above 0"},
      {"frames 10 1/0", "frames: DT must be a number"},
      {"frames 10 0.1 # comment", "frames: unexpected \"# comment\""},
      {"wait -1", "wait: SECONDS must not be negative"},
      {"wait nan", "wait: SECONDS must be a number"},
      {"wait 1e300 1e-300", "wait: more than a billion frames"},
      {"until", "until: missing TEXT"},
      {"until ready 0", "until: SECONDS must be above 0"},
      {"untildump Player", "untildump: missing TEXT"},
      {"click", "click: missing OBJECT"},
      {"click A B", "click: unexpected \"B\""},
      {"screen 0 100", "screen: W must be a whole number from 1 to 65536"},
      {"screen 100", "screen: missing H"},
      {"sendfile Bridge X", "sendfile: missing FILE"},
      {"touch sideways 0 1 1", "touch: the phase must be down, move or up"},
      {"swipe 1", "swipe: missing DY"},
      {"camera", "camera: missing FILE"},
      {"permission", "permission: missing granted|denied"},
      {"permission yes", "permission: the answer must be granted or denied"},
      {"permission granted now", "permission: unexpected \"now\""},
      {"sensor", "sensor: missing ROTATION"},
      {"sensor 45", "sensor: the rotation must be 0, 90, 180 or 270"},
      {"sensor 360", "sensor: ROTATION"},
      {"sensor 90 flipped", "sensor: after the rotation only \"mirrored\" may follow"},
      {"pagemessage", "pagemessage: missing URL"},
      {"closeview now", "closeview: unexpected \"now\""},
      {"tree now", "tree: unexpected \"now\""},
      {"activate", "activate: missing LABEL or ID"},
      {"untiltree", "untiltree: missing TEXT"},
      {"send Bridge X ${RECOGNITION}/search", "${RECOGNITION} needs --recognizer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      Parse(c.line);
      // A line that parses would otherwise skip the catch and pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line(), 7);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ScriptParse, ScriptSkipsCommentsAndCountsEveryLine) {
  // CONTENT is known but has no value, so expanding it throws. The comment line that mentions it
  // shows that comments are dropped before expansion.
  Variables unserved = {{"CONTENT", {std::nullopt, "needs --serve"}}};
  auto commands = ParseScript(
      "#! --logs\n"
      "\n"
      "  # ${CONTENT} in a comment is fine without a server\r\n"
      "frames 1\r\n"
      "echo done",
      unserved);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].line, 4);
  EXPECT_EQ(commands[1].line, 5);
  EXPECT_EQ(std::get<Echo>(commands[1].action).text, "done");

  try {
    ParseScript("frames 1\n\nsend Bridge X ${CONTENT}\n", unserved);
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.line(), 3);
    EXPECT_STREQ(e.what(), "${CONTENT} needs --serve");
  }
}

TEST(ScriptVariables, ExpandOnlyKnownNames) {
  Variables variables = ServedAt("http://h:1");
  // Neighbouring names both expand, while an unknown name and a ${ without its closing brace stay
  // literally.
  EXPECT_EQ(ExpandVariables("${CONTENT}${CONTENT}/${X}/${CONTENT", variables),
            "http://h:1http://h:1/${X}/${CONTENT");
  EXPECT_EQ(ExpandVariables("", variables), "");
  // A direct call knows no line number and throws std::invalid_argument; through a script the same
  // fault arrives as a ScriptError.
  EXPECT_THROW(ExpandVariables("a ${RECOGNITION}", variables), std::invalid_argument);
}

TEST(ScriptNumbers, DecimalsAndFractions) {
  EXPECT_EQ(ParseNumber("0.25"), 0.25);
  EXPECT_EQ(ParseNumber("1/4"), 0.25);
  EXPECT_EQ(ParseNumber("-2"), -2.0);
  // The whole string must be a finite decimal or fraction: no leading blank, unit, hexadecimal or
  // infinity. 1e999 is well formed but too large for a double.
  for (const char* bad : {"", "/", "1/", "/2", "1/0", "1e999", "inf", "0x10", "2s", " 1"}) {
    EXPECT_EQ(ParseNumber(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace sp::host
