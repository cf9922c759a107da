/*
 * Puts a chosen club into one half of the panel and clears the panel again. Both setters bundle
 * one side's references and hand them to FillHalf, so the two sides are filled by the same steps.
 * The references must be set beforehand, by Build here or by BuildPanel; Start merely logs the
 * ones that are missing. The logo can arrive after the setter has returned, through the download's
 * callback.
 */
#include "dice_football/gs_players_handler.h"

#include "dice_football/picture_names.h"
#include "engine/base/color.h"
#include "engine/core/log.h"
#include "engine/ui/ui_builder.h"
#include "localisation/localization_manager.h"

namespace sp {
namespace {

// Refers to the component's own fields and copies nothing, so it must not outlive the call it is
// made for.
struct Half {
  Ref<Image>& background;
  Ref<ClubPreviewHandler>& preview;
  Ref<RichTextLabel>& name;
  Ref<RawImage>& logo;
};

// Shared by both setters; the order of the fields in their braces decides which reference plays
// which part.
void FillHalf(const Half& half, const std::shared_ptr<Texture>& fallback,
              const std::shared_ptr<const GSClubData>& club,
              const std::shared_ptr<const GSCollectionConfigData>& collection) {
  // The check comes before the first change, so a half without its records keeps what it showed
  // before.
  if (!club || !collection) {
    LogError("GSPlayersHandler: no club or no collection");
    return;
  }
  if (ClubPreviewHandler* preview = half.preview.get()) preview->Setup(club, collection);
  // `parsed` starts as the present colour and is written back only after a successful parse, so a
  // club with no colour or a malformed one leaves the background as it was.
  if (Image* bg = half.background.get(); bg && club->color) {
    Color parsed = bg->color;
    if (ParseHtmlColor(*club->color, parsed)) bg->color = parsed;
  }
  if (LocalizationManager* manager = LocalizationManager::instance.get())
    manager->LocalizeInstanceWithString(half.name.get(), club->name.value_or(""));
  if (!half.logo) return;
  // The callback takes its own copy of the reference, because `half` is gone once the setter
  // returns.
  Ref<RawImage> logo = half.logo;
  DownloadPicture(club->logo, PictureCacheName(*collection, "/clubs/small/", club->logo), fallback,
                  GSPlayersHandler::kMaxHeight, [logo](std::shared_ptr<Texture> picture) {
                    // Looked up on arrival, since the image may be gone by then; a null picture
                    // leaves the present texture in place.
                    RawImage* image = logo.get();
                    if (picture && image) image->texture = std::move(picture);
                  });
}

}  // namespace

// Reports every unset reference on its own line and stops nothing: the panel goes on with the
// parts it has.
void GSPlayersHandler::Start() {
  if (!MyPlayerColorBackground) LogError("GSPlayersHandler: MyPlayerColorBackground missing");
  if (!OpponentPlayerColorBackground)
    LogError("GSPlayersHandler: OpponentPlayerColorBackground missing");
  if (!MyClubPreviewHandler) LogError("GSPlayersHandler: MyClubPreviewHandler missing");
  if (!OpponentClubPreviewHandler) LogError("GSPlayersHandler: OpponentClubPreviewHandler missing");
  if (!MyPlayerClubName) LogError("GSPlayersHandler: MyPlayerClubName missing");
  if (!OpponentPlayerClubName) LogError("GSPlayersHandler: OpponentPlayerClubName missing");
  if (!MyPlayerClubLogo) LogError("GSPlayersHandler: MyPlayerClubLogo missing");
  if (!OpponentPlayerClubLogo) LogError("GSPlayersHandler: OpponentPlayerClubLogo missing");
  if (!FallBackTexture) LogError("GSPlayersHandler: FallBackTexture missing");
}

void GSPlayersHandler::SetMyClub(std::shared_ptr<const GSClubData> clubData,
                                 std::shared_ptr<const GSCollectionConfigData> collectionConfig) {
  FillHalf({MyPlayerColorBackground, MyClubPreviewHandler, MyPlayerClubName, MyPlayerClubLogo},
           FallBackTexture, clubData, collectionConfig);
}

void GSPlayersHandler::SetOpponentClub(
    std::shared_ptr<const GSClubData> clubData,
    std::shared_ptr<const GSCollectionConfigData> collectionConfig) {
  FillHalf({OpponentPlayerColorBackground, OpponentClubPreviewHandler, OpponentPlayerClubName,
            OpponentPlayerClubLogo},
           FallBackTexture, clubData, collectionConfig);
}

// The user's background and both sticker rows stay as they are. The names go through the
// localisation manager and keep their text without one, while the logos and the grey need no
// manager.
void GSPlayersHandler::Reset() {
  LocalizationManager* manager = LocalizationManager::instance.get();
  if (manager) manager->LocalizeInstanceWithKey(MyPlayerClubName.get(), kMyClubNameKey);
  if (RawImage* logo = MyPlayerClubLogo.get()) logo->texture = nullptr;
  if (manager) manager->LocalizeInstanceWithKey(OpponentPlayerClubName.get(), kOpponentClubNameKey);
  if (RawImage* logo = OpponentPlayerClubLogo.get()) logo->texture = nullptr;
  if (Image* bg = OpponentPlayerColorBackground.get())
    bg->color = Color{118.0f / 255, 118.0f / 255, 118.0f / 255, 1};
}

GSPlayersHandler& GSPlayersHandler::Build(GameObject& root, std::shared_ptr<Texture> fallback) {
  auto& panel = root.AddComponent<GSPlayersHandler>();
  panel.FallBackTexture = fallback;
  // The same grey as in Reset, so a new opponent half and a reset one look alike.
  const Color grey{118.0f / 255, 118.0f / 255, 118.0f / 255, 1};
  // The references come in by address, so the lambda writes straight into the component's fields.
  auto half = [&](const std::string& name, float anchorX, Ref<Image>& background,
                  Ref<ClubPreviewHandler>& preview, Ref<RichTextLabel>& label,
                  Ref<RawImage>& logo) {
    // Anchors 0 to 0.5 and 0.5 to 1 split the root's width in two; the -12 makes a half that much
    // narrower and keeps the two apart.
    Image& bg = MakePanel(root, name, {{anchorX, 0}, {anchorX + 0.5f, 1}, {0, 0}, {-12, 0}}, grey);
    background = &bg;
    label = &MakeLabel(bg.gameObject(), "ClubName", TopRect(20, 70, 20), "", 44, Color{1, 1, 1, 1});
    logo =
        &MakeRawImage(bg.gameObject(), "ClubLogo", {{0.5f, 1}, {0.5f, 1}, {0, -170}, {128, 128}});
    // Stretches with the half but is 300 units shorter and moved down by 130, which keeps the
    // stickers below the name and the logo.
    GameObject& row =
        MakeRectObject(bg.gameObject(), "ClubPreview", {{0, 0}, {1, 1}, {0, -130}, {-40, -300}});
    preview = &ClubPreviewHandler::Build(row, fallback);
  };
  half("MyPlayer", 0, panel.MyPlayerColorBackground, panel.MyClubPreviewHandler,
       panel.MyPlayerClubName, panel.MyPlayerClubLogo);
  half("OpponentPlayer", 0.5f, panel.OpponentPlayerColorBackground,
       panel.OpponentClubPreviewHandler, panel.OpponentPlayerClubName,
       panel.OpponentPlayerClubLogo);
  return panel;
}

}  // namespace sp
