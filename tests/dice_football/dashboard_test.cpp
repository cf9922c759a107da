/*
 * Checks how the dashboard's setup routine turns a game and a collection configuration into club
 * tiles, and how a single tile shows its club. Each test starts from the scene that Build lays out
 * and SetUp runs for one frame. The dashboard tests hand Setup to a separate routine host and step
 * the engine, since the routine spreads its work over frames. The tile tests skip the routine:
 * they copy the template with Tile(), call the tile's own Setup and wait for pictures to arrive.
 * Both halves read the outcome from the scene objects, the recorded log lines and, for downloads,
 * the cache folder and the server's hit counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dice_football/club_item_behaviour.h"
#include "dice_football/dice_ui_fixture.h"
#include "dice_football/gs_dashboard_handler.h"
#include "engine/ui/ui_builder.h"

namespace sp {
namespace {

using testing::ClubSpec;
using testing::DiceUiTest;
using testing::RoutineHost;
using testing::StickerSpec;

// Allows a thousandth either way, for an opacity that is not expected to match its literal bit for
// bit.
bool Near(float a, float b) {
  return std::fabs(a - b) < 1e-3f;
}

// The dashboard as a scene lays it out: a list 1000 wide, a hidden tile template, the popup with
// its close control and the start button; a host runs the setup routine as the controller does.
class DashboardTest : public DiceUiTest {
 protected:
  // The frame at the end lets the new scene's components start, so a test body meets the dashboard
  // after its start checks have run.
  void SetUp() override {
    DiceUiTest::SetUp();
    LoadScene([this](Scene& s) { Build(s, true); });
    engine->Frame(1.0 / 30);
  }

  // Reassigns every object pointer of the fixture, so after a second LoadScene they refer to the
  // newest scene. Without references the objects still exist, but the handler's four fields stay
  // unset and the close button gets no click action.
  void Build(Scene& s, bool withReferences) {
    GameObject& canvas = MakeCanvas(s, "Canvas");
    GridLayoutGroup& grid =
        MakeGrid(canvas, "ClubList", CenterRect(0, 0, 1000, 1600), {100, 100}, {0, 4}, 1);
    list = &grid.gameObject();
    prefab = &canvas.AddChild("ClubItem");
    auto fb = fallback;
    prefab->MakeTemplate([fb](GameObject& g) { ClubItemBehaviour::BuildTemplate(g, fb); });
    prefab->SetActive(false);
    GameObject& popupObject = MakeRectObject(canvas, "ScanAdvisePopup", FullRect());
    popup = &popupObject.AddComponent<CanvasGroup>();
    closeButton = &MakeButton(popupObject, "Close", CenterRect(0, -300, 400, 120), "OK", {});
    startButton = &MakeButton(canvas, "StartGame", BottomRect(80, 160), "Play", {});
    // The host sits on an object of its own, so destroying the dashboard's object does not take
    // away what drives the routine.
    host = &s.CreateObject("Controller").AddComponent<RoutineHost>();
    dashboard = &s.CreateObject("GSDashboardHandler").AddComponent<GSDashboardHandler>();
    if (!withReferences) return;
    dashboard->clubListContainer = list;
    dashboard->clubItemPrefab = prefab;
    dashboard->scanAdvisePopupCG = popup;
    dashboard->startGameButton = startButton;
    // The click action outlives this function and perhaps the dashboard too, so it holds a Ref and
    // tests it before the call.
    Ref<GSDashboardHandler> d(dashboard);
    closeButton->onClick.push_back([d] {
      if (d) d->CloseScanAdvisePopup();
    });
  }

  // The routine runs up to its first wait inside this call: a test can see the emptied list before
  // any frame has passed.
  RoutineHandle RunSetup(std::shared_ptr<GSGameConfigData> game,
                         std::shared_ptr<GSCollectionConfigData> collection) {
    return host->StartRoutine(dashboard->Setup(std::move(game), std::move(collection)));
  }
  // Gives the routine at most 100 frames, about 3.3 s of game time, so a routine that hangs fails
  // the test instead of blocking it. The assertion leaves only this helper; the calling test goes
  // on after a failure.
  void RunSetupToEnd(std::shared_ptr<GSGameConfigData> game,
                     std::shared_ptr<GSCollectionConfigData> collection) {
    RoutineHandle run = RunSetup(std::move(game), std::move(collection));
    for (int i = 0; i < 100 && !run->done; ++i) engine->Frame(1.0 / 30);
    ASSERT_TRUE(run->done);
  }
  // Children without a tile component are left out, so this can be shorter than Children(), which
  // counts every direct child of the list.
  std::vector<ClubItemBehaviour*> Tiles() const {
    std::vector<ClubItemBehaviour*> out;
    for (auto& child : list->children())
      if (auto* item = child->GetComponentInChildren<ClubItemBehaviour>()) out.push_back(item);
    return out;
  }
  std::size_t Children() const { return list->children().size(); }

  // One tile made from the template, outside any setup routine.
  ClubItemBehaviour& Tile() {
    // The template is inactive and so is a fresh copy of it, hence the explicit activation.
    GameObject& copy = engine->Instantiate(*prefab, list);
    copy.SetActive(true);
    return *copy.GetComponent<ClubItemBehaviour>();
  }
  static bool Loaded(const Ref<RawImage>& slot) { return slot && slot->texture; }
  // The slots are named by index from 0, so sticker 3 of a club is slot 2. The indices are not
  // range checked.
  bool LoadedSlots(ClubItemBehaviour& tile, std::vector<int> slots) {
    for (int i : slots)
      if (!Loaded(tile.stickersImages[i])) return false;
    return true;
  }

  GameObject* list = nullptr;
  GameObject* prefab = nullptr;
  CanvasGroup* popup = nullptr;
  Button* closeButton = nullptr;
  Button* startButton = nullptr;
  RoutineHost* host = nullptr;
  GSDashboardHandler* dashboard = nullptr;
};

// ---- the dashboard ----

TEST_F(DashboardTest, StartHidesThePopup) {
  // No setup routine has run at this point; the popup's state comes from the scene's start alone.
  EXPECT_EQ(popup->alpha, 0);
  EXPECT_FALSE(popup->interactable);
  EXPECT_FALSE(popup->blocksRaycasts);
  EXPECT_TRUE(errors.empty());
}

// Loads a second scene over the one from SetUp, this time with nothing wired. Running three frames
// and comparing the whole list shows that the messages come once, in this order, and not on each
// frame.
TEST_F(DashboardTest, StartReportsEveryMissingReferenceOnce) {
  LoadScene([this](Scene& s) { Build(s, false); });
  Frames(3);
  EXPECT_EQ(errors, (std::vector<std::string>{"GSDashboardHandler: No clubListContainer",
                                              "GSDashboardHandler: No clubItemPrefab",
                                              "GSDashboardHandler: No scanAdvisePopupCG",
                                              "GSDashboardHandler: No startGameButton"}));
  // The routine still runs to its end without them.
  RunSetupToEnd(Game({}), Collection("col", {}));
  EXPECT_TRUE(Logged("Show Popup: scanAdvisePopup"));
}

TEST_F(DashboardTest, BuildsOneTilePerFrameAfterClearingTheList) {
  // Leftovers that are not tiles, to show that clearing removes whatever the list holds.
  list->AddChild("Old1");
  list->AddChild("Old2");
  auto collection = Collection("col", Six("a"));
  auto game = Game({Club({"A", "#FF0000", "/png/la_10x10.png", Ids("a")}),
                    Club({"B", "#00FF00", "/png/lb_10x10.png", Ids("a")}),
                    Club({"C", "#0000FF", "/png/lc_10x10.png", Ids("a")})});
  RoutineHandle run = RunSetup(game, collection);
  EXPECT_EQ(Children(), 0u);  // destroyed at once, last to first
  std::vector<std::size_t> perFrame;
  for (int i = 0; i < 3; ++i) {
    engine->Frame(1.0 / 30);
    perFrame.push_back(Children());
  }
  // The first tile appears in the first frame after the start, and each later frame adds one more.
  EXPECT_EQ(perFrame, (std::vector<std::size_t>{1, 2, 3}));
  engine->Frame(1.0 / 30);  // completion test; the routine waits one more frame
  EXPECT_FALSE(run->done);
  engine->Frame(1.0 / 30);
  EXPECT_TRUE(run->done);
  ASSERT_EQ(Tiles().size(), 3u);
  EXPECT_EQ(Tiles()[1]->background->color, (Color{0, 1, 0, 1}));
  EXPECT_TRUE(list->children()[2]->activeSelf());  // the template is hidden, its copies are not
}

// The expected height is a fifth of the width less 4: 1000 gives 196, 500 gives 96 and 1080 gives
// 212. The same list is resized between runs, so the cell must be worked out anew from the current
// width on each setup.
TEST_F(DashboardTest, CellsSpanTheContainerWidth) {
  struct Case {
    float width, height;
  } cases[] = {{1000, 196}, {500, 96}, {1080, 212}};
  for (const auto& c : cases) {
    list->GetComponent<RectTransform>()->SetRectSize({c.width, 1600});
    RunSetupToEnd(Game({}), Collection("col", {}));
    const Vec2 cell = list->GetComponent<GridLayoutGroup>()->cellSize;
    EXPECT_FLOAT_EQ(cell.x, c.width);
    EXPECT_FLOAT_EQ(cell.y, c.height) << c.width;
  }
}

// The second run has to remove the two tiles of the first before it adds its own; otherwise the
// list would hold four.
TEST_F(DashboardTest, RunningTheSetupTwiceLeavesOneTilePerClub) {
  auto collection = Collection("col", Six("a"));
  auto game = Game({Club({"A", "", "/png/la_10x10.png", Ids("a")}),
                    Club({"B", "", "/png/lb_10x10.png", Ids("a")})});
  RunSetupToEnd(game, collection);
  RunSetupToEnd(game, collection);
  EXPECT_EQ(Children(), 2u);
  EXPECT_EQ(Tiles().size(), 2u);
}

// The bare template has a child but no tile component. The copies are still added, all three
// within one frame, and the missing component is not reported as an error.
TEST_F(DashboardTest, TemplateWithoutTileComponentIsCopiedUnfilledAndTheRoutineGoesOn) {
  GameObject& bare = list->parent()->AddChild("Bare");
  bare.MakeTemplate([](GameObject& g) { g.AddChild("Nothing"); });
  dashboard->clubItemPrefab = &bare;
  auto game = Game({Club({"A", "", "/png/la_10x10.png", Ids("a")}),
                    Club({"B", "", "/png/lb_10x10.png", Ids("a")}),
                    Club({"C", "", "/png/lc_10x10.png", Ids("a")})});
  RoutineHandle run = RunSetup(game, Collection("col", Six("a")));
  engine->Frame(1.0 / 30);
  EXPECT_EQ(Children(), 3u);  // no tile to fill, so no frame to wait for between them
  engine->Frame(1.0 / 30);
  EXPECT_TRUE(run->done);
  EXPECT_TRUE(errors.empty());
}

// One set of clubs and whether the popup is expected for it.
struct PopupCase {
  const char* name;
  std::vector<ClubSpec> clubs;
  // Leaves the configuration's club list unset, which is a different input from a list that is
  // present but empty.
  bool clubsAbsent;
  bool popup;
};

// Inherits the dashboard fixture, so each case starts with a freshly built scene.
class DashboardPopup : public DashboardTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(DashboardPopup, OpensOnlyWhenNoClubCanBePlayed) {
  const PopupCase& c = GetParam();
  // Owned: a1..a6, x1..x6 (x4 unowned); "m5" is missing from the collection.
  std::vector<StickerSpec> stickers = Six("a");
  for (auto& s : Six("x", {4})) stickers.push_back(s);
  auto collection = Collection("col", stickers);
  auto game = std::make_shared<GSGameConfigData>();
  if (!c.clubsAbsent) {
    game->clubs.emplace();
    for (const auto& club : c.clubs) game->clubs->push_back(Club(club));
  }
  RunSetupToEnd(game, collection);
  EXPECT_EQ(Logged("Show Popup: scanAdvisePopup"), c.popup);
  // The button's state is the opposite of the popup's and is already settled when the routine
  // ends, before the fade has finished.
  EXPECT_EQ(startButton->interactable, !c.popup);
  // Longer than the 0.2 s fade, so the opacity can be compared exactly.
  Advance(0.3);
  EXPECT_EQ(popup->alpha, c.popup ? 1.0f : 0.0f);
  EXPECT_EQ(popup->interactable, c.popup);
  EXPECT_EQ(popup->blocksRaycasts, c.popup);
  // A tile is built for each club, including those that cannot be played.
  EXPECT_EQ(Children(), c.clubs.size());
}

const std::vector<std::string> kFiveA = {"a1", "a2", "a3", "a4", "a5"};
// Six stickers, the fifth of which has no entry in the collection. That does not count against the
// club, unlike an entry that is present but unowned.
const std::vector<std::string> kWithMissing = {"a1", "a2", "a3", "a4", "m5", "a6"};

// A club counts as playable here only with six stickers, none of them unowned, and without the
// last field lowered to 4 as in CompleteButFourValues. One such club is enough, even when it comes
// second. The case names become part of the test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Clubs, DashboardPopup,
    ::testing::Values(
        PopupCase{"NoClubList", {}, true, true}, PopupCase{"EmptyClubList", {}, false, true},
        PopupCase{"OnlyIncomplete",
                  {{"X", "", "/png/lx_10x10.png", {"x1", "x2", "x3", "x4", "x5", "x6"}}},
                  false,
                  true},
        PopupCase{"CompleteButFiveStickers", {{"A", "", "/png/la_10x10.png", kFiveA}}, false, true},
        PopupCase{"CompleteButFourValues",
                  {{"A", "", "/png/la_10x10.png", {"a1", "a2", "a3", "a4", "a5", "a6"}, 4}},
                  false,
                  true},
        PopupCase{"OneCompleteAfterAnIncomplete",
                  {{"X", "", "/png/lx_10x10.png", {"x1", "x2", "x3", "x4", "x5", "x6"}},
                   {"A", "", "/png/la_10x10.png", {"a1", "a2", "a3", "a4", "a5", "a6"}}},
                  false,
                  false},
        PopupCase{"CompleteWithAStickerTheCollectionLacks",
                  {{"M", "", "/png/lm_10x10.png", kWithMissing}},
                  false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardTest, PopupFadesInOverAFifthOfASecondThenTakesInput) {
  RunSetupToEnd(Game({}), Collection("col", {}));
  EXPECT_TRUE(Logged("Fade: 0"));
  // Halfway through the fade. The bounds are wide because the exact value depends on the easing
  // and on how the frames fall.
  Advance(0.1);
  EXPECT_GT(popup->alpha, 0.3f);
  EXPECT_LT(popup->alpha, 0.9f);
  EXPECT_FALSE(popup->interactable);
  // Brings the total to 0.25 s, past the end of the fade; only then does the popup accept input.
  Advance(0.15);
  EXPECT_EQ(popup->alpha, 1.0f);
  EXPECT_TRUE(popup->interactable);
  EXPECT_TRUE(popup->blocksRaycasts);
}

TEST_F(DashboardTest, ClosingThePopupLeavesTheStartButtonDisabled) {
  RunSetupToEnd(Game({}), Collection("col", {}));
  Advance(0.3);
  // The popup must have finished fading in first, because it is not interactable until then.
  ASSERT_TRUE(closeButton->Press());
  Advance(0.1);
  EXPECT_LT(popup->alpha, 0.9f);
  Advance(0.15);
  EXPECT_EQ(popup->alpha, 0.0f);
  EXPECT_FALSE(popup->interactable);
  EXPECT_FALSE(popup->blocksRaycasts);
  EXPECT_FALSE(startButton->interactable);
}

// The first frame adds one tile, then the dashboard goes while its routine waits. The host still
// resumes the routine, which must notice the loss and finish: the count stays at one and no popup
// line is logged.
TEST_F(DashboardTest, DashboardGoneDuringSetupEndsTheRoutineQuietly) {
  auto game = Game({Club({"A", "", "/png/la_10x10.png", Ids("a")}),
                    Club({"B", "", "/png/lb_10x10.png", Ids("a")}),
                    Club({"C", "", "/png/lc_10x10.png", Ids("a")})});
  RoutineHandle run = RunSetup(game, Collection("col", Six("a")));
  engine->Frame(1.0 / 30);
  engine->Destroy(dashboard->gameObject());
  Frames(3);
  EXPECT_TRUE(run->done);
  EXPECT_EQ(Children(), 1u);
  EXPECT_FALSE(Logged("Show Popup"));
  EXPECT_TRUE(errors.empty());
}

// ---- one tile ----

TEST_F(DashboardTest, CompleteClubShowsItsOwnedStickersAndTheLogoAtFullOpacity) {
  ClubItemBehaviour& tile = Tile();
  // An unusual tint, to show that hiding and revealing the logo changes the opacity and leaves
  // red, green and blue alone.
  tile.clubImage->color = Color{0.2f, 0.4f, 0.6f, 1};
  tile.Setup(Club({"A", "#336699", "/png/logo_a_100x200.png", Ids("a")}),
             Collection("col", Six("a")));
  // Each pair of hex digits is divided by 255: 0x33 is 51, which gives 0.2. The colour is set
  // within Setup, before any frame.
  EXPECT_EQ(tile.background->color, (Color{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}));
  EXPECT_EQ(tile.clubImage->color.a, 0);  // invisible until its picture comes
  for (auto& slot : tile.stickersImages) EXPECT_EQ(slot->color.a, 0);
  ASSERT_TRUE(FramesUntil([&] {
    return Loaded(tile.clubImage) && LoadedSlots(tile, {0, 1, 2, 3, 4, 5});
  }));
  EXPECT_EQ(tile.clubImage->texture->name, "col/clubs/logo_a_100x200.png");
  // The address names a picture 200 high, but the logo is held at a height of 128.
  EXPECT_EQ(tile.clubImage->texture->height(), 128);
  EXPECT_EQ(tile.clubImage->color, (Color{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_TRUE(std::filesystem::exists(CachePath("col/clubs/logo_a_100x200.png")));
  for (int i = 0; i < 6; ++i) {
    auto& slot = tile.stickersImages[i];
    // The name is built from the collection's id, the folder for small stickers and the file name
    // at the end of the address.
    EXPECT_EQ(slot->texture->name, "col/stickers/small/a" + std::to_string(i + 1) + "_40x60.png");
    EXPECT_EQ(slot->color.a, 1);
  }
}

TEST_F(DashboardTest, OneUnownedStickerFadesTheLogoAndLeavesItsSlotEmpty) {
  ClubItemBehaviour& tile = Tile();
  tile.stickersImages[2]->texture = fallback;  // as a previous club left it
  // The 3 marks b3 as unowned, which is slot 2.
  tile.Setup(Club({"B", "", "/png/logo_b_20x20.png", Ids("b")}), Collection("col", Six("b", {3})));
  // Cleared within Setup itself, so a reused tile does not show the previous club's sticker while
  // the others load.
  EXPECT_EQ(tile.stickersImages[2]->texture, nullptr);
  ASSERT_TRUE(FramesUntil([&] {
    return Loaded(tile.clubImage) && LoadedSlots(tile, {0, 1, 3, 4, 5});
  }));
  EXPECT_TRUE(Near(tile.clubImage->color.a, 0.3f));
  EXPECT_EQ(tile.stickersImages[2]->texture, nullptr);
  EXPECT_EQ(tile.stickersImages[2]->color.a, 0);
  // The picture of an unowned sticker is not even requested.
  EXPECT_EQ(Hits("/png/b3_40x60.png"), 0);
}

TEST_F(DashboardTest, StickerTheCollectionLacksShowsThePlaceholderAndStillCompletes) {
  ClubItemBehaviour& tile = Tile();
  auto collection = Collection("col", Six("c"));
  // Removes the entry altogether, which is treated differently from an unowned one: the slot gets
  // the placeholder and the logo keeps full opacity.
  collection->stickers->Remove("c4");
  tile.Setup(Club({"C", "", "/png/logo_c_20x20.png", Ids("c")}), collection);
  EXPECT_EQ(
      errors,
      (std::vector<std::string>{"GSClubSelectionHandler: SetupClubs: Missing Sticker By ID: c4"}));
  EXPECT_EQ(tile.stickersImages[3]->texture, fallback);  // at once
  EXPECT_EQ(tile.stickersImages[3]->color.a, 1);
  ASSERT_TRUE(FramesUntil([&] { return Loaded(tile.clubImage); }));
  EXPECT_EQ(tile.clubImage->color.a, 1);
  EXPECT_EQ(ErrorsContaining("GSClubData: Missing Sticker By ID: c4"), 1);  // the logo's test
}

// Three digits are accepted as shorthand and eight carry the opacity, where 0x80 gives 128/255. An
// empty text, a colour name and five digits do not parse and leave the background as it was.
TEST_F(DashboardTest, BackgroundTakesOnlyColoursThatParse) {
  struct Case {
    const char* color;
    Color expected;
  } cases[] = {{"#F00", {1, 0, 0, 1}},
               {"#00FF0080", {0, 1, 0, 128 / 255.0f}},
               {"", {0.5f, 0.5f, 0.5f, 1}},
               {"blue", {0.5f, 0.5f, 0.5f, 1}},
               {"#12345", {0.5f, 0.5f, 0.5f, 1}}};
  for (const auto& c : cases) {
    ClubItemBehaviour& tile = Tile();
    // A grey that no case asks for, so that a background left alone can be told from one that was
    // reset.
    tile.background->color = {0.5f, 0.5f, 0.5f, 1};
    tile.Setup(Club({"A", c.color, "/png/la_10x10.png", {}}), Collection("col", {}));
    EXPECT_EQ(tile.background->color, c.expected) << c.color;
  }
}

// The logo falls back to the placeholder at full opacity, since the club itself is complete. The
// missing cache file means that a failed answer is not stored as if it were the picture.
TEST_F(DashboardTest, FailedLogoDownloadShowsThePlaceholderAndCachesNothing) {
  ClubItemBehaviour& tile = Tile();
  tile.Setup(Club({"A", "", "/missing/logo.png", Ids("a")}), Collection("col", Six("a")));
  ASSERT_TRUE(FramesUntil([&] { return Loaded(tile.clubImage); }));
  EXPECT_EQ(tile.clubImage->texture, fallback);
  EXPECT_EQ(tile.clubImage->color.a, 1);
  EXPECT_FALSE(std::filesystem::exists(CachePath("col/clubs/logo.png")));
}

TEST_F(DashboardTest, StickersBeyondTheSlotsAndNullEntriesAreHarmless) {
  ClubItemBehaviour& tile = Tile();
  std::vector<StickerSpec> stickers;
  for (int i = 1; i <= 8; ++i)
    stickers.push_back(
        {"d" + std::to_string(i), true, "/png/d" + std::to_string(i) + "_40x60.png"});
  // Eight stickers for six slots; the second entry is then replaced by null.
  auto club = Club({"D", "", "/png/ld_10x10.png", Ids("d", 8)});
  (*club->stickers)[1] = nullptr;
  tile.Setup(club, Collection("col", stickers));
  // A null entry is reported with an empty id. The comparison comes before any frame, so only what
  // Setup itself logs is in the list.
  EXPECT_EQ(
      errors,
      (std::vector<std::string>{"GSClubSelectionHandler: SetupClubs: Missing Sticker By ID: "}));
  EXPECT_EQ(tile.stickersImages[1]->texture, fallback);
  ASSERT_TRUE(FramesUntil([&] { return LoadedSlots(tile, {0, 2, 3, 4, 5}); }));
  // Stickers seven and eight have no slot, so their pictures are not fetched.
  EXPECT_EQ(Hits("/png/d7_40x60.png"), 0);
  EXPECT_EQ(Hits("/png/d8_40x60.png"), 0);
}

TEST_F(DashboardTest, PicturesArrivingAfterTheTileIsGoneChangeNothing) {
  ClubItemBehaviour& tile = Tile();
  tile.Setup(Club({"E", "", "/png/le_10x10.png", Ids("e")}), Collection("col", Six("e")));
  engine->Destroy(tile.gameObject());
  // The tile can no longer be asked, so the cache files show that the downloads went on and
  // finished without it. Two more frames then give late callbacks a chance to run.
  ASSERT_TRUE(FramesUntil([&] {
    return std::filesystem::exists(CachePath("col/clubs/le_10x10.png")) &&
           std::filesystem::exists(CachePath("col/stickers/small/e6_40x60.png"));
  }));
  Frames(2);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace sp
