#pragma once
// The grid of club tiles of the club choice. Every club gets a tile; clubs that cannot be
// chosen are dimmed, not left out.
#include <memory>

#include "dice_football/records.h"
#include "engine/core/object.h"

namespace sp {

class GSClubChoiceHandler;

class GSClubSelectionHandler : public Component {
 public:
  SP_COMPONENT(GSClubSelectionHandler)

  Ref<GameObject> clubListContainer;
  // Template; it or a child carries a ClubSelectionItemBehaviour. Copies are activated, so the
  // template itself may stay hidden.
  Ref<GameObject> clubItemPrefab;

  // A tile is enabled when its club is not `excludeThisClub`, is playable
  // (GSClubChoiceHandler::IsClubPlayable) and, with `onlyCompletedClubs`, complete. Tiles call
  // choiceHandler->SelectedClub while the choice handler exists.
  void SetupClubs(GSClubChoiceHandler* choiceHandler,
                  std::shared_ptr<const GSGameConfigData> gameConfigData,
                  std::shared_ptr<const GSCollectionConfigData> collectionConfig,
                  bool onlyCompletedClubs, std::shared_ptr<const GSClubData> excludeThisClub);
};

}  // namespace sp
