#pragma once
// The scanner's documents: the host's configuration with the recognisable stickers and their
// media, the state message sent back to the host, and the recognition service's answer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/serialization_api.h"
#include "engine/base/ordered_dict.h"

namespace sp {

struct ScannerVideoData : JsonRecord<ScannerVideoData> {
  std::optional<std::string> url;  // loaded into the web view as it is
};

BOOST_DESCRIBE_STRUCT(ScannerVideoData, (), (url))

struct ScannerAudioData : JsonRecord<ScannerAudioData> {
  std::optional<std::string> url;  // an MPEG audio clip
  bool allow_download = true;      // shows the player's share controls
};

BOOST_DESCRIBE_STRUCT(ScannerAudioData, (), (url, allow_download))

struct ScannerWebData : JsonRecord<ScannerWebData> {
  std::optional<std::string> url;  // base address; the scanner appends its query parameters
};

BOOST_DESCRIBE_STRUCT(ScannerWebData, (), (url))

// When several are present, audio wins over video and video over web.
struct ScannerMediaData : JsonRecord<ScannerMediaData> {
  std::shared_ptr<ScannerVideoData> video;
  std::shared_ptr<ScannerAudioData> audio;
  std::shared_ptr<ScannerWebData> web;
};

BOOST_DESCRIBE_STRUCT(ScannerMediaData, (), (video, audio, web))

struct StickerDescriptionData : JsonRecord<StickerDescriptionData> {
  std::optional<std::string> sticker_id;
  std::optional<std::string> sticker_nr;   // reported as stickerId; half of the share label
  std::optional<std::string> purchase_id;  // the "sticker" parameter of web links
  std::optional<std::string> group_name;
  std::optional<std::string> group_type;
  std::optional<std::string> subject;
  std::shared_ptr<ScannerMediaData> media;  // none: the sticker counts as not found
};

BOOST_DESCRIBE_STRUCT(StickerDescriptionData, (),
                      (sticker_id, sticker_nr, purchase_id, group_name, group_type, subject, media))

struct ScannerConfigData : JsonRecord<ScannerConfigData> {
  std::optional<std::string> collectionId;
  std::optional<std::string> collectionName;
  std::optional<std::string> collectionCoverImage;
  // Keyed by the recognition service's item identifier, compared exactly.
  std::optional<OrderedDict<std::shared_ptr<StickerDescriptionData>>> mediaDict;
};

BOOST_DESCRIBE_STRUCT(ScannerConfigData, (),
                      (collectionId, collectionName, collectionCoverImage, mediaDict))

struct ScannerStateData : JsonRecord<ScannerStateData> {
  std::optional<std::string> currentState;  // "ScannerState_Init" ... "ScannerState_PlayWeb"
  std::optional<std::string> stickerId;     // only in the three "found" states
  std::optional<std::string> collection;
};

BOOST_DESCRIBE_STRUCT(ScannerStateData, (), (currentState, stickerId, collection))

// One match of the recognition service.
struct CatchoomIdData : JsonRecord<CatchoomIdData> {
  std::int32_t score = 0;
  std::optional<std::string> id;
};

BOOST_DESCRIBE_STRUCT(CatchoomIdData, (), (score, id))

using CatchoomIdList = std::vector<std::shared_ptr<CatchoomIdData>>;

// The recognition service answers a bare JSON array of matches, best first.
struct CatchoomResponseData {
  // Nothing for the JSON literal null. Throws JsonError for text that is not a JSON array of
  // match objects; an element may be null.
  static std::optional<CatchoomIdList> CreateFromJSON(std::string_view json);
};

}  // namespace sp
