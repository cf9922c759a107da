/*
 * Shows one club's stickers in a grid and can be refilled for another club. Build creates the
 * slots and their references, Start sets the shape of the area, and each Setup call assigns
 * stickers to slots by index, starts their downloads and clears the slots left over. Unlike the
 * dashboard tile, it downloads each sticker it finds without looking at scanFlag.
 */
#include "dice_football/club_preview_handler.h"

#include <string>

#include "dice_football/picture_names.h"
#include "engine/core/log.h"
#include "engine/ui/ui_builder.h"
#include "shared_ui/loading_indicator.h"

namespace sp {

// Sets the ratio again even though Build has set it, which covers an object whose fitter was not
// made by Build. Without a fitter the error is logged and the component still works.
void ClubPreviewHandler::Start() {
  if (auto* fitter = gameObject().GetComponent<AspectRatioFitter>())
    fitter->aspectRatio = kAspectRatio;
  else
    LogError("ClubPreviewHandler: aspectRatioFitter missing");
}

void ClubPreviewHandler::Setup(std::shared_ptr<const GSClubData> clubData,
                               std::shared_ptr<const GSCollectionConfigData> collectionConfig) {
  if (!clubData || !collectionConfig) {
    LogError("ClubPreviewHandler: Setup: no club or no collection");
    return;
  }
  // A club without a sticker list counts as having none, so the last loop empties the whole row. A
  // null club is different: it returns above and leaves the old pictures in place.
  const std::size_t count = clubData->stickers ? clubData->stickers->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& action = (*clubData->stickers)[i];
    const std::optional<std::string> id = action ? action->id : std::nullopt;
    RawImage* slot = i < stickersImages.size() ? stickersImages[i].get() : nullptr;
    const auto sticker = collectionConfig->getCollectionStickerByID(id);
    if (!sticker) {
      LogError("ClubPreviewHandler: Setup: Missing Sticker By ID: " + id.value_or(""));
      // The slot may still be transparent or spinning from an earlier club, so the fallback has to
      // reset the alpha and the spinner as well as the texture.
      if (slot) {
        slot->texture = textureFallback;
        slot->color.a = 1;
        ShowLoading(&slot->gameObject(), false);
      }
      continue;
    }
    const std::string localName =
        PictureCacheName(*collectionConfig, "/stickers/small/", sticker->banner_mid);
    if (!slot) continue;
    slot->color.a = 0;
    ShowLoading(&slot->gameObject(), true);
    ExpectPicture(slot, sticker->banner_mid);
    Ref<RawImage> target = stickersImages[i];
    DownloadPicture(sticker->banner_mid, localName, textureFallback, kMaxHeight,
                    [target](std::shared_ptr<Texture> picture) {
                      // The callback holds only a reference to the image, not the component, and
                      // does nothing if the image has been destroyed meanwhile.
                      RawImage* image = target.get();
                      if (!image) return;
                      ShowLoading(&image->gameObject(), false);
                      if (!picture) return;
                      image->texture = std::move(picture);
                      image->color.a = 1;
                    });
  }
  // A shorter club than the last one must not show the last one's pictures.
  for (std::size_t i = count; i < stickersImages.size(); ++i)
    if (RawImage* slot = stickersImages[i].get()) {
      // With 6 slots and a club of 4 stickers, this empties slots 4 and 5.
      slot->texture = nullptr;
      slot->color.a = 0;
      ShowLoading(&slot->gameObject(), false);
    }
}

ClubPreviewHandler& ClubPreviewHandler::Build(GameObject& root, std::shared_ptr<Texture> fallback,
                                              int slots, const SlotLook& look) {
  auto& fitter = root.AddComponent<AspectRatioFitter>();
  fitter.aspectMode = AspectRatioFitter::AspectMode::FitInParent;
  fitter.aspectRatio = kAspectRatio;
  auto& preview = root.AddComponent<ClubPreviewHandler>();
  preview.textureFallback = std::move(fallback);
  // More than three slots are split over two rows, rounding the columns up: 6 and 5 slots give 3
  // columns, 4 give 2. Up to three stay in one row, and the grid gets at least one column even for
  // zero slots.
  const int columns = slots > 3 ? (slots + 1) / 2 : slots;
  GridLayoutGroup& grid =
      MakeGrid(root, "Stickers", FullRect(), Vec2{100, 140}, Vec2{8, 8}, columns > 0 ? columns : 1);
  preview.gridLayout = &grid;
  for (int i = 0; i < slots; ++i) {
    RawImage& slot = MakeRawImage(grid.gameObject(), "Sticker" + std::to_string(i),
                                  CenterRect(0, 0, 100, 140), Color{1, 1, 1, 0});
    MakeComingPicture(slot, look.sticker);
    if (look.ring)
      MakeLoadingSpinner(slot.gameObject(), "Loading", 48, Color{1, 1, 1, 0.9f}, look.ring)
          .SetActive(false);
    preview.stickersImages.emplace_back(&slot);
  }
  return preview;
}

}  // namespace sp
