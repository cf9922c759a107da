#pragma once
// One club tile of the dashboard: the club's colour, its logo (faded until the user owns every
// sticker of the club) and the pictures of the club's stickers that the user owns.
//
// Stickers beyond the tile's picture slots are not shown (a slot index past the end of
// `stickersImages` counts as a slot that is not set); slots past the club's last sticker keep
// the template's empty look. A null action sticker counts as one the collection lacks.
#include <memory>
#include <vector>

#include "dice_football/records.h"
#include "engine/core/object.h"
#include "engine/picture/texture.h"
#include "engine/ui/ui.h"
#include "shared_ui/loading_indicator.h"

namespace sp {

class ClubItemBehaviour : public Component {
 public:
  SP_COMPONENT(ClubItemBehaviour)

  static constexpr int kDefaultSlots = 6;
  static constexpr int kMaxHeight = 128;

  std::vector<Ref<RawImage>> stickersImages;  // one slot per action sticker, in club order
  std::shared_ptr<Texture> textureFallback;   // missing stickers, failed downloads
  Ref<Image> background;
  Ref<RawImage> clubImage;

  void Setup(std::shared_ptr<const GSClubData> clubData,
             std::shared_ptr<const GSCollectionConfigData> collectionConfig);

  // Builder of the tile template, for GameObject::MakeTemplate in the scene builder:
  //   prefab.MakeTemplate([fb](GameObject& g) { ClubItemBehaviour::BuildTemplate(g, fb); });
  // Lays out a full-width tile (coloured background, logo on the left, a row of `slots`
  // sticker slots) and sets every reference; returns the tile's component. With a `look`, each
  // slot has an outline behind it and a spinner while its picture downloads.
  static ClubItemBehaviour& BuildTemplate(GameObject& root, std::shared_ptr<Texture> fallback,
                                          int slots = kDefaultSlots, const SlotLook& look = {});
};

}  // namespace sp
