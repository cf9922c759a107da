#pragma once
// The start screen of the dice football game: one tile per club of the remote configuration,
// and a popup advising to scan stickers when the user owns no club to play with.
//
// "Completed" for the popup and the start button means complete and playable
// (GSClubChoiceHandler::IsClubPlayable): a complete club that cannot be played would open a
// club choice with nothing to choose. The tiles' logos show plain completeness.
#include <memory>

#include "dice_football/records.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"

namespace sp {
namespace dice {
struct ScreenKit;
}

class GSDashboardHandler : public Component {
 public:
  SP_COMPONENT(GSDashboardHandler)
  GSDashboardHandler();  // exposes "CloseScanAdvisePopup"

  static constexpr float kPopupFadeSeconds = 0.2f;

  Ref<GameObject> clubListContainer;  // may carry a GridLayoutGroup and a RectTransform
  // Template; it or a child carries a ClubItemBehaviour. Copies are activated, so the template
  // itself may stay hidden.
  Ref<GameObject> clubItemPrefab;
  Ref<CanvasGroup> scanAdvisePopupCG;
  Ref<Button> startGameButton;

  // Builds "DashboardScreen" on the kit's canvas and takes its references
  // (gs_dashboard_view.cpp).
  GameObject& BuildScreen(const dice::ScreenKit& kit);

  // Hides the popup.
  void Start() override;

  // The setup routine, not started: rebuilds the tiles one per frame, then shows the popup and
  // disables the start button when no club can be played. The caller runs it to its end, e.g.
  // `co_await dashboard->Setup(game, collection);`. It keeps both configurations alive and stops
  // early, doing nothing more, if this handler is destroyed meanwhile.
  Routine Setup(std::shared_ptr<const GSGameConfigData> gameConfigData,
                std::shared_ptr<const GSCollectionConfigData> collectionConfig);

  // Bound to the popup's close control; the start button stays as it is.
  void CloseScanAdvisePopup();
};

}  // namespace sp
