// The bridge in a real engine, between stand-ins: scene controllers that record what they are
// handed, a language loader, and a host channel that counts what the bridge asks of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <boost/json/serialize.hpp>

#include "bridge/analytic_data.h"
#include "bridge/bridge.h"
#include "engine/base/json_codec.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// One call that arrived on the Java side. The defaulted equality lets a test compare whole call
// lists in order, and the stream operator makes a mismatch readable in the test output.
struct JavaCall {
  std::string method;
  // Empty when the method was called without an argument. An empty string is a real argument, and
  // the two compare unequal.
  std::optional<std::string> argument;
  friend bool operator==(const JavaCall&, const JavaCall&) = default;
  friend std::ostream& operator<<(std::ostream& out, const JavaCall& c) {
    return out << c.method << "(" << (c.argument ? "\"" + *c.argument + "\"" : "none") << ")";
  }
};

// What the host's Java side would do, with switches for the ways it can fail.
struct JavaSide {
  int classLookups = 0;
  int instanceLookups = 0;
  bool classMissing = false;
  bool noInstance = false;
  bool instanceThrows = false;
  std::set<std::string> throwingMethods;
  std::vector<JavaCall> calls;
};

// A Java host's channel: the class named by the bridge, its getInstance, its methods.
class FakeHostChannel : public HostChannel {
 public:
  // Keeps a reference to the switches, so a test can still flip them after the engine has taken
  // ownership of the channel.
  explicit FakeHostChannel(JavaSide& side) : side_(side) {}
  HostClass Connect(const std::string& className) override {
    // Counted before anything can fail, so the totals include the unsuccessful lookups.
    ++side_.classLookups;
    // A name other than the bridge's own constant fails like a missing class, so a successful
    // connection also shows that the right name was passed.
    if (side_.classMissing || className != Bridge::ANDROID_BRIDGE) return nullptr;
    return std::make_shared<HostHandle>();
  }
  HostObject Receiver(const HostClass& cls) override {
    EXPECT_TRUE(cls);
    ++side_.instanceLookups;
    // Throwing and returning null are separate failures with separate messages from the bridge.
    // The throw is tested first, so it wins if both switches are on.
    if (side_.instanceThrows) throw HostCallError("java.lang.IllegalStateException: not yet");
    if (side_.noInstance) return nullptr;
    return std::make_shared<HostHandle>();
  }
  void Call(const HostObject& receiver, const std::string& method,
            const std::optional<std::string>& arg) override {
    EXPECT_TRUE(receiver);
    // Thrown before the call is recorded, so the list holds delivered calls only.
    if (side_.throwingMethods.count(method))
      throw HostCallError("java.lang.RuntimeException: " + method);
    side_.calls.push_back({method, arg});
  }

 private:
  JavaSide& side_;
};

using Journal = std::vector<std::string>;

// Stands for the localisation manager: registers once, records the languages asked for.
class FakeLanguages : public Component, public LanguageLoader {
 public:
  SP_COMPONENT(FakeLanguages)
  explicit FakeLanguages(Journal* journal) : journal_(journal) {}
  void Awake() override {
    // The start scene builds this object again each time it loads. The later copy removes itself,
    // so a language request is journalled once and by the instance that registered first.
    if (LanguageLoader::registered) {
      Engine::Get().Destroy(gameObject());
      return;
    }
    // Keeps the registered instance alive when another scene replaces the start scene.
    Engine::Get().scenes().DontDestroyOnLoad(gameObject());
    LanguageLoader::registered = Ref<LanguageLoader>(this, *this);
  }
  void LoadLocalizedText(const std::string& language) override {
    journal_->push_back("language " + language);
  }

 private:
  Journal* journal_;
};

// A scene controller that reads its configuration with the codec, as the real ones do.
template <class Interface>
class FakeController : public Component, public Interface {
 public:
  FakeController(std::string tag, Journal* journal) : tag_(std::move(tag)), journal_(journal) {}
  const char* TypeName() const override { return "FakeController"; }
  void SetGameConfig(const std::string& json) override {
    Log(tag_ + ": SetGameConfig");
    // Text the codec cannot read throws out of this method. The log line above is then the only
    // trace, and the journal gets no entry.
    auto config = AnalyticData::CreateFromJSON(json);
    // A null configuration is journalled as "null", while one without a label leaves the text
    // after the method name empty.
    Note("SetGameConfig " + (config ? config->label.value_or("") : "null"));
  }

