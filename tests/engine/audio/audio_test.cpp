/*
 * Tests clips from encoded bytes to playback: decoding at once, decoding on the service's worker,
 * downloading over HTTP, and playing through an AudioSource. Decoding always hands back a clip, so
 * success is read from its load state and not from the pointer. Clips loaded in the background
 * stay Loading until the service publishes them, which these tests force with Flush or by running
 * frames. No host output is attached in the playback tests, so positions there follow the game
 * time of the frames alone.
 */
#include "engine/audio/audio.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "engine/base/files.h"
#include "engine/picture/image.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using namespace std::chrono_literals;
using testing::EngineTest;

const std::string kMono = SP_SOURCE_DIR "/tests/data/tone_2s_mono_44k.mp3";      // 440 Hz
const std::string kStereo = SP_SOURCE_DIR "/tests/data/tone_1s_stereo_22k.mp3";  // 660 Hz

// An unreadable file records a failure and gives an empty vector, so the caller goes on without
// touching an empty optional.
std::vector<uint8_t> Bytes(const std::string& path) {
  auto bytes = ReadBinaryFile(path);
  EXPECT_TRUE(bytes) << path;
  return bytes.value_or(std::vector<uint8_t>{});
}

// Upward zero crossings of one channel, over whole seconds in the middle of the clip: its pitch.
double PitchOf(const AudioClip& clip, int channel) {
  // Samples are interleaved: channel c of sample i is at i * ch + c.
  const auto& d = clip.data();
  size_t ch = size_t(clip.channels());
  // The middle half keeps the clip's start and end out of the count. For the 88200 samples of the
  // mono tone that is 22050 to 66150, one second, in which a 440 Hz tone rises through zero 440
  // times.
  size_t from = clip.samples() / 4, to = clip.samples() * 3 / 4;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (d[(i - 1) * ch + channel] < 0 && d[i * ch + channel] >= 0) ++crossings;
  return crossings / (double(to - from) / clip.frequency());
}

// Taken over all channels together; a clip without samples gives 0.
float PeakOf(const AudioClip& clip) {
  float peak = 0;
  for (float v : clip.data()) peak = std::max(peak, std::abs(v));
  return peak;
}

struct ToneCase {
  const char* name;
  std::string path;
  int channels;
  int frequency;
  size_t samples;  // per channel, with the encoder's delay and padding trimmed
  double pitch;
};

class ToneDecode : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneDecode, GivesTheToneThatWasEncoded) {
  const ToneCase& c = GetParam();
  AudioClipPtr clip = AudioClip::DecodeFile(c.path);
  ASSERT_EQ(clip->loadState(), AudioDataLoadState::Loaded) << clip->error();
  EXPECT_EQ(clip->channels(), c.channels);
  EXPECT_EQ(clip->frequency(), c.frequency);
  EXPECT_EQ(clip->samples(), c.samples);
  EXPECT_DOUBLE_EQ(clip->length(), double(c.samples) / c.frequency);
  EXPECT_EQ(clip->data().size(), c.samples * size_t(c.channels));
  // The stereo tone's window is 11025 samples, half a second, so a single crossing more or less
  // moves the pitch by 2 Hz. That is the whole tolerance.
  for (int ch = 0; ch < c.channels; ++ch) EXPECT_NEAR(PitchOf(*clip, ch), c.pitch, 2.0) << ch;
  // Encoded at half scale: lossy, but nowhere near silence or clipping.
  EXPECT_NEAR(PeakOf(*clip), 0.5f, 0.08f);
}

