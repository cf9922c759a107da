#pragma once
// The top ten finished games of one collection, kept in the engine's preferences as the JSON text
// of a HighScoresData under "scores_" + collection identifier.
#include <memory>
#include <string>

#include "wall_flick/records.h"

namespace sp {

class Leaderboard {
 public:
  // Reads nothing yet.
  explicit Leaderboard(std::string collectionId);

  static constexpr const char* kLegacyKey = "leaderboard";
  static constexpr const char* kScoreKeyPrefix = "scores_";
  // Suffix of the key under which stored text that does not decode is kept.
  static constexpr const char* kUnreadableSuffix = "_unreadable";
  static constexpr std::size_t kMaxScores = 10;

  // Moves the legacy list for the three legacy collections, then reads this collection's list.
  // Stored text that does not decode is kept under mScoreKey + kUnreadableSuffix, logged as an
  // error, and the list starts empty, so one bad write cannot lock the game out for good.
  void Load();
  // Appends, sorts best first and keeps the first ten. Without a loaded list it does nothing.
  void AddScore(ScoreData data);
  // Writes the list under mScoreKey; without a loaded list it does nothing.
  void Save();
  // The live list (not a copy); empty until Load has run.
  std::shared_ptr<HighScoresData> getHighScores() const { return scoreData; }

  const std::string& collectionId() const { return mCollectionId; }
  const std::string& scoreKey() const { return mScoreKey; }
  static bool IsLegacyCollection(const std::string& collectionId);

  std::shared_ptr<HighScoresData> scoreData;

 private:
  std::string mCollectionId;
  std::string mScoreKey;
};

}  // namespace sp
