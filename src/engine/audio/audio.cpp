/*
 * Turns MPEG bytes into float samples and plays the resulting clips on audio outputs. A decode
 * posted by LoadClip runs on the worker, but its clip changes only when Publish runs the finished
 * job, from the update hook, Flush or the destructor. Publish also carries a download from
 * finished request to clip to done. A source holds its own playing, paused and offset state and
 * drives one voice; Sync moves that voice when the preferred output changes, and Settle notices
 * the end, so the methods that depend on playback state call one of them first.
 */
#include "engine/audio/audio.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>

#include "engine/base/files.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/http_service.h"

namespace sp {

const char* AudioDataLoadStateName(AudioDataLoadState state) {
  return EnumName(state, "Unloaded");
}

// ---- decoding ----

namespace {

// A read-only, seekable view of the bytes, so mpg123 can find the stream's end and trim padding.
struct MemoryStream {
  std::span<const uint8_t> bytes;
  std::size_t pos = 0;
};

// Returns 0 at the end of the bytes, which mpg123 reads as end of stream. The subtraction cannot
// wrap, because reads and seeks both keep pos within the size.
mpg123_ssize_t ReadMemory(void* handle, void* out, size_t count) {
  auto* s = static_cast<MemoryStream*>(handle);
  size_t n = std::min(count, s->bytes.size() - s->pos);
  if (n > 0) std::memcpy(out, s->bytes.data() + s->pos, n);
  s->pos += n;
  return static_cast<mpg123_ssize_t>(n);
}

// A rejected seek leaves pos untouched. With 1000 bytes, SEEK_END and offset -128 land on 872; an
// offset of 1 from the end is refused, while the end itself is a valid position.
off_t SeekMemory(void* handle, off_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(handle);
  off_t base = whence == SEEK_SET   ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(s->pos)
               : whence == SEEK_END ? static_cast<off_t>(s->bytes.size())
                                    : -1;
  if (base < 0) return -1;
  off_t target = base + offset;
  if (target < 0 || target > static_cast<off_t>(s->bytes.size())) return -1;
  s->pos = static_cast<size_t>(target);
  return target;
}

struct HandleDeleter {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};

AudioDecodeResult Fail(std::string why) {
  AudioDecodeResult r;
  r.error = std::move(why);
  return r;
}

}  // namespace

AudioDecodeResult DecodeMpegAudio(std::span<const uint8_t> bytes, const std::atomic<bool>* cancel) {
  static std::once_flag initOnce;
  // mpg123_init must run before a handle is made, and decodes can start on the worker and on a
  // calling thread at once, so call_once guards it.
  std::call_once(initOnce, [] { mpg123_init(); });
  if (bytes.empty()) return Fail("no data");

  int err = MPG123_OK;
  std::unique_ptr<mpg123_handle, HandleDeleter> mh(mpg123_new(nullptr, &err));
  if (!mh) return Fail(std::string("decoder unavailable: ") + mpg123_plain_strerror(err));
  mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
  // Float output only, at whatever rate and channel count the stream has.
  mpg123_format_none(mh.get());
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

  MemoryStream stream{bytes};
  if (mpg123_replace_reader_handle(mh.get(), ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh.get(), &stream) != MPG123_OK)
    return Fail(std::string("cannot open stream: ") + mpg123_strerror(mh.get()));

  AudioDecodeResult result;
  std::vector<unsigned char> buffer(64 * 1024);
  size_t maxSamples = 0;
  for (;;) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return Fail("decode cancelled");
    size_t got = 0;
    int rc = mpg123_read(mh.get(), buffer.data(), buffer.size(), &got);
    // The format is reported ahead of the samples it describes, so the channel count and the limit
    // are set before data is counted. At 44100 Hz stereo the limit is 600 * 44100 * 2 = 52,920,000
    // floats.
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(mh.get(), &rate, &channels, &encoding);
      if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate <= 0)
        return Fail("unsupported output format");
      // A repeated report of the same format passes; only a change of rate or channels fails,
      // since a clip has one of each.
      if (result.frequency != 0 && (result.frequency != rate || result.channels != channels))
        return Fail("format changes within the stream");
      result.frequency = static_cast<int>(rate);
      result.channels = channels;
      maxSamples = static_cast<size_t>(kMaxClipSeconds * double(rate)) * size_t(channels);
      continue;
    }
    // Samples are taken before the return code is looked at, because the call that reports the end
    // can also deliver the last of them.
    if (got > 0) {
      if (result.channels == 0) return Fail("samples before a format");
      size_t count = got / sizeof(float);
      if (result.data.size() + count > maxSamples)
        return Fail("longer than " + std::to_string(int(kMaxClipSeconds)) + " s");
      size_t old = result.data.size();
      result.data.resize(old + count);
      std::memcpy(result.data.data() + old, buffer.data(), count * sizeof(float));
    }
    if (rc == MPG123_OK) continue;
    if (rc == MPG123_DONE) break;
    if (rc == MPG123_NEED_MORE) break;  // the bytes ended inside a frame
    return Fail(std::string("corrupt stream: ") + mpg123_strerror(mh.get()));
  }
  // Input without a single decodable frame can reach the end without an error, so an empty result
  // is what marks it as failed.
  if (result.data.empty()) return Fail("no MPEG audio frames");
  result.ok = true;
  return result;
}

