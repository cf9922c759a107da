#include "dice_football/picture_names.h"

#include "engine/core/log.h"

namespace sp {

std::string PictureFileName(std::string_view url) {
  if (const auto end = url.find_first_of("?#"); end != std::string_view::npos)
    url = url.substr(0, end);
  // Past "scheme://authority" only the path is left.
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    const auto path = url.find('/', scheme + 3);
    url = path == std::string_view::npos ? std::string_view{} : url.substr(path);
  }
  const auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string PictureCacheName(const GSCollectionConfigData& collectionConfig,
                             std::string_view folder, const std::optional<std::string>& url) {
  return collectionConfig.collectionId.value_or("") + std::string(folder) +
         PictureFileName(url.value_or(""));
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
  downloader->PerformDownloadAsync(url.value_or(""), std::move(localFileName), std::move(fallback),
                                   maxHeight, std::move(callback));
}

}  // namespace sp
