/*
 * Looks up stickers in the collection and tells from their scan flags whether a club is complete.
 */
#include "dice_football/records.h"

#include "engine/core/log.h"

namespace sp {

std::shared_ptr<GSCollectionStickerData> GSCollectionConfigData::getCollectionStickerByID(
    const std::optional<std::string>& progressive) const {
  if (!progressive || !stickers) return nullptr;
  const auto* found = stickers->Find(*progressive);
  return found ? *found : nullptr;
}

bool GSClubData::isClubCompleded(const GSCollectionConfigData& collectionConfig) const {
  if (!stickers) return true;
  for (const auto& actionSticker : *stickers) {
    // A null entry yields no id, so the lookup finds nothing and the entry is logged with an empty
    // id and passed over.
    const std::optional<std::string> id = actionSticker ? actionSticker->id : std::nullopt;
    const auto sticker = collectionConfig.getCollectionStickerByID(id);
    if (!sticker) {
      LogError("GSClubData: Missing Sticker By ID: " + id.value_or(""));
      continue;
    }
    if (!sticker->scanFlag) return false;
  }
  return true;
}

}  // namespace sp