INSTANTIATE_TEST_SUITE_P(Files, ToneDecode,
                         ::testing::Values(ToneCase{"MonoWithId3Tag", kMono, 1, 44100, 88200, 440},
                                           ToneCase{"Stereo", kStereo, 2, 22050, 22050, 660}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioClipDecode, Int16CopyRoundsAndClips) {
  AudioClipPtr clip = AudioClip::DecodeFile(kStereo);
  ASSERT_EQ(clip->loadState(), AudioDataLoadState::Loaded);
  std::vector<int16_t> ints = clip->GetInt16();
  ASSERT_EQ(ints.size(), clip->data().size());
  // The step is odd, so it lands on both channels of the interleaved data in turn. Rounding to the
  // nearest integer is off by at most 0.5 and the rest of 0.51 is for float error; cutting off the
  // fraction would fail.
  for (size_t i = 0; i < ints.size(); i += 97)
    EXPECT_NEAR(ints[i], clip->data()[i] * 32767.0f, 0.51f) << i;
}

// A kind without a branch here, such as "empty", gives no bytes at all.
std::vector<uint8_t> NotAudio(const std::string& kind) {
  if (kind == "text") {
    std::string s = "<html><body>404 Not Found</body></html>";
    return {s.begin(), s.end()};
  }
  if (kind == "png") {
    sp::Bitmap img{64, 64, std::vector<uint8_t>(64 * 64 * 4, 200)};
    return EncodePng(img);
  }
  if (kind == "random") {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    std::vector<uint8_t> bytes(20000);
    for (auto& b : bytes) b = uint8_t(rng());
    return bytes;
  }
  if (kind == "id3TagOnly") {
    auto mp3 = Bytes(kMono);
    // Long enough to begin the ID3 tag; the test relies on no audio frame fitting into these 40
    // bytes.
    return {mp3.begin(), mp3.begin() + 40};
  }
  return {};
}

class NotMpeg : public ::testing::TestWithParam<const char*> {};

// A failed decode must leave a clip that can still be queried: a reason, no samples and length 0,
// not a null pointer.
TEST_P(NotMpeg, FailsWithAReason) {
  AudioClipPtr clip = AudioClip::Decode(NotAudio(GetParam()), GetParam());
  EXPECT_EQ(clip->loadState(), AudioDataLoadState::Failed);
  EXPECT_FALSE(clip->error().empty());
  EXPECT_TRUE(clip->data().empty());
  EXPECT_EQ(clip->length(), 0);
}

INSTANTIATE_TEST_SUITE_P(Data, NotMpeg,
                         ::testing::Values("empty", "text", "png", "random", "id3TagOnly"),
                         [](const auto& info) { return std::string(info.param); });

TEST(AudioClipDecode, MissingFileFails) {
  AudioClipPtr clip = AudioClip::DecodeFile(::testing::TempDir() + "no_such_clip.mp3");
  EXPECT_EQ(clip->loadState(), AudioDataLoadState::Failed);
}

TEST(AudioClipDecode, TruncatedStreamKeepsTheFramesThatArrived) {
  auto mp3 = Bytes(kMono);
  // Half the bytes of a 2 s clip give about 1 s of sound. The bounds below are wide because the
  // tag takes a share of the bytes and the last frame may be cut in two.
  mp3.resize(mp3.size() / 2);
  AudioClipPtr clip = AudioClip::Decode(mp3);
  ASSERT_EQ(clip->loadState(), AudioDataLoadState::Loaded) << clip->error();
  EXPECT_GT(clip->length(), 0.6);
  EXPECT_LT(clip->length(), 1.4);
}

// ---- background decoding and downloads ----

class AudioServiceTest : public EngineTest {
 protected:
  AudioService& audio() { return engine->Service<AudioService>(); }
};

TEST_F(AudioServiceTest, BackgroundDecodeIsLoadingUntilPublished) {
  AudioClipPtr good = audio().LoadClip(Bytes(kMono), "tone");
  AudioClipPtr bad = audio().LoadClip(NotAudio("text"), "page");
  // The worker may already have finished by now. These two checks hold only because its result
  // doesn't show in the clip until it is published.
  EXPECT_EQ(good->loadState(), AudioDataLoadState::Loading);
  EXPECT_EQ(bad->loadState(), AudioDataLoadState::Loading);
  audio().Flush();
  EXPECT_EQ(good->loadState(), AudioDataLoadState::Loaded);
  // The worker must give exactly the samples of a direct decode, hence the comparison without
  // tolerance.
  EXPECT_EQ(good->data(), AudioClip::DecodeFile(kMono)->data());
  EXPECT_EQ(bad->loadState(), AudioDataLoadState::Failed);
  EXPECT_EQ(audio().Pending(), 0u);
}

TEST_F(AudioServiceTest, EngineGoesWhileDecodesAreQueued) {
  // These pointers keep the clips alive past the engine, so their state can still be read once it
  // is gone.
  std::vector<AudioClipPtr> clips;
  for (int i = 0; i < 8; ++i) clips.push_back(audio().LoadClip(Bytes(kMono)));
  engine.reset();
  // Whether the worker got through some of the queue first depends on timing; what matters is
  // that no clip is left waiting for ever.
  for (auto& c : clips) EXPECT_NE(c->loadState(), AudioDataLoadState::Loading);
}

// Runs a real HTTP server on the loopback address in its own thread, while the test's thread runs
// the engine's frames. Its two answers are the tone and a 404 with a text body.
class AudioDownload : public AudioServiceTest {
 protected:
  void SetUp() override {
    AudioServiceTest::SetUp();
    server_.Get("/tone.mp3", [](const httplib::Request&, httplib::Response& res) {
      auto b = Bytes(kMono);
      res.set_content(std::string(b.begin(), b.end()), "audio/mpeg");
    });
    server_.Get("/missing.mp3", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such clip", "text/plain");
    });
    // Binding before the thread starts makes the port known to Url, and letting the system choose
    // it keeps parallel test runs from colliding.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // The wait that follows makes sure that a test which stops the server, or ends at once, meets
    // one that is already running.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  void TearDown() override {
    AudioServiceTest::TearDown();
    // stop() makes listen_after_bind return; without it the join would wait for ever. The engine's
    // teardown comes first, while the server can still answer.
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Frames paced to real time (answers arrive in real time); false after 10 s.
  bool FramesUntil(const AudioClipDownloadPtr& d) {
    // The limit is in real time. Each pass adds 1/60 s of game time but sleeps only about 1 ms, so
    // game time is no measure of how long an answer took.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!d->isDone()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->Frame(1.0 / 60);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(AudioDownload, ClipArrivesDecoded) {
  AudioClipDownloadPtr d = audio().GetAudioClip(Url("/tone.mp3"));
  EXPECT_FALSE(d->isDone());
  ASSERT_TRUE(FramesUntil(d));
  EXPECT_FALSE(d->request()->isNetworkError());
  ASSERT_TRUE(d->clip());
  EXPECT_EQ(d->clip()->loadState(), AudioDataLoadState::Loaded);
  EXPECT_EQ(d->clip()->samples(), 88200u);
}

// An HTTP error still brings a body, and that body goes to the decoder like any other. The caller
// gets a clip in the Failed state, whereas a network error gives no clip at all.
TEST_F(AudioDownload, HttpErrorBodyIsAClipThatFailsToLoad) {
  AudioClipDownloadPtr d = audio().GetAudioClip(Url("/missing.mp3"));
  ASSERT_TRUE(FramesUntil(d));
  EXPECT_TRUE(d->request()->isHttpError());
  ASSERT_TRUE(d->clip());
  EXPECT_EQ(d->clip()->loadState(), AudioDataLoadState::Failed);
}

TEST_F(AudioDownload, NetworkErrorGivesNoClip) {
  // Nothing listens on the port any more, so the connection fails.
  server_.stop();
  AudioClipDownloadPtr d = audio().GetAudioClip(Url("/tone.mp3"));
  ASSERT_TRUE(FramesUntil(d));
  EXPECT_TRUE(d->request()->isNetworkError());
  EXPECT_FALSE(d->clip());
}

// ---- playback in game time ----

class Playback : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // LoadScene runs this callback before it returns, which is why source can be used right after
    // it.
    engine->scenes().Register(
        "S", [this](Scene& s) { source = &s.CreateObject("Player").AddComponent<AudioSource>(); });
    engine->scenes().LoadScene("S");
    clip = AudioClip::DecodeFile(kMono);  // 2 s
    ASSERT_EQ(clip->loadState(), AudioDataLoadState::Loaded);
    source->SetClip(clip);
  }
  // Whole frames of 0.1 s of game time.
  void Seconds(double s) { Frames(int(std::lround(s * 10)), 0.1); }

  // The scene's object owns the component; the pointer is good only as long as that scene stays
  // loaded.
  AudioSource* source = nullptr;
  AudioClipPtr clip;
};

