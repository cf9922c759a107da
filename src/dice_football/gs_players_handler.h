#pragma once
// The players panel of the club choice: for the user and the opponent, the club's name,
// colour, logo and sticker row.
#include <memory>

#include "dice_football/club_preview_handler.h"
#include "dice_football/records.h"
#include "engine/core/object.h"
#include "engine/picture/texture.h"
#include "engine/ui/ui.h"

namespace sp {
namespace dice {
struct ScreenKit;
}

class GSPlayersHandler : public Component {
 public:
  SP_COMPONENT(GSPlayersHandler)

  static constexpr int kMaxHeight = 128;
  static constexpr const char* kMyClubNameKey = "zoruzavedevide.clubselection.myclub.name";
  static constexpr const char* kOpponentClubNameKey =
      "zoruzavedevide.clubselection.opponentclub.name";

  Ref<Image> MyPlayerColorBackground;
  Ref<ClubPreviewHandler> MyClubPreviewHandler;
  Ref<RichTextLabel> MyPlayerClubName;
  Ref<RawImage> MyPlayerClubLogo;
  Ref<Image> OpponentPlayerColorBackground;
  Ref<ClubPreviewHandler> OpponentClubPreviewHandler;
  Ref<RichTextLabel> OpponentPlayerClubName;
  Ref<RawImage> OpponentPlayerClubLogo;
  std::shared_ptr<Texture> FallBackTexture;

  void Start() override;

  void SetMyClub(std::shared_ptr<const GSClubData> clubData,
                 std::shared_ptr<const GSCollectionConfigData> collectionConfig);
  void SetOpponentClub(std::shared_ptr<const GSClubData> clubData,
                       std::shared_ptr<const GSCollectionConfigData> collectionConfig);
  // Both names back to their placeholders, no logos, the opponent background grey.
  void Reset();

  // Lays out the panel in `root` (a RectTransform object): two halves side by side, each with
  // its background, name, logo and a sticker row of six slots; sets every reference and returns
  // the component it adds to `root`.
  static GSPlayersHandler& Build(GameObject& root, std::shared_ptr<Texture> fallback);
  // The game's own panel, "PlayersPanel" on the club choice screen: the halves side by side
  // under a "VS", each sticker row drawn 1.4 times as large; takes every reference
  // (gs_players_view.cpp).
  void BuildPanel(GameObject& screen, const dice::ScreenKit& kit);
};

}  // namespace sp
