#pragma once
// Clips resampled once to an output rate, on a worker thread, at their own channel count, and
// shared by every voice that plays them: the mixer's audio thread then only copies samples. A
// clip's entry goes when the last holder of the clip lets it go. Main thread, but for the worker.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/worker.h"

namespace sp {

class AudioClip;

class ResampleCache {
 public:
  // The clip as the mixer's converter would play it from its start (a first pass), as it goes on
  // once looped (a later pass), and its last frames flushed to the end for a voice that does not
  // loop. Interleaved at the clip's channel count.
  struct Samples {
    std::vector<float> data;     // the first pass, a later pass, the tail
    std::size_t frames = 0;      // of the first pass
    std::size_t loopFrames = 0;  // of a later pass
    std::size_t tailAt = 0;  // the frame of a pass where a voice that does not loop takes the tail
    std::size_t tailFrames = 0;
    const float* First() const { return data.data(); }
    const float* Later(int channels) const { return data.data() + frames * size_t(channels); }
    const float* Tail(int channels) const {
      return data.data() + (frames + loopFrames) * size_t(channels);
    }
  };

  // The converter, the mixer's own too.
  static const int kConverter;

  ResampleCache();
  ~ResampleCache();
  ResampleCache(const ResampleCache&) = delete;
  ResampleCache& operator=(const ResampleCache&) = delete;

  // The clip at `rate`; null while the worker makes it (asked for by the first call) or when it
  // could not be made.
  std::shared_ptr<const Samples> Get(const std::shared_ptr<const AudioClip>& clip, int rate);
  // Waits until every resample asked for is done.
  void Flush();
  // Resamples asked for and not yet done.
  std::size_t Pending() const;

 private:
  struct Entry {
    std::weak_ptr<const AudioClip> clip;
    const AudioClip* key = nullptr;
    int rate = 0;
    std::shared_ptr<const Samples> samples;  // null until made, or when it cannot be
  };

  std::vector<Entry> entries_;
  Worker worker_;  // last: it stops, and runs what it finished, before the entries go
};

}  // namespace sp
