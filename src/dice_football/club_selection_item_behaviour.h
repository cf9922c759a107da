#pragma once
// One tile of the club choice grid: the club's logo on its background, dimmed when the tile
// cannot be selected.
#include <functional>
#include <memory>

#include "dice_football/records.h"
#include "engine/core/object.h"
#include "engine/picture/texture.h"
#include "engine/ui/ui.h"

namespace sp {

class ClubSelectionItemBehaviour : public Component {
 public:
  SP_COMPONENT(ClubSelectionItemBehaviour)
  using SelectionCallback = std::function<void(std::shared_ptr<GSClubData>)>;

  static constexpr int kMaxHeight = 128;

  ClubSelectionItemBehaviour();  // exposes "OnItemSelection"

  Ref<Image> clubBackground;
  Ref<RawImage> clubImage;
  std::shared_ptr<Texture> textureFallback;
  std::shared_ptr<GSClubData> mGSClubData;
  SelectionCallback OnSelectionCallback;
  bool isEnabled = false;

  void Setup(std::shared_ptr<GSClubData> clubData,
             std::shared_ptr<const GSCollectionConfigData> collectionConfig, bool _isEnabled,
             SelectionCallback selectionCallback);
  // Bound to the tile's button.
  void OnItemSelection();

  // Builder of the tile template, for GameObject::MakeTemplate in the scene builder:
  //   prefab.MakeTemplate([fb](GameObject& g) { ClubSelectionItemBehaviour::BuildTemplate(g, fb);
  //   });
  // A square tile: background, logo and a button over the whole tile bound to OnItemSelection.
  static ClubSelectionItemBehaviour& BuildTemplate(GameObject& root,
                                                   std::shared_ptr<Texture> fallback);
};

}  // namespace sp
