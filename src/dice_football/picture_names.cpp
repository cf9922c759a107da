/*
 * Derives file names from picture addresses and keeps a record of the pictures still in use, so
 * one screen can borrow a picture from another while its own is loading. DownloadPicture wraps the
 * caller's callback to enter each real picture under its address, ShownPicture looks it up, and
 * ComingPicture asks again at every LateUpdate. MakeComingPicture has to run before ExpectPicture
 * or ForgetPicture can have an effect on an image.
 */
#include "dice_football/picture_names.h"

#include <map>
#include <utility>

#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_builder.h"

namespace sp {

std::string PictureFileName(std::string_view url) {
  if (const auto end = url.find_first_of("?#"); end != std::string_view::npos)
    url = url.substr(0, end);
  // Past "scheme://authority" only the path is left.
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    const auto path = url.find('/', scheme + 3);
    url = path == std::string_view::npos ? std::string_view{} : url.substr(path);
  }
  // A path that ends in a slash gives an empty name; text without a slash is returned whole.
  const auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string PictureCacheName(const GSCollectionConfigData& collectionConfig,
                             std::string_view folder, const std::optional<std::string>& url) {
  return collectionConfig.collectionId.value_or("") + std::string(folder) +
         PictureFileName(url.value_or(""));
}

namespace {

// Weak: a picture stays only as long as a screen shows it.
std::map<std::string, std::weak_ptr<Texture>>& Shown() {
  static std::map<std::string, std::weak_ptr<Texture>> shown;
  return shown;
}

void Remember(const std::string& url, const std::shared_ptr<Texture>& picture) {
  auto& shown = Shown();
  // Dead entries are swept out at each insertion, so the map does not grow with pictures long
  // gone.
  std::erase_if(shown, [](const auto& entry) { return entry.second.expired(); });
  shown[url] = picture;
}

}  // namespace

std::shared_ptr<Texture> ShownPicture(const std::optional<std::string>& url) {
  if (!url || url->empty()) return nullptr;
  const auto found = Shown().find(*url);
  // lock() gives null for an entry whose picture has died since the last sweep.
  return found == Shown().end() ? nullptr : found->second.lock();
}

// A missing address is stored as an empty string, which still counts as waiting and shows the
// shape; Forget empties the optional instead. The direct LateUpdate call makes the change visible
// without waiting for the next frame.
void ComingPicture::Expect(const std::optional<std::string>& url, float alpha) {
  expected_ = url.value_or("");
  alpha_ = alpha;
  LateUpdate();
}

void ComingPicture::LateUpdate() {
  auto* own = gameObject().GetComponent<RawImage>();
  GameObject* parent = gameObject().parent();
  const RawImage* image = parent ? parent->GetComponent<RawImage>() : nullptr;
  if (!own) return;
  if (image && image->texture && image->color.a > 0) expected_.reset();
  if (!expected_) {
    own->color.a = 0;
    // Letting go of the texture matters: a borrowed picture held here would stay alive in the
    // record.
    own->texture = nullptr;
    return;
  }
  if (std::shared_ptr<Texture> shown = ShownPicture(*expected_)) {
    own->texture = std::move(shown);
    own->color.a = alpha_;
  } else {
    own->texture = shape;
    own->color.a = shape ? kShapeAlpha : 0;
  }
}

RawImage& MakeComingPicture(RawImage& image, std::shared_ptr<Texture> shape) {
  RawImage& own = MakeRawImage(image.gameObject(), "Coming", FullRect(), Color{1, 1, 1, 0});
  // Lets touches pass through to what lies beneath.
  own.raycastTarget = false;
  own.gameObject().AddComponent<ComingPicture>().shape = std::move(shape);
  return own;
}

void ExpectPicture(RawImage* image, const std::optional<std::string>& url, float alpha) {
  if (GameObject* child = image ? image->gameObject().FindChild("Coming") : nullptr)
    if (auto* coming = child->GetComponent<ComingPicture>()) coming->Expect(url, alpha);
}

void ForgetPicture(RawImage* image) {
  if (GameObject* child = image ? image->gameObject().FindChild("Coming") : nullptr)
    if (auto* coming = child->GetComponent<ComingPicture>()) coming->Forget();
}

void DownloadPicture(const std::optional<std::string>& url, std::string localFileName,
                     std::shared_ptr<Texture> fallback, int32_t maxHeight,
                     DownloaderUtils::Callback callback) {
  DownloaderUtils* downloader = DownloaderUtils::instance.get();
  if (!downloader) {
    LogError("DownloaderUtils: no instance for " + localFileName);
    if (callback) callback(std::move(fallback));
    return;
  }
  const std::string address = url.value_or("");
  // `fallback` is copied into the lambda because the download call below moves the parameter away.
  DownloaderUtils::Callback remembering =
      [address, fallback, callback = std::move(callback)](std::shared_ptr<Texture> picture) {
        // The fallback is kept out of the record, or ShownPicture would hand out a placeholder as
        // the real picture.
        if (picture && picture != fallback && !address.empty()) Remember(address, picture);
        if (callback) callback(std::move(picture));
      };
  downloader->PerformDownloadAsync(address, std::move(localFileName), std::move(fallback),
                                   maxHeight, std::move(remembering));
}

}  // namespace sp
