/*
 * Plays the choice of two clubs from a new game to the ready state, in a scene built in code, and
 * checks who may be chosen and what is displayed. The fixture supplies five clubs, each complete
 * or flawed in its own way, and wires the handlers to real buttons. A test usually starts a game,
 * lets the short delay pass, presses tiles or opponent controls, and reads the handler, animator,
 * tiles and log. Changes to clubs or to the tile template have to come before the game starts,
 * because the tiles are built from them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dice_football/club_selection_item_behaviour.h"
#include "dice_football/dice_ui_fixture.h"
#include "dice_football/gs_club_choice_handler.h"
#include "dice_football/gs_club_selection_handler.h"
#include "dice_football/gs_players_handler.h"
#include "dice_football/picture_names.h"
#include "engine/ui/ui_builder.h"

namespace sp {
namespace {

using testing::ClubSpec;
using testing::DiceUiTest;
using testing::StickerSpec;
using S = GSClubChoiceState;

// Takes the new state first and the previous one second, in the order of the log line.
std::string SettingState(S to, S from) {
  return std::string("GSClubChoiceHandler: Setting state: ") + GSClubChoiceStateName(to) +
         " from state: " + GSClubChoiceStateName(from);
}

// The club choice with its grid, tile template, players panel and the two opponent controls.
// Collection: a1..a6 and c1..c6 and e1..e6 owned, b2 not owned.
// Clubs: A complete, B incomplete, C complete, D complete with five stickers, E complete with a
// sticker of five values.
class ClubChoiceTest : public DiceUiTest {
 protected:
  void SetUp() override {
    DiceUiTest::SetUp();
    std::vector<StickerSpec> stickers;
    for (const char* p : {"a", "c", "e"})
      for (auto& s : Six(p)) stickers.push_back(s);
    // The 2 marks b2 as not owned, which alone makes club B incomplete.
    for (auto& s : Six("b", {2})) stickers.push_back(s);
    collection = Collection("col", stickers);
    A = Club({"A", "#FF0000", "/png/la_20x20.png", Ids("a")});
    B = Club({"B", "#00FF00", "/png/lb_20x20.png", Ids("b")});
    C = Club({"C", "#0000FF", "/png/lc_20x20.png", Ids("c")});
    // Five of A's stickers, all owned: complete, yet too few to play with.
    D = Club({"D", "#FFFF00", "/png/ld_20x20.png", Ids("a", 5)});
    // All six stickers are owned, but the fifth loses one of its values below, so E is complete
    // and still cannot be played.
    E = Club({"E", "#00FFFF", "/png/le_20x20.png", Ids("e")});
    (*E->stickers)[4]->actions_values->pop_back();
    LoadScene([this](Scene& s) { Build(s, true); });
    // Lets the components start, so that what they log is cleared before the test begins.
    engine->Frame(1.0 / 30);
    logs.clear();
  }

  void Build(Scene& s, bool withReferences) {
    GameObject& canvas = MakeCanvas(s, "Canvas");
    GameObject& choiceObject = MakeRectObject(canvas, "GSClubChoiceHandler", FullRect());
    // Placed on the same object as the choice handler, which has to find it there by itself;
    // nothing assigns it.
    animator = &choiceObject.AddComponent<Animator>();
    choice = &choiceObject.AddComponent<GSClubChoiceHandler>();
    GameObject& gridObject = MakeRectObject(canvas, "GSClubSelectionHandler", FullRect());
    grid = &gridObject.AddComponent<GSClubSelectionHandler>();
    list = &MakeGrid(gridObject, "ClubList", CenterRect(0, -200, 960, 900), {300, 300}, {30, 30}, 3)
                .gameObject();
    prefab = &gridObject.AddChild("ClubSelectionItem");
    // A local copy, so the builder holds the texture itself and does not depend on the fixture.
    auto fb = fallback;
    prefab->MakeTemplate([fb](GameObject& g) { ClubSelectionItemBehaviour::BuildTemplate(g, fb); });
    // The template hangs beside the list and not in it, so Tiles() does not count it, and being
    // inactive it does not appear as a tile.
    prefab->SetActive(false);
    players = &GSPlayersHandler::Build(MakeRectObject(canvas, "GSPlayersHandler", TopRect(0, 600)),
                                       fallback);
    manual = &MakeButton(canvas, "ManualOpponent", BottomRect(300, 140), "Friend", {});
    random = &MakeButton(canvas, "RandomOpponent", BottomRect(100, 140), "Computer", {});
    // All that follows only connects objects that already exist, so stopping here leaves the scene
    // complete but unwired.
    if (!withReferences) return;
    grid->clubListContainer = list;
    grid->clubItemPrefab = prefab;
    choice->mGSClubSelectionHandler = grid;
    choice->mGSPlayersHandler = players;
    // The buttons can outlive the handler. The reference turns false when it is destroyed, and a
    // press then does nothing.
    Ref<GSClubChoiceHandler> c(choice);
    manual->onClick.push_back([c] {
      if (c) c->SelectOpponentManually();
    });
    random->onClick.push_back([c] {
      if (c) c->SelectOpponentRandomly();
    });
  }

  // The order matters: the tiles, and so the flags from Enabled(), come in this order.
  std::shared_ptr<GSGameConfigData> AllClubs() { return Game({A, B, C, D, E}); }
  // StartNewGame and the 0.1 s that follow.
  void Begin(std::shared_ptr<GSGameConfigData> game) {
    choice->StartNewGame(game, collection);
    // Slightly longer than the delay of 0.1 s, so the user's choice has begun but little else has
    // happened.
    Advance(0.12);
    ASSERT_EQ(choice->currentState(), S::GSClubChoiceState_MyClubSelection);
  }
  // Collected anew on each call. A new game fills the grid again, so pointers from before it must
  // not be used afterwards.
  std::vector<ClubSelectionItemBehaviour*> Tiles() const {
    std::vector<ClubSelectionItemBehaviour*> out;
    for (auto& child : list->children())
      if (auto* t = child->GetComponentInChildren<ClubSelectionItemBehaviour>()) out.push_back(t);
    return out;
  }
  std::vector<bool> Enabled() const {
    std::vector<bool> out;
    for (auto* t : Tiles()) out.push_back(t->isEnabled);
    return out;
  }
  // A tap on the tile of the club with this name.
  void Tap(const std::string& name) {
    for (auto* t : Tiles())
      if (t->mGSClubData && t->mGSClubData->name == name) {
        // The press itself succeeds on a dimmed tile too. Refusing the club is left to the tile's
        // own flag, not to the button.
        ASSERT_TRUE(t->gameObject().GetComponent<Button>()->Press());
        return;
      }
    FAIL() << "no tile for " << name;
  }
  int StateLines(S state) const {
    int n = 0;
    // The trailing space ends the state's name, so a longer name with the same beginning does not
    // match. Lines that mention the state only as the previous one are not counted.
    const std::string prefix =
        std::string("GSClubChoiceHandler: Setting state: ") + GSClubChoiceStateName(state) + " ";
    for (auto& l : logs) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  std::shared_ptr<GSCollectionConfigData> collection;
  std::shared_ptr<GSClubData> A, B, C, D, E;
  Animator* animator = nullptr;
  GSClubChoiceHandler* choice = nullptr;
  GSClubSelectionHandler* grid = nullptr;
  GSPlayersHandler* players = nullptr;
  GameObject* list = nullptr;
  GameObject* prefab = nullptr;
  Button* manual = nullptr;
  Button* random = nullptr;
};

TEST_F(ClubChoiceTest, StartTakesItsOwnAnimatorAndReportsMissingReferences) {
  EXPECT_EQ(choice->mUIAnimator.get(), animator);
  EXPECT_TRUE(errors.empty());
  // A new scene with a lone handler: no animator beside it and no references set, so each of the
  // three is reported once.
  LoadScene([](Scene& s) { s.CreateObject("Bare").AddComponent<GSClubChoiceHandler>(); });
  Frames(2);
  EXPECT_EQ(errors, (std::vector<std::string>{"GSClubChoiceHandler: No mUIAnimator",
                                              "GSClubChoiceHandler: No mGSClubSelectionHandler",
                                              "GSClubChoiceHandler: No mGSPlayersHandler"}));
}

TEST_F(ClubChoiceTest, NewGameResetsAtOnceAndOffersCompletePlayableClubsAfterATenthOfASecond) {
  choice->StartNewGame(AllClubs(), collection);
  // The reset is logged even though the state was Init already.
  EXPECT_EQ(logs.front(), SettingState(S::GSClubChoiceState_Init, S::GSClubChoiceState_Init));
  EXPECT_EQ(animator->GetInteger("state"), 0);
  EXPECT_EQ(animator->currentStateName(), "00_IntroState");
  EXPECT_EQ(players->MyPlayerClubName->text, "Your club");
  EXPECT_EQ(players->OpponentPlayerClubName->text, "Opponent");
  // 0.08 s is still inside the delay, and the 0.04 s further down bring the total to 0.12 s, just
  // past it.
  Advance(0.08);
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_Init);
  EXPECT_TRUE(Tiles().empty());
  Advance(0.04);
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_MyClubSelection);
  EXPECT_EQ(LogsStartingWith("GSClubChoiceHandler: "),
            (std::vector<std::string>{
                SettingState(S::GSClubChoiceState_Init, S::GSClubChoiceState_Init),
                SettingState(S::GSClubChoiceState_MyClubSelection, S::GSClubChoiceState_Init)}));
  EXPECT_EQ(animator->GetInteger("state"), 1);
  // Every club gets a tile; only A and C are both complete and playable.
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(ClubChoiceTest, WithoutACompleteClubNoTileIsAccepted) {
  // One lost sticker each makes A, C and E incomplete. D loses a3 as well, and B already lacked
  // b2.
  for (const char* id : {"a3", "c1", "e6"}) (*collection->stickers->Find(id))->scanFlag = false;
  Begin(AllClubs());
  EXPECT_EQ(Enabled(), (std::vector<bool>(5, false)));
  logs.clear();
  for (const char* name : {"A", "B", "C", "D", "E"}) Tap(name);
  // Each of the five taps logs one line and goes no further: no state change and no error.
  EXPECT_EQ(logs, (std::vector<std::string>(
                      5, "ClubSelectionItemBehaviour: selected item. enabled: False")));
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_MyClubSelection);
  EXPECT_EQ(choice->GetMyClub(), nullptr);
}

TEST_F(ClubChoiceTest, ManualOpponentFromEveryPlayableClubButTheUsers) {
  Begin(AllClubs());
  Tap("A");
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_WaitForOtherClubSelection);
  EXPECT_EQ(choice->GetMyClub(), A);
  EXPECT_EQ(players->MyPlayerClubName->text, "A");
  EXPECT_EQ(players->MyPlayerColorBackground->color, (Color{1, 0, 0, 1}));
  ASSERT_TRUE(manual->Press());
  EXPECT_TRUE(Logged("Manual Opponent Selection"));
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_OpponentClubSelection);
  EXPECT_EQ(animator->GetInteger("state"), 3);
  // The user's club is dimmed; B, incomplete, can be chosen; D and E cannot be played.
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, true, false, false}));
  Tap("B");
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_ReadyToPlay);
  // Completeness is asked only of the user's own club, so B is accepted here although its tile was
  // disabled in the first grid.
  EXPECT_EQ(choice->GetOpponentClub(), B);
  EXPECT_FALSE(choice->isOpponentAI());
  EXPECT_EQ(players->OpponentPlayerClubName->text, "B");
  EXPECT_EQ(StateLines(S::GSClubChoiceState_ReadyToPlay), 1);
}

TEST_F(ClubChoiceTest, SelectionsOutsideTheTwoChoosingStatesChangeNothing) {
  Begin(AllClubs());
  Tap("A");
  Tap("C");  // the user's grid is still shown while waiting
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_WaitForOtherClubSelection);
  EXPECT_EQ(choice->GetMyClub(), A);
  EXPECT_EQ(choice->GetOpponentClub(), nullptr);
  manual->Press();
  Tap("C");
  // Comes after C has completed the choice, so it must not replace the opponent.
  Tap("B");
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_ReadyToPlay);
  EXPECT_EQ(choice->GetOpponentClub(), C);
  // Bypasses the tile, which shows that the handler itself ignores clubs outside the choosing
  // states.
  choice->SelectedClub(B);
  EXPECT_EQ(choice->GetOpponentClub(), C);
  EXPECT_EQ(choice->GetMyClub(), A);
  EXPECT_EQ(StateLines(S::GSClubChoiceState_ReadyToPlay), 1);
}

TEST_F(ClubChoiceTest, RandomOpponentWithTwoClubsIsAlwaysTheOther) {
  Begin(Game({A, C}));
  Tap("C");
  // Repeated because the draw is random: picking the user's own club even now and then would show
  // up. Only the first press starts from the waiting state, so drawing again when ready to play is
  // allowed.
  for (int i = 0; i < 50; ++i) {
    random->Press();
    ASSERT_EQ(choice->GetOpponentClub(), A);
  }
  EXPECT_TRUE(choice->isOpponentAI());
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_ReadyToPlay);
  EXPECT_TRUE(Logged("Random Opponent Selection"));
  EXPECT_EQ(players->OpponentPlayerClubName->text, "A");
}

TEST_F(ClubChoiceTest, RandomOpponentIsUniformOverTheOtherPlayableClubs) {
  // Uses C's stickers and has no colour, yet is a club of its own in the draw.
  auto F = Club({"F", "", "/png/lf_20x20.png", Ids("c")});
  Begin(Game({A, B, D, C, F}));  // D cannot be played; B, incomplete, can
  Tap("A");
  Logger::SetEnabled(false);  // thousands of draws
  std::map<GSClubData*, int> drawn;
  const int draws = 3000;
  for (int i = 0; i < draws; ++i) {
    // Called directly, since the state allows another draw each time and no frame is needed in
    // between.
    choice->SelectOpponentRandomly();
    ++drawn[choice->GetOpponentClub().get()];
  }
  Logger::SetEnabled(true);
  // Exactly B, C and F. A is the user's club and D cannot be played, so neither may turn up even
  // once.
  EXPECT_EQ(drawn.size(), 3u);
  for (GSClubData* club : {B.get(), C.get(), F.get()}) {
    // Each club is expected 1000 times in 3000 draws, and the limits are 900 and 1110. The
    // standard deviation is about 26, so both limits lie roughly four deviations away.
    EXPECT_GT(drawn[club], draws * 0.30) << *club->name;
    EXPECT_LT(drawn[club], draws * 0.37) << *club->name;
  }
}

// The ways in which nobody is left to play against.
struct NoOpponentCase {
  const char* name;
  bool clubList;
  bool withUnplayable;
};

class RandomWithoutOpponent : public ClubChoiceTest,
                              public ::testing::WithParamInterface<NoOpponentCase> {};

TEST_P(RandomWithoutOpponent, LogsAndLeavesTheChoiceAsItWas) {
  const NoOpponentCase& c = GetParam();
  // A configuration made like this has no club list at all, which is different from a list with no
  // suitable club.
  std::shared_ptr<GSGameConfigData> game = std::make_shared<GSGameConfigData>();
  if (c.clubList) game = c.withUnplayable ? Game({A, D, E}) : Game({A});
  choice->StartNewGame(game, collection);
  Advance(0.12);
  // Set directly because without a club list there is no tile to tap.
  choice->SetMyClub(A);
  choice->SetState(S::GSClubChoiceState_WaitForOtherClubSelection);
  errors.clear();
  logs.clear();
  random->Press();  // returns: the draw has nothing to loop over
  EXPECT_EQ(logs, (std::vector<std::string>{"Random Opponent Selection"}));
  EXPECT_EQ(
      errors,
      (std::vector<std::string>{"GSClubChoiceHandler: SelectOpponentRandomly: No opponent club"}));
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_WaitForOtherClubSelection);
  EXPECT_EQ(choice->GetOpponentClub(), nullptr);
  // The flag is not set by the attempt, only by a draw that found an opponent.
  EXPECT_FALSE(choice->isOpponentAI());
}

INSTANTIATE_TEST_SUITE_P(Clubs, RandomWithoutOpponent,
                         ::testing::Values(NoOpponentCase{"OnlyTheUsersClub", true, false},
                                           NoOpponentCase{"OthersCannotBePlayed", true, true},
                                           NoOpponentCase{"NoClubList", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClubChoiceTest, NewGameClearsTheAiFlagAndKeepsTheEarlierClubsUntilReplaced) {
  Begin(Game({A, C}));
  Tap("A");
  random->Press();
  ASSERT_TRUE(choice->isOpponentAI());
  choice->StartNewGame(Game({A, C}), collection);
  EXPECT_FALSE(choice->isOpponentAI());
  EXPECT_EQ(choice->GetMyClub(), A);
  EXPECT_EQ(choice->GetOpponentClub(), C);
  // The opponent's panel turns grey at once, while the user's panel below keeps the red of club A.
  EXPECT_EQ(players->OpponentPlayerColorBackground->color,
            (Color{118 / 255.0f, 118 / 255.0f, 118 / 255.0f, 1}));
  EXPECT_EQ(players->MyPlayerColorBackground->color, (Color{1, 0, 0, 1}));
}

TEST_F(ClubChoiceTest, LeavingBeforeTheDelayEndsCancelsTheUsersChoice) {
  choice->StartNewGame(AllClubs(), collection);
  Advance(0.05);
  choice->ResetGame();
  // Far past the delay, so a transition that was still pending would have fired by now.
  Advance(0.3);
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_Init);
  // Checks the log as well as the state, because the choice could have been entered and left again
  // in between.
  EXPECT_EQ(StateLines(S::GSClubChoiceState_MyClubSelection), 0);
  EXPECT_TRUE(Tiles().empty());
}

TEST_F(ClubChoiceTest, RestartWithinTheDelayEntersTheChoiceOnceWithTheNewClubs) {
  choice->StartNewGame(AllClubs(), collection);
  Advance(0.06);
  // Restarts the delay. After the next 0.06 s the first game is 0.12 s old but this one only 0.06
  // s, so the state must still be Init.
  choice->StartNewGame(Game({C, A}), collection);
  Advance(0.06);  // the first game's transition would have fired here
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_Init);
  Advance(0.06);
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_MyClubSelection);
  // Time for a second transition to show itself if the first game's timer had survived.
  Advance(0.3);
  EXPECT_EQ(StateLines(S::GSClubChoiceState_MyClubSelection), 1);
  ASSERT_EQ(Tiles().size(), 2u);
  // C comes first only in the second game's list; the first game's list began with A.
  EXPECT_EQ(Tiles()[0]->mGSClubData, C);
}

TEST_F(ClubChoiceTest, RestartAfterAFinishedChoiceStartsClean) {
  Begin(AllClubs());
  Tap("A");
  manual->Press();
  Tap("C");
  choice->StartNewGame(AllClubs(), collection);
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_Init);
  Advance(0.12);
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_MyClubSelection);
  // A, dimmed as the user's club during the opponent's choice, is open again, and B, open as an
  // opponent, is closed.
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true, false, false}));
  Tap("C");
  EXPECT_EQ(choice->GetMyClub(), C);
}

TEST_F(ClubChoiceTest, ClubsThatCannotBePlayedAreRefusedEvenWhenCalledDirectly) {
  Begin(AllClubs());
  // These calls do not go through a tile, so the handler has to check the club itself. Together
  // with the null below they give three errors and leave the state alone.
  for (const auto& club : {D, E}) {
    choice->SelectedClub(club);
    EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_MyClubSelection);
  }
  choice->SelectedClub(nullptr);
  EXPECT_EQ(ErrorsContaining("GSClubChoiceHandler: SelectedClub: club cannot be played"), 3);
  EXPECT_EQ(choice->GetMyClub(), nullptr);
}

TEST(ClubPlayability, NeedsSixStickersWithSixValuesEach) {
  // Builds a club with the given number of stickers and of values on each. The flag turns the
  // third sticker into null, which falls within the six that count. The values are all 1 because
  // only their number matters.
  auto club = [](int stickers, int values, bool nullSticker = false) {
    auto c = std::make_shared<GSClubData>();
    c->stickers.emplace();
    for (int i = 0; i < stickers; ++i) {
      auto s = std::make_shared<GSActionStickerData>();
      s->actions_values = std::vector<int32_t>(static_cast<std::size_t>(values), 1);
      c->stickers->push_back(nullSticker && i == 2 ? nullptr : s);
    }
    return c;
  };
  struct Case {
    std::shared_ptr<GSClubData> club;
    bool playable;
  } cases[] = {{club(6, 6), true},        {club(9, 6), true},
               {club(5, 6), false},       {club(6, 5), false},
               {club(6, 6, true), false}, {std::make_shared<GSClubData>(), false},
               {nullptr, false}};
  // More than six stickers are fine; five stickers, five values, a null sticker, a missing list
  // and a null club are all refused.
  for (const auto& c : cases)
    EXPECT_EQ(GSClubChoiceHandler::IsClubPlayable(c.club.get()), c.playable);
  // Only the first six count: a seventh sticker without values does not matter.
  auto seven = club(6, 6);
  seven->stickers->push_back(std::make_shared<GSActionStickerData>());
  EXPECT_TRUE(GSClubChoiceHandler::IsClubPlayable(seven.get()));
}

TEST_F(ClubChoiceTest, OpponentControlsAnswerTheMessageChannel) {
  Begin(Game({A, C}));
  Tap("A");
  // Addressed by object name and method name. The effect is checked without running a frame, so
  // the message is carried out during the call.
  EXPECT_TRUE(engine->DeliverMessage("GSClubChoiceHandler", "SelectOpponentRandomly", ""));
  EXPECT_EQ(choice->GetOpponentClub(), C);
  EXPECT_TRUE(engine->DeliverMessage("GSClubChoiceHandler", "SelectOpponentManually", ""));
  EXPECT_EQ(choice->currentState(), S::GSClubChoiceState_OpponentClubSelection);
  // Choosing by hand after a random draw reopens the opponent's choice and takes back the mark of
  // a computer opponent.
  EXPECT_FALSE(choice->isOpponentAI());
}

// ---- the tiles ----

TEST_F(ClubChoiceTest, TileLogosComeFromTheSmallClubPicturesDimmedWhenDisabled) {
  // Begin is avoided here because it runs past the moment the tiles appear. The small steps below
  // stop at the first frame of the choice, while the logos are still on their way.
  choice->StartNewGame(AllClubs(), collection);
  while (choice->currentState() != S::GSClubChoiceState_MyClubSelection) engine->Frame(0.01);
  auto tiles = Tiles();
  for (auto* t : tiles) EXPECT_EQ(t->clubImage->color.a, 0);
  // The logos arrive over several frames, so the test waits until each tile has one.
  ASSERT_TRUE(FramesUntil([&] {
    for (auto* t : tiles)
      if (!t->clubImage->texture) return false;
    return true;
  }));
  EXPECT_EQ(tiles[0]->clubImage->texture->name, "col/clubs/small/la_20x20.png");
  EXPECT_EQ(tiles[0]->clubImage->color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(tiles[0]->clubBackground->color, (Color{1, 1, 1, 1}));
  // B is disabled, so its crest is drawn at 0.3 and its background at 0.5 opacity; A above shows
  // both in full.
  EXPECT_EQ(tiles[1]->clubImage->color, (Color{1, 1, 1, 0.3f}));
  EXPECT_EQ(tiles[1]->clubBackground->color, (Color{1, 1, 1, 0.5f}));
}

// Never a blank tile: while a crest comes its shape shows faintly over the tile, and a crest
// that another screen shows already stands in at once.
TEST_F(ClubChoiceTest, ACrestOnItsWayShowsItsShapeOrTheCrestShownElsewhere) {
  auto coming = [](ClubSelectionItemBehaviour* tile) {
    return tile->clubImage->gameObject().FindChild("Coming")->GetComponent<RawImage>();
  };
  choice->StartNewGame(AllClubs(), collection);
  while (choice->currentState() != S::GSClubChoiceState_MyClubSelection) engine->Frame(0.01);
  std::vector<ClubSelectionItemBehaviour*> tiles = Tiles();
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(tiles[0]->clubImage->color.a, 0);
  EXPECT_EQ(coming(tiles[0])->texture, fallback);
  EXPECT_EQ(coming(tiles[0])->color.a, ComingPicture::kShapeAlpha);
  ASSERT_TRUE(FramesUntil([&] { return tiles[0]->clubImage->color.a > 0; }));
  engine->Frame(0.01);
  EXPECT_EQ(coming(tiles[0])->color.a, 0) << "the crest itself shows";

  const std::shared_ptr<Texture> crest = tiles[0]->clubImage->texture;  // as the dashboard shows it
  choice->StartNewGame(AllClubs(), collection);
  while (choice->currentState() != S::GSClubChoiceState_MyClubSelection) engine->Frame(0.01);
  tiles = Tiles();
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(coming(tiles[0])->texture, crest);
  EXPECT_EQ(coming(tiles[0])->color.a, 1);
  EXPECT_EQ(ShownPicture(tiles[0]->mGSClubData->logo), crest);
}

TEST_F(ClubChoiceTest, TileLogoThatFailsShowsThePlaceholderAndTallLogosAreScaled) {
  // Set before the game starts, as the tiles request their logos once they are built.
  A->logo = Url("/missing/a.png");
  C->logo = Url("/png/lc_64x256.png");
  Begin(Game({A, C}));
  auto tiles = Tiles();
  ASSERT_TRUE(
      FramesUntil([&] { return tiles[0]->clubImage->texture && tiles[1]->clubImage->texture; }));
  EXPECT_EQ(tiles[0]->clubImage->texture, fallback);
  // 64 by 256 is halved to 32 by 128, which limits the height and keeps the proportions.
  EXPECT_EQ(tiles[1]->clubImage->texture->height(), 128);
  EXPECT_EQ(tiles[1]->clubImage->texture->width(), 32);
}

TEST_F(ClubChoiceTest, TileWithoutPicturesIsStillSelectableByItsFlag) {
  // A template with a button and the tile component but no images, to show that selection does not
  // depend on them.
  GameObject& bare = list->parent()->AddChild("BareTile");
  bare.MakeTemplate([](GameObject& g) {
    auto& item = g.AddComponent<ClubSelectionItemBehaviour>();
    Ref<ClubSelectionItemBehaviour> self(&item);
    g.AddComponent<Button>().onClick.push_back([self] {
      if (self) self->OnItemSelection();
    });
  });
  grid->clubItemPrefab = &bare;
  Begin(Game({A, C}));
  Frames(3);
  // With no image to fill, the logo is not even requested from the server.
  EXPECT_EQ(Hits("/png/la_20x20.png"), 0);
  Tap("C");
  EXPECT_EQ(choice->GetMyClub(), C);
}

TEST_F(ClubChoiceTest, TileOutlivingTheChoiceHandlerOnlyLogs) {
  Begin(Game({A, C}));
  // The tile stays behind with its club and its enabled flag. The tap is therefore logged as
  // enabled, and with no handler left to tell, it ends there without an error.
  engine->Destroy(choice->gameObject());
  logs.clear();
  Tap("A");
  EXPECT_EQ(logs,
            (std::vector<std::string>{"ClubSelectionItemBehaviour: selected item. enabled: True"}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace sp