 protected:
  // The tag in front tells which controller was reached when a test uses more than one.
  void Note(const std::string& what) { journal_->push_back(tag_ + "." + what); }
  std::string tag_;
  Journal* journal_;
};

class FakeRodiroz : public FakeController<RodirozController> {
 public:
  using FakeController::FakeController;
  void NotifyStateChanged() override {
    Note("NotifyStateChanged");
    // Answers through the bridge at once, so a single state request can be followed from the
    // host's message to the controller and back out to the Java side.
    Bridge::GetInstance()->RODIROZ_SendState(R"({"currentState":"GameState_Play"})");
  }
};

class FakeZoruzaVedevide : public FakeController<ZoruzaVedevideController> {
 public:
  using FakeController::FakeController;
  void SetStateFromNative(const std::string& state) override {
    Note("SetStateFromNative " + state);
  }
  void ShowInstructions() override {
    Note("ShowInstructions");
    // A fixed address, so a test can check that it reaches the host unchanged.
    Bridge::GetInstance()->ZORUZAVEDEVIDE_ShowInstructions("https://example.invalid/rules/en");
  }
};

using FakeScanner = FakeController<ScannerController>;

// The label goes in without escaping, so it must not contain quotes or backslashes.
std::string Config(const std::string& label) {
  return R"({"label":")" + label + R"("})";
}

// Runs the bridge with the fake host channel and the fake scenes. Most tests call StartBridge,
// send messages, run frames, and then compare the logs, the journal and the Java calls.
class BridgeTest : public EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    settings.platform = Platform();
    settings.developmentBuild = true;
  }
  // Virtual so that a derived fixture can run the same set-up on another platform.
  virtual PlatformId Platform() const { return PlatformId::Android; }

  void SetUp() override {
    EngineTest::SetUp();
    // Installed before any scene loads, because the bridge sends its ready signal in the first
    // frame of the start scene.
    engine->SetHostChannel(std::make_unique<FakeHostChannel>(java));
    SceneManager& scenes = engine->scenes();
    // Registering only stores the builder. It runs on each load, so going back to the start scene
    // builds a second Bridge and a second Languages object.
    scenes.Register("StartScene", [this](Scene& s) {
      s.CreateObject("Bridge").AddComponent<Bridge>();
      s.CreateObject("Languages").AddComponent<FakeLanguages>(&journal);
      s.CreateObject("Backdrop");
    });
    Experience<FakeRodiroz>("Rodiroz", "RodirozSceneHandler");
    Experience<FakeZoruzaVedevide>("ZoruzaVedevide", "ZoruzaVedevideSceneHandler");
    Experience<FakeScanner>("Scanner", "ScannerSceneHandler");
    // Has no tagged controller, so its setup has nothing to configure and leaves the journal
    // empty.
    scenes.Register("RTLTesting", [](Scene& s) { s.CreateObject("Output"); });
  }

  // Registers a scene with a single object whose name, tag and journal prefix are the same text.
  // The builder captures that text by value because it runs long after this function has returned.
  template <class Controller>
  void Experience(const std::string& scene, const std::string& tag) {
    engine->scenes().Register(scene, [this, tag](Scene& s) {
      GameObject& object = s.CreateObject(tag);
      // The bridge finds a scene's controller by this tag; the matching name is only for
      // convenience.
      object.tag = tag;
      object.AddComponent<Controller>(tag, &journal);
    });
  }

  // Loads the start scene and runs the bridge's first frame; forgets what that wrote.
  void StartBridge() {
    engine->scenes().LoadScene("StartScene");
    Frames(1);
    bridge = Bridge::GetInstance();
    ASSERT_NE(bridge, nullptr);
    Forget();
  }
  // Leaves the lookup counters of the Java side alone. They count from the engine's start and so
  // include the lookups made for the ready signal.
  void Forget() {
    logs.clear();
    errors.clear();
    java.calls.clear();
    journal.clear();
  }
  // Posts the message instead of calling the bridge, so a test has to run at least one frame
  // before it checks the effect. Several messages sent in a row are handled in that order.
  void Send(const std::string& method, const std::string& text = "") {
    engine->PostMessage("Bridge", method, text);
  }
  bool Has(const std::string& entry) const {
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
  }
  // Serialised without spaces, which is why the tests can search for text such as "scanner":true
  // exactly.
  std::string Dump() const {
    boost::json::object out;
    bridge->DumpState(out);
    return boost::json::serialize(out);
  }

  JavaSide java;
  Journal journal;
  Bridge* bridge = nullptr;
};

