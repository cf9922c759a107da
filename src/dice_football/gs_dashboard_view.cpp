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
  MakePanel(screen, "DashboardHeader", TopRect(0, 170, 0), dice::kBand);
  auto& title = MakeKeyLabel(screen, "DashboardTitle", {{0, 1}, {0, 1}, {340, -85}, {600, 110}},
                             "dice_title", style::kTitle);
  title.alignment = TextAlign::Left;
  Mirrored(title);
  Mirrored(MakeKeyButton(screen, "InstructionsButton", {{1, 1}, {1, 1}, {-220, -85}, {360, 104}},
                         "dice_instructions", ButtonKind::Secondary,
                         kit.Call(&ZoruzaVedevideSceneHandler::ShowInstructions)));
  // Full-width tiles: the dashboard makes each cell 1000 x 196 for a list 1000 wide.
  clubListContainer =
      &MakeGrid(screen, "ClubList", style::TopCenter(180, 1000, 1600), {1000, 196}, {0, 4}, 1)
           .gameObject();
  // The pair reads in order: the match first, then the free roll.
  startGameButton = &Mirrored(
      MakeKeyButton(screen, "StartGameButton", BottomCenter(-255, 16, 490, 120), "dice_start_game",
                    ButtonKind::Primary, kit.Call(&ZoruzaVedevideSceneHandler::StartNewGame)));
  startGameButton->onRefused.push_back(
      [] { LocalizedNotice::ShowKey("dice_notice_no_complete_club"); });
  Mirrored(MakeKeyButton(screen, "FreeRollButton", BottomCenter(255, 16, 490, 120),
                         "dice_free_roll", ButtonKind::Secondary,
                         kit.Call(&ZoruzaVedevideSceneHandler::RollDice)));

  GameObject& popup = MakeRectObject(screen, "ScanAdvisePopup", FullRect());
  scanAdvisePopupCG = &popup.AddComponent<CanvasGroup>();
  popup.AddComponent<Image>().color = dice::kShade;
  MakePanel(popup, "PopupPanel", CenterRect(0, 0, 880, 640), style::kPaper);
  MakeKeyLabel(popup, "ScanAdviseText", CenterRect(0, 80, 780, 320), "dice_scan_advise",
               style::kHeading, dice::kInk);
  MakeKeyButton(popup, "ClosePopupButton", CenterRect(0, -200, style::kWideButton, 136), "close",
                ButtonKind::Primary, [self = Ref<GSDashboardHandler>(this)] {
                  if (GSDashboardHandler* h = self.get()) h->CloseScanAdvisePopup();
                });
  return screen;
}

}  // namespace sp