// ---- clips ----

AudioClipPtr AudioClip::Decode(std::span<const uint8_t> bytes, std::string name) {
  auto clip = std::make_shared<AudioClip>(std::move(name));
  clip->Apply(DecodeMpegAudio(bytes));
  return clip;
}

// An unreadable file fails the clip directly without going through Apply, so unlike a failed
// decode it is not passed to ReportError here.
AudioClipPtr AudioClip::DecodeFile(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = ReadBinaryFile(path);
  if (!bytes) {
    auto clip = std::make_shared<AudioClip>(path);
    clip->loadState_ = AudioDataLoadState::Failed;
    clip->error_ = "cannot read " + path;
    return clip;
  }
  return Decode(*bytes, path);
}

std::vector<int16_t> AudioClip::GetInt16() const {
  std::vector<int16_t> out(data_.size());
  for (size_t i = 0; i < data_.size(); ++i) {
    // Scaling by 32767 keeps both ends in range: 1.0 gives 32767, -1.0 gives -32767, and 0.5 gives
    // 16383.5, rounded to 16384.
    float v = std::clamp(data_[i], -1.0f, 1.0f) * 32767.0f;
    out[i] = static_cast<int16_t>(std::lround(v));
  }
  return out;
}

void AudioClip::MarkLoading() {
  loadState_ = AudioDataLoadState::Loading;
  error_.clear();
  channels_ = frequency_ = 0;
  data_.clear();
}

// Both outcomes set every field, so a Failed clip has no samples and no format, and a Loaded one
// has no error. The result's buffers are moved out, so it can be applied only once.
void AudioClip::Apply(AudioDecodeResult&& result) {
  if (!result.ok) {
    loadState_ = AudioDataLoadState::Failed;
    error_ = std::move(result.error);
    ReportError(ErrorCode::Decode, "sound " + name() + ": " + error_);
    channels_ = frequency_ = 0;
    data_.clear();
    return;
  }
  loadState_ = AudioDataLoadState::Loaded;
  error_.clear();
  channels_ = result.channels;
  frequency_ = result.frequency;
  data_ = std::move(result.data);
}

// ---- background decoding ----

AudioService::AudioService(Engine& engine)
    : engine_(engine), clock_(engine), worker_(std::make_unique<Worker>()) {
  // The engine drops its hooks before its services, so the hook never outlives the worker.
  engine.AddHook(Engine::Phase::Update, [this] { Publish(); });
}

AudioService::~AudioService() {
  // No clip stays Loading for whoever still holds it: the decodes left end cancelled.
  worker_->Stop();
  Publish();
}