struct SetupCase {
  std::string command;
  std::string scene;
  // Compared as a whole, so an extra, missing or reordered line fails the case.
  std::vector<std::string> logs;
  Journal journal;
};

class SetupRoutine : public BridgeTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupRoutine, LoadsTheSceneAndHandsTheHostsConfiguration) {
  const SetupCase& c = GetParam();
  StartBridge();
  Send(c.command, Config("from host"));
  // One frame more than the three that other tests allow for a setup, which leaves room for a late
  // extra line to appear.
  Frames(4);
  EXPECT_EQ(logs, c.logs);
  EXPECT_EQ(journal, c.journal);
  EXPECT_EQ(engine->scenes().activeScene()->name(), c.scene);
  EXPECT_EQ(bridge->getCountry(), "IT");  // a device sets no language or country
  EXPECT_TRUE(java.calls.empty());
  EXPECT_TRUE(errors.empty());
}

// The wall-flick row is the only one without Start and Completed lines. The RTL row expects an
// empty journal, since its scene has no controller. The scene name becomes the test name, so it
// has to be unique among the rows.
INSTANTIATE_TEST_SUITE_P(
    Commands, SetupRoutine,
    ::testing::Values(
        SetupCase{"RODIROZ_SetupScene",
                  "Rodiroz",
                  {"received: RODIROZ_SetupScene", "RodirozSceneHandler: SetGameConfig"},
                  {"RodirozSceneHandler.SetGameConfig from host"}},
        SetupCase{
            "SCANNER_SetupScene",
            "Scanner",
            {"received: SCANNER_SetupScene", "Bridge: SetupScannerSceneAsync: Start",
             "ScannerSceneHandler: SetGameConfig", "Bridge: SetupScannerSceneAsync: Completed"},
            {"ScannerSceneHandler.SetGameConfig from host"}},
        SetupCase{
            "ZORUZAVEDEVIDE_SetupScene",
            "ZoruzaVedevide",
            {"received: ZORUZAVEDEVIDE_SetupScene", "Bridge: SetupZoruzaVedevideSceneAsync: Start",
             "ZoruzaVedevideSceneHandler: SetGameConfig",
             "Bridge: SetupZoruzaVedevideSceneAsync: Completed"},
            {"ZoruzaVedevideSceneHandler.SetGameConfig from host"}},
        SetupCase{"TESTRTL_SetupScene",
                  "RTLTesting",
                  {"received: TESTRTL_SetupScene", "Bridge: SetupTestRTLSceneAsync: Start",
                   "Bridge: SetupTestRTLSceneAsync: Completed"},
                  {}}),
    [](const auto& info) { return info.param.scene; });

