/*
 * Fills the dashboard's club list a tile per frame, then checks whether a game can be started at
 * all. If no club is both complete and playable, it fades in the advice popup and disables the
 * start button. Setup replaces null arguments and hands back the routine that does the work. As
 * objects can vanish while it waits, the routine holds the handler by Ref and tests it again
 * before further use.
 */
#include "dice_football/gs_dashboard_handler.h"

#include <vector>

#include "dice_football/club_item_behaviour.h"
#include "dice_football/gs_club_choice_handler.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "shared_ui/fade_alpha_graphic_ui.h"

namespace sp {
namespace {

// All three are needed: alpha alone would leave an invisible popup that still catches the taps
// meant for what lies behind it.
void HidePopup(CanvasGroup& cg) {
  cg.alpha = 0;
  cg.interactable = false;
  cg.blocksRaycasts = false;
}

void DestroyChildren(GameObject& container) {
  // A copy: destruction takes each child out of the list at once.
  std::vector<GameObject*> children;
  for (const auto& child : container.children()) children.push_back(child.get());
  for (auto it = children.rbegin(); it != children.rend(); ++it) Engine::Get().Destroy(**it);
}

// One club has to meet both conditions. A complete club that is not playable next to a playable
// one that is incomplete gives false.
bool AnyPlayableCompleteClub(const std::vector<std::shared_ptr<GSClubData>>& clubs,
                             const GSCollectionConfigData& collection) {
  for (const auto& club : clubs)
    if (club && club->isClubCompleded(collection) &&
        GSClubChoiceHandler::IsClubPlayable(club.get()))
      return true;
  return false;
}

// A free function taking its arguments by value: the coroutine keeps its own copies across the
// waits, and the Ref shows when the handler is gone, which a bare `this` could not.
Routine SetupRoutine(Ref<GSDashboardHandler> self,
                     std::shared_ptr<const GSGameConfigData> gameConfigData,
                     std::shared_ptr<const GSCollectionConfigData> collectionConfig) {
  if (!self) co_return;
  if (GameObject* container = self->clubListContainer.get()) {
    DestroyChildren(*container);
    auto* grid = container->GetComponent<GridLayoutGroup>();
    auto* rect = container->GetComponent<RectTransform>();
    if (grid && rect) {
      const float w = rect->rectSize().x;
      // Each cell takes the full width and a fifth of it, less 4, as height: a width of 1000 gives
      // 1000 by 196.
      grid->cellSize = Vec2{w, w / 5 - 4};
    }
  }
  co_await EndOfFrame{};

  // A copy of the list: the caller may change its configuration while the routine waits.
  const std::vector<std::shared_ptr<GSClubData>> clubs =
      gameConfigData->clubs.value_or(std::vector<std::shared_ptr<GSClubData>>{});
  for (const auto& club : clubs) {
    if (!self) co_return;
    // Looked up again for each club, because either object may have been destroyed during the wait
    // at the end of the previous round.
    GameObject* container = self->clubListContainer.get();
    GameObject* prefab = self->clubItemPrefab.get();
    if (!container || !prefab) continue;
    GameObject& tile = Engine::Get().Instantiate(*prefab, container);
    tile.SetActive(true);
    auto* item = tile.GetComponentInChildren<ClubItemBehaviour>();
    if (!item) continue;
    item->Setup(club, collectionConfig);
    // One tile per frame spreads the cost of building them: 20 clubs take 20 frames instead of one
    // long one.
    co_await EndOfFrame{};
  }
  if (!self) co_return;

  if (!AnyPlayableCompleteClub(clubs, *collectionConfig)) {
    Log("Show Popup: scanAdvisePopup");
    if (CanvasGroup* cg = self->scanAdvisePopupCG.get()) {
      // The fade ends later, when the popup may no longer exist, so the callback holds a Ref. It
      // turns on input only at the end of the fade, undoing what HidePopup set at Start.
      Ref<CanvasGroup> popup = self->scanAdvisePopupCG;
      FadeAlphaGraphicUI::CrossFadeCanvasGroupFixed(*self, *cg, 1,
                                                    GSDashboardHandler::kPopupFadeSeconds, [popup] {
                                                      if (CanvasGroup* p = popup.get()) {
                                                        p->interactable = true;
                                                        p->blocksRaycasts = true;
                                                        p->alpha = 1;
                                                      }
                                                    });
    }
    // Outside the popup check, so the button is disabled even where no popup is assigned.
    if (Button* button = self->startGameButton.get()) button->interactable = false;
  }
  co_await EndOfFrame{};
}

}  // namespace

GSDashboardHandler::GSDashboardHandler() {
  Expose("CloseScanAdvisePopup", [this](const std::string&) { CloseScanAdvisePopup(); });
}

void GSDashboardHandler::Start() {
  if (!clubListContainer) LogError("GSDashboardHandler: No clubListContainer");
  if (!clubItemPrefab) LogError("GSDashboardHandler: No clubItemPrefab");
  if (!scanAdvisePopupCG) LogError("GSDashboardHandler: No scanAdvisePopupCG");
  if (!startGameButton) LogError("GSDashboardHandler: No startGameButton");
  if (CanvasGroup* cg = scanAdvisePopupCG.get()) HidePopup(*cg);
}

Routine GSDashboardHandler::Setup(std::shared_ptr<const GSGameConfigData> gameConfigData,
                                  std::shared_ptr<const GSCollectionConfigData> collectionConfig) {
  // The routine dereferences both without checking. A null game configuration thus becomes an
  // empty club list, which adds no tiles and ends with the popup.
  if (!gameConfigData) gameConfigData = std::make_shared<const GSGameConfigData>();
  if (!collectionConfig) collectionConfig = std::make_shared<const GSCollectionConfigData>();
  return SetupRoutine(Ref<GSDashboardHandler>(this), std::move(gameConfigData),
                      std::move(collectionConfig));
}

void GSDashboardHandler::CloseScanAdvisePopup() {
  CanvasGroup* cg = scanAdvisePopupCG.get();
  if (!cg) return;
  Ref<CanvasGroup> popup = scanAdvisePopupCG;
  // HidePopup waits for the end of the fade and then turns off input along with the alpha, so the
  // faded popup does not go on blocking the dashboard.
  FadeAlphaGraphicUI::CrossFadeCanvasGroupFixed(*this, *cg, 0, kPopupFadeSeconds, [popup] {
    if (CanvasGroup* p = popup.get()) HidePopup(*p);
  });
}

}  // namespace sp
