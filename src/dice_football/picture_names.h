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

}  // namespace sp
