/*
 * Builds the two sides of the panel and connects them to the component. MakeHalf creates one side
 * and returns its parts, and BuildPanel then stores them in the references that the club setters
 * and Reset work on. BuildPanel must therefore run before a club is set.
 */
#include "dice_football/gs_players_handler.h"

#include <string>

#include "dice_football/dice_style.h"

namespace sp {
namespace {

// Carries one side's parts from MakeHalf to BuildPanel, which copies them into the component's
// references.
struct Half {
  Image* background;
  RawImage* logo;
  RichTextLabel* name;
  ClubPreviewHandler* preview;
};

Half MakeHalf(GameObject& panel, const std::string& side, float anchorFrom, float offset,
              const dice::Pictures& pictures) {
  GameObject& half = MakeRectObject(
      panel, side + "Player", {{anchorFrom, 0}, {anchorFrom + 0.5f, 1}, {offset, 0}, {-10, 0}});
  // A right-to-left reader finds the user's side on the right.
  half.AddComponent<RightToLeftLayout>();
  Half h{};
  h.background = &MakePanel(half, side + "PlayerColorBackground", FullRect(), dice::kNeutralGrey);
  // Takes the same rectangle as the logo made after it, so the crest is seen wherever no logo
  // covers it.
  MakePanel(half, side + "PlayerClubLogoPlaceholder", style::TopCenter(24, 128, 128), dice::kWhite)
      .sprite = pictures.crestFallback;
  h.logo = &MakeRawImage(half, side + "PlayerClubLogo", style::TopCenter(24, 128, 128));
  h.logo->gameObject().AddComponent<HiddenWithoutPicture>();
  h.name = &MakeLabel(half, side + "PlayerClubName", TopRect(160, 72, 16), "", style::kBody,
                      dice::kWhite);
  // The row keeps its own shape inside this frame.
  // It lays its slots out at a fixed size; drawn 1.4 times as large, its captions can be read.
  GameObject& frame =
      MakeRectObject(half, side + "ClubPreview", dice::BottomCenter(0, 90, 330, 293));
  // The 330 by 293 frame is drawn at 462 by about 410, which fits the half's width of 510: half of
  // the panel's 1040, less 10.
  frame.transform.localScale = Vec3(1.4f, 1.4f, 1);
  GameObject& row = MakeRectObject(frame, side + "ClubPreviewHandler", FullRect());
  h.preview = &ClubPreviewHandler::Build(row, pictures.stickerFallback, 6, pictures.slotLook);
  return h;
}

}  // namespace

void GSPlayersHandler::BuildPanel(GameObject& screen, const dice::ScreenKit& kit) {
  GameObject& panel = MakeRectObject(screen, "PlayersPanel", style::TopCenter(160, 1040, 720));
  // The offsets of -5 and 5 push the halves outwards, so the 10 units taken off each width lie on
  // the inner side and the gap between them is 20.
  const Half mine = MakeHalf(panel, "My", 0, -5, kit.pictures);
  const Half theirs = MakeHalf(panel, "Opponent", 0.5f, 5, kit.pictures);
  MakeLabel(panel, "VersusLabel", {{0.5f, 1}, {0.5f, 1}, {0, -88}, {120, 100}}, "VS", 64,
            dice::kGold);
  MyPlayerColorBackground = mine.background;
  MyClubPreviewHandler = mine.preview;
  MyPlayerClubName = mine.name;
  MyPlayerClubLogo = mine.logo;
  OpponentPlayerColorBackground = theirs.background;
  OpponentClubPreviewHandler = theirs.preview;
  OpponentPlayerClubName = theirs.name;
  OpponentPlayerClubLogo = theirs.logo;
  // Used for the club logos, hence a crest; the sticker rows were given their own fallback in
  // MakeHalf.
  FallBackTexture = kit.pictures.crestFallback;
}

}  // namespace sp