AudioClipPtr AudioService::LoadClip(std::vector<uint8_t> bytes, std::string name) {
  auto clip = std::make_shared<AudioClip>(std::move(name));
  clip->MarkLoading();
  // The job owns the bytes and shares the clip, so the caller may drop both. On the worker only
  // the result is written; the clip itself is touched in the returned function, which RunFinished
  // calls. A job that starts after the stop flag is set skips decoding but still yields a failed
  // result.
  worker_->Post([clip, bytes = std::move(bytes)](const std::atomic<bool>& stop) -> Worker::Finish {
    auto result = std::make_shared<AudioDecodeResult>(stop ? Fail("decode cancelled")
                                                           : DecodeMpegAudio(bytes, &stop));
    return [clip, result] { clip->Apply(std::move(*result)); };
  });
  return clip;
}

AudioClipDownloadPtr AudioService::GetAudioClip(const std::string& url) {
  auto download = std::make_shared<AudioClipDownload>();
  download->request_ = engine_.Service<HttpService>().Get(url);
  downloads_.push_back(download);
  return download;
}

// Waits for decodes, not for requests. A download whose request finishes just before the call gets
// its decode started by this Publish, and its clip is still Loading afterwards.
void AudioService::Flush() {
  worker_->Wait();
  Publish();
}

// A download whose body is being decoded counts twice, once as a job and once as a download, so
// test for zero rather than read it as a number of clips.
std::size_t AudioService::Pending() const {
  return worker_->Pending() + downloads_.size();
}

// Finished decodes are applied before the downloads are examined, so a download is done in the
// same pass in which its clip leaves Loading. A network error ends the download without a clip.
void AudioService::Publish() {
  mixer_->Poll();
  worker_->RunFinished();

  for (auto& d : downloads_) {
    const HttpRequestPtr& r = d->request_;
    if (!d->clip_ && r->isDone()) {
      if (r->isNetworkError()) {
        d->done_ = true;
        continue;
      }
      d->clip_ = LoadClip(r->body(), r->url());
    }
  }
  for (auto& d : downloads_)
    if (d->clip_ && d->clip_->loadState() != AudioDataLoadState::Loading) d->done_ = true;
  std::erase_if(downloads_, [](const AudioClipDownloadPtr& d) { return d->done_; });
}

// ---- outputs ----

AudioOutput& AudioService::output() {
  for (AudioOutput* o : outputs_)
    if (o->isOpen()) return *o;
  return clock_;
}

// Unlike output(), this passes over an open output that has no free voice, so a source can sit on
// the clock while the mixer is the preferred output. Sync then tries again to move it.
std::pair<AudioOutput*, int> AudioService::AcquireVoice() {
  for (AudioOutput* o : outputs_)
    if (o->isOpen())
      if (int voice = o->Acquire(); voice >= 0) return {o, voice};
  return {&clock_, clock_.Acquire()};
}

// ---- playback ----

double AudioSource::Now() const {
  return gameObject().engine().time();
}

double AudioSource::Length() const {
  return clip_ ? clip_->length() : 0;
}

AudioService& AudioSource::Service() const {
  if (!service_) service_ = &gameObject().engine().Service<AudioService>();
  return *service_;
}

void AudioSource::TakeVoice() const {
  if (voice_ < 0) std::tie(output_, voice_) = Service().AcquireVoice();
}

// Keeps the voice on the preferred output. A source that is not playing just gives its voice up,
// since offset_ holds the position and TakeVoice gets another later. The new voice is acquired
// before the old one is released, so a full output does not interrupt playback.
void AudioSource::Sync() const {
  AudioOutput& to = Service().output();
  if (voice_ < 0 || output_ == &to) return;
  if (!playing_) {  // the held position is the source's own
    output_->Release(voice_);
    voice_ = -1;
    return;
  }
  const int voice = to.Acquire();
  if (voice < 0) return;  // none free there: it goes on where it is
  const double now = Now();
  const double heard = std::min(output_->Position(voice_), Length());
  // Adds the game time passed since the old output was last heard. Heard 2.0 s in at game time
  // 10.0, with now at 10.5, the clip goes on from 2.5.
  const double position = heard + (now - output_->heardUntil(now));
  output_->Release(voice_);
  output_ = &to;
  voice_ = voice;
  to.Start(voice_, clip_, position, loop, volume);
}

