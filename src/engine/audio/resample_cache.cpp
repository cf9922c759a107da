/*
 * Makes resampled copies of clips on a worker and keeps them by clip and output rate. Get records
 * an entry and posts a job; the job converts the clip twice, looped and alone, and Resample joins
 * the parts into one buffer. The job returns a closure that puts the result into entries_, and a
 * later Get hands it out. Jobs themselves stay away from entries_, which has no lock.
 */
#include "engine/audio/resample_cache.h"

#include <samplerate.h>

#include <algorithm>
#include <atomic>

#include "engine/audio/audio.h"

namespace sp {

// Live and cached playback must share one converter, or a voice would change its sound when it
// switches to the copy.
const int ResampleCache::kConverter = SRC_SINC_FASTEST;

namespace {

constexpr size_t kChunkFrames = 16384;  // between looks at the stop flag

// `frames` frames through one converter from a clean start, flushed at their end.
bool Convert(const float* in, size_t frames, int ch, double ratio, const std::atomic<bool>& stop,
             std::vector<float>& out) {
  int error = 0;
  std::unique_ptr<SRC_STATE, SRC_STATE* (*)(SRC_STATE*)> src(
      src_new(ResampleCache::kConverter, ch, &error), src_delete);
  if (!src) return false;
  // The 64 spare frames leave room for rounding and for what the flush yields.
  const size_t capacity = size_t(double(frames) * ratio) + 64;
  out.assign(capacity * size_t(ch), 0.0f);
  size_t done = 0, made = 0;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const size_t count = std::min(frames - done, kChunkFrames);
    SRC_DATA d{};
    d.data_in = in + done * size_t(ch);
    d.input_frames = long(count);
    d.data_out = out.data() + made * size_t(ch);
    d.output_frames = long(capacity - made);
    d.end_of_input = done + count >= frames;
    d.src_ratio = ratio;
    if (src_process(src.get(), &d) != 0) return false;
    done += size_t(d.input_frames_used);
    made += size_t(d.output_frames_gen);
    // An empty result after the last input means the filter is drained; a full buffer ends the
    // work too.
    if ((d.end_of_input && d.output_frames_gen == 0) || made >= capacity) break;
  }
  out.resize(made * size_t(ch));
  return true;
}

std::shared_ptr<ResampleCache::Samples> Resample(const AudioClip& clip, int rate,
                                                 const std::atomic<bool>& stop) {
  const int ch = clip.channels();
  const size_t n = clip.samples(), c = size_t(ch);
  // Too short to be worth it, and shorter than the filter's reach: such a clip resamples live.
  if (ch < 1 || ch > 2 || n < 64 || clip.frequency() <= 0) return nullptr;
  const double ratio = double(rate) / clip.frequency();
  // Looped: the clip over and over, enough beyond the second pass for the filter to see ahead.
  const size_t repeats = 2 + (4096 + n - 1) / n;
  std::vector<float> looped;
  looped.reserve(repeats * n * c);
  for (size_t i = 0; i < repeats; ++i)
    looped.insert(looped.end(), clip.data().begin(), clip.data().end());
  std::vector<float> loop, once;
  if (!Convert(looped.data(), repeats * n, ch, ratio, stop, loop) ||
      !Convert(clip.data().data(), n, ch, ratio, stop, once))
    return nullptr;
  const size_t first = size_t(std::llround(double(n) * ratio));
  // Rounded from the full length, not doubled from `first`, so the error does not add up: 105
  // frames from 44100 to 48000 Hz end at 114 and 229, which makes the later pass 115 frames.
  const size_t second = size_t(std::llround(double(2 * n) * ratio));
  const size_t flushed = once.size() / c;
  // The last 1024 frames, or half of a shorter pass: 48000 gives 46976, 1000 gives 500.
  const size_t tailAt = first - std::min<size_t>(1024, first / 2);
  // The copies below read up to `second` in one result and from tailAt in the other, so both must
  // reach that far.
  if (loop.size() / c < second || flushed < tailAt) return nullptr;
  auto out = std::make_shared<ResampleCache::Samples>();
  out->frames = first;
  out->loopFrames = second - first;
  out->tailAt = tailAt;
  out->tailFrames = flushed - tailAt;
  out->data.reserve((second + out->tailFrames) * c);
  // Both passes lie end to end, the layout that Later and Tail compute their offsets from.
  out->data.assign(loop.begin(), loop.begin() + ptrdiff_t(second * c));
  out->data.insert(out->data.end(), once.begin() + ptrdiff_t(tailAt * c), once.end());
  return out;
}

}  // namespace

ResampleCache::ResampleCache() = default;

ResampleCache::~ResampleCache() = default;

std::shared_ptr<const ResampleCache::Samples> ResampleCache::Get(
    const std::shared_ptr<const AudioClip>& clip, int rate) {
  if (!clip) return nullptr;
  worker_.RunFinished();
  // Dropped before the search, because a new clip can get the address of a freed one and would
  // match its key.
  std::erase_if(entries_, [](const Entry& e) { return e.clip.expired(); });
  for (const Entry& e : entries_)
    if (e.key == clip.get() && e.rate == rate) return e.samples;
  // Entered before the work is done, so further calls find it and post no second job. A failed
  // resample stays null here and is not tried again.
  entries_.push_back({clip, clip.get(), rate, nullptr});
  worker_.Post(
      [this, weak = std::weak_ptr(clip), rate](const std::atomic<bool>& stop) -> Worker::Finish {
        std::shared_ptr<const Samples> samples;
        if (auto clip = weak.lock()) samples = Resample(*clip, rate, stop);
        return [this, weak, rate, samples] {
          for (Entry& e : entries_)
            if (!e.clip.owner_before(weak) && !weak.owner_before(e.clip) && e.rate == rate)
              e.samples = samples;
        };
      });
  return nullptr;
}

void ResampleCache::Flush() {
  worker_.Wait();
}

std::size_t ResampleCache::Pending() const {
  return worker_.Pending();
}

}  // namespace sp
