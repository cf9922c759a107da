/*
 * Rebuilds the club grid from scratch on each call: it empties the container, copies the template
 * once per club and works out whether that club may be picked. Nothing is remembered between
 * calls. A pick travels from the tile through one shared callback to the choice handler's
 * SelectedClub.
 */
#include "dice_football/gs_club_selection_handler.h"

#include <vector>

#include "dice_football/club_selection_item_behaviour.h"
#include "dice_football/gs_club_choice_handler.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {

void GSClubSelectionHandler::SetupClubs(
    GSClubChoiceHandler* choiceHandler, std::shared_ptr<const GSGameConfigData> gameConfigData,
    std::shared_ptr<const GSCollectionConfigData> collectionConfig, bool onlyCompletedClubs,
    std::shared_ptr<const GSClubData> excludeThisClub) {
  GameObject* container = clubListContainer.get();
  if (!container) {
    LogError("GSClubSelectionHandler: No clubListContainer");
    return;
  }
  // The pointers are copied first because destroying a child changes the list being walked.
  // Clearing comes before the checks below, so a missing template or configuration leaves an empty
  // grid, not old tiles.
  std::vector<GameObject*> children;
  for (const auto& child : container->children()) children.push_back(child.get());
  for (auto it = children.rbegin(); it != children.rend(); ++it) Engine::Get().Destroy(**it);

  GameObject* prefab = clubItemPrefab.get();
  if (!prefab) {
    LogError("GSClubSelectionHandler: No clubItemPrefab");
    return;
  }
  if (!gameConfigData || !gameConfigData->clubs) return;
  // An empty collection replaces a null one, since the loop dereferences it.
  if (!collectionConfig) collectionConfig = std::make_shared<const GSCollectionConfigData>();

  // One callback for the whole grid; it outlives neither the choice handler nor its purpose.
  Ref<GSClubChoiceHandler> handler(choiceHandler);
  auto callback = [handler](std::shared_ptr<GSClubData> club) {
    if (GSClubChoiceHandler* h = handler.get()) h->SelectedClub(std::move(club));
  };
  for (const auto& club : *gameConfigData->clubs) {
    if (!club) continue;
    const bool enabled = onlyCompletedClubs ? club->isClubCompleded(*collectionConfig) : true;
    GameObject& tile = Engine::Get().Instantiate(*prefab, container);
    tile.SetActive(true);
    auto* item = tile.GetComponentInChildren<ClubSelectionItemBehaviour>();
    if (!item) continue;
    // The exclusion compares pointers, so the excluded club must come from this same list. It
    // still gets a tile, only one that cannot be picked.
    const bool selectable = enabled && (!excludeThisClub || club != excludeThisClub) &&
                            GSClubChoiceHandler::IsClubPlayable(club.get());
    item->Setup(club, collectionConfig, selectable, callback);
  }
}

}  // namespace sp
