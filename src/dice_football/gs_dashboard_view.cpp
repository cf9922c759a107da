/*
 * Builds the objects of the start screen and keeps references to the three that the handler works
 * on later: the club list, the start button and the popup's CanvasGroup. The list is created
 * empty, since its tiles depend on the configuration that Setup receives. The screen's own buttons
 * call the scene handler through the kit, while the popup's close button calls this handler
 * directly.
 */
#include "dice_football/gs_dashboard_handler.h"

#include "dice_football/dice_style.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"
#include "localisation/localized_notice.h"

namespace sp {
namespace {

using dice::BottomCenter;
using dice::MakeKeyButton;
using dice::MakeKeyLabel;
using dice::Mirrored;
using style::ButtonKind;

}  // namespace

GameObject& GSDashboardHandler::BuildScreen(const dice::ScreenKit& kit) {
  GameObject& screen = kit.Screen("DashboardScreen");
  kit.Ground(screen, "DashboardBackground");
  MakePanel(screen, "DashboardHeader", TopRect(0, 192, 0), dice::kBand);
  auto& title = MakeKeyLabel(screen, "DashboardTitle", {{0, 1}, {0, 1}, {340, -112}, {600, 110}},
                             "dice_title", style::kTitle);
  title.alignment = TextAlign::Left;
  Mirrored(title);
  Mirrored(MakeKeyButton(screen, "InstructionsButton",
                         {{1, 1}, {1, 1}, {-220, -112}, {360, style::kButtonHeight}},
                         "dice_instructions", ButtonKind::Secondary,
                         kit.Call(&ZoruzaVedevideSceneHandler::ShowInstructions)));
  // Full-width tiles: the dashboard makes each cell 980 x 192 for a list 980 wide; eight of
  // them leave room for the buttons under them.
  clubListContainer =
      &MakeGrid(screen, "ClubList", style::TopCenter(196, 980, 1536), {980, 192}, {0, 0}, 1)
           .gameObject();
  // The pair reads in order: the match first, then the free roll.
  startGameButton = &Mirrored(MakeKeyButton(
      screen, "StartGameButton", BottomCenter(-255, style::kMargin, 490, style::kButtonHeight),
      "dice_start_game", ButtonKind::Primary, kit.Call(&ZoruzaVedevideSceneHandler::StartNewGame)));
  // A refused press is answered with a notice, so the user learns why no match begins.
  startGameButton->onRefused.push_back(
      [] { LocalizedNotice::ShowKey("dice_notice_no_complete_club"); });
  // The pair sits at -255 and 255, so 510 apart; with a width of 490 each, a gap of 20 remains
  // between them.
  Mirrored(MakeKeyButton(
      screen, "FreeRollButton", BottomCenter(255, style::kMargin, 490, style::kButtonHeight),
      "dice_free_roll", ButtonKind::Secondary, kit.Call(&ZoruzaVedevideSceneHandler::RollDice)));

  // Veil and card are both children of this full-size object, so its one CanvasGroup governs them
  // together.
  GameObject& popup = MakeRectObject(screen, "ScanAdvisePopup", FullRect());
  scanAdvisePopupCG = &popup.AddComponent<CanvasGroup>();
  style::MakeVeil(popup, "PopupVeil", style::kVeil);
  GameObject& card = style::MakeCard(popup, "PopupPanel", CenterRect(0, 0, 880, 640));
  MakeKeyLabel(card, "ScanAdviseText", CenterRect(0, 80, 780, 320), "dice_scan_advise",
               style::kHeading, dice::kInk);
  MakeKeyButton(card, "ClosePopupButton",
                CenterRect(0, -200, style::kWideButton, style::kButtonHeight), "close",
                ButtonKind::Primary, [self = Ref<GSDashboardHandler>(this)] {
                  // The reference empties when the handler is destroyed, and a later press then
                  // does nothing.
                  if (GSDashboardHandler* h = self.get()) h->CloseScanAdvisePopup();
                });
  return screen;
}

}  // namespace sp