TEST_F(Playback, AdvancesInGameTimeAndStopsAtTheEnd) {
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  Seconds(0.5);
  EXPECT_NEAR(source->time(), 0.5, 1e-6);
  // Half a second at 44100 Hz, with one sample of slack for rounding.
  EXPECT_NEAR(double(source->timeSamples()), 22050, 1);
  // This makes 1.9 s of the 2 s clip. The next 0.2 s run past its end, which rewinds the source
  // and leaves it stopped, not paused.
  Seconds(1.4);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 1.9, 1e-6);
  Seconds(0.2);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FALSE(source->isPaused());
  EXPECT_EQ(source->time(), 0);
  EXPECT_EQ(source->clip(), clip);  // the clip stays for a replay
  source->Play();
  Seconds(0.3);
  EXPECT_NEAR(source->time(), 0.3, 1e-6);
}

TEST_F(Playback, OneLongFrameEndsPlayback) {
  source->Play();
  // One step far beyond the 2 s clip must end it just as many small ones do.
  engine->Frame(5.0);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(Playback, PauseHoldsThePositionAndResumes) {
  source->Play();
  Seconds(0.7);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(source->isPaused());
  Seconds(3);
  EXPECT_NEAR(source->time(), 0.7, 1e-6);
  source->UnPause();
  Seconds(0.4);
  EXPECT_NEAR(source->time(), 1.1, 1e-6);
  source->Pause();
  source->Play();  // from where it was paused
  Seconds(0.2);
  EXPECT_NEAR(source->time(), 1.3, 1e-6);
}

// On a playing source Play starts over, so the time is 0.2 and not 1.2; on a paused one it
// resumes, as the test above shows.
TEST_F(Playback, PlayWhilePlayingStartsAgain) {
  source->Play();
  Seconds(1);
  source->Play();
  Seconds(0.2);
  EXPECT_NEAR(source->time(), 0.2, 1e-6);
}

TEST_F(Playback, StopRewindsAndUnPauseAfterStopDoesNothing) {
  source->Play();
  Seconds(0.6);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0);
  // Stop leaves nothing to resume, so UnPause must not bring the source back.
  source->UnPause();
  Seconds(0.5);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0);
}

