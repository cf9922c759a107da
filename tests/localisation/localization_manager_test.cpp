// The localisation manager and its two label components, run in a real engine against
// dictionaries written to a resources folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bridge/controllers.h"
#include "engine/base/json_codec.h"
#include "engine/ui/ui_builder.h"
#include "localisation/localization_manager.h"
#include "localisation/localized_notice.h"
#include "localisation/rtl_testing_scene.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

namespace fs = std::filesystem;
using testing::EngineTest;

// Runs the manager against small dictionaries that each test can rewrite or delete while the
// engine is running. The fixture writes "en" and "he" into a folder of its own, then LoadStart
// loads a scene whose manager reads "en" and whose label shows key "a". From there the tests ask
// for languages, localise labels or step frames, and compare label text, the right-to-left flag
// and the captured logs and errors. Files must be changed before the load that should see them, as
// the manager keeps the dictionary it has read. English holds two texts with Hebrew in them, so
// that direction can be tested apart from the language.
const std::string kEnglish = R"({"a":"Hello","greet":"שלום abc","multi":"שלום\nab"})";
// "goal" is Latin text in the Hebrew dictionary, the reverse of "greet" in the English one.
// "greet" and "multi" have no entry here.
const std::string kHebrew = R"({"a":"שלום","goal":"Goal 1"})";
// The manager appends the code that was asked for, not the one it fell back to, so the tests add
// that code to this prefix.
const std::string kPermanentError = "LocalizationManager: permanent error reading language: ";

// Fixture that gives every test its own resources folder and a registered start scene on demand.
// The engine, the captured logs and errors, and Frames come from EngineTest.
class LocalizationTest : public EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(info->test_suite_name()) + "_" + info->name();
    // Names of parameterised tests contain slashes, which would turn into subfolders.
    // "Scenarios/LanguageSwitch" with "LeavesLanguageDictionaryAndFlag/EmptyCode" becomes one
    // folder name with underscores.
    for (char& c : id)
      if (c == '/') c = '_';
    folder_ = ::testing::TempDir() + "sp_l10n_" + id;
    // Clears what an interrupted run may have left, so that a stale dictionary cannot stand in for
    // one a test expects to be missing.
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "/localization");
    settings.resourcesFolder = folder_;
    // The initial dictionaries have to exist before LoadStart, because a new manager reads "en" at
    // once.
    Write("en", kEnglish);
    Write("he", kHebrew);
  }
  void TearDown() override {
    // The base class finishes first, while the resources folder still exists.
    EngineTest::TearDown();
    fs::remove_all(folder_);
  }

  void Write(const std::string& code, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next load. An existing file is replaced. The code goes into the path as it is, which lets
    // "../secret" land one level above the dictionaries.
    std::ofstream(folder_ + "/localization/" + code + ".json", std::ios::binary) << text;
  }
  void Remove(const std::string& code) { fs::remove(folder_ + "/localization/" + code + ".json"); }

  // A start scene as the module has it: the manager first, then a label localised by key.
  LocalizationManager& LoadStart() {
    engine->scenes().Register("Start", [](Scene& s) {
      // Created ahead of the label so that a dictionary is already loaded when LocalizedText looks
      // up its key.
      s.CreateObject("LocalizationManager").AddComponent<LocalizationManager>();
      GameObject& canvas = MakeCanvas(s, "Canvas");
      MakeLabel(canvas, "Title", FullRect(), "", 40)
          .gameObject()
          .AddComponent<LocalizedText>()
          .key = "a";
    });
    // No frame is needed after this: the manager has registered and read its dictionary, and the
    // label is filled, by the time the call returns.
    engine->scenes().LoadScene("Start");
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns a reference.
    EXPECT_TRUE(LocalizationManager::instance);
    return *LocalizationManager::instance;
  }
  RichTextLabel& Label(const std::string& path) {
    GameObject* object = engine->scenes().FindPath(path);
    EXPECT_NE(object, nullptr) << path;
    return *object->GetComponent<RichTextLabel>();
  }
  int LoadLines() const {
    int n = 0;
    // With start position 0, rfind can match only at the beginning, which makes it a prefix test.
    // Each matching line adds 1.
    for (auto& l : logs) n += l.rfind("LocalizationManager: LoadLocalizedText: ", 0) == 0;
    return n;
  }

  std::string folder_;
};