// Const, with mutable state behind it, because queries such as isPlaying() must also notice the
// end. The loop flag is a public field, so it is passed on before Ended is asked; otherwise a clip
// just set to loop could be ended. The voice is kept for the next Play.
void AudioSource::Settle() const {
  Sync();
  if (!playing_) return;
  output_->SetLoop(voice_, loop);
  if (!output_->Ended(voice_)) return;
  playing_ = false;
  paused_ = false;
  offset_ = 0;
}

void AudioSource::SetClip(AudioClipPtr clip) {
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::Play() {
  if (!clip_ || clip_->loadState() != AudioDataLoadState::Loaded) return;
  // Settling first makes a clip that has just run out count as stopped. A paused source resumes
  // from offset_; one set to the very end starts at 0.
  Settle();
  if (playing_ || offset_ >= Length()) offset_ = 0;
  playing_ = true;
  paused_ = false;
  TakeVoice();
  output_->Start(voice_, clip_, offset_, loop, volume);
}

void AudioSource::Pause() {
  Settle();
  if (!playing_) return;
  // The position is copied into the source, so it survives if Sync later releases the voice.
  offset_ = std::min(output_->Position(voice_), Length());
  output_->Pause(voice_);
  playing_ = false;
  paused_ = true;
}

void AudioSource::UnPause() {
  if (!paused_) return;
  // Must run while playing_ is still false: a voice on a former output is then released, and
  // TakeVoice picks one on the current output.
  Sync();
  paused_ = false;
  playing_ = true;
  TakeVoice();
  // Where the pause was heard, or where SetTime put it.
  output_->Start(voice_, clip_, offset_, loop, volume);
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  offset_ = 0;
  if (voice_ >= 0) output_->Pause(voice_);
}

bool AudioSource::isPlaying() const {
  Settle();
  return playing_;
}

double AudioSource::time() const {
  Settle();
  if (!playing_) return offset_;
  return std::min(output_->Position(voice_), Length());
}

void AudioSource::SetTime(double seconds) {
  // NaN and infinity become 0, and without a clip the length is 0, so the result is 0 too.
  double t = std::isfinite(seconds) ? std::clamp(seconds, 0.0, Length()) : 0.0;
  Sync();
  offset_ = t;
  if (playing_) output_->Seek(voice_, t);
}

// Rounds down and stays within the clip: 1.5 s at 44100 Hz is sample 66150.
std::size_t AudioSource::timeSamples() const {
  if (!clip_) return 0;
  auto n = static_cast<std::size_t>(time() * clip_->frequency());
  return std::min(n, clip_->samples());
}

// Changes to the public volume field reach a voice already playing here, once per update.
void AudioSource::Update() {
  Settle();
  if (voice_ >= 0) {
    output_->SetLoop(voice_, loop);
    output_->SetVolume(voice_, volume);
  }
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::OnDestroy() {
  if (voice_ >= 0) output_->Release(voice_);
  // Marks the voice as gone, so a later query or Stop does not touch a voice that may belong to
  // another source.
  voice_ = -1;
}

void AudioSource::DumpState(boost::json::object& out) const {
  out["clip"] = clip_ ? boost::json::value(clip_->name()) : boost::json::value(nullptr);
  if (clip_) out["loadState"] = AudioDataLoadStateName(clip_->loadState());
  // isPlaying() settles first, so the paused flag and time written after it describe the same
  // state.
  out["isPlaying"] = isPlaying();
  out["isPaused"] = paused_;
  out["time"] = time();
  out["loop"] = loop;
}

}  // namespace sp