TEST_F(Playback, LoopWrapsAround) {
  source->loop = true;
  source->Play();
  Seconds(2.5);
  EXPECT_TRUE(source->isPlaying());
  // 2.5 s into a 2 s loop is 0.5 s into the second round.
  EXPECT_NEAR(source->time(), 0.5, 1e-6);
}

TEST_F(Playback, NewClipOrDisablingStops) {
  source->Play();
  Seconds(0.5);
  source->SetClip(nullptr);
  EXPECT_FALSE(source->isPlaying());
  source->Play();  // no clip: nothing
  EXPECT_FALSE(source->isPlaying());

  source->SetClip(clip);
  // It has to be playing again first, or the check after SetActive would prove nothing.
  source->Play();
  source->gameObject().SetActive(false);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(Playback, ClipsThatAreNotLoadedDoNotPlay) {
  source->SetClip(AudioClip::Decode(NotAudio("text")));
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  // The clip was only just queued and is still Loading, so Play does nothing. The test calls Play
  // again once Flush has published the clip.
  source->SetClip(engine->Service<AudioService>().LoadClip(Bytes(kMono)));
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  engine->Service<AudioService>().Flush();
  source->Play();
  EXPECT_TRUE(source->isPlaying());
}

}  // namespace
}  // namespace sp
