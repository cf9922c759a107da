#pragma once
// The row of sticker pictures of one club in the players panel.
//
// A club with more action stickers than slots shows its first stickers, one per slot; slots
// past the club's last sticker are emptied (no picture, transparent) so that they do not keep
// a previous club's pictures. A null action sticker counts as one the collection lacks.
#include <memory>
#include <vector>

#include "dice_football/records.h"
#include "engine/core/object.h"
#include "engine/picture/texture.h"
#include "engine/ui/ui.h"
#include "shared_ui/loading_indicator.h"

namespace sp {

class ClubPreviewHandler : public Component {
 public:
  SP_COMPONENT(ClubPreviewHandler)

  static constexpr float kAspectRatio = 1.125f;
  static constexpr int kMaxHeight = 128;

  std::vector<Ref<RawImage>> stickersImages;
  std::shared_ptr<Texture> textureFallback;
  Ref<GridLayoutGroup> gridLayout;  // not read

  // Gives the AspectRatioFitter on this object its ratio.
  void Start() override;
  void Setup(std::shared_ptr<const GSClubData> clubData,
             std::shared_ptr<const GSCollectionConfigData> collectionConfig);

  // Fills `root` (a RectTransform object) with an AspectRatioFitter, a grid and `slots` raw
  // images, and sets every reference; returns the component it adds to `root`. With a `look`,
  // each slot shows a spinner while its picture downloads.
  static ClubPreviewHandler& Build(GameObject& root, std::shared_ptr<Texture> fallback,
                                   int slots = 6, const SlotLook& look = {});
};

}  // namespace sp