TEST_F(LocalizationTest, NewManagerRegistersAndReadsTheInitialDictionary) {
  LocalizationManager& manager = LoadStart();
  // The manager is reachable in two ways, through its own instance and through LanguageLoader, and
  // both must lead to the same object.
  EXPECT_EQ(LanguageLoader::registered.get(), &manager);
  EXPECT_EQ(manager.currentLanguage, "en");
  EXPECT_FALSE(manager.IsRightToLeft());
  EXPECT_EQ(manager.GetLocalizedString("a"), "Hello");
  // A key with no entry comes back as its own text, not as an empty string.
  EXPECT_EQ(manager.GetLocalizedString("b"), "b");
  EXPECT_EQ(logs, (std::vector<std::string>{"LocalizationManager: LoadLocalizedText: en"}));
  EXPECT_TRUE(errors.empty());
  // The object persists, and so does the label next to it in the scene it came with.
  EXPECT_EQ(manager.gameObject().scene()->name(), "DontDestroyOnLoad");
  EXPECT_EQ(Label("Title").text, "Hello");
}

TEST_F(LocalizationTest, ManagerWithoutItsInitialDictionaryShowsKeys) {
  // Has to precede LoadStart; once the manager has read the file, deleting it would no longer
  // empty the dictionary.
  Remove("en");
  LocalizationManager& manager = LoadStart();
  EXPECT_EQ(errors, (std::vector<std::string>{kPermanentError + "en"}));
  // The language stays "en" although nothing was read for it, so currentLanguage alone does not
  // show that a dictionary is loaded.
  EXPECT_EQ(manager.currentLanguage, "en");
  EXPECT_EQ(manager.GetLocalizedString("a"), "a");
}

// One step of a language scenario: change a dictionary file, or ask for a language.
struct Step {
  // Write uses both code and text; Remove and Load use the code alone and leave the text empty.
  enum Kind { Write, Remove, Load } kind;
  std::string code;
  std::string text;
};

// One scenario and the state it must end in. The cases are filled by position, so a change in the
// order of the fields has to be repeated in every case. The errors are compared as a whole list,
// so an empty list means that none may be reported.
struct LanguageCase {
  std::string name;
  std::vector<Step> steps;
  std::string language;
  bool rightToLeft;
  std::string textOfA;  // GetLocalizedString("a") afterwards
  std::vector<std::string> errors;
};

class LanguageSwitch : public LocalizationTest,
                       public ::testing::WithParamInterface<LanguageCase> {};

// Every scenario starts with "en" loaded from kEnglish. The steps run in order, and the result is
// checked once after the last of them.
TEST_P(LanguageSwitch, LeavesLanguageDictionaryAndFlag) {
  const LanguageCase& c = GetParam();
  LocalizationManager& manager = LoadStart();
  for (const Step& step : c.steps) {
    if (step.kind == Step::Write) Write(step.code, step.text);
    if (step.kind == Step::Remove) Remove(step.code);
    if (step.kind == Step::Load) manager.LoadLocalizedText(step.code);
  }
  EXPECT_EQ(manager.currentLanguage, c.language);
  EXPECT_EQ(manager.IsRightToLeft(), c.rightToLeft);
  EXPECT_EQ(manager.GetLocalizedString("a"), c.textOfA);
  EXPECT_EQ(errors, c.errors);
}