TEST_F(BridgeTest, ControllerReferencesFollowTheSetups) {
  StartBridge();
  Send("RODIROZ_SetupScene", Config("r"));
  Frames(3);
  Send("RODIROZ_GetState");
  // The request passes through the controller, which calls the bridge again, and the host has the
  // answer within this same frame.
  Frames(1);
  EXPECT_EQ(java.calls,
            (std::vector<JavaCall>{{"RODIROZ_onState", R"({"currentState":"GameState_Play"})"}}));
  // The next setup lets go of the wall-flick controller at once, while it still exists.
  Forget();
  Send("ZORUZAVEDEVIDE_SetupScene", Config("z"));
  // Posted together with the setup, with no frame in between. The old scene has not been replaced
  // when this is handled, so the missing notification comes from the cleared reference and not
  // from a destroyed object.
  Send("RODIROZ_GetState");
  Frames(3);
  EXPECT_FALSE(Has("RodirozSceneHandler.NotifyStateChanged"));
  Send("ZORUZAVEDEVIDE_SetState", "GSState_Start");
  Send("ZORUZAVEDEVIDE_TriggerShowInstructions");
  Frames(1);
  EXPECT_EQ(journal, (Journal{"ZoruzaVedevideSceneHandler.SetGameConfig z",
                              "ZoruzaVedevideSceneHandler.SetStateFromNative GSState_Start",
                              "ZoruzaVedevideSceneHandler.ShowInstructions"}));
  EXPECT_EQ(java.calls, (std::vector<JavaCall>{{"ZORUZAVEDEVIDE_onShowInstructions",
                                                "https://example.invalid/rules/en"}}));
  // The dump reports whether a controller is held, which shows the reference without sending
  // another command.
  EXPECT_NE(Dump().find(R"("zoruzavedevide":true)"), std::string::npos);
  // Back at the start the controller is gone with its scene.
  Forget();
  Send("clearGame");
  Send("ZORUZAVEDEVIDE_SetState", "GSState_Start");
  Send("ZORUZAVEDEVIDE_TriggerShowInstructions");
  Send("RODIROZ_GetState");
  Frames(2);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(java.calls.empty());
  // RODIROZ_GetState was sent too but has no line here: without a wall-flick controller it leaves
  // no trace.
  EXPECT_EQ(logs,
            (std::vector<std::string>{"received: clearGame", "received: ZORUZAVEDEVIDE_SetState",
                                      "received: ZORUZAVEDEVIDE_TriggerShowInstructions"}));
  EXPECT_NE(Dump().find(R"("zoruzavedevide":false)"), std::string::npos);
  EXPECT_TRUE(errors.empty());
}

TEST_F(BridgeTest, CommandsWhileTheSceneLoadsAreDropped) {
  StartBridge();
  Send("ZORUZAVEDEVIDE_SetupScene", Config("z"));
  Frames(1);
  // The scene exists now, but the routine has not looked for its controller yet.
  ASSERT_NE(engine->scenes().FindWithTag("ZoruzaVedevideSceneHandler"), nullptr);
  // Handled before the routine has stored the controller, so it is lost and not queued. The same
  // command one frame later finds the reference, and only "late" reaches the journal.
  Send("ZORUZAVEDEVIDE_SetState", "early");
  Frames(1);
  Send("ZORUZAVEDEVIDE_SetState", "late");
  Frames(1);
  EXPECT_EQ(journal, (Journal{"ZoruzaVedevideSceneHandler.SetGameConfig z",
                              "ZoruzaVedevideSceneHandler.SetStateFromNative late"}));
  // Both commands were logged on arrival; the first was dropped after that.
  EXPECT_EQ(std::count(logs.begin(), logs.end(), "received: ZORUZAVEDEVIDE_SetState"), 2);
}

TEST_F(BridgeTest, DiceFootballCommandsAfterAScannerSetupAreOnlyLogged) {
  StartBridge();
  Send("ZORUZAVEDEVIDE_SetupScene", Config("z"));
  Frames(3);
  // The scanner setup lets go of the dice-football controller, so the two commands below are
  // logged and then find nobody to pass to.
  Send("SCANNER_SetupScene", Config("s"));
  Frames(3);
  Forget();
  Send("ZORUZAVEDEVIDE_TriggerShowInstructions");
  Send("ZORUZAVEDEVIDE_SetState", "GSState_Start");
  Frames(1);
  EXPECT_EQ(logs, (std::vector<std::string>{"received: ZORUZAVEDEVIDE_TriggerShowInstructions",
                                            "received: ZORUZAVEDEVIDE_SetState"}));
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(java.calls.empty());
}

