#pragma once
// The dice football game's documents: the host's collection configuration, the remote game
// configuration and the state message sent back to the host.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/serialization_api.h"
#include "engine/base/ordered_dict.h"

namespace sp {

struct GSCollectionStickerData : JsonRecord<GSCollectionStickerData> {
  std::optional<std::string> progressive;
  std::optional<std::string> sticker_number;
  std::optional<std::string> title;
  std::optional<std::string> icon;
  std::optional<std::string> banner_mid;
  bool scanFlag = false;
};

BOOST_DESCRIBE_STRUCT(GSCollectionStickerData, (),
                      (progressive, sticker_number, title, icon, banner_mid, scanFlag))

struct GSCollectionConfigData : JsonRecord<GSCollectionConfigData> {
  std::optional<std::string> collectionId;
  std::optional<std::string> collectionName;
  std::optional<std::string> collectionCoverImage;
  std::optional<std::string> config_url;
  std::optional<std::string> country;
  // Keyed by each sticker's progressive.
  std::optional<OrderedDict<std::shared_ptr<GSCollectionStickerData>>> stickers;

  // Exact, case-sensitive match on the member name; nullptr for a missing id, a missing map or a
  // null entry.
  std::shared_ptr<GSCollectionStickerData> getCollectionStickerByID(
      const std::optional<std::string>& progressive) const;
};

BOOST_DESCRIBE_STRUCT(GSCollectionConfigData, (),
                      (collectionId, collectionName, collectionCoverImage, config_url, country,
                       stickers))

struct GSActionStickerData : JsonRecord<GSActionStickerData> {
  std::optional<std::string> id;
  // Score per die colour, indexed by the GSDiceColor value.
  std::optional<std::vector<std::int32_t>> actions_values;
};

BOOST_DESCRIBE_STRUCT(GSActionStickerData, (), (id, actions_values))

struct GSClubData : JsonRecord<GSClubData> {
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::string> logo;
  std::optional<std::vector<std::shared_ptr<GSActionStickerData>>> stickers;

  // True unless a sticker that the collection knows is not owned; stickers the collection lacks
  // are logged and skipped.
  bool isClubCompleded(const GSCollectionConfigData& collectionConfig) const;
};

BOOST_DESCRIBE_STRUCT(GSClubData, (), (name, color, logo, stickers))

struct GSGameConfigData : JsonRecord<GSGameConfigData> {
  // "[LANGUAGE]" in it stands for the language code.
  std::optional<std::string> instruction_url_placeholder;
  std::optional<OrderedDict<std::optional<std::string>>> country_language_mapping;
  // Shared: club identity is object identity.
  std::optional<std::vector<std::shared_ptr<GSClubData>>> clubs;
};

BOOST_DESCRIBE_STRUCT(GSGameConfigData, (),
                      (instruction_url_placeholder, country_language_mapping, clubs))

struct GSStateData : JsonRecord<GSStateData> {
  // The GSState member's name, never its number.
  std::optional<std::string> currentState;
};

BOOST_DESCRIBE_STRUCT(GSStateData, (), (currentState))

}  // namespace sp
