#pragma once
// MPEG audio clips, decoded with mpg123, and the audio source that plays them in game time.
//
// Two ways to decode: AudioClip::Decode works at once on the calling thread; AudioService hands
// the bytes to its worker thread, and the clip reads Loading until the update phase of a frame
// after the worker finished. So a routine that polls a clip sees it change only between frames.
//
// A source plays on an audio output (audio_output.h). Sound reaches a device only through the
// host: once the host attaches its output to the service's mixer (AudioMixer), every playing
// source is mixed into what the host's audio thread pulls, and a source's position (time(),
// timeSamples()) and its end follow the samples played. Without an output a source plays on the
// game-time clock (GameTimeClock) and keeps its position in game time, so pausing the game's frame
// rate slows nothing down and scripted runs stay deterministic.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/game_time_clock.h"
#include "engine/audio/mixer.h"
#include "engine/base/enum_name.h"
#include "engine/core/object.h"
#include "engine/core/worker.h"
#include "engine/net/http.h"

namespace sp {

class Engine;

enum class AudioDataLoadState { Unloaded, Loading, Loaded, Failed };
BOOST_DESCRIBE_ENUM(AudioDataLoadState, Unloaded, Loading, Loaded, Failed)

const char* AudioDataLoadStateName(AudioDataLoadState state);

// Longer streams fail to decode rather than take gigabytes of samples.
inline constexpr double kMaxClipSeconds = 600;

// What the decoder makes of a byte stream.
struct AudioDecodeResult {
  bool ok = false;
  std::string error;  // why not ok
  int channels = 0;
  int frequency = 0;        // samples per second, per channel
  std::vector<float> data;  // interleaved, -1..1
};

// MPEG 1/2/2.5 audio, layers I to III, with or without ID3 tags; encoder delay and padding that
// the stream declares are trimmed. `cancel`, when given and set, ends a long decode early (not ok).
AudioDecodeResult DecodeMpegAudio(std::span<const uint8_t> bytes,
                                  const std::atomic<bool>* cancel = nullptr);

class AudioClip {
 public:
  explicit AudioClip(std::string name = {}) : name_(std::move(name)) {}

  // Decoded before they return: the clip is Loaded or Failed.
  static std::shared_ptr<AudioClip> Decode(std::span<const uint8_t> bytes, std::string name = {});
  // Failed (not an exception) when the file cannot be read.
  static std::shared_ptr<AudioClip> DecodeFile(const std::string& path);

  const std::string& name() const { return name_; }
  AudioDataLoadState loadState() const { return loadState_; }
  // Why the clip Failed; empty otherwise.
  const std::string& error() const { return error_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Per channel.
  std::size_t samples() const { return channels_ > 0 ? data_.size() / size_t(channels_) : 0; }
  // Seconds.
  double length() const { return frequency_ > 0 ? double(samples()) / frequency_ : 0; }
  // Interleaved, -1..1; empty unless Loaded.
  const std::vector<float>& data() const { return data_; }
  // The same samples as 16-bit integers, rounded and clipped.
  std::vector<int16_t> GetInt16() const;

 private:
  friend class AudioService;
  void MarkLoading();
  void Apply(AudioDecodeResult&& result);

  std::string name_;
  AudioDataLoadState loadState_ = AudioDataLoadState::Unloaded;
  std::string error_;
  int channels_ = 0;
  int frequency_ = 0;
  std::vector<float> data_;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

// A download whose body becomes an audio clip, made by AudioService::GetAudioClip.
class AudioClipDownload {
 public:
  const HttpRequestPtr& request() const { return request_; }
  // The request is done and, when an answer arrived, its decode is finished too.
  bool isDone() const { return done_; }
  // Made once an answer arrived (an HTTP error's body included, which then fails to decode);
  // empty after a network error.
  const AudioClipPtr& clip() const { return clip_; }

 private:
  friend class AudioService;
  HttpRequestPtr request_;
  AudioClipPtr clip_;
  bool done_ = false;
};

using AudioClipDownloadPtr = std::shared_ptr<AudioClipDownload>;

// Background decoding for the engine (a Service of the engine). Main thread only.
class AudioService {
 public:
  explicit AudioService(Engine& engine);
  ~AudioService();
  AudioService(const AudioService&) = delete;
  AudioService& operator=(const AudioService&) = delete;

  // The clip is Loading until a later frame's update phase publishes the worker's result.
  AudioClipPtr LoadClip(std::vector<uint8_t> bytes, std::string name = {});
  // GET through the engine's HttpService; the body is decoded as above.
  AudioClipDownloadPtr GetAudioClip(const std::string& url);
  // Waits for the worker to finish every queued decode and publishes the results now.
  void Flush();
  // Decodes queued or running, and downloads not yet done.
  std::size_t Pending() const;

  // The host's output; shared, so the host's audio thread and the sources may outlive the
  // service's teardown order.
  AudioMixer& mixer() { return *mixer_; }
  const std::shared_ptr<AudioMixer>& sharedMixer() const { return mixer_; }
  // Silence while the module is paused by its host; positions hold.
  void SetPaused(bool paused) { mixer_->SetPaused(paused); }

  // Where sources play: the first open output, the host's mixer before the game-time clock.
  AudioOutput& output();
  // A voice on the first open output that has one free (the clock always has), and its output.
  std::pair<AudioOutput*, int> AcquireVoice();

 private:
  void Publish();

  Engine& engine_;
  std::shared_ptr<AudioMixer> mixer_ = std::make_shared<AudioMixer>();
  GameTimeClock clock_;
  AudioOutput* const outputs_[2] = {mixer_.get(), &clock_};
  std::unique_ptr<Worker> worker_;
  std::vector<AudioClipDownloadPtr> downloads_;
};

// Plays one clip. Play starts from time() unless the source is playing, when it starts again from
// the beginning; Stop and the end of the clip return time() to 0, Pause keeps it. A clip that is
// not Loaded does not play. Disabling the source stops it.
class AudioSource : public Component {
 public:
  SP_COMPONENT(AudioSource)

  const AudioClipPtr& clip() const { return clip_; }
  // Stops what was playing.
  void SetClip(AudioClipPtr clip);
  bool loop = false;
  float volume = 1;

  void Play();
  void Pause();
  void UnPause();
  void Stop();
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // Playback position in seconds, 0..clip length.
  double time() const;
  void SetTime(double seconds);
  // Position in samples per channel.
  std::size_t timeSamples() const;

  void Update() override;
  // A voice plays on, and ends, with time.
  double NextFrameIn() const override { return isPlaying() ? 0 : kNoFrame; }
  void OnDisable() override;
  void OnDestroy() override;
  void DumpState(boost::json::object& out) const override;

 private:
  double Now() const;
  double Length() const;
  AudioService& Service() const;
  // A voice for playing, when the source has none.
  void TakeVoice() const;
  // Onto the output sources play on now, with the position heard so far, when that changed.
  void Sync() const;
  // Ends playback that ran past the end (a looping clip wraps on its output).
  void Settle() const;

  AudioClipPtr clip_;
  mutable bool playing_ = false;
  mutable bool paused_ = false;
  mutable double offset_ = 0;  // the held position while not playing
  mutable AudioService* service_ = nullptr;
  mutable AudioOutput* output_ = nullptr;  // the one the voice is on
  mutable int voice_ = -1;                 // held while playing, and while paused or stopped
};

}  // namespace sp
