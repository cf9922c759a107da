/*
 * Derives a voice's position from game time instead of counting samples: the stored offset, plus
 * the time since startedAt while playing. Operations that change a playing voice's course store a
 * new offset and start time together, and Position and Ended both build on Played. Voice numbers
 * are indexes into voices_, so slots are reused and not erased.
 */
#include "engine/audio/game_time_clock.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"

namespace sp {

GameTimeClock::Voice* GameTimeClock::At(int voice) {
  return voice >= 0 && size_t(voice) < voices_.size() ? &voices_[size_t(voice)] : nullptr;
}

const GameTimeClock::Voice* GameTimeClock::At(int voice) const {
  return voice >= 0 && size_t(voice) < voices_.size() ? &voices_[size_t(voice)] : nullptr;
}

// Takes the first free slot, else adds one. Growing the vector keeps indexes valid but not
// pointers obtained from At.
int GameTimeClock::Acquire() {
  auto free = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.taken; });
  if (free == voices_.end()) free = voices_.insert(voices_.end(), Voice{});
  *free = Voice{};
  free->taken = true;
  return int(free - voices_.begin());
}

void GameTimeClock::Release(int voice) {
  if (Voice* v = At(voice)) *v = Voice{};
}

void GameTimeClock::Start(int voice, std::shared_ptr<const AudioClip> clip, double seconds,
                          bool loop, float) {
  Voice* v = At(voice);
  if (!v || !clip) return;
  v->playing = true;
  v->loop = loop;
  v->length = clip->length();
  // Past the end is allowed: a looping clip wraps, another has ended.
  v->offset = std::max(seconds, 0.0);
  v->startedAt = engine_.time();
}

void GameTimeClock::Pause(int voice) {
  Voice* v = At(voice);
  if (!v) return;
  // Read before playing is cleared, since Played ignores elapsed time once it is false.
  v->offset = Position(voice);
  v->playing = false;
}

void GameTimeClock::Seek(int voice, double seconds) {
  Voice* v = At(voice);
  if (!v) return;
  v->offset = std::clamp(seconds, 0.0, v->length);
  v->startedAt = engine_.time();
}

// A looping 2 s clip played for 5 s stands at 1 s. Without the new offset, switching the loop off
// would leave 5 s played and end it at once.
void GameTimeClock::SetLoop(int voice, bool loop) {
  Voice* v = At(voice);
  if (!v || v->loop == loop) return;
  // From where the old setting put it: a pass under way ends, or goes on, from there.
  v->offset = Position(voice);
  v->startedAt = engine_.time();
  v->loop = loop;
}

double GameTimeClock::Played(const Voice& v) const {
  return v.playing ? v.offset + (engine_.time() - v.startedAt) : v.offset;
}

double GameTimeClock::Position(int voice) const {
  const Voice* v = At(voice);
  if (!v) return 0;
  double played = Played(*v);
  if (v->loop && v->length > 0 && played >= v->length) return std::fmod(played, v->length);
  return std::min(played, v->length);
}

// A clip of zero length ends even when looping, as it has nothing to wrap.
bool GameTimeClock::Ended(int voice) const {
  const Voice* v = At(voice);
  return v && v->playing && !(v->loop && v->length > 0) && Played(*v) >= v->length;
}

}  // namespace sp
