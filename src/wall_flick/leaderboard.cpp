#include "wall_flick/leaderboard.h"

#include <algorithm>
#include <utility>

#include "engine/base/json_codec.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/storage/preferences.h"

namespace sp {

Leaderboard::Leaderboard(std::string collectionId)
    : mCollectionId(std::move(collectionId)), mScoreKey(kScoreKeyPrefix + mCollectionId) {}

bool Leaderboard::IsLegacyCollection(const std::string& collectionId) {
  return collectionId == "lgcalbuma" || collectionId == "lgcalbumb" || collectionId == "lgcalbumc";
}

void Leaderboard::Load() {
  auto& preferences = Engine::Get().Service<Preferences>();
  if (preferences.HasKey(kLegacyKey) && IsLegacyCollection(mCollectionId)) {
    preferences.SetString(mScoreKey, preferences.GetString(kLegacyKey, "{}"));
    preferences.DeleteKey(kLegacyKey);
  }
  const std::string stored = preferences.GetString(mScoreKey, "{}");
  try {
    scoreData = HighScoresData::CreateFromJSON(stored);
  } catch (const JsonError& e) {
    // Left in place, the text would fail every later load and the collection could never be
    // played again; kept aside, it can still be looked at.
    const std::string backupKey = mScoreKey + kUnreadableSuffix;
    preferences.SetString(backupKey, stored);
    LogError("Leaderboard: Load: unreadable scores under \"" + mScoreKey + "\" kept as \"" +
             backupKey + "\", starting an empty list: " + e.what());
    scoreData = HighScoresData::CreateFromJSON("{}");
  }
  Log("Loaded: " + std::to_string(scoreData->scoreList->size()) + " scores");
}

void Leaderboard::AddScore(ScoreData data) {
  if (!scoreData || !scoreData->scoreList) return;
  auto& list = *scoreData->scoreList;
  list.push_back(std::make_shared<ScoreData>(std::move(data)));
  // Null entries of stored text sort last, so they are the first to be dropped.
  std::sort(list.begin(), list.end(),
            [](const std::shared_ptr<ScoreData>& a, const std::shared_ptr<ScoreData>& b) {
              if (!a || !b) return a && !b;
              return b->score < a->score;
            });
  list.resize(std::min(list.size(), kMaxScores));
}

void Leaderboard::Save() {
  if (!scoreData) return;
  Engine::Get().Service<Preferences>().SetString(mScoreKey, scoreData->ToJSON());
}

}  // namespace sp