// The cases follow one decision. A code that is already current, with a dictionary loaded, is not
// read again. Otherwise its file is read; if that is missing or empty, the current language is
// read again, and if that fails too, an error is reported and the old dictionary stays. With "en"
// rewritten to "Hello again" and "xx" requested, "xx" has no file, so "en" is reread and "a" gives
// the new text. Codes are case-sensitive, and only "he" turns on right-to-left. Case names become
// part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, LanguageSwitch,
    ::testing::Values(
        LanguageCase{"HebrewBecomesCurrent", {{Step::Load, "he", ""}}, "he", true, "שלום", {}},
        LanguageCase{"SameLanguageIsNotReadAgain",
                     {{Step::Load, "he", ""},
                      {Step::Write, "he", R"({"a":"changed"})"},
                      {Step::Load, "he", ""}},
                     "he",
                     true,
                     "שלום",
                     {}},
        LanguageCase{"UnknownLanguageRereadsTheCurrentOne",
                     {{Step::Write, "en", R"({"a":"Hello again"})"}, {Step::Load, "xx", ""}},
                     "en",
                     false,
                     "Hello again",
                     {}},
        LanguageCase{"EmptyResourceCountsAsMissing",
                     {{Step::Write, "xx", ""}, {Step::Load, "xx", ""}},
                     "en",
                     false,
                     "Hello",
                     {}},
        LanguageCase{"UpperCaseCodeIsALanguageOfItsOwn",
                     {{Step::Load, "he", ""},
                      {Step::Write, "HE", R"({"a":"Upper"})"},
                      {Step::Load, "HE", ""}},
                     "HE",
                     false,
                     "Upper",
                     {}},
        LanguageCase{"UpperCaseCodeWithoutResourceKeepsHebrew",
                     {{Step::Load, "he", ""}, {Step::Load, "HE", ""}},
                     "he",
                     true,
                     "שלום",
                     {}},
        LanguageCase{"UnknownLanguageUnderHebrewStaysRightToLeft",
                     {{Step::Load, "he", ""}, {Step::Load, "xx", ""}},
                     "he",
                     true,
                     "שלום",
                     {}},
        LanguageCase{"BackToEnglish",
                     {{Step::Load, "he", ""}, {Step::Load, "en", ""}},
                     "en",
                     false,
                     "Hello",
                     {}},
        LanguageCase{"NullDictionaryShowsKeys",
                     {{Step::Write, "xx", "null"}, {Step::Load, "xx", ""}},
                     "xx",
                     false,
                     "a",
                     {}},
        // With no dictionary loaded the same code is read again.
        LanguageCase{"SameLanguageAfterNullDictionaryIsReadAgain",
                     {{Step::Write, "xx", "null"},
                      {Step::Load, "xx", ""},
                      {Step::Write, "xx", R"({"a":"now"})"},
                      {Step::Load, "xx", ""}},
                     "xx",
                     false,
                     "now",
                     {}},
        // A code is a name, never a path: nothing outside the dictionaries is read.
        LanguageCase{
            "CodeThatClimbsOutIsNotRead",
            {{Step::Write, "../secret", R"({"a":"secret"})"}, {Step::Load, "../secret", ""}},
            "en",
            false,
            "Hello",
            {}},
        LanguageCase{"EmptyCode", {{Step::Load, "", ""}}, "en", false, "Hello", {}},
        LanguageCase{"MissingCurrentLanguageTooIsAPermanentError",
                     {{Step::Remove, "en", ""}, {Step::Load, "xx", ""}},
                     "en",
                     false,
                     "Hello",
                     {kPermanentError + "xx"}},
        LanguageCase{"MissingCurrentLanguageNamesTheRequestedCode",
                     {{Step::Load, "he", ""}, {Step::Remove, "he", ""}, {Step::Load, "it", ""}},
                     "he",
                     true,
                     "שלום",
                     {kPermanentError + "it"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LocalizationTest, EveryCallIsLoggedEvenWhenNothingIsRead) {
  LocalizationManager& manager = LoadStart();
  manager.LoadLocalizedText("he");
  manager.LoadLocalizedText("he");
  // One line comes from the start scene and two from the calls here, though the second call for
  // "he" reads no file.
  EXPECT_EQ(LoadLines(), 3);
  EXPECT_EQ(logs.back(), "LocalizationManager: LoadLocalizedText: he");
}

// Takes texts that cannot serve as a dictionary, either because they are not valid JSON or because
// they are not a flat object of strings.
class MalformedDictionary : public LocalizationTest,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(MalformedDictionary, RaisesAndChangesNothing) {
  LocalizationManager& manager = LoadStart();
  manager.LoadLocalizedText("he");
  // Language, flag and dictionary are checked together, since a load that failed halfway could
  // change one and not the others. Hebrew is loaded first so that all three differ from their
  // initial values.
  auto unchanged = [&] {
    EXPECT_EQ(manager.currentLanguage, "he");
    EXPECT_TRUE(manager.IsRightToLeft());
    EXPECT_EQ(manager.GetLocalizedString("a"), "שלום");
  };
  // Asked for directly...
  Write("it", GetParam());
  EXPECT_THROW(manager.LoadLocalizedText("it"), JsonError);
  unchanged();
  // ...and when the current language is read again in place of a missing one.
  Write("he", GetParam());
  EXPECT_THROW(manager.LoadLocalizedText("xx"), JsonError);
  unchanged();
  // A malformed text reaches the caller as an exception and is not also reported as a permanent
  // error, which is kept for missing files.
  EXPECT_TRUE(errors.empty());
}

// In order: a document cut short, a number as value, an array and a string at the root, a repeated
// key, a nested object and a bare word. "null" is not among them because the manager accepts it as
// having no dictionary, as NullDictionaryShowsKeys checks.
INSTANTIATE_TEST_SUITE_P(Texts, MalformedDictionary,
                         ::testing::Values(R"({"a":)", R"({"a":1})", R"(["a"])", R"("a")",
                                           R"({"a":"x","a":"y"})", R"({"a":{"b":"c"}})", "x"));

// The language to load, the key to show in it, and the text and flag the label must end up with.
struct LabelCase {
  std::string name;
  std::string language;
  std::string key;
  std::string shown;
  bool rightToLeft;
};

class LocalizeWithKey : public LocalizationTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LocalizeWithKey, ShowsTheProcessedTextAndSetsTheFlag) {
  const LabelCase& c = GetParam();
  LocalizationManager& manager = LoadStart();
  manager.LoadLocalizedText(c.language);
  RichTextLabel& label = Label("Title");
  // The opposite flag beforehand, so the call must write it either way.
  label.isRightToLeftText = !c.rightToLeft;
  EXPECT_TRUE(manager.LocalizeInstanceWithKey(&label, c.key));
  EXPECT_EQ(label.text, c.shown);
  EXPECT_EQ(label.isRightToLeftText, c.rightToLeft);
}

// Direction follows the text, not the language. Once a text contains Hebrew, its Latin runs are
// stored reversed, so "abc" becomes "cba" while the Hebrew letters keep their order. This is
// decided for the whole text: in "multi" the second line has no Hebrew of its own, yet "ab" still
// becomes "ba", and the lines stay in order. "Goal 1" has no Hebrew, so it is left alone even when
// Hebrew is current.
INSTANTIATE_TEST_SUITE_P(
    Keys, LocalizeWithKey,
    ::testing::Values(LabelCase{"HebrewUnderEnglish", "en", "greet", "שלום cba", true},
                      LabelCase{"HebrewLinesUnderEnglish", "en", "multi", "שלום\nba", true},
                      LabelCase{"LatinUnderHebrew", "he", "goal", "Goal 1", false},
                      LabelCase{"HebrewUnderHebrew", "he", "a", "שלום", true},
                      LabelCase{"MissingKeyShowsTheKey", "he", "no_such_key", "no_such_key",
                                false}),
    [](const auto& info) { return info.param.name; });

TEST_F(LocalizationTest, ALabelThatShowedHebrewIsSwitchedBack) {
  LocalizationManager& manager = LoadStart();
  manager.LoadLocalizedText("he");
  RichTextLabel& label = Label("Title");
  ASSERT_TRUE(manager.LocalizeInstanceWithKey(&label, "a"));
  ASSERT_TRUE(label.isRightToLeftText);
  // Without Hebrew in the new text the flag has to be written as false; leaving it alone would lay
  // out the score from right to left.
  EXPECT_TRUE(manager.LocalizeInstanceWithString(&label, "3 - 1"));
  EXPECT_EQ(label.text, "3 - 1");
  EXPECT_FALSE(label.isRightToLeftText);
}

TEST_F(LocalizationTest, NoLabelReturnsFalse) {
  LocalizationManager& manager = LoadStart();
  EXPECT_FALSE(manager.LocalizeInstanceWithKey(nullptr, "a"));
  EXPECT_FALSE(manager.LocalizeInstanceWithString(nullptr, "x"));
  // The Hebrew text covers the case that needs processing, which must also cope with having no
  // label.
  EXPECT_FALSE(manager.LocalizeInstanceWithString(nullptr, "שלום"));
}

TEST_F(LocalizationTest, SecondManagerDestroysItselfAndTheFirstStaysRegistered) {
  LocalizationManager& first = LoadStart();
  first.LoadLocalizedText("he");
  const int loads = LoadLines();
  // Runs the same builder again, so a second manager is created while the first lives on in the
  // DontDestroyOnLoad scene.
  engine->scenes().LoadScene("Start");
  EXPECT_EQ(LocalizationManager::instance.get(), &first);
  EXPECT_EQ(LanguageLoader::registered.get(), &first);
  EXPECT_EQ(LoadLines(), loads);  // the second one read nothing
  EXPECT_EQ(engine->scenes().FindPath("LocalizationManager[1]"), nullptr);
  // After one more frame the plain path must lead to the first manager's object.
  Frames(1);
  EXPECT_EQ(engine->scenes().FindPath("LocalizationManager"), &first.gameObject());
  EXPECT_EQ(first.currentLanguage, "he");
  // The new start scene's label is filled by the first manager, in its language.
  EXPECT_EQ(Label("Title").text, "שלום");
  EXPECT_TRUE(Label("Title").isRightToLeftText);
  EXPECT_TRUE(errors.empty());
}

TEST_F(LocalizationTest, LocalizedTextAppliesWhenEnabledAndWhenStarted) {
  LocalizationManager& manager = LoadStart();
  RichTextLabel& title = Label("Title");
  EXPECT_EQ(title.text, "Hello");  // enabled with the scene
  // Overwriting the text makes the second write visible; otherwise "Hello" could simply be left
  // over from enabling.
  title.text = "overwritten";
  Frames(1);
  EXPECT_EQ(title.text, "Hello");  // started
  title.text = "overwritten";
  Frames(2);
  EXPECT_EQ(title.text, "overwritten");  // not every frame
  // A language change shows the next time the label appears.
  manager.LoadLocalizedText("he");
  // The text is no longer the one that was set from the key, so the change of language leaves it
  // alone. Switching the object off and on applies the key afresh.
  EXPECT_EQ(title.text, "overwritten");
  title.gameObject().SetActive(false);
  title.gameObject().SetActive(true);
  EXPECT_EQ(title.text, "שלום");
  EXPECT_TRUE(title.isRightToLeftText);
}

// Keyed and composed texts follow a change of language at once, right-to-left flag included;
// fixed texts, and labels set otherwise since, keep what they show.
TEST_F(LocalizationTest, KeyedAndComposedLabelsFollowTheLanguage) {
  LocalizationManager& manager = LoadStart();
  GameObject& canvas = *engine->scenes().FindPath("Canvas");
  auto label = [&](const std::string& name) -> RichTextLabel& {
    return MakeLabel(canvas, name, FullRect(), "", 40);
  };
  RichTextLabel& keyed = label("Keyed");
  RichTextLabel& composed = label("Composed");
  RichTextLabel& fixed = label("Fixed");
  RichTextLabel& reset = label("Reset");
  RichTextLabel& overwritten = label("Overwritten");
  manager.LocalizeInstanceWithKey(&keyed, "a");
  // The manager keeps the composer and runs it again on each change of language, so whatever it
  // captures must live as long as the label uses it. The first run gives "Hello 4 / 6", the one
  // after loading "he" gives the Hebrew word with the same figures in the same order.
  manager.LocalizeInstanceWithComposer(&composed,
                                       [&] { return manager.GetLocalizedString("a") + " 4 / 6"; });
  // The lookup happens here, before the call, so the manager receives only the finished text and
  // has no key to look up later.
  manager.LocalizeInstanceWithString(&fixed, manager.GetLocalizedString("a"));
  manager.LocalizeInstanceWithKey(&reset, "a");
  // The later call replaces the earlier link to key "a"; otherwise the language change would bring
  // the greeting back over the score.
  manager.LocalizeInstanceWithString(&reset, "3 - 1");
  manager.LocalizeInstanceWithKey(&overwritten, "a");
  // Writes straight to the label without telling the manager, which must notice that the text is
  // no longer its own.
  overwritten.text = "0";
  // Title was already tied to key "a" by its LocalizedText. The composer takes over from that, as
  // the exclamation mark shows after the change of language.
  LocalizeComposed(&Label("Title"), [] { return LocalizedString("a") + "!"; });
  EXPECT_EQ(composed.text, "Hello 4 / 6");

  manager.LoadLocalizedText("he");
  struct Case {
    RichTextLabel& label;
    std::string shown;
    bool rightToLeft;
  };
  for (const Case& c : {Case{Label("Title"), "שלום!", true}, Case{keyed, "שלום", true},
                        Case{composed, "שלום 4 / 6", true}, Case{fixed, "Hello", false},
                        Case{reset, "3 - 1", false}, Case{overwritten, "0", false}}) {
    SCOPED_TRACE(c.label.gameObject().name);
    EXPECT_EQ(c.label.text, c.shown);
    EXPECT_EQ(c.label.isRightToLeftText, c.rightToLeft);
  }
  manager.LoadLocalizedText("en");
  EXPECT_EQ(composed.text, "Hello 4 / 6");
  EXPECT_FALSE(composed.isRightToLeftText);
  // A label that is gone is forgotten.
  engine->Destroy(keyed.gameObject());
  // Gives the destruction a frame to take effect, so that the next load runs with one of its
  // labels gone.
  Frames(1);
  manager.LoadLocalizedText("he");
  EXPECT_EQ(composed.text, "שלום 4 / 6");
}

TEST_F(LocalizationTest, NoticeShowsItsTextInTheLanguageAndGoesAway) {
  LocalizationManager& manager = LoadStart();
  LocalizedNotice& notice = LocalizedNotice::Build(*engine->scenes().loadedScenes().front());
  // The notice is checked as the current one, with its box hidden, only after it has had a frame.
  Frames(1);
  ASSERT_EQ(LocalizedNotice::current.get(), &notice);
  EXPECT_FALSE(notice.box->activeSelf());
  LocalizedNotice::ShowKey("a");
  EXPECT_TRUE(notice.box->activeSelf());
  EXPECT_EQ(notice.label->text, "Hello");
  // The notice is still showing, so its label has to follow the language like any other keyed
  // label.
  manager.LoadLocalizedText("he");
  EXPECT_EQ(notice.label->text, "שלום");
  // Counts 30 frames to the second, plus one to get past the end. A duration of 2 seconds would
  // give 2 * 30 + 1 = 61 frames.
  Frames(static_cast<int>(LocalizedNotice::kSeconds * 30) + 1);
  EXPECT_FALSE(notice.box->activeSelf());
}

TEST_F(LocalizationTest, LocalizedTextReportsThePlainLabel) {
  LoadStart();
  // The builder fills these pointers when LoadScene runs it, so they are null until then.
  PlainTextLabel* plain = nullptr;
  RichTextLabel* rich = nullptr;
  engine->scenes().Register("Legacy", [&](Scene& s) {
    GameObject& old = s.CreateObject("OldLabel");
    plain = &old.AddComponent<PlainTextLabel>();
    plain->text = "before";
    old.AddComponent<LocalizedText>().key = "a";
    // With both kinds of label on one object, the plain one is still reported, but the rich one
    // gets its text.
    GameObject& both = s.CreateObject("BothLabels");
    both.AddComponent<PlainTextLabel>().text = "before";
    rich = &both.AddComponent<RichTextLabel>();
    both.AddComponent<LocalizedText>().key = "a";
  });
  engine->scenes().LoadScene("Legacy");
  Frames(1);
  // Once when enabled and once when started, for each object.
  EXPECT_EQ(errors,
            (std::vector<std::string>{"LocalizedText: TEXT is no more supported: OldLabel",
                                      "LocalizedText: TEXT is no more supported: BothLabels",
                                      "LocalizedText: TEXT is no more supported: OldLabel",
                                      "LocalizedText: TEXT is no more supported: BothLabels"}));
  EXPECT_EQ(plain->text, "before");
  EXPECT_EQ(rich->text, "Hello");
}

// LoadStart is left out on purpose, so no manager exists in this test.
TEST_F(LocalizationTest, LocalizedTextWithoutManagerLeavesTheLabel) {
  RichTextLabel* label = nullptr;
  engine->scenes().Register("Alone", [&](Scene& s) {
    GameObject& object = s.CreateObject("Label");
    label = &object.AddComponent<RichTextLabel>();
    label->text = "as built";
    object.AddComponent<LocalizedText>().key = "a";
    // This label would be reported if a manager existed. The empty error list shows that without
    // one LocalizedText does nothing at all.
    object.AddComponent<PlainTextLabel>();
  });
  engine->scenes().LoadScene("Alone");
  Frames(1);
  EXPECT_EQ(label->text, "as built");
  EXPECT_TRUE(errors.empty());
}

TEST_F(LocalizationTest, RtlTestingSceneShowsTheInputProcessedEveryFrame) {
  LoadStart();
  engine->scenes().Register("RTLTesting", BuildRtlTestingScene);
  engine->scenes().LoadScene("RTLTesting");
  RichTextLabel& input = Label("Input");
  RichTextLabel& output = Label("Output");
  // The output is refreshed by the frame and not by the assignment, so each change of input needs
  // a frame before it is checked.
  Frames(1);
  EXPECT_EQ(output.text, "");
  EXPECT_FALSE(output.isRightToLeftText);
  input.text = "שלום abc";
  Frames(1);
  EXPECT_EQ(output.text, "שלום cba");
  EXPECT_TRUE(output.isRightToLeftText);
  input.text = "plain abc";
  Frames(1);
  EXPECT_EQ(output.text, "plain abc");
  EXPECT_FALSE(output.isRightToLeftText);
  // Keys without a dictionary entry show as themselves.
  EXPECT_EQ(Label("Title").text, "rtl_test_title");
  EXPECT_TRUE(errors.empty());
}

// The script needs an input, an output and a manager before it writes. The test supplies them one
// after another and expects the output untouched, with no errors, until all are there.
TEST_F(LocalizationTest, LtrScriptWaitsForItsLabelsAndTheManager) {
  LTRScript* script = nullptr;
  RichTextLabel* input = nullptr;
  RichTextLabel* output = nullptr;
  engine->scenes().Register("Pair", [&](Scene& s) {
    GameObject& root = s.CreateObject("Root");
    input = &root.AddChild("In").AddComponent<RichTextLabel>();
    input->text = "אב cd";
    output = &root.AddChild("Out").AddComponent<RichTextLabel>();
    output->text = "untouched";
    script = &root.AddComponent<LTRScript>();
    // The input is left unset so that the test can supply it later.
    script->output = output;
  });
  engine->scenes().LoadScene("Pair");
  Frames(2);  // no manager, no input
  EXPECT_EQ(output->text, "untouched");
  LoadStart();
  // Builds the scene afresh, so script, input and output now point to new objects. The manager
  // from LoadStart outlives the change of scene, which leaves the input as the only thing lacking.
  engine->scenes().LoadScene("Pair");
  Frames(2);  // the manager, but still no input
  EXPECT_EQ(output->text, "untouched");
  script->input = input;
  Frames(1);
  EXPECT_EQ(output->text, "אב dc");
  EXPECT_TRUE(output->isRightToLeftText);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace sp
