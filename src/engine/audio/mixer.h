#pragma once
// The mixer behind the host's sound output, the host's driver of AudioOutput: every playing
// voice, at its volume, resampled with libsamplerate to the host's rate and mixed into
// interleaved samples at the host's channel count. A clip at another rate is resampled once, on
// a worker (ResampleCache), and shared by every voice that plays it; until that is done the voice
// resamples as it plays, at the clip's own channel count, and then goes on from the same place in
// the resampled copy.
//
// Two threads: the main thread sets voices up (Attach, Acquire, Start, ...), the host's audio
// thread calls Render. Render never waits for the main thread and never allocates: the main
// thread publishes the voices' settings under a lock that Render only tries to take (when it is
// busy, Render keeps the settings it had), and the clips a voice plays stay alive until Render
// has taken the settings that no longer name them. Render reports back, for every voice, the
// position of the samples it has played and whether the clip ran out.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/audio_output.h"
#include "engine/audio/resample_cache.h"

namespace sp {

class AudioMixer final : public AudioOutput {
 public:
  static constexpr int kVoices = 32;
  static constexpr int kMinRate = 8000, kMaxRate = 192000, kMaxChannels = 8;

  AudioMixer();
  ~AudioMixer() override;
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // --- main thread ---
  // Output at this rate and channel count (mono is the average of left and right; beyond two,
  // the first two channels get left and right and the rest silence). False for a format outside
  // kMinRate..kMaxRate and 1..kMaxChannels. A second Attach changes the format.
  bool Attach(int sampleRate, int channels);
  // Waits for a Render under way to end; Render then writes nothing. `gameTime` is the engine's
  // time of the detach: sources go on in game time from there (heardUntil).
  void Detach(double gameTime = 0);
  bool attached() const { return attached_.load(std::memory_order_acquire); }
  bool isOpen() const override { return attached(); }
  double heardUntil(double now) const override;
  int sampleRate() const { return rate_; }
  int channels() const { return channels_; }

  int Acquire() override;
  void Release(int voice) override;
  void Start(int voice, std::shared_ptr<const AudioClip> clip, double seconds, bool loop,
             float volume) override;
  void Pause(int voice) override;
  void Seek(int voice, double seconds) override;
  void SetLoop(int voice, bool loop) override;
  void SetVolume(int voice, float volume) override;
  // The start position until Render has taken a Start or Seek, then the samples played.
  double Position(int voice) const override;
  bool Ended(int voice) const override;
  // Silence from every voice, positions held (the module paused by its host).
  void SetPaused(bool paused);
  // Once a frame: hands the voices the resampled clips the worker has finished.
  void Poll();
  // Waits for the worker's resamples and hands them over now.
  void FinishResampling();
  std::size_t PendingResamples() const { return resampled_.Pending(); }

  // --- the host's audio thread ---
  // Writes `frames` interleaved frames: the mix, or silence when nothing is attached.
  void Render(float* out, int frames);
  // The same as 16-bit integers, rounded and clipped.
  void Render(int16_t* out, int frames);
  // Into a buffer of `capacity` samples, silence when `silent` (positions hold). False, writing
  // nothing, when nothing is attached or the buffer holds fewer than frames x channels samples;
  // the channel count cannot change meanwhile.
  bool Render(float* out, int frames, size_t capacity, bool silent = false);
  bool Render(int16_t* out, int frames, size_t capacity, bool silent = false);

 private:
  struct Control {  // a voice as the main thread wants it
    const float* data = nullptr;
    size_t frames = 0;
    int channels = 0, rate = 0;
    bool active = false;  // playing, not paused
    bool loop = false;
    float volume = 1;
    uint64_t seekSerial = 0;  // a new Start or Seek
    double seekFrame = 0;
    const ResampleCache::Samples* cached = nullptr;  // the clip at the output's rate
  };
  struct Voice;  // what the audio thread keeps of a voice
  struct Feedback {
    std::atomic<uint64_t> appliedSerial{0};
    std::atomic<uint64_t> endedSerial{0};
    std::atomic<double> position{0};  // in frames of the clip
  };

  void Publish();
  void TakeControls();
  // Marks a render under way (detach waits for it to end) and takes the latest controls; false,
  // marking nothing, when no output is attached or `capacity` samples do not hold the frames.
  bool BeginRender(int frames, size_t capacity);
  void RenderBlock(float* out, int frames);
  // The voice's samples at the output's rate and the clip's channel count.
  void RenderVoice(int index, float* samples, int frames);
  // The resampled copy for the voice, when the worker has it; true when that changed its control.
  bool TakeResampled(int voice);

  std::atomic<bool> attached_{false};
  std::atomic<bool> rendering_{false};
  std::atomic<bool> paused_{false};
  int rate_ = 48000, channels_ = 2;
  double detachedAt_ = 0;

  // Main thread.
  Control controls_[kVoices];
  std::shared_ptr<const AudioClip> clips_[kVoices];
  bool taken_[kVoices] = {};
  uint64_t nextSerial_ = 1;
  uint64_t version_ = 0;
  std::shared_ptr<const ResampleCache::Samples> cachedClips_[kVoices];
  struct Retired {
    uint64_t version;
    std::shared_ptr<const AudioClip> clip;
    std::shared_ptr<const ResampleCache::Samples> cached;
  };
  void Retire(int voice);
  std::vector<Retired> retired_;

  // Handed over under the lock.
  std::mutex lock_;
  Control shared_[kVoices];
  uint64_t sharedVersion_ = 0;
  std::atomic<uint64_t> seenVersion_{0};

  // Audio thread.
  Control local_[kVoices];
  uint64_t localVersion_ = 0;
  std::unique_ptr<Voice[]> voices_;
  std::vector<float> mix_, voiceOut_;

  Feedback feedback_[kVoices];
  ResampleCache resampled_;
};

}  // namespace sp
