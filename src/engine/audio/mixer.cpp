/*
 * Turns voice settings made on the main thread into mixed samples on the audio thread. Setters
 * edit controls_ and Publish copies the whole array to shared_ under a new version; BeginRender
 * takes that array into local_, and RenderBlock then adds what RenderVoice makes for each active
 * voice. Serial numbers tie the two sides together: a Start or Seek gets a new one, the audio
 * thread applies it once, and Position and Ended trust feedback that carries the same number.
 * Attach must succeed before Render has buffers and converters to work with.
 */
#include "engine/audio/mixer.h"

#include <samplerate.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/audio/audio.h"

namespace sp {
namespace {

constexpr int kBlockFrames = 1024;  // output frames mixed at a time
constexpr int kInputFrames = 512;   // clip frames handed to the resampler at a time

}  // namespace

struct AudioMixer::Voice {
  SRC_STATE* src[2] = {};  // for mono and stereo clips
  uint64_t serial = 0;     // the Start or Seek applied
  size_t inPos = 0;        // next clip frame for the resampler
  double playPos = 0;      // clip frames played
  bool ended = false;
  bool wrapped = false;    // looped since the Start or Seek
  bool onCache = false;    // playing the resampled copy
  bool laterPass = false;  // of the copy
  size_t cursor = 0;       // the next frame of its pass
};

AudioMixer::AudioMixer() = default;

AudioMixer::~AudioMixer() {
  Detach();
}

bool AudioMixer::Attach(int sampleRate, int channels) {
  if (sampleRate < kMinRate || sampleRate > kMaxRate || channels < 1 || channels > kMaxChannels)
    return false;
  // Passes the recorded time back in, since the default argument would replace it with 0.
  Detach(detachedAt_);
  if (rate_ != sampleRate) {  // no render runs now: the copies at the old rate can go
    for (int i = 0; i < kVoices; ++i) {
      cachedClips_[i].reset();
      controls_[i].cached = nullptr;
    }
    // shared_ still names the copies just dropped, so it is overwritten before attached_ lets a
    // Render in.
    Publish();
  }
  rate_ = sampleRate;
  channels_ = channels;
  voices_ = std::make_unique<Voice[]>(kVoices);
  for (int i = 0; i < kVoices; ++i) {
    for (int ch = 1; ch <= 2; ++ch) {
      int error = 0;
      voices_[i].src[ch - 1] = src_new(ResampleCache::kConverter, ch, &error);
      if (!voices_[i].src[ch - 1]) {
        Detach();
        return false;
      }
    }
    // The new voices start at serial 0 too, so a voice with a Start or Seek behind it applies that
    // again, and Position gives its seekFrame until then.
    feedback_[i].appliedSerial = 0;
    feedback_[i].endedSerial = 0;
  }
  mix_.assign(size_t(kBlockFrames) * size_t(channels), 0.0f);
  // Two channels are enough whatever the output has: Start leaves a clip with more than two
  // inactive.
  voiceOut_.assign(size_t(kBlockFrames) * 2, 0.0f);
  // Version 0 differs from whatever has been published, so the next TakeControls copies shared_
  // even if nothing changed since the last output.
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
  // Must come before the wait: with the flag still up, a new Render could enter after the loop and
  // use voices_ while it is freed.
  attached_ = false;
  // Render checks the flag after raising its own, so once it is down no Render is inside.
  while (rendering_) std::this_thread::yield();
  if (voices_)
    for (int i = 0; i < kVoices; ++i)
      for (SRC_STATE* src : voices_[i].src)
        if (src) src_delete(src);
  voices_.reset();
  // With no Render inside, nothing reads these clips, so they need not wait for seenVersion_.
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
  // The blank control has a null data pointer, which makes RenderBlock skip the voice, and serial
  // 0, which makes Ended false.
  controls_[voice] = Control{};
  Retire(voice);
  Publish();
}

// Stamps the clip with the version the next Publish will create, the first that no longer names
// it: at version_ 7 the stamp is 8, and the clip goes once seenVersion_ reaches 8. The caller must
// therefore change the control and call Publish afterwards.
void AudioMixer::Retire(int voice) {
  if (clips_[voice] || cachedClips_[voice])
    retired_.push_back({version_ + 1, std::move(clips_[voice]), std::move(cachedClips_[voice])});
  clips_[voice].reset();
  cachedClips_[voice].reset();
}

void AudioMixer::Start(int voice, std::shared_ptr<const AudioClip> clip, double seconds, bool loop,
                       float volume) {
  if (voice < 0 || voice >= kVoices || !clip) return;
  Control& c = controls_[voice];
  // A restart of the same clip keeps its resampled copy, which depends on the clip and the output
  // rate alone.
  if (clips_[voice] != clip) {
    Retire(voice);
    c.cached = nullptr;
  }
  c.data = clip->data().data();
  c.channels = clip->channels();
  c.frames = clip->samples();
  c.rate = clip->frequency();
  // RenderVoice relies on this: its loops would not end on a looped clip of no frames, it divides
  // by the rate, and it has converters for one and two channels.
  c.active = c.frames > 0 && c.rate > 0 && (c.channels == 1 || c.channels == 2);
  c.loop = loop;
  c.volume = volume;
  // A fresh number even for the same clip and position, so that a restart is noticed. Counting
  // starts at 1, which leaves 0 for a voice never started.
  c.seekSerial = nextSerial_++;
  // Clamped in seconds, then turned into frames: 5 s into a clip of 48000 frames at 24000 Hz
  // becomes 2 s, frame 48000, its end. The max avoids a division by zero.
  c.seekFrame = std::clamp(seconds, 0.0, double(c.frames) / std::max(c.rate, 1)) * c.rate;
  clips_[voice] = std::move(clip);
  TakeResampled(voice);
  Publish();
}

bool AudioMixer::TakeResampled(int voice) {
  Control& c = controls_[voice];
  // A clip already at the output's rate is copied straight from its data and needs no resampled
  // copy.
  if (!attached() || !clips_[voice] || c.cached || c.rate == rate_ || c.rate <= 0) return false;
  // The first request queues the work and gives null; the voice plays through its live converter
  // until a later Poll finds the copy.
  auto samples = resampled_.Get(clips_[voice], rate_);
  if (!samples) return false;
  c.cached = samples.get();
  cachedClips_[voice] = std::move(samples);
  return true;
}

void AudioMixer::Poll() {
  bool changed = false;
  // Publishes once for all the voices that changed, not once for each.
  for (int i = 0; i < kVoices; ++i) changed |= TakeResampled(i);
  if (changed) Publish();
}

void AudioMixer::FinishResampling() {
  resampled_.Flush();
  Poll();
}

void AudioMixer::Pause(int voice) {
  if (voice < 0 || voice >= kVoices) return;
  // The serial stays as it was, so the audio thread keeps the voice's place and its converter's
  // history.
  controls_[voice].active = false;
  Publish();
}

void AudioMixer::Seek(int voice, double seconds) {
  if (voice < 0 || voice >= kVoices || !controls_[voice].data) return;
  Control& c = controls_[voice];
  // Leaves active alone: a paused voice moves but stays paused. The new serial also clears an end
  // already reached.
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
  // Feedback under another serial belongs to an earlier Start or Seek, so the requested position
  // is given instead.
  if (f.appliedSerial.load(std::memory_order_acquire) != c.seekSerial) return c.seekFrame / c.rate;
  return f.position.load(std::memory_order_acquire) / c.rate;
}

bool AudioMixer::Ended(int voice) const {
  if (voice < 0 || voice >= kVoices) return false;
  const Control& c = controls_[voice];
  // Comparing serials keeps the end of an earlier playback from counting against a clip just
  // restarted.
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
    // The version changes under the same lock as the array, so the audio thread cannot pair a
    // number with the wrong settings.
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
  // Stored after the copy: from here Publish may free clips that only older settings named.
  seenVersion_.store(localVersion_, std::memory_order_release);
}

bool AudioMixer::BeginRender(int frames, size_t capacity) {
  // Raised before attached_ is read, while Detach lowers attached_ before it reads this. With both
  // sequentially consistent, at least one side sees the other; checking first would let Detach
  // free the voices in between.
  rendering_ = true;
  if (!attached_ || size_t(frames) * size_t(channels_) > capacity) {
    rendering_ = false;
    return false;
  }
  TakeControls();
  return true;
}

// SIZE_MAX lets the capacity check pass, so the caller must provide room for frames x channels
// samples.
void AudioMixer::Render(float* out, int frames) {
  Render(out, frames, SIZE_MAX);
}

void AudioMixer::Render(int16_t* out, int frames) {
  Render(out, frames, SIZE_MAX);
}

bool AudioMixer::Render(float* out, int frames, size_t capacity, bool silent) {
  if (!out || frames <= 0) return attached();
  if (!BeginRender(frames, capacity)) return false;
  std::fill(out, out + size_t(frames) * size_t(channels_), 0.0f);
  if (!paused_ && !silent) {
    for (int done = 0; done < frames; done += kBlockFrames)
      RenderBlock(out + size_t(done) * size_t(channels_), std::min(kBlockFrames, frames - done));
  }
  rendering_ = false;
  return true;
}

bool AudioMixer::Render(int16_t* out, int frames, size_t capacity, bool silent) {
  if (!out || frames <= 0) return attached();
  if (!BeginRender(frames, capacity)) return false;
  const size_t ch = size_t(channels_);
  // Works in blocks because mix_ holds kBlockFrames frames and must not grow on the audio thread.
  for (int done = 0; done < frames; done += kBlockFrames) {
    const int n = std::min(kBlockFrames, frames - done);
    std::fill(mix_.begin(), mix_.begin() + ptrdiff_t(size_t(n) * ch), 0.0f);
    if (!paused_ && !silent) RenderBlock(mix_.data(), n);
    int16_t* to = out + size_t(done) * ch;
    // Clamped before scaling, so loud mixes flatten at the limits and do not wrap: 1.5 becomes
    // 32767 and -1.5 becomes -32767.
    for (size_t i = 0; i < size_t(n) * ch; ++i)
      to[i] = int16_t(std::lrint(std::clamp(mix_[i], -1.0f, 1.0f) * 32767.0f));
  }
  rendering_ = false;
  return true;
}

void AudioMixer::RenderBlock(float* out, int frames) {
  for (int i = 0; i < kVoices; ++i) {
    const Control& c = local_[i];
    if (!c.data) continue;
    Voice& v = voices_[i];
    // Done before the active check, so a Seek on a paused voice is applied as well.
    if (v.serial != c.seekSerial) {
      v.serial = c.seekSerial;
      // The converter starts on a whole frame while playPos keeps the fraction: 1000.7 gives inPos
      // 1000.
      v.inPos = std::min(size_t(c.seekFrame), c.frames);
      v.playPos = c.seekFrame;
      v.ended = false;
      v.onCache = false;
      v.wrapped = false;
      // Clears the filter's history, which would otherwise let sound from the old position into
      // the new one.
      if (c.channels == 1 || c.channels == 2) src_reset(v.src[c.channels - 1]);
      // Position first, serial second with release: a reader that sees the new serial also sees a
      // position that belongs to it.
      feedback_[i].position.store(v.playPos, std::memory_order_relaxed);
      feedback_[i].appliedSerial.store(v.serial, std::memory_order_release);
    }
    if (!c.active || v.ended) continue;
    RenderVoice(i, voiceOut_.data(), frames);
    const float volume = c.volume;
    const float* s = voiceOut_.data();
    const size_t oc = size_t(channels_);
    if (c.channels == 1) {  // the same on left and right
      if (oc == 1) {
        for (int f = 0; f < frames; ++f) out[f] += volume * s[f];
      } else {
        for (int f = 0; f < frames; ++f) {
          out[size_t(f) * oc] += volume * s[f];
          out[size_t(f) * oc + 1] += volume * s[f];
        }
      }
    } else if (oc == 1) {
      // Halving the sum keeps two full-scale channels within full scale.
      for (int f = 0; f < frames; ++f) out[f] += 0.5f * volume * (s[2 * f] + s[2 * f + 1]);
    } else {
      for (int f = 0; f < frames; ++f) {
        out[size_t(f) * oc] += volume * s[2 * f];
        out[size_t(f) * oc + 1] += volume * s[2 * f + 1];
      }
    }
  }
}

// Fills `samples` from one of three sources: the resampled copy, the clip itself when the rates
// match, or the live converter. Each counts the frames it produced; what is left becomes silence,
// and the count moves playPos on.
void AudioMixer::RenderVoice(int index, float* samples, int frames) {
  const Control& c = local_[index];
  Voice& v = voices_[index];
  const size_t ch = size_t(c.channels);
  const double ratio = double(rate_) / c.rate;
  if (c.cached && !v.onCache) {  // from where the live resampler got to
    v.onCache = true;
    v.laterPass = v.wrapped;
    // Uses playPos, not inPos, because the converter may have taken in more than has been heard.
    // Clip frame 1000 at 24000 Hz is copy frame 2000 at 48000 Hz.
    v.cursor = size_t(std::llround(v.playPos * ratio));
  }
  int produced = 0;
  if (v.onCache) {
    const ResampleCache::Samples& r = *c.cached;
    while (produced < frames) {
      const size_t pass = v.laterPass ? r.loopFrames : r.frames;
      const float* from;
      size_t n = size_t(frames - produced);
      // The passes were made with the clip repeating, so their last frames already blend in its
      // start. A voice that does not loop leaves them at tailAt for the tail, which was flushed
      // into silence.
      if (!c.loop && v.cursor >= r.tailAt) {
        const size_t at = v.cursor - r.tailAt;
        if (at >= r.tailFrames) {
          v.ended = true;
          break;
        }
        from = r.Tail(c.channels) + at * ch;
        n = std::min(n, r.tailFrames - at);
      } else if (v.cursor >= pass) {
        // Past the end by what was heard beyond the clip, so the loop keeps time with playPos.
        const double over = v.playPos + produced / ratio - double(c.frames);
        v.laterPass = v.wrapped = true;
        v.cursor = std::min(size_t(std::llround(std::max(0.0, over) * ratio)), r.loopFrames - 1);
        continue;
      } else {
        from = (v.laterPass ? r.Later(c.channels) : r.First()) + v.cursor * ch;
        // Stops a voice that does not loop exactly at tailAt, so the next turn continues in the
        // tail.
        n = std::min(n, (c.loop ? pass : r.tailAt) - v.cursor);
      }
      std::memcpy(samples + size_t(produced) * ch, from, n * ch * sizeof(float));
      v.cursor += n;
      produced += int(n);
    }
  } else if (c.rate == rate_) {
    while (produced < frames) {
      if (v.inPos >= c.frames) {
        if (!c.loop) {
          v.ended = true;
          break;
        }
        v.inPos = 0;
        v.wrapped = true;
      }
      size_t n = std::min(size_t(frames - produced), c.frames - v.inPos);
      std::memcpy(samples + size_t(produced) * ch, c.data + v.inPos * ch, n * ch * sizeof(float));
      v.inPos += n;
      produced += int(n);
    }
  } else {
    SRC_STATE* src = v.src[ch - 1];
    while (produced < frames) {
      // Rewinds without src_reset, so the filter runs across the seam from the clip's end into its
      // start.
      if (v.inPos >= c.frames && c.loop) {
        v.inPos = 0;
        v.wrapped = true;
      }
      const size_t count = std::min(c.frames - v.inPos, size_t(kInputFrames));
      SRC_DATA d{};
      d.data_in = c.data + v.inPos * ch;
      d.data_out = samples + size_t(produced) * ch;
      d.input_frames = long(count);
      d.output_frames = long(frames - produced);
      // Set while looping, this would make the converter flush at the seam as if silence followed.
      d.end_of_input = !c.loop && v.inPos + count >= c.frames;
      d.src_ratio = ratio;
      if (src_process(src, &d) != 0) {
        v.ended = true;
        break;
      }
      // Advances by what was consumed, which can be less than was offered; the rest is offered
      // again.
      v.inPos += size_t(d.input_frames_used);
      produced += int(d.output_frames_gen);
      // No progress either way would repeat forever. It counts as the clip's end only if the
      // converter was told that no input follows.
      if (d.input_frames_used == 0 && d.output_frames_gen == 0) {
        v.ended = d.end_of_input != 0;  // flushed to the last sample
        break;
      }
    }
  }
  // RenderBlock mixes the full block, and the buffer still holds the samples of the voice before.
  std::fill(samples + size_t(produced) * ch, samples + size_t(frames) * ch, 0.0f);

  // Output frames back to clip frames: 1024 at 48000 Hz from a 24000 Hz clip are 512.
  v.playPos += produced * double(c.rate) / rate_;
  if (c.loop && c.frames > 0) v.playPos = std::fmod(v.playPos, double(c.frames));
  // The converter's tail and rounding can carry the count past the clip, or leave it short at the
  // end.
  if (v.ended || v.playPos > double(c.frames)) v.playPos = double(c.frames);
  feedback_[index].position.store(v.playPos, std::memory_order_release);
  // Stored after the position, so a main thread that sees the end also finds the final position.
  if (v.ended) feedback_[index].endedSerial.store(v.serial, std::memory_order_release);
}

}  // namespace sp
