#pragma once
// Cache names of the dice football pictures, and the download through the shared downloader.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dice_football/records.h"
#include "shared_ui/downloader_utils.h"

namespace sp {

class RawImage;

// The last segment of the address's path, without query or fragment and not unescaped (an
// escaped "/" stays inside the name): "http://h/a/logo.png?v=2" gives "logo.png".
std::string PictureFileName(std::string_view url);

// collectionId + folder + PictureFileName(url), e.g. folder "/clubs/small/".
std::string PictureCacheName(const GSCollectionConfigData& collectionConfig,
                             std::string_view folder, const std::optional<std::string>& url);

// Runs the download on DownloaderUtils::instance. Without a downloader it logs an error and
// delivers the fallback at once, so the caller's image still gets its placeholder.
void DownloadPicture(const std::optional<std::string>& url, std::string localFileName,
                     std::shared_ptr<Texture> fallback, int32_t maxHeight,
                     DownloaderUtils::Callback callback);

// A picture of `url` that some screen shows now, whatever size and cache name it came under
// (null when none does): shown at once while another size of it comes, as the dashboard's crest
// stands in for the club choice's smaller one.
std::shared_ptr<Texture> ShownPicture(const std::optional<std::string>& url);

// Stands over a picture's image, which stays clear until its picture comes: meanwhile it shows
// the same picture from another screen (ShownPicture) or, faintly, the shape of what is coming
// (a crest, a sticker's back), never a blank tile. Put on a child of the image, made before the
// image's other children.
class ComingPicture : public Component {
 public:
  SP_COMPONENT(ComingPicture)
  std::shared_ptr<Texture> shape;
  static constexpr float kShapeAlpha = 0.4f;
  // A download of `url` starts for the parent image; `alpha`: how the picture is to show.
  void Expect(const std::optional<std::string>& url, float alpha = 1);
  // Nothing comes (a sticker the player has not got).
  void Forget() { expected_.reset(); }
  void LateUpdate() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state

 private:
  std::optional<std::string> expected_;
  float alpha_ = 1;
};
// The stand-in under `image`, and the download it waits for (if the image has one).
RawImage& MakeComingPicture(RawImage& image, std::shared_ptr<Texture> shape);
void ExpectPicture(RawImage* image, const std::optional<std::string>& url, float alpha = 1);
void ForgetPicture(RawImage* image);

}  // namespace sp
