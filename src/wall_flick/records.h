#pragma once
// The wall-flick game's documents: the host's configuration, the state message sent back to the
// host and the leaderboard kept in the preferences.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/serialization_api.h"

namespace sp {

// One card.
struct StickerData : JsonRecord<StickerData> {
  std::optional<std::string> stickerURL;   // missing or empty: the card keeps the template look
  std::optional<std::string> stickerName;  // file name of the picture in the image cache folder
};

BOOST_DESCRIBE_STRUCT(StickerData, (), (stickerURL, stickerName))

struct GameConfigData : JsonRecord<GameConfigData> {
  std::optional<std::string> collectionId;
  std::optional<std::string> collectionName;
  std::optional<std::string> collectionCoverImage;
  std::int32_t scanThreshold = 0;  // fewer cards than this: no play
  // Play order; an entry may be null.
  std::optional<std::vector<std::shared_ptr<StickerData>>> stickerList;
};

BOOST_DESCRIBE_STRUCT(GameConfigData, (),
                      (collectionId, collectionName, collectionCoverImage, scanThreshold,
                       stickerList))

// One finished game.
struct ScoreData : JsonRecord<ScoreData> {
  std::optional<std::string> date;  // "dd MMM yyyy", UTC
  std::int32_t score = 0;

  // A game that ended at `when` (now by default) with this score.
  static ScoreData Make(std::int32_t score, std::chrono::system_clock::time_point when =
                                                std::chrono::system_clock::now());
};

BOOST_DESCRIBE_STRUCT(ScoreData, (), (date, score))

struct HighScoresData : JsonRecord<HighScoresData> {
  // Best first; at most 10 once a score has been added. Stored text may hold null entries.
  std::optional<std::vector<std::shared_ptr<ScoreData>>> scoreList;

  // Always a record with a list: a missing or null list, and the JSON literal null, read as an
  // empty one. Malformed text throws JsonError.
  static std::shared_ptr<HighScoresData> CreateFromJSON(std::string_view json);
};

BOOST_DESCRIBE_STRUCT(HighScoresData, (), (scoreList))

// The state message: the controller's state by member name and the collection's leaderboard.
struct GameStateData : JsonRecord<GameStateData> {
  std::optional<std::string> currentState;  // "GameState_Init" ... "GameState_GameOver"
  std::shared_ptr<HighScoresData> scores;
};

BOOST_DESCRIBE_STRUCT(GameStateData, (), (currentState, scores))

}  // namespace sp
