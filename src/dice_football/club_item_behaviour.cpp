/*
 * Fills one club tile from the club and collection records, and builds the tile's template.
 * BuildTemplate creates the panel, the logo and the sticker slots once and keeps references to
 * them in the component; Setup then looks each sticker up in the collection and starts the
 * downloads. The pictures begin transparent, and the download callbacks make them visible later,
 * so a tile is not finished when Setup returns.
 */
#include "dice_football/club_item_behaviour.h"

#include <string>

#include "dice_football/picture_names.h"
#include "engine/base/color.h"
#include "engine/core/log.h"
#include "engine/ui/ui_builder.h"
#include "localisation/rtl_layout.h"
#include "shared_ui/loading_indicator.h"

namespace sp {

// With a null club or collection the tile stays exactly as it was. Otherwise each part is
// optional: an unset background, logo or slot is passed over and the rest is still filled.
void ClubItemBehaviour::Setup(std::shared_ptr<const GSClubData> clubData,
                              std::shared_ptr<const GSCollectionConfigData> collectionConfig) {
  if (!clubData || !collectionConfig) {
    LogError("ClubItemBehaviour: Setup: no club or no collection");
    return;
  }
  if (Image* bg = background.get(); bg && clubData->color) {
    // Starts from the present colour and is assigned only when the text parses, so an unreadable
    // colour leaves the background alone.
    Color parsed = bg->color;
    if (ParseHtmlColor(*clubData->color, parsed)) bg->color = parsed;
  }

  if (RawImage* logo = clubImage.get()) {
    // The tint is read before the alpha is cleared, because the callback puts the same red, green
    // and blue back and chooses only the alpha: 1 for a complete club, 0.3 otherwise.
    const Color rgb = logo->color;
    logo->color.a = 0;
    ExpectPicture(logo, clubData->logo);
    Ref<RawImage> target = clubImage;
    DownloadPicture(clubData->logo, PictureCacheName(*collectionConfig, "/clubs/", clubData->logo),
                    textureFallback, kMaxHeight,
                    [target, rgb, clubData, collectionConfig](std::shared_ptr<Texture> picture) {
                      // The image is looked up again on arrival, since the tile may be gone by
                      // then. The captured club and collection pointers keep both records alive
                      // until completeness is worked out here.
                      RawImage* image = target.get();
                      if (!picture || !image) return;
                      const bool complete = clubData->isClubCompleded(*collectionConfig);
                      image->texture = std::move(picture);
                      image->color = Color{rgb.r, rgb.g, rgb.b, complete ? 1.0f : 0.3f};
                    });
  }

  if (!clubData->stickers) return;
  const auto& stickers = *clubData->stickers;
  for (std::size_t i = 0; i < stickers.size(); ++i) {
    const std::optional<std::string> id = stickers[i] ? stickers[i]->id : std::nullopt;
    // With 6 slots the seventh sticker has i = 6 and gets a null slot. The loop still looks it up,
    // so a sticker the collection lacks is logged even when it has no place on the tile.
    RawImage* slot = i < stickersImages.size() ? stickersImages[i].get() : nullptr;
    const auto sticker = collectionConfig->getCollectionStickerByID(id);
    if (!sticker) {
      LogError("GSClubSelectionHandler: SetupClubs: Missing Sticker By ID: " + id.value_or(""));
      if (slot) {
        slot->texture = textureFallback;
        slot->color.a = 1;
        ShowLoading(&slot->gameObject(), false);
      }
      continue;
    }
    if (!slot) continue;
    slot->color.a = 0;
    // A sticker the player has not got leaves its outline; one on its way shows the spinner.
    ShowLoading(&slot->gameObject(), sticker->scanFlag);
    if (sticker->scanFlag)
      ExpectPicture(slot, sticker->banner_mid);
    else
      ForgetPicture(slot);
    // Without scanFlag nothing is downloaded: the empty, transparent image lets the outline behind
    // it show.
    if (!sticker->scanFlag) {
      slot->texture = nullptr;
      continue;
    }
    Ref<RawImage> target = stickersImages[i];
    DownloadPicture(sticker->banner_mid,
                    PictureCacheName(*collectionConfig, "/stickers/small/", sticker->banner_mid),
                    textureFallback, kMaxHeight, [target](std::shared_ptr<Texture> picture) {
                      // The spinner stops before the picture is tested, so that a failed download
                      // does not leave it turning.
                      RawImage* image = target.get();
                      if (!image) return;
                      ShowLoading(&image->gameObject(), false);
                      if (!picture) return;
                      image->texture = std::move(picture);
                      image->color.a = 1;
                    });
  }
}

ClubItemBehaviour& ClubItemBehaviour::BuildTemplate(GameObject& root,
                                                    std::shared_ptr<Texture> fallback, int slots,
                                                    const SlotLook& look) {
  // Anchored to the parent's top left corner, with the centre half a tile away: 500 of 1000 across
  // and 98 of 196 down.
  SetRect(root, {{0, 1}, {0, 1}, {500, -98}, {1000, 196}});
  auto& item = root.AddComponent<ClubItemBehaviour>();
  item.textureFallback = std::move(fallback);
  item.background = &MakePanel(root, "Background", FullRect(), Color{0.85f, 0.85f, 0.87f, 1});
  item.clubImage = &MakeRawImage(root, "ClubLogo", {{0, 0.5f}, {0, 0.5f}, {80, 0}, {136, 136}},
                                 Color{1, 1, 1, 0});
  // The slots take what the logo leaves: 6 slots of 124 x 174 with 8 between them.
  GameObject& row = MakeRectObject(root, "Stickers", {{0, 0}, {1, 1}, {80, 0}, {-176, -16}});
  // Right to left, the logo leads from the right and the slots fill towards the left.
  item.clubImage->gameObject().AddComponent<RightToLeftLayout>();
  MakeComingPicture(*item.clubImage, look.crest);
  row.AddComponent<RightToLeftLayout>();
  // The row is 1000 - 176 = 824 wide and six slots need 6 x 124 + 5 x 8 = 784, so more default
  // slots would not fit. Slot i is centred at 62 + 132 x i: slot 2 at 326, covering 264 to 388.
  const float width = 124, gap = 8;
  for (int i = 0; i < slots; ++i) {
    const RectSpec place{
        {0, 0.5f}, {0, 0.5f}, {width / 2 + i * (width + gap), 0}, {width, width * 1.4f}};
    if (look.outline) {
      Image& outline = MakePanel(row, "Slot" + std::to_string(i), place, Color{1, 1, 1, 0.8f});
      outline.sprite = look.outline;
      outline.raycastTarget = false;
      outline.gameObject().AddComponent<RightToLeftLayout>();
    }
    RawImage& slot = MakeRawImage(row, "Sticker" + std::to_string(i), place, Color{1, 1, 1, 0});
    slot.gameObject().AddComponent<RightToLeftLayout>();
    MakeComingPicture(slot, look.sticker);
    if (look.ring) {
      MakeLoadingSpinner(slot.gameObject(), "Loading", 56, Color{1, 1, 1, 0.9f}, look.ring)
          .SetActive(false);
    }
    // Setup matches stickers to slots by index, so the slots must be added in the order they are
    // laid out.
    item.stickersImages.emplace_back(&slot);
  }
  return item;
}

}  // namespace sp
