#include "engine/audio/mixer.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/audio/audio.h"

namespace sp {
namespace {

constexpr int kBlockFrames = 1024;  // output frames mixed at a time
constexpr int kInputFrames = 512;   // clip frames handed to the resampler at a time
// The fastest sinc converter: the mixer tests measure 75 dB and more against the best one, at half
// the medium converter's cost.
constexpr int kQuality = SRC_SINC_FASTEST;

}  // namespace

struct AudioMixer::Voice {
  SRC_STATE* src = nullptr;
  uint64_t serial = 0;  // the Start or Seek applied
  size_t inPos = 0;     // next clip frame for the resampler
  double playPos = 0;   // clip frames played
  bool ended = false;
};

AudioMixer::AudioMixer() = default;

AudioMixer::~AudioMixer() {
  Detach();
}

bool AudioMixer::Attach(int sampleRate, int channels) {
  if (sampleRate < kMinRate || sampleRate > kMaxRate || channels < 1 || channels > kMaxChannels)
    return false;
  Detach(detachedAt_);
  rate_ = sampleRate;
  channels_ = channels;
  voices_ = std::make_unique<Voice[]>(kVoices);
  for (int i = 0; i < kVoices; ++i) {
    int error = 0;
    voices_[i].src = src_new(kQuality, 2, &error);
    if (!voices_[i].src) {
      Detach();
      return false;
    }
    feedback_[i].appliedSerial = 0;
    feedback_[i].endedSerial = 0;
  }
  mix_.assign(size_t(kBlockFrames) * size_t(channels), 0.0f);
  voiceOut_.assign(size_t(kBlockFrames) * 2, 0.0f);
  voiceIn_.assign(size_t(kInputFrames) * 2, 0.0f);
  localVersion_ = 0;
  std::fill(std::begin(local_), std::end(local_), Control{});
  attached_ = true;
  return true;
}

double AudioMixer::heardUntil(double now) const {
  return attached() ? now : std::min(detachedAt_, now);
}

void AudioMixer::Detach(double gameTime) {
  detachedAt_ = gameTime;
  attached_ = false;
  // Render checks the flag after raising its own, so once it is down no Render is inside.
  while (rendering_) std::this_thread::yield();
  if (voices_)
    for (int i = 0; i < kVoices; ++i)
      if (voices_[i].src) src_delete(voices_[i].src);
  voices_.reset();
  retired_.clear();
}

int AudioMixer::Acquire() {
  for (int i = 0; i < kVoices; ++i)
    if (!taken_[i]) {
      taken_[i] = true;
      return i;
    }
  return -1;
}

void AudioMixer::Release(int voice) {
  if (voice < 0 || voice >= kVoices) return;
  taken_[voice] = false;
  controls_[voice] = Control{};
  if (clips_[voice]) retired_.push_back({version_ + 1, std::move(clips_[voice])});
  clips_[voice].reset();
  Publish();
}

void AudioMixer::Start(int voice, std::shared_ptr<const AudioClip> clip, double seconds, bool loop,
                       float volume) {
  if (voice < 0 || voice >= kVoices || !clip) return;
  if (clips_[voice] != clip && clips_[voice])
    retired_.push_back({version_ + 1, std::move(clips_[voice])});
  Control& c = controls_[voice];
  c.data = clip->data().data();
  c.channels = clip->channels();
  c.frames = clip->samples();
  c.rate = clip->frequency();
  c.active = c.frames > 0 && c.rate > 0 && (c.channels == 1 || c.channels == 2);
  c.loop = loop;
  c.volume = volume;
  c.seekSerial = nextSerial_++;
  c.seekFrame = std::clamp(seconds, 0.0, double(c.frames) / std::max(c.rate, 1)) * c.rate;
  clips_[voice] = std::move(clip);
  Publish();
}

void AudioMixer::Pause(int voice) {
  if (voice < 0 || voice >= kVoices) return;
  controls_[voice].active = false;
  Publish();
}

void AudioMixer::Seek(int voice, double seconds) {
  if (voice < 0 || voice >= kVoices || !controls_[voice].data) return;
  Control& c = controls_[voice];
  c.seekSerial = nextSerial_++;
  c.seekFrame = std::clamp(seconds * c.rate, 0.0, double(c.frames));
  Publish();
}

void AudioMixer::SetLoop(int voice, bool loop) {
  if (voice < 0 || voice >= kVoices || controls_[voice].loop == loop) return;
  controls_[voice].loop = loop;
  Publish();
}

void AudioMixer::SetVolume(int voice, float volume) {
  if (voice < 0 || voice >= kVoices || controls_[voice].volume == volume) return;
  controls_[voice].volume = volume;
  Publish();
}

double AudioMixer::Position(int voice) const {
  if (voice < 0 || voice >= kVoices) return 0;
  const Control& c = controls_[voice];
  if (c.rate <= 0) return 0;
  const Feedback& f = feedback_[voice];
  if (f.appliedSerial.load(std::memory_order_acquire) != c.seekSerial) return c.seekFrame / c.rate;
  return f.position.load(std::memory_order_acquire) / c.rate;
}

bool AudioMixer::Ended(int voice) const {
  if (voice < 0 || voice >= kVoices) return false;
  const Control& c = controls_[voice];
  return c.seekSerial != 0 &&
         feedback_[voice].endedSerial.load(std::memory_order_acquire) == c.seekSerial;
}

void AudioMixer::SetPaused(bool paused) {
  paused_ = paused;
}

void AudioMixer::Publish() {
  {
    std::lock_guard lock(lock_);
    std::copy(std::begin(controls_), std::end(controls_), std::begin(shared_));
    sharedVersion_ = ++version_;
  }
  // A clip is freed once Render has taken settings that no longer name it: the Render that used
  // it had finished before that one began.
  const uint64_t seen = seenVersion_.load(std::memory_order_acquire);
  std::erase_if(retired_, [seen](const Retired& r) { return r.version <= seen; });
}

void AudioMixer::TakeControls() {
  if (!lock_.try_lock()) return;  // the main thread is publishing: the last settings will do
  if (sharedVersion_ != localVersion_) {
    std::copy(std::begin(shared_), std::end(shared_), std::begin(local_));
    localVersion_ = sharedVersion_;
  }
  lock_.unlock();
  seenVersion_.store(localVersion_, std::memory_order_release);
}

bool AudioMixer::BeginRender() {
  rendering_ = true;
  if (!attached_) {
    rendering_ = false;
    return false;
  }
  TakeControls();
  return true;
}

void AudioMixer::Render(float* out, int frames) {
  if (!out || frames <= 0 || !BeginRender()) return;
  std::fill(out, out + size_t(frames) * size_t(channels_), 0.0f);
  if (!paused_) {
    for (int done = 0; done < frames; done += kBlockFrames)
      RenderBlock(out + size_t(done) * size_t(channels_), std::min(kBlockFrames, frames - done));
  }
  rendering_ = false;
}

void AudioMixer::Render(int16_t* out, int frames) {
  if (!out || frames <= 0 || !BeginRender()) return;
  const size_t ch = size_t(channels_);
  for (int done = 0; done < frames; done += kBlockFrames) {
    const int n = std::min(kBlockFrames, frames - done);
    std::fill(mix_.begin(), mix_.begin() + ptrdiff_t(size_t(n) * ch), 0.0f);
    if (!paused_) RenderBlock(mix_.data(), n);
    int16_t* to = out + size_t(done) * ch;
    for (size_t i = 0; i < size_t(n) * ch; ++i)
      to[i] = int16_t(std::lrint(std::clamp(mix_[i], -1.0f, 1.0f) * 32767.0f));
  }
  rendering_ = false;
}

void AudioMixer::RenderBlock(float* out, int frames) {
  for (int i = 0; i < kVoices; ++i) {
    const Control& c = local_[i];
    if (!c.data) continue;
    Voice& v = voices_[i];
    if (v.serial != c.seekSerial) {
      v.serial = c.seekSerial;
      v.inPos = std::min(size_t(c.seekFrame), c.frames);
      v.playPos = c.seekFrame;
      v.ended = false;
      src_reset(v.src);
      feedback_[i].position.store(v.playPos, std::memory_order_relaxed);
      feedback_[i].appliedSerial.store(v.serial, std::memory_order_release);
    }
    if (!c.active || v.ended) continue;
    RenderVoice(i, voiceOut_.data(), frames);
    const float volume = c.volume;
    const float* s = voiceOut_.data();
    if (channels_ == 1) {
      for (int f = 0; f < frames; ++f) out[f] += 0.5f * volume * (s[2 * f] + s[2 * f + 1]);
    } else {
      for (int f = 0; f < frames; ++f) {
        out[size_t(f) * size_t(channels_)] += volume * s[2 * f];
        out[size_t(f) * size_t(channels_) + 1] += volume * s[2 * f + 1];
      }
    }
  }
}

void AudioMixer::RenderVoice(int index, float* stereo, int frames) {
  const Control& c = local_[index];
  Voice& v = voices_[index];
  // Clip frames as stereo pairs, mono doubled.
  auto copyIn = [&](size_t from, size_t count, float* to) {
    if (c.channels == 2) {
      std::memcpy(to, c.data + from * 2, count * 2 * sizeof(float));
    } else {
      for (size_t k = 0; k < count; ++k) to[2 * k] = to[2 * k + 1] = c.data[from + k];
    }
  };
  int produced = 0;
  if (c.rate == rate_) {
    while (produced < frames) {
      if (v.inPos >= c.frames) {
        if (!c.loop) {
          v.ended = true;
          break;
        }
        v.inPos = 0;
      }
      size_t n = std::min(size_t(frames - produced), c.frames - v.inPos);
      copyIn(v.inPos, n, stereo + size_t(produced) * 2);
      v.inPos += n;
      produced += int(n);
    }
  } else {
    const double ratio = double(rate_) / c.rate;
    while (produced < frames) {
      if (v.inPos >= c.frames && c.loop) v.inPos = 0;
      const size_t count = std::min(c.frames - v.inPos, size_t(kInputFrames));
      copyIn(v.inPos, count, voiceIn_.data());
      SRC_DATA d{};
      d.data_in = voiceIn_.data();
      d.data_out = stereo + size_t(produced) * 2;
      d.input_frames = long(count);
      d.output_frames = long(frames - produced);
      d.end_of_input = !c.loop && v.inPos + count >= c.frames;
      d.src_ratio = ratio;
      if (src_process(v.src, &d) != 0) {
        v.ended = true;
        break;
      }
      v.inPos += size_t(d.input_frames_used);
      produced += int(d.output_frames_gen);
      if (d.input_frames_used == 0 && d.output_frames_gen == 0) {
        v.ended = d.end_of_input != 0;  // flushed to the last sample
        break;
      }
    }
  }
  std::fill(stereo + size_t(produced) * 2, stereo + size_t(frames) * 2, 0.0f);

  v.playPos += produced * double(c.rate) / rate_;
  if (c.loop && c.frames > 0) v.playPos = std::fmod(v.playPos, double(c.frames));
  if (v.ended || v.playPos > double(c.frames)) v.playPos = double(c.frames);
  feedback_[index].position.store(v.playPos, std::memory_order_release);
  if (v.ended) feedback_[index].endedSerial.store(v.serial, std::memory_order_release);
}

}  // namespace sp
