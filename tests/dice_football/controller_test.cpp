/*
 * Tests the scene controller from the outside: a test scene is built, a configuration is served
 * over HTTP, and the results are read from the recorded host calls, log lines, error lines and the
 * animator's state number. Load must come first because it creates the controller; Opened then
 * brings it to the start screen and forgets the calls made on the way. Downloads finish in later
 * frames, so tests wait for a state to be reported before they check what follows from it. The
 * parameterised suites put the same flow through tables of bodies, addresses, instruction pages
 * and missing references.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dice_football/club_item_behaviour.h"
#include "dice_football/dice_play_fixture.h"
#include "dice_football/gs_club_choice_handler.h"
#include "dice_football/gs_dashboard_handler.h"
#include "dice_football/gs_dice_roll_handler.h"
#include "dice_football/gs_game_play_handler.h"
#include "dice_football/randomized_dice_roller.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"
#include "engine/ui/ui_builder.h"

namespace sp {
namespace {

using testing::DicePlayTest;
using testing::HostCall;

// Other components can write to the same log and error lists, so lines are filtered by this prefix
// before whole lists are compared.
constexpr const char* kPrefix = "ZoruzaVedevideSceneHandler: ";

// Calls are compared as whole text, so the payload must match to the character, with no spaces
// inside the JSON.
HostCall StateCall(const std::string& state) {
  return {"ZORUZAVEDEVIDE_onState", R"({"currentState":")" + state + R"("})"};
}

// Three clubs of six stickers with six values each, logos relative to the configuration.
std::string GameJson(const std::string& extra = "") {
  // The extra text lands directly in front of the clubs member, so it has to be empty or end with
  // a comma.
  std::string clubs;
  for (const char* name : {"Reds", "Blues", "Greens"}) {
    if (!clubs.empty()) clubs += ",";
    clubs += std::string(R"({"name":")") + name + R"(","color":"#123456","logo":"logos/)" + name +
             R"(.png","stickers":[)";
    // Identifiers join the club name and the number, giving Reds1 to Reds6; the comma precedes
    // each sticker but the first, which keeps the array valid.
    for (int i = 1; i <= 6; ++i)
      clubs += std::string(i > 1 ? "," : "") + R"({"id":")" + name + std::to_string(i) +
               R"(","actions_values":[1,2,3,4,5,6]})";
    clubs += "]}";
  }
  return "{" + extra + R"("clubs":[)" + clubs + "]}";
}

// Chooses which references the controller gets. By default only the animator is wired, so a test
// names just the handlers it needs and the others stay null.
struct SceneParts {
  bool animator = true, dashboard = false, choice = false, play = false, roll = false;
};

// Shared fixture: it builds the scene, keeps pointers to the parts it wired, and offers the
// helpers that carry the controller through a first download.
class ControllerTest : public DicePlayTest {
 protected:
  // Creates the controller and the requested parts, runs one frame so that the components start,
  // then clears the records, so a test sees only what it causes itself.
  void Load(SceneParts parts = {}) {
    LoadScene([this, parts](Scene& s) {
      // The message channel test addresses the controller by this text, so renaming the object
      // here would break that delivery.
      GameObject& object = s.CreateObject("ZoruzaVedevideSceneHandler");
      object.tag = "ZoruzaVedevideSceneHandler";
      controller = &object.AddComponent<ZoruzaVedevideSceneHandler>();
      if (parts.animator) controller->mUIAnimator = animator = &object.AddComponent<Animator>();
      if (parts.dashboard) {
        dashboard = &s.CreateObject("GSDashboardHandler").AddComponent<GSDashboardHandler>();
        container = &s.CreateObject("ClubList");
        // The template sits under its own object, not under the club list, so counting the list's
        // children counts only the tiles that were built.
        GameObject& prefab = s.CreateObject("Templates").AddChild("ClubItem");
        prefab.parent()->SetActive(false);
        prefab.MakeTemplate(
            [fb = fallback](GameObject& g) { ClubItemBehaviour::BuildTemplate(g, fb); });
        dashboard->clubListContainer = container;
        dashboard->clubItemPrefab = &prefab;
        controller->mDashboardHandler = dashboard;
      }
      if (parts.choice) {
        GameObject& o = s.CreateObject("GSClubChoiceHandler");
        o.AddComponent<Animator>();
        controller->mClubChoiceHandler = choice = &o.AddComponent<GSClubChoiceHandler>();
      }
      if (parts.play) {
        GameObject& o = s.CreateObject("GSGamePlayHandler");
        o.AddComponent<Animator>();
        controller->mGamePlayHandler = play = &o.AddComponent<GSGamePlayHandler>();
      }
      if (parts.roll) {
        roller = &s.CreateObject("Die").AddComponent<RandomizedDiceRoller>();
        roller->target = &s.CreateObject("Cube");
        controller->mDiceRollHandler = roll =
            &s.CreateObject("GSDiceRollHandler").AddComponent<GSDiceRollHandler>();
        roll->mDiceRoller = roller;
      }
    });
    engine->Frame(1.0 / 30);
    // The copy has to be taken before the records are cleared, or the messages written while
    // starting would be lost to the tests that check them.
    startErrors = errors;
    ClearRecords();
  }

  // Takes a path on the test server and turns it into a full address. Both arguments go into the
  // JSON unescaped, so they must not contain quotes or backslashes.
  std::string CollectionJson(const std::string& configPath, const std::string& country = "IT") {
    return R"({"collectionId":"col","country":")" + country + R"(","config_url":")" +
           Url(configPath) + R"(","stickers":{}})";
  }
  // Counts matching calls since the records were last cleared, not since this call. Waiting for a
  // state to come a second time therefore needs a count of 2, as the first report would satisfy a
  // count of 1 at once.
  bool WaitForState(const std::string& state, size_t count = 1) {
    return FramesUntil([&] {
      size_t n = 0;
      for (auto& c : hostCalls) n += c == StateCall(state);
      return n >= count;
    });
  }
  std::vector<std::string> ControllerLines() const { return LinesStartingWith(kPrefix); }
  // A successful first download of `body`, the host calls forgotten.
  void Opened(const std::string& body, const std::string& country = "IT") {
    Serve("/body/game.json", body);
    controller->SetGameConfig(CollectionJson("/body/game.json", country));
    // A fatal assertion in a helper leaves only the helper, so after a failure here the calling
    // test still goes on to its next line.
    ASSERT_TRUE(WaitForState("GSState_Start"));
    ClearRecords();
  }

  // The pointers below refer to components and objects created in the scene. Those for parts that
  // were not requested stay null, so a test may only use what it asked Load for.
  ZoruzaVedevideSceneHandler* controller = nullptr;
  Animator* animator = nullptr;
  GSDashboardHandler* dashboard = nullptr;
  GameObject* container = nullptr;
  GSClubChoiceHandler* choice = nullptr;
  GSGamePlayHandler* play = nullptr;
  GSDiceRollHandler* roll = nullptr;
  RandomizedDiceRoller* roller = nullptr;
  std::vector<std::string> startErrors;  // written when the scene's components started
};

TEST_F(ControllerTest, OpeningReportsInitFirstAndStartOnceTheConfigurationIsIn) {
  Load();
  Serve("/body/game.json", GameJson());
  controller->SetGameConfig(CollectionJson("/body/game.json"));
  // No frame has run since the call, which proves that the init state is reported within
  // SetGameConfig itself and not once the download ends.
  EXPECT_EQ(hostCalls, std::vector<HostCall>{StateCall("GSState_Init")});
  EXPECT_EQ(animator->GetInteger("state"), 0);
  ASSERT_TRUE(WaitForState("GSState_Start"));
  EXPECT_EQ(hostCalls,
            (std::vector<HostCall>{StateCall("GSState_Init"), StateCall("GSState_Start")}));
  EXPECT_EQ(animator->GetInteger("state"), 1);
  // The first line names the init state twice because the controller is already in it before
  // anything is set. The start state is set before the closing line, so the download flow is still
  // running when the start screen is reported.
  EXPECT_EQ(ControllerLines(),
            (std::vector<std::string>{
                "ZoruzaVedevideSceneHandler: Setting state: GSState_Init from state: GSState_Init",
                "ZoruzaVedevideSceneHandler: DownloadConfigFile ...",
                "ZoruzaVedevideSceneHandler: DownloadedConfigFile!",
                "ZoruzaVedevideSceneHandler: Found 3 clubs!",
                "ZoruzaVedevideSceneHandler: Setting state: GSState_Start from state: GSState_Init",
                "ZoruzaVedevideSceneHandler: Finished DownloadConfigFile"}));
  ASSERT_TRUE(controller->gameConfigData);
  EXPECT_EQ(controller->collectionConfig->collectionId, "col");
  EXPECT_EQ(controller->getCurrentGameState(), R"({"currentState":"GSState_Start"})");
}

TEST_F(ControllerTest, CollectionThatDoesNotDecodeFailsAfterInitWasSent) {
  Load();
  // The init call is expected even though decoding throws, which fixes the order: report the state
  // first, read the text second.
  EXPECT_ANY_THROW(controller->SetGameConfig("{not json"));
  EXPECT_EQ(hostCalls, std::vector<HostCall>{StateCall("GSState_Init")});
}

TEST_F(ControllerTest, NullCollectionEndsInTheDownloadError) {
  Load();
  // The text null is valid JSON, so unlike broken text it does not throw; it leaves one error line
  // and leads to the download error state.
  controller->SetGameConfig("null");
  EXPECT_EQ(ErrorsContaining("SetGameConfig: the collection configuration is null"), 1);
  ASSERT_TRUE(WaitForState("GSState_ConfigDownloadError"));
}

TEST_F(ControllerTest, DashboardIsBuiltBeforeTheStartScreen) {
  Load({.dashboard = true});
  size_t tilesAtStart = 0;
  // The tiles are counted at the moment the host hears of the start state. Counting after the wait
  // would also pass if they were built later in the same frame.
  hostListener = [&](const HostCall& call) {
    if (call == StateCall("GSState_Start")) tilesAtStart = container->children().size();
  };
  Serve("/body/game.json", GameJson());
  controller->SetGameConfig(CollectionJson("/body/game.json"));
  ASSERT_TRUE(WaitForState("GSState_Start"));
  EXPECT_EQ(tilesAtStart, 3u);
}

TEST_F(ControllerTest, FailedDownloadReportsTheErrorAndRetryAsksTheSameAddressAgain) {
  Load();
  // Nothing is served at this path, so the server answers 404.
  controller->SetGameConfig(CollectionJson("/missing/game.json"));
  ASSERT_TRUE(WaitForState("GSState_ConfigDownloadError"));
  EXPECT_TRUE(
      Logged("ZoruzaVedevideSceneHandler: Error Downloading config fileHTTP/1.1 404 Not Found"));
  EXPECT_EQ(animator->GetInteger("state"), 4);
  controller->RetryInit();
  EXPECT_EQ(hostCalls.back(), StateCall("GSState_Init"));
  // The first error call is still recorded, so the wait has to ask for two of them.
  ASSERT_TRUE(WaitForState("GSState_ConfigDownloadError", 2));
  EXPECT_EQ(hostCalls, (std::vector<HostCall>{
                           StateCall("GSState_Init"), StateCall("GSState_ConfigDownloadError"),
                           StateCall("GSState_Init"), StateCall("GSState_ConfigDownloadError")}));
  // Two hits show that the retry sends a new request instead of reusing the first failure.
  EXPECT_EQ(Hits("/missing/game.json"), 2);
  EXPECT_FALSE(controller->gameConfigData);
  EXPECT_EQ(LinesStartingWith("ZoruzaVedevideSceneHandler: Finished DownloadConfigFile").size(),
            2u);
}

// One unusable body. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct BodyCase {
  const char* name;
  const char* body;
  const char* problem;  // empty: any decoder message
};

class UnusableBody : public ControllerTest, public ::testing::WithParamInterface<BodyCase> {};

// Opens with a good configuration, replaces the body at the same address and retries, so the
// failure meets a controller that already holds data.
TEST_P(UnusableBody, IsADownloadErrorThatKeepsTheEarlierConfiguration) {
  const BodyCase& c = GetParam();
  Load();
  Opened(GameJson());
  const auto earlier = controller->gameConfigData;
  Serve("/body/game.json", c.body);
  controller->RetryInit();
  ASSERT_TRUE(WaitForState("GSState_ConfigDownloadError"));
  EXPECT_EQ(hostCalls, (std::vector<HostCall>{StateCall("GSState_Init"),
                                              StateCall("GSState_ConfigDownloadError")}));
  const std::string prefix = "ZoruzaVedevideSceneHandler: Error Decoding config file: ";
  ASSERT_EQ(errors.size(), 1u);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // line begins with the prefix.
  EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
  // The first character of an empty string is its terminator, so cases without a fixed text skip
  // the exact comparison and rest on the prefix alone.
  if (*c.problem) {
    EXPECT_EQ(errors[0], prefix + c.problem);
  }
  EXPECT_EQ(controller->gameConfigData, earlier);
  // The club count is not logged, so the body is rejected before that step, while the closing line
  // is still written.
  EXPECT_FALSE(Logged("Found "));
  EXPECT_TRUE(Logged("ZoruzaVedevideSceneHandler: Finished DownloadConfigFile"));
}

// The first four bodies fail in the decoder, whose wording is left open. The last three decode,
// and are then refused with a fixed text because the body or its club list is null or absent.
INSTANTIATE_TEST_SUITE_P(Bodies, UnusableBody,
                         ::testing::Values(BodyCase{"NotJson", "<html>offline</html>", ""},
                                           BodyCase{"Truncated", R"({"clubs":[{"name":"R")", ""},
                                           BodyCase{"Array", "[]", ""},
                                           BodyCase{"WrongKind", R"({"clubs":"many"})", ""},
                                           BodyCase{"Null", "null", "the body is null"},
                                           BodyCase{"NoClubs", "{}", "no clubs"},
                                           BodyCase{"NullClubs", R"({"clubs":null})", "no clubs"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty list differs from a missing or null one: it is accepted, reports 0 clubs and reaches
// the start screen.
TEST_F(ControllerTest, EmptyClubListReachesTheStartScreen) {
  Load();
  Serve("/body/game.json", R"({"clubs":[]})");
  controller->SetGameConfig(CollectionJson("/body/game.json"));
  ASSERT_TRUE(WaitForState("GSState_Start"));
  EXPECT_TRUE(Logged("ZoruzaVedevideSceneHandler: Found 0 clubs!"));
}

struct AddressCase {
  const char* logo;
  const char* resolved;  // "@" stands for the test server's address
};

class RelativeAddress : public ControllerTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(RelativeAddress, IsReadAgainstTheConfigurationsAddress) {
  const AddressCase& c = GetParam();
  Load();
  // The same address is used as the instruction template and as a club logo, so one case checks
  // that both are resolved alike. The club has no other members, which the decoder accepts.
  Opened(std::string(R"({"instruction_url_placeholder":")") + c.logo + R"(","clubs":[{"logo":")" +
         c.logo + R"("}]})");
  std::string want = c.resolved;
  if (!want.empty() && want[0] == '@') want = Url(want.substr(1));
  EXPECT_EQ((*controller->gameConfigData->clubs)[0]->logo, want);
  EXPECT_EQ(controller->gameConfigData->instruction_url_placeholder, want);
}

// The base is /body/game.json, whose last segment is dropped, so logos/a.png becomes
// /body/logos/a.png. Surplus parent steps stop at the root, full addresses stay as they are, and
// one starting with two slashes takes the scheme of the base. The language mark keeps its brackets
// unescaped, because it is replaced later, and an empty address stays empty.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RelativeAddress,
    ::testing::Values(AddressCase{"logos/a.png", "@/body/logos/a.png"},
                      AddressCase{"a.png?v=2#top", "@/body/a.png?v=2#top"},
                      AddressCase{"/x.png", "@/x.png"}, AddressCase{"../up.png", "@/up.png"},
                      AddressCase{"../../../up.png", "@/up.png"},
                      AddressCase{"./a/./b/../c.png", "@/body/a/c.png"},
                      AddressCase{"https://cdn.example/x.png", "https://cdn.example/x.png"},
                      AddressCase{"//cdn.example/y.png", "http://cdn.example/y.png"},
                      AddressCase{"instructions/[LANGUAGE].html",
                                  "@/body/instructions/[LANGUAGE].html"},
                      AddressCase{"", ""}));

TEST_F(ControllerTest, OnlyTheStartStateIsTakenFromTheHost) {
  Load();
  // None of these may cause a call or a log line: the match is exact, so other states, different
  // case, surrounding spaces, empty text and numbers are all ignored.
  for (const char* text :
       {"GSState_Play", "gsstate_start", " GSState_Start", "GSState_Start ", "", "1"})
    controller->SetStateFromNative(text);
  EXPECT_TRUE(hostCalls.empty());
  EXPECT_TRUE(LinesStartingWith(kPrefix).empty());
  controller->SetStateFromNative("GSState_Start");
  // Sending the state again is not swallowed: the host gets a second call although the state does
  // not change.
  controller->SetStateFromNative("GSState_Start");
  EXPECT_EQ(hostCalls,
            (std::vector<HostCall>{StateCall("GSState_Start"), StateCall("GSState_Start")}));
  EXPECT_EQ(LinesStartingWith(kPrefix).back(),
            "ZoruzaVedevideSceneHandler: Setting state: GSState_Start from state: GSState_Start");
}

// One instruction page request: what the configuration offers, the country and language in force,
// and the address or error that should result.
struct InstructionsCase {
  const char* name;
  std::optional<std::string> placeholder;
  const char* mapping;  // JSON member text, or empty for no mapping
  const char* country;
  const char* language;
  const char* url;  // "@" stands for the server; empty: nothing is sent
  const char* overrideLine;
};

class Instructions : public ControllerTest,
                     public ::testing::WithParamInterface<InstructionsCase> {};

TEST_P(Instructions, AddressInTheRightLanguageGoesToTheHost) {
  const InstructionsCase& c = GetParam();
  Load();
  std::string extra;
  // Without a value the member is left out altogether, which is different from sending an empty
  // text.
  if (c.placeholder) extra += R"("instruction_url_placeholder":")" + *c.placeholder + R"(",)";
  if (*c.mapping) extra += std::string(R"("country_language_mapping":)") + c.mapping + ",";
  Opened(GameJson(extra), c.country);
  LocalizationManager::instance->LoadLocalizedText(c.language);
  // Drops what was logged while opening and changing the language, so the comparison at the end
  // sees only the lines written by ShowInstructions.
  logs.clear();
  controller->ShowInstructions();
  std::string url = c.url;
  if (!url.empty() && url[0] == '@') url = Url(url.substr(1));
  // Without a template the host hears nothing and a single error line is written, so the checks on
  // the address do not apply.
  if (url.empty()) {
    EXPECT_TRUE(hostCalls.empty());
    EXPECT_EQ(errors,
              std::vector<std::string>{"ZoruzaVedevideSceneHandler: missing urlPlaceholder"});
    return;
  }
  EXPECT_EQ(hostCalls, (std::vector<HostCall>{{"ZORUZAVEDEVIDE_onShowInstructions", url}}));
  std::vector<std::string> lines;
  // The override line is expected before the address line, as the language has to be settled
  // before the address can be built.
  if (*c.overrideLine) lines.push_back(c.overrideLine);
  lines.push_back("ZoruzaVedevideSceneHandler: ShowInstructions: " + url);
  EXPECT_EQ(ControllerLines(), lines);
}

// In CountryListedWins the loaded language is he, but the country CH maps to de, so the page is
// de.html. A country that is not listed, or listed in another case such as ch, falls back to the
// loaded language. All occurrences of the mark are replaced, and a relative template is resolved
// against the configuration's address.
INSTANTIATE_TEST_SUITE_P(
    Pages, Instructions,
    ::testing::Values(
        InstructionsCase{"BothMarksReplaced",
                         "https://help.example/[LANGUAGE]/dice-[LANGUAGE].html", "", "IT", "it",
                         "https://help.example/it/dice-it.html", ""},
        InstructionsCase{"CountryListedWins", "https://help.example/[LANGUAGE].html",
                         R"({"CH":"de","AT":"de"})", "CH", "he", "https://help.example/de.html",
                         "ZoruzaVedevideSceneHandler: Language override [de] for country: CH"},
        InstructionsCase{"CountryNotListed", "https://help.example/[LANGUAGE].html",
                         R"({"CH":"de"})", "IT", "en", "https://help.example/en.html", ""},
        InstructionsCase{"CountryMatchesExactly", "https://help.example/[LANGUAGE].html",
                         R"({"ch":"de"})", "CH", "en", "https://help.example/en.html", ""},
        InstructionsCase{"RelativeTemplate", "instructions/[LANGUAGE].html", "", "IT", "he",
                         "@/body/instructions/he.html", ""},
        InstructionsCase{"NoTemplate", std::nullopt, "", "IT", "en", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Both entry points stay silent before a configuration exists. Not even the error for a missing
// template is written, since that one belongs to a loaded configuration without a template.
TEST_F(ControllerTest, InstructionsBeforeAnyConfigurationSendNothing) {
  Load();
  controller->ShowInstructions();
  controller->ZORUZAVEDEVIDE_TriggerShowInstructions();
  EXPECT_TRUE(hostCalls.empty());
  EXPECT_TRUE(logs.empty());
  EXPECT_TRUE(errors.empty());
}

struct MissingCase {
  const char* name;
  SceneParts parts;
  std::vector<std::string> errors;
};

class ControllerStart : public ControllerTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(ControllerStart, ReportsTheMissingReferencesOnce) {
  Load(GetParam().parts);
  // Load has already run the frame in which the components start; this further frame would expose
  // a check that repeats itself.
  engine->Frame(1.0 / 30);
  std::vector<std::string> mine;
  // Keeps only the controller's own lines, because the handlers in the scene may report problems
  // of their own while starting.
  for (auto& e : startErrors)
    if (e.rfind(kPrefix, 0) == 0) mine.push_back(e);
  EXPECT_EQ(mine, GetParam().errors);
  EXPECT_TRUE(errors.empty()) << "once";
}

// The expected lines are in the order in which the references are checked. No case wires the dice
// roll handler and none expects a line about it, so its absence goes unreported.
INSTANTIATE_TEST_SUITE_P(
    References, ControllerStart,
    ::testing::Values(MissingCase{"Nothing",
                                  {.animator = false},
                                  {"ZoruzaVedevideSceneHandler: No mUIAnimator",
                                   "ZoruzaVedevideSceneHandler: No mDashboardHandler",
                                   "ZoruzaVedevideSceneHandler: No mClubChoiceHandler",
                                   "ZoruzaVedevideSceneHandler: No mGamePlayHandler"}},
                      MissingCase{
                          "AllButTheFreeRoll",
                          {.animator = true, .dashboard = true, .choice = true, .play = true},
                          {}},
                      MissingCase{"OnlyTheAnimator",
                                  {.animator = true},
                                  {"ZoruzaVedevideSceneHandler: No mDashboardHandler",
                                   "ZoruzaVedevideSceneHandler: No mClubChoiceHandler",
                                   "ZoruzaVedevideSceneHandler: No mGamePlayHandler"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Walks through one whole game. Each operation must report its state and also hand the needed data
// to its handler, which is why the handlers are wired here.
TEST_F(ControllerTest, OperationsChangeTheStateAndStartTheirFlows) {
  Load({.choice = true, .play = true, .roll = true});
  Opened(GameJson());
  controller->StartNewGame();
  EXPECT_EQ(hostCalls.back(), StateCall("GSState_ClubSelection"));
  EXPECT_EQ(choice->gameConfigData, controller->gameConfigData);
  EXPECT_EQ(choice->collectionConfig, controller->collectionConfig);

  // The choice made, the match gets the very club objects and the computer flag.
  choice->mMyClub = (*controller->gameConfigData->clubs)[0];
  choice->mOpponendClub = (*controller->gameConfigData->clubs)[2];
  // Set to true so that the later check on the match's computer flag proves that the choice was
  // passed on.
  choice->mIsOpponentAI = true;
  controller->PlayWithSelectedClubs();
  EXPECT_EQ(hostCalls.back(), StateCall("GSState_Play"));
  EXPECT_EQ(play->mMyClub, (*controller->gameConfigData->clubs)[0]);
  EXPECT_EQ(play->mOpponendClub, (*controller->gameConfigData->clubs)[2]);
  EXPECT_TRUE(play->mUseAI);
  EXPECT_EQ(play->collectionConfig, controller->collectionConfig);

  controller->RollDice();
  EXPECT_EQ(hostCalls.back(), StateCall("GSState_RollDice"));
  EXPECT_TRUE(roller->mRollEnabled) << "the free roll is offered";

  controller->RestartGame();
  EXPECT_EQ(hostCalls.back(), StateCall("GSState_Start"));
  EXPECT_EQ(animator->GetInteger("state"), 1);
  // Opened cleared the records, so four calls mean exactly one for each of the four operations.
  EXPECT_EQ(hostCalls.size(), 4u);
}

// With the handlers left null the operations must neither fail nor skip the report, so the host
// can still follow the state.
TEST_F(ControllerTest, OperationsWithoutSubHandlersStillReportTheirStates) {
  Load();
  controller->StartNewGame();
  controller->PlayWithSelectedClubs();
  controller->RollDice();
  controller->RestartGame();
  EXPECT_EQ(hostCalls,
            (std::vector<HostCall>{StateCall("GSState_ClubSelection"), StateCall("GSState_Play"),
                                   StateCall("GSState_RollDice"), StateCall("GSState_Start")}));
}

TEST_F(ControllerTest, SceneControlsReachTheOperationsThroughTheMessageChannel) {
  Load();
  // The receiver and the operation are both given as text, so renaming either method would break
  // the scene's controls without a compile error.
  EXPECT_TRUE(engine->DeliverMessage("ZoruzaVedevideSceneHandler", "RollDice", ""));
  EXPECT_TRUE(engine->DeliverMessage("ZoruzaVedevideSceneHandler", "RestartGame", ""));
  EXPECT_EQ(hostCalls,
            (std::vector<HostCall>{StateCall("GSState_RollDice"), StateCall("GSState_Start")}));
}

}  // namespace
}  // namespace sp