TEST_F(BridgeTest, ASecondBridgeGoesAndTheFirstKeepsItsState) {
  StartBridge();
  Send("setCountry", "DE");
  Send("RODIROZ_SetupScene", Config("r"));
  Frames(3);
  // Loads the start scene again, which creates a second Bridge next to the one that has survived
  // since the first load.
  Send("clearGame");
  Frames(2);
  EXPECT_EQ(Bridge::GetInstance(), bridge);
  // The index asks for a second object named Bridge, which would be the copy from the reload.
  EXPECT_EQ(engine->scenes().FindPath("Bridge[1]"), nullptr);
  // Backdrop exists only in the start scene, so finding it proves that the reload really took
  // place and the checks around it mean something.
  EXPECT_NE(engine->scenes().FindPath("Backdrop"), nullptr);
  EXPECT_EQ(bridge->getCountry(), "DE");
  Send("setCountry", "FR");
  Send("setLanguage", "he");
  Frames(1);
  EXPECT_EQ(bridge->getCountry(), "FR");
  EXPECT_TRUE(Has("language he"));
  // The ready signal came from the first bridge only.
  EXPECT_EQ(java.calls.size(), 0u);
  // Forget emptied the call list after the first ready signal but kept this counter. No new call
  // and still one lookup together mean that the second bridge never spoke to the host.
  EXPECT_EQ(java.instanceLookups, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(BridgeTest, UnreadableConfigurationStopsOnlyItsRoutine) {
  StartBridge();
  std::string reason;
  try {
    // The codec's own message is captured here, so the test can look for it in the engine's error
    // without fixing its wording.
    AnalyticData::CreateFromJSON("{");
  } catch (const JsonError& e) {
    reason = e.what();
  }
  ASSERT_FALSE(reason.empty());
  Send("ZORUZAVEDEVIDE_SetupScene", "{");
  Frames(3);
  ASSERT_EQ(errors.size(), 1u);
  // Position 0 means the error starts with this text; the codec's reason may stand anywhere after
  // it.
  EXPECT_EQ(errors[0].find("Exception in routine of Bridge"), 0u) << errors[0];
  EXPECT_NE(errors[0].find(reason), std::string::npos) << errors[0];
  EXPECT_EQ(logs.back(), "ZoruzaVedevideSceneHandler: SetGameConfig");  // no "Completed"
  // The reference was set before the controller failed, and the next commands work.
  Send("ZORUZAVEDEVIDE_SetState", "GSState_Start");
  Send("setCountry", "DE");
  Frames(1);
  EXPECT_TRUE(Has("ZoruzaVedevideSceneHandler.SetStateFromNative GSState_Start"));
  EXPECT_EQ(bridge->getCountry(), "DE");
  Send("SCANNER_SetupScene", Config("s"));
  Frames(3);
  EXPECT_EQ(logs.back(), "Bridge: SetupScannerSceneAsync: Completed");
  // Still the one error from the unreadable text: the later commands and the scanner setup added
  // none.
  EXPECT_EQ(errors.size(), 1u);
}

// A way to build the scanner scene so that no usable controller is found in it.
struct NoControllerCase {
  std::string name;
  std::function<void(Scene&)> build;
};

class SceneWithoutController : public BridgeTest,
                               public ::testing::WithParamInterface<NoControllerCase> {};

TEST_P(SceneWithoutController, CompletesQuietly) {
  // Takes the place of the scanner scene that the fixture registered under the same name, so it
  // has to happen before the setup command loads it.
  engine->scenes().Register("Scanner", GetParam().build);
  StartBridge();
  Send("SCANNER_SetupScene", Config("s"));
  Frames(3);
  // A missing controller is no error. The routine still reaches its end, only without a
  // SetGameConfig line between the two.
  EXPECT_EQ(logs, (std::vector<std::string>{"received: SCANNER_SetupScene",
                                            "Bridge: SetupScannerSceneAsync: Start",
                                            "Bridge: SetupScannerSceneAsync: Completed"}));
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(errors.empty());
  EXPECT_NE(Dump().find(R"("scanner":false)"), std::string::npos);
}

// The rows below are built before a fixture exists, so their fakes need a journal at namespace
// scope. A controller configured by mistake would still be noticed, because SetGameConfig writes
// to the log before the journal.
Journal g_strayJournal;

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneWithoutController,
    ::testing::Values(
        NoControllerCase{"Empty", [](Scene& s) { s.CreateObject("Canvas"); }},
        NoControllerCase{"TaggedObjectInactive",
                         [](Scene& s) {
                           GameObject& o = s.CreateObject("ScannerSceneHandler");
                           o.tag = "ScannerSceneHandler";
                           o.AddComponent<FakeScanner>("ScannerSceneHandler", &g_strayJournal);
                           // Tag and controller are both right here; being inactive is enough for
                           // the object not to be found.
                           o.SetActive(false);
                         }},
        NoControllerCase{"TaggedObjectWithoutController",
                         [](Scene& s) { s.CreateObject("Handler").tag = "ScannerSceneHandler"; }},
        NoControllerCase{"TaggedObjectWithAnotherController",
                         [](Scene& s) {
                           GameObject& o = s.CreateObject("Handler");
                           o.tag = "ScannerSceneHandler";
                           // The tag leads to this object, but its component does not implement
                           // the scanner's interface, so it must not be configured.
                           o.AddComponent<FakeRodiroz>("RodirozSceneHandler", &g_strayJournal);
                         }}),
    [](const auto& info) { return info.param.name; });

TEST_F(BridgeTest, OverlappingSetupsEachConfigureTheirOwnController) {
  StartBridge();
  Send("ZORUZAVEDEVIDE_SetupScene", Config("z"));
  Frames(1);
  // Sent while the first routine is still waiting for its scene. The second setup does not cancel
  // it: both run to the end, and each looks for its own tag.
  Send("SCANNER_SetupScene", Config("s"));
  Frames(3);
  // The scanner's Start line comes before the dice-football configuration, which shows that the
  // two routines really overlap.
  EXPECT_EQ(
      logs,
      (std::vector<std::string>{
          "received: ZORUZAVEDEVIDE_SetupScene", "Bridge: SetupZoruzaVedevideSceneAsync: Start",
          "received: SCANNER_SetupScene", "Bridge: SetupScannerSceneAsync: Start",
          "ZoruzaVedevideSceneHandler: SetGameConfig",
          "Bridge: SetupZoruzaVedevideSceneAsync: Completed", "ScannerSceneHandler: SetGameConfig",
          "Bridge: SetupScannerSceneAsync: Completed"}));
  EXPECT_EQ(journal, (Journal{"ZoruzaVedevideSceneHandler.SetGameConfig z",
                              "ScannerSceneHandler.SetGameConfig s"}));
  EXPECT_EQ(engine->scenes().activeScene()->name(), "Scanner");
  // The dice-football reference was set after the cleanup, but its scene is gone.
  Send("ZORUZAVEDEVIDE_SetState", "GSState_Start");
  Frames(1);
  // The two entries are the two configurations. A third would mean that the command had reached a
  // controller of an unloaded scene.
  EXPECT_EQ(journal.size(), 2u);
  EXPECT_TRUE(errors.empty());
}

// ---- calls for the host ----

struct OutboundCase {
  std::string name;
  std::function<void(Bridge&)> call;
  // Empty when the bridge must drop the call on every platform.
  std::optional<JavaCall> delivered;
};

// Runs each of the ten calls on each of the four platforms, forty tests in all.
class Outbound : public BridgeTest,
                 public ::testing::WithParamInterface<std::tuple<OutboundCase, PlatformId>> {
 protected:
  // The platform comes from the test parameter, so the engine is already configured for it when
  // SetUp runs.
  PlatformId Platform() const override { return std::get<1>(GetParam()); }
};

TEST_P(Outbound, ReachesTheHostOnlyOnADevice) {
  const OutboundCase& c = std::get<0>(GetParam());
  const PlatformId platform = std::get<1>(GetParam());
  StartBridge();
  c.call(*bridge);
  std::vector<JavaCall> expected;
  std::vector<std::string> lines;
  // There are three outcomes. Android logs the call and delivers it, the Linux editor logs it
  // only, and the other two editors do neither. A call without an argument, such as
  // RODIROZ_onShowHighScore, logs nothing after "with params: ".
  if (c.delivered && platform != PlatformId::OsxEditor && platform != PlatformId::WindowsEditor)
    lines.push_back("Calling Native Method: " + c.delivered->method +
                    " with params: " + c.delivered->argument.value_or(""));
  if (c.delivered && platform == PlatformId::Android) expected.push_back(*c.delivered);
  EXPECT_EQ(java.calls, expected);
  EXPECT_EQ(logs, lines);
  EXPECT_TRUE(errors.empty());
  if (platform != PlatformId::Android) {
    // Covers the ready signal from StartBridge as well, since Forget does not reset this counter.
    EXPECT_EQ(java.classLookups, 0);
  }
}

// The web content rows mark a boundary: an empty string is delivered as an argument, while a
// missing one stops the call altogether. State text is passed on unparsed, so even text that is
// not JSON arrives as it was given.
INSTANTIATE_TEST_SUITE_P(
    Calls, Outbound,
    ::testing::Combine(
        ::testing::Values(
            OutboundCase{"UnityIsReady", [](Bridge& b) { b.SendUnityIsReady(); },
                         JavaCall{"unityIsReady", std::nullopt}},
            OutboundCase{
                "Analytics",
                [](Bridge& b) { b.SendAnalytics("gaming_stickers", "virtual_dice_roll", "3", 0); },
                JavaCall{
                    "onAnalytics",
                    R"({"category":"gaming_stickers","action":"virtual_dice_roll","label":"3","value":0})"}},
            OutboundCase{
                "AnalyticsTextIsEscaped",
                [](Bridge& b) {
                  // Quotes and the backslash must be escaped in the JSON, while the Hebrew letters
                  // stay as they are. The value is the smallest 32-bit integer, written as a
                  // subtraction because 2147483648 does not fit an int literal.
                  b.SendAnalytics("gaming_stickers", "game_end_multiplayer", "\"Kiryat\" \\ קריית",
                                  -2147483647 - 1);
                },
                JavaCall{
                    "onAnalytics",
                    R"({"category":"gaming_stickers","action":"game_end_multiplayer","label":"\"Kiryat\" \\ קריית","value":-2147483648})"}},
            OutboundCase{
                "RodirozState",
                [](Bridge& b) { b.RODIROZ_SendState(R"({"currentState":"GameState_End"})"); },
                JavaCall{"RODIROZ_onState", R"({"currentState":"GameState_End"})"}},
            OutboundCase{"RodirozHighScore", [](Bridge& b) { b.RODIROZ_ShowHighScore(); },
                         JavaCall{"RODIROZ_onShowHighScore", std::nullopt}},
            OutboundCase{"ZoruzaVedevideState",
                         [](Bridge& b) { b.ZORUZAVEDEVIDE_SendState("not even JSON"); },
                         JavaCall{"ZORUZAVEDEVIDE_onState", "not even JSON"}},
            OutboundCase{
                "ZoruzaVedevideInstructions",
                [](Bridge& b) { b.ZORUZAVEDEVIDE_ShowInstructions("https://x.invalid/he"); },
                JavaCall{"ZORUZAVEDEVIDE_onShowInstructions", "https://x.invalid/he"}},
            OutboundCase{"ScannerState", [](Bridge& b) { b.SCANNER_SendState("{}"); },
                         JavaCall{"SCANNER_onState", "{}"}},
            OutboundCase{"ScannerEmptyWebContent", [](Bridge& b) { b.SCANNER_ShowWebContent(""); },
                         JavaCall{"SCANNER_onShowWebContent", ""}},
            OutboundCase{"ScannerMissingWebContent",
                         [](Bridge& b) { b.SCANNER_ShowWebContent(std::nullopt); }, std::nullopt}),
        ::testing::Values(PlatformId::Android, PlatformId::LinuxEditor, PlatformId::OsxEditor,
                          PlatformId::WindowsEditor)),
    [](const auto& info) {
      std::string platform = PlatformName(std::get<1>(info.param));
      // Test names may hold only letters, digits and underscores, so the hyphens have to go.
      std::erase(platform, '-');
      return std::get<0>(info.param).name + "_" + platform;
    });

TEST_F(BridgeTest, HostClassAndObjectAreLookedUpOnceAndKept) {
  StartBridge();
  bridge->RODIROZ_ShowHighScore();
  bridge->SCANNER_SendState("{}");
  // The single lookup of each kind was made for the ready signal; the two calls above reuse what
  // it found.
  EXPECT_EQ(java.classLookups, 1);
  EXPECT_EQ(java.instanceLookups, 1);
  EXPECT_EQ(java.calls.size(), 2u);
}

TEST_F(BridgeTest, MissingHostObjectIsAskedForAgain) {
  // Set before the scene loads, so that the ready signal already fails. StartBridge is not used
  // because its Forget would erase the error checked below.
  java.noInstance = true;
  engine->scenes().LoadScene("StartScene");
  Frames(1);
  bridge = Bridge::GetInstance();
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Bridge: callNative: getInstance returned no object; unityIsReady not "
                        "delivered"}));
  bridge->RODIROZ_ShowHighScore();
  // One lookup for the ready signal and one for this call: a null result is not remembered.
  EXPECT_EQ(java.instanceLookups, 2);
  java.noInstance = false;
  bridge->RODIROZ_ShowHighScore();
  bridge->RODIROZ_ShowHighScore();
  // The third lookup succeeds and is kept, so the second of these two calls adds none.
  EXPECT_EQ(java.instanceLookups, 3);
  EXPECT_EQ(java.classLookups, 1);
  EXPECT_EQ(java.calls.size(), 2u);
  // One error for each undelivered call, the ready signal and the first high score. Neither is
  // sent again later, which is why only two calls were delivered.
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(BridgeTest, FailuresOfTheJavaSideAreReportedAndPassOver) {
  java.classMissing = true;
  engine->scenes().LoadScene("StartScene");
  Frames(1);
  bridge = Bridge::GetInstance();
  EXPECT_EQ(errors, (std::vector<std::string>{"Bridge: callNative: host class not found: "
                                              "com.velmora.unity.CustomUnityPlayer"}));
  // From here each step repairs one failure and brings in the next, so each error belongs to a
  // different stage: finding the class, getting the object, calling the method.
  java.classMissing = false;
  java.instanceThrows = true;
  bridge->RODIROZ_ShowHighScore();
  EXPECT_EQ(errors.back(),
            "Bridge: callNative: getInstance failed: java.lang.IllegalStateException: not yet");
  java.instanceThrows = false;
  java.throwingMethods = {"SCANNER_onState"};
  bridge->SCANNER_SendState("{}");
  EXPECT_EQ(errors.back(),
            "Bridge: callNative: SCANNER_onState failed: java.lang.RuntimeException: "
            "SCANNER_onState");
  bridge->RODIROZ_ShowHighScore();
  // Holds only the last call. The high score that failed in getInstance was not kept for another
  // attempt.
  EXPECT_EQ(java.calls, (std::vector<JavaCall>{{"RODIROZ_onShowHighScore", std::nullopt}}));
  // The ready signal failed to find the class, the next call found it, and it was kept from then
  // on.
  EXPECT_EQ(java.classLookups, 2);
  EXPECT_EQ(java.instanceLookups, 2);  // the object that threw a call is kept
  EXPECT_EQ(errors.size(), 3u);
}

class TestPlatformBridge : public BridgeTest {
 protected:
  PlatformId Platform() const override { return PlatformId::LinuxEditor; }
};

TEST_F(TestPlatformBridge, LinuxEditorIsADeviceForSetups) {
  StartBridge();
  Send("SCANNER_SetupScene", Config("from host"));
  Frames(3);
  // The same result as on Android: the host's text is used as it came.
  EXPECT_EQ(journal, (Journal{"ScannerSceneHandler.SetGameConfig from host"}));
  EXPECT_TRUE(java.calls.empty());
}

}  // namespace
}  // namespace sp
