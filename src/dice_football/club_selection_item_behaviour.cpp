/*
 * Runs one tile of the club choice: it shows the crest, tells assistive technology what the tile
 * is, and passes a press on to the owner. Setup must come first, since it stores the club, the
 * enabled state and the callback that OnItemSelection uses. The button from BuildTemplate calls
 * OnItemSelection, and so does the exposed operation of the same name.
 */
#include "dice_football/club_selection_item_behaviour.h"

#include "dice_football/picture_names.h"
#include "engine/core/log.h"
#include "engine/ui/ui_access.h"
#include "engine/ui/ui_builder.h"
#include "localisation/localized_notice.h"

namespace sp {

// The operation's text argument is ignored: the club comes from what Setup stored.
ClubSelectionItemBehaviour::ClubSelectionItemBehaviour() {
  Expose("OnItemSelection", [this](const std::string&) { OnItemSelection(); });
}

// The state, the callback and the spoken label are set before the check for missing images, so a
// tile without pictures can still be announced and chosen.
void ClubSelectionItemBehaviour::Setup(
    std::shared_ptr<GSClubData> clubData,
    std::shared_ptr<const GSCollectionConfigData> collectionConfig, bool _isEnabled,
    SelectionCallback selectionCallback) {
  isEnabled = _isEnabled;
  mGSClubData = std::move(clubData);
  OnSelectionCallback = std::move(selectionCallback);
  // The crest speaks as the club's name; a tile that cannot be chosen says so.
  auto* spoken = gameObject().GetComponent<AccessibleElement>();
  // Setup may run again on the same tile, so an element that is already there is reused.
  if (!spoken) spoken = &gameObject().AddComponent<AccessibleElement>();
  spoken->label = mGSClubData ? mGSClubData->name.value_or("") : "";
  spoken->disabled = !isEnabled;
  if (!clubImage || !clubBackground || !mGSClubData || !collectionConfig) return;

  clubImage->color.a = 0;
  // The crest the dashboard shows stands in at once; else the crest's shape.
  ExpectPicture(clubImage.get(), mGSClubData->logo, isEnabled ? 1.0f : 0.3f);
  Ref<RawImage> logo = clubImage;
  Ref<Image> background = clubBackground;
  // Copied so that the callback needs nothing from the component, which may be gone when the
  // picture arrives.
  const bool enabled = isEnabled;
  DownloadPicture(
      mGSClubData->logo, PictureCacheName(*collectionConfig, "/clubs/small/", mGSClubData->logo),
      textureFallback, kMaxHeight, [logo, background, enabled](std::shared_ptr<Texture> picture) {
        if (!picture) return;
        if (RawImage* image = logo.get()) {
          image->texture = std::move(picture);
          image->color = Color{1, 1, 1, enabled ? 1.0f : 0.3f};
        }
        if (Image* bg = background.get()) bg->color = Color{1, 1, 1, enabled ? 1.0f : 0.5f};
      });
}

// A press on a disabled tile is only logged here. The callback receives the same shared club
// object that Setup was given, not a copy.
void ClubSelectionItemBehaviour::OnItemSelection() {
  Log(std::string("ClubSelectionItemBehaviour: selected item. enabled: ") +
      (isEnabled ? "True" : "False"));
  if (isEnabled && OnSelectionCallback) OnSelectionCallback(mGSClubData);
}

ClubSelectionItemBehaviour& ClubSelectionItemBehaviour::BuildTemplate(
    GameObject& root, std::shared_ptr<Texture> fallback) {
  SetRect(root, CenterRect(0, 0, 300, 300));
  auto& item = root.AddComponent<ClubSelectionItemBehaviour>();
  item.textureFallback = std::move(fallback);
  item.clubBackground = &MakePanel(root, "Background", FullRect(), Color{1, 1, 1, 1});
  // Stretched over the tile but 40 smaller each way, which leaves a margin of 20 on each side: 260
  // x 260 in a tile of 300.
  item.clubImage =
      &MakeRawImage(root, "ClubLogo", {{0, 0}, {1, 1}, {0, 0}, {-40, -40}}, Color{1, 1, 1, 0});
  MakeComingPicture(*item.clubImage, item.textureFallback);
  Button& button = root.AddComponent<Button>();
  Ref<ClubSelectionItemBehaviour> self(&item);
  // Both handlers are called on a press, and isEnabled decides which one acts: this one selects an
  // enabled tile, the next shows the notice for a disabled one.
  button.onClick.push_back([self] {
    if (ClubSelectionItemBehaviour* tile = self.get()) tile->OnItemSelection();
  });
  // A greyed club says why it cannot be picked.
  button.onClick.push_back([self] {
    if (ClubSelectionItemBehaviour* tile = self.get(); tile && !tile->isEnabled)
      LocalizedNotice::ShowKey("dice_notice_club_incomplete");
  });
  return item;
}

}  // namespace sp
