/*
 * Checks the panel that shows both clubs before a match: background colours, names, logos and a
 * row of six sticker pictures for each side. The fixture builds the real panel on a canvas, tests
 * hand it clubs together with a collection, and the pictures then arrive over later frames. A test
 * therefore checks names and colours at once but waits before it looks at a loaded texture.
 * Further tests cover resetting, missing references and downloads that outlive the panel.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dice_football/club_preview_handler.h"
#include "dice_football/dice_ui_fixture.h"
#include "dice_football/gs_players_handler.h"
#include "engine/ui/ui_builder.h"

namespace sp {
namespace {

using testing::ClubSpec;
using testing::DiceUiTest;
using testing::StickerSpec;

// The opaque grey that Reset gives back to the opponent's background.
const Color kGrey{118 / 255.0f, 118 / 255.0f, 118 / 255.0f, 1};

// The players panel as GSPlayersHandler::Build lays it out, six slots per row.
class PlayersPanelTest : public DiceUiTest {
 protected:
  void SetUp() override {
    DiceUiTest::SetUp();
    // The second argument lists the stickers that are not owned, here p2; the q stickers are all
    // owned. Both sets go into one collection, so either side of the panel can show either club.
    std::vector<StickerSpec> stickers = Six("p", {2});
    for (auto& s : Six("q")) stickers.push_back(s);
    collection = Collection("col", stickers);
    LoadScene([this](Scene& s) {
      GameObject& canvas = MakeCanvas(s, "Canvas");
      panel = &GSPlayersHandler::Build(MakeRectObject(canvas, "GSPlayersHandler", TopRect(0, 600)),
                                       fallback);
    });
    engine->Frame(1.0 / 30);
  }

  // The text and flag that a label gets from the localisation manager for `text`.
  static std::pair<std::string, bool> Localized(const std::string& text) {
    RichTextLabel probe;
    // The expected text is made by the same manager that the panel uses, so tests need not spell
    // out how right-to-left text is rearranged. It takes finished text and not a lookup key.
    LocalizationManager::instance->LocalizeInstanceWithString(&probe, text);
    return {probe.text, probe.isRightToLeftText};
  }
  static bool AllLoaded(const ClubPreviewHandler& row, std::size_t n) {
    // Looks only for a texture in each slot, so a fallback picture counts as loaded too. The count
    // must not exceed the number of slots, since the index is not checked.
    for (std::size_t i = 0; i < n; ++i)
      if (!row.stickersImages[i]->texture) return false;
    return true;
  }

  std::shared_ptr<GSCollectionConfigData> collection;
  GSPlayersHandler* panel = nullptr;
};

TEST_F(PlayersPanelTest, StartReportsEachMissingReferenceInOrder) {
  // The panel from SetUp is complete and must have reported nothing, so the list compared below
  // belongs to the bare one alone.
  EXPECT_TRUE(errors.empty());
  LoadScene([](Scene& s) { s.CreateObject("Bare").AddComponent<GSPlayersHandler>(); });
  Frames(2);
  EXPECT_EQ(errors,
            (std::vector<std::string>{"GSPlayersHandler: MyPlayerColorBackground missing",
                                      "GSPlayersHandler: OpponentPlayerColorBackground missing",
                                      "GSPlayersHandler: MyClubPreviewHandler missing",
                                      "GSPlayersHandler: OpponentClubPreviewHandler missing",
                                      "GSPlayersHandler: MyPlayerClubName missing",
                                      "GSPlayersHandler: OpponentPlayerClubName missing",
                                      "GSPlayersHandler: MyPlayerClubLogo missing",
                                      "GSPlayersHandler: OpponentPlayerClubLogo missing",
                                      "GSPlayersHandler: FallBackTexture missing"}));
  // A bare panel takes clubs and resets without touching anything.
  auto* bare = engine->scenes().FindPath("Bare")->GetComponent<GSPlayersHandler>();
  // No check follows these calls: the test passes when they return although all references are
  // unset.
  bare->SetMyClub(Club({"P", "#FF0000", "/png/lp_20x20.png", Ids("p")}), collection);
  bare->Reset();
}

TEST_F(PlayersPanelTest, PreviewRowGetsItsAspectRatioAtStart) {
  EXPECT_FLOAT_EQ(
      panel->MyClubPreviewHandler->gameObject().GetComponent<AspectRatioFitter>()->aspectRatio,
      1.125f);
  // The first object shows that the handler overwrites a ratio already set, 3 becoming 1.125. The
  // second shows that a missing fitter is reported and nothing worse happens.
  LoadScene([](Scene& s) {
    GameObject& fitted = s.CreateObject("Fitted");
    fitted.AddComponent<AspectRatioFitter>().aspectRatio = 3;
    fitted.AddComponent<ClubPreviewHandler>();
    s.CreateObject("Unfitted").AddComponent<ClubPreviewHandler>();
  });
  Frames(1);
  EXPECT_FLOAT_EQ(
      engine->scenes().FindPath("Fitted")->GetComponent<AspectRatioFitter>()->aspectRatio, 1.125f);
  EXPECT_EQ(errors, (std::vector<std::string>{"ClubPreviewHandler: aspectRatioFitter missing"}));
}

// A club's colour as it may arrive. It is optional because a missing colour and an empty one are
// separate cases, and both must leave the background as it was.
struct ColourCase {
  const char* name;
  std::optional<std::string> color;
  Color expected;  // from a background that was (0.5, 0.5, 0.5, 1)
};

class PanelColour : public PlayersPanelTest,
                    public ::testing::WithParamInterface<std::tuple<ColourCase, bool>> {};

TEST_P(PanelColour, TintsOnlyItsHalfWithColoursThatParse) {
  const auto& [c, opponent] = GetParam();
  Image& mine = *panel->MyPlayerColorBackground;
  Image& theirs = *panel->OpponentPlayerColorBackground;
  // Both halves start from the same half grey, so a colour that was not applied, or was applied to
  // the wrong half, can be seen.
  mine.color = theirs.color = {0.5f, 0.5f, 0.5f, 1};
  auto club = Club({"P", "", "/png/lp_20x20.png", Ids("p")});
  // Replaces the colour given to Club, as only this assignment can make it absent altogether.
  club->color = c.color;
  if (opponent)
    panel->SetOpponentClub(club, collection);
  else
    panel->SetMyClub(club, collection);
  EXPECT_EQ((opponent ? theirs : mine).color, c.expected);
  EXPECT_EQ((opponent ? mine : theirs).color, (Color{0.5f, 0.5f, 0.5f, 1}));
  // A colour that does not parse is passed over in silence. The fragment matches both the spelling
  // "color" and the spelling "colour".
  EXPECT_EQ(ErrorsContaining("colo"), 0);
}

// Six colours for two sides make twelve tests. Eight digits include alpha, so 80 becomes 128 /
// 255, and the short form #00F means the same as #0000FF.
INSTANTIATE_TEST_SUITE_P(
    Colours, PanelColour,
    ::testing::Combine(::testing::Values(ColourCase{"Red", "#FF0000", {1, 0, 0, 1}},
                                         ColourCase{
                                             "HalfGreen", "#00FF0080", {0, 1, 0, 128 / 255.0f}},
                                         ColourCase{"Short", "#00F", {0, 0, 1, 1}},
                                         ColourCase{"Empty", "", {0.5f, 0.5f, 0.5f, 1}},
                                         ColourCase{"Absent", std::nullopt, {0.5f, 0.5f, 0.5f, 1}},
                                         ColourCase{"NotHex", "#GG0000", {0.5f, 0.5f, 0.5f, 1}}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Opponent" : "Mine");
    });

TEST_F(PlayersPanelTest, ClubNamesAreShownAsTheyAreWithRightToLeftHandling) {
  // A hex escape takes in all hex digits that follow it. The space after the last one is what
  // keeps the F of "FC" out of it.
  const std::string hebrew = "\xD7\x94\xD7\xA4\xD7\x95\xD7\xA2\xD7\x9C FC";  // "הפועל FC"
  panel->SetMyClub(Club({"Zoruza FC", "", "/png/lp_20x20.png", Ids("p")}), collection);
  panel->SetOpponentClub(Club({hebrew, "", "/png/lq_20x20.png", Ids("q")}), collection);
  EXPECT_EQ(panel->MyPlayerClubName->text, "Zoruza FC");
  EXPECT_FALSE(panel->MyPlayerClubName->isRightToLeftText);
  const auto [text, rtl] = Localized(hebrew);
  // For Hebrew the label's text is not the raw name, so comparing with the name itself would fail.
  // The expected text and flag come from Localized.
  EXPECT_NE(text, hebrew);
  EXPECT_EQ(panel->OpponentPlayerClubName->text, text);
  EXPECT_TRUE(panel->OpponentPlayerClubName->isRightToLeftText);
  EXPECT_TRUE(rtl);
}

TEST_F(PlayersPanelTest, LogosComeFromTheSmallClubPicturesOrTheFallback) {
  panel->SetMyClub(Club({"P", "", "/png/logo_p_50x200.png", Ids("p")}), collection);
  panel->SetOpponentClub(Club({"Q", "", "/missing/q.png", Ids("q")}), collection);
  ASSERT_TRUE(FramesUntil(
      [&] { return panel->MyPlayerClubLogo->texture && panel->OpponentPlayerClubLogo->texture; }));
  EXPECT_EQ(panel->MyPlayerClubLogo->texture->name, "col/clubs/small/logo_p_50x200.png");
  // The small version is limited to 128 in height and keeps its shape: 50x200 is scaled by 128 /
  // 200 = 0.64, which gives a width of 32.
  EXPECT_EQ(panel->MyPlayerClubLogo->texture->height(), 128);
  EXPECT_EQ(panel->MyPlayerClubLogo->texture->width(), 32);
  EXPECT_EQ(panel->OpponentPlayerClubLogo->texture, fallback);
}

TEST_F(PlayersPanelTest, ResetRestoresThePlaceholdersAndKeepsTheUsersColourAndRows) {
  panel->SetMyClub(Club({"P", "#0000FF", "/png/lp_20x20.png", Ids("p")}), collection);
  panel->SetOpponentClub(Club({"Q", "#FF0000", "/png/lq_20x20.png", Ids("q")}), collection);
  // Waits until everything is loaded, so that an empty logo after Reset shows it was cleared and
  // not that its picture had yet to arrive.
  ASSERT_TRUE(FramesUntil([&] {
    return panel->MyPlayerClubLogo->texture && panel->OpponentPlayerClubLogo->texture &&
           AllLoaded(*panel->MyClubPreviewHandler, 6) &&
           AllLoaded(*panel->OpponentClubPreviewHandler, 6);
  }));
  panel->Reset();
  EXPECT_EQ(panel->MyPlayerClubName->text, "Your club");
  EXPECT_EQ(panel->OpponentPlayerClubName->text, "Opponent");
  EXPECT_EQ(panel->MyPlayerClubLogo->texture, nullptr);
  EXPECT_EQ(panel->OpponentPlayerClubLogo->texture, nullptr);
  EXPECT_EQ(panel->OpponentPlayerColorBackground->color, kGrey);
  EXPECT_EQ(panel->MyPlayerColorBackground->color, (Color{0, 0, 1, 1}));
  EXPECT_TRUE(AllLoaded(*panel->MyClubPreviewHandler, 6));
  EXPECT_TRUE(AllLoaded(*panel->OpponentClubPreviewHandler, 6));
}

TEST_F(PlayersPanelTest, ResetSpeaksTheCurrentLanguage) {
  // The language changes after the panel was built. Reset must look the placeholders up again when
  // it is called and not reuse the earlier texts.
  ASSERT_TRUE(engine->DeliverMessage("Bridge", "setLanguage", "he"));
  panel->Reset();
  const auto mine = Localized(LocalizationManager::instance->GetLocalizedString(
      "zoruzavedevide.clubselection.myclub.name"));
  EXPECT_EQ(panel->MyPlayerClubName->text, mine.first);
  EXPECT_TRUE(panel->MyPlayerClubName->isRightToLeftText);
  EXPECT_NE(panel->OpponentPlayerClubName->text, "Opponent");
}

// ---- the sticker row ----

TEST_F(PlayersPanelTest, RowShowsTheFallbackAtOnceForAStickerTheCollectionLacks) {
  ClubPreviewHandler& row = *panel->MyClubPreviewHandler;
  // Gives the slots a colour that is neither white nor clear, so the test can see it hidden while
  // a picture loads and restored afterwards.
  for (auto& slot : row.stickersImages) slot->color = {0.1f, 0.2f, 0.3f, 1};
  collection->stickers->Remove("q2");
  row.Setup(Club({"Q", "", "/png/lq_20x20.png", Ids("q")}), collection);
  EXPECT_EQ(errors,
            (std::vector<std::string>{"ClubPreviewHandler: Setup: Missing Sticker By ID: q2"}));
  EXPECT_EQ(row.stickersImages[1]->texture, fallback);
  EXPECT_EQ(row.stickersImages[1]->color.a, 1);
  // Slots that wait for a picture are made invisible through their alpha. Slot 1 has nothing to
  // wait for, so it shows the fallback at full alpha at once.
  for (int i : {0, 2, 3, 4, 5}) EXPECT_EQ(row.stickersImages[i]->color.a, 0) << i;
  ASSERT_TRUE(FramesUntil([&] { return AllLoaded(row, 6); }));
  for (int i : {0, 2, 3, 4, 5}) {
    EXPECT_EQ(row.stickersImages[i]->texture->name,
              "col/stickers/small/q" + std::to_string(i + 1) + "_40x60.png");
    EXPECT_EQ(row.stickersImages[i]->color, (Color{0.1f, 0.2f, 0.3f, 1}));
  }
}

TEST_F(PlayersPanelTest, RowShowsStickersWhetherOwnedOrNot) {
  ClubPreviewHandler& row = *panel->OpponentClubPreviewHandler;
  row.Setup(Club({"P", "", "/png/lp_20x20.png", Ids("p")}), collection);  // p2 is not owned
  ASSERT_TRUE(FramesUntil([&] { return AllLoaded(row, 6); }));
  EXPECT_EQ(row.stickersImages[1]->texture->name, "col/stickers/small/p2_40x60.png");
}

TEST_F(PlayersPanelTest, RowFillsTheSlotsItHasAndEmptiesTheRest) {
  ClubPreviewHandler& row = *panel->MyClubPreviewHandler;
  std::vector<StickerSpec> eight;
  for (int i = 1; i <= 8; ++i)
    eight.push_back({"r" + std::to_string(i), true, "/png/r" + std::to_string(i) + "_40x60.png"});
  auto longCollection = Collection("col", eight);
  row.Setup(Club({"R", "", "/png/lr_20x20.png", Ids("r", 8)}), longCollection);
  ASSERT_TRUE(FramesUntil([&] { return AllLoaded(row, 6); }));
  // A few more frames give an unwanted request the chance to be sent, which makes the zero hits
  // for stickers 7 and 8 mean something.
  Frames(3);
  EXPECT_EQ(Hits("/png/r7_40x60.png"), 0);
  EXPECT_EQ(Hits("/png/r8_40x60.png"), 0);
  // A shorter club afterwards does not keep the longer one's last pictures.
  auto shortClub = Club({"S", "", "/png/ls_20x20.png", Ids("r", 4)});
  (*shortClub->stickers)[2] = nullptr;
  // The shorter club has four entries, the third of them null. The null entry counts as a missing
  // sticker and shows the fallback, while slots 4 and 5 lie past the end of the list: they are
  // emptied without a message, so there is exactly one error.
  row.Setup(shortClub, longCollection);
  EXPECT_EQ(ErrorsContaining("ClubPreviewHandler: Setup: Missing Sticker By ID: "), 1);
  EXPECT_EQ(row.stickersImages[2]->texture, fallback);
  for (int i : {4, 5}) {
    EXPECT_EQ(row.stickersImages[i]->texture, nullptr);
    EXPECT_EQ(row.stickersImages[i]->color.a, 0);
  }
}

TEST_F(PlayersPanelTest, PicturesForAPanelThatIsGoneChangeNothing) {
  panel->SetMyClub(Club({"P", "#0000FF", "/png/lgone_20x20.png", Ids("q")}), collection);
  // Destroys the panel while its pictures are still under way, so their arrival has to cope with
  // targets that no longer exist. `panel` must not be used after this line.
  engine->Destroy(panel->gameObject());
  ASSERT_TRUE(FramesUntil([&] {
    return std::filesystem::exists(CachePath("col/clubs/small/lgone_20x20.png")) &&
           std::filesystem::exists(CachePath("col/stickers/small/q6_40x60.png"));
  }));
  // The files in the cache show that downloads have finished. These frames let their results be
  // handed on, which is when a dead target would be touched.
  Frames(2);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace sp
