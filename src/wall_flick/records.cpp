/*
 * Makes dated score records and turns stored JSON into a score list.
 */
#include "wall_flick/records.h"

#include "engine/base/date_format.h"

namespace sp {

ScoreData ScoreData::Make(std::int32_t score, std::chrono::system_clock::time_point when) {
  ScoreData data;
  data.date = FormatDateUtc(when);
  data.score = score;
  return data;
}

std::shared_ptr<HighScoresData> HighScoresData::CreateFromJSON(std::string_view json) {
  auto data = SerializationAPI::Deserialize<HighScoresData>(json);
  if (!data) data = std::make_shared<HighScoresData>();
  // Leaderboard::Load takes the list's size unchecked, and AddScore drops the score when there is
  // no list.
  if (!data->scoreList) data->scoreList.emplace();
  return data;
}

}  // namespace sp
