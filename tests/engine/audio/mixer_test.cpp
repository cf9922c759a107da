// The host's sound output: what the mixer renders against the decoder's own samples, resampled
// on their own by libsamplerate's best converter.
#include <gtest/gtest.h>
#include <samplerate.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/audio/audio.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

const std::string kAnthem = SP_SOURCE_DIR "/samples/scanner/audio/anthem.mp3";   // 22.05 kHz mono
const std::string kMono = SP_SOURCE_DIR "/tests/data/tone_2s_mono_44k.mp3";      // 44.1 kHz
const std::string kStereo = SP_SOURCE_DIR "/tests/data/tone_1s_stereo_22k.mp3";  // 22.05 kHz

// At 40 dB the error holds a ten-thousandth of the signal's energy, about 1% in amplitude.
constexpr double kMinSnrDb = 40;

// The clip's samples `repeats` times over, at `rate` and `channels` as the mixer maps them.
std::vector<float> Reference(const AudioClip& clip, int rate, int channels, int repeats = 1,
                             float volume = 1) {
  std::vector<float> in;
  // The repeats are joined before the conversion, so the converter filters across each seam as it
  // would in one continuous sound. That is what a loop without a gap has to match.
  for (int i = 0; i < repeats; ++i) in.insert(in.end(), clip.data().begin(), clip.data().end());
  const int ch = clip.channels();
  std::vector<float> resampled = in;
  if (rate != clip.frequency()) {
    const double ratio = double(rate) / clip.frequency();
    // The 64 frames are room for rounding at the end. One second at 22050 Hz going to 48000 gets
    // about 48064 frames, and the resize below cuts that to what the converter really made.
    resampled.assign(size_t(double(in.size() / ch) * ratio + 64) * ch, 0);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = long(in.size() / ch);
    d.data_out = resampled.data();
    d.output_frames = long(resampled.size() / ch);
    d.src_ratio = ratio;
    EXPECT_EQ(src_simple(&d, SRC_SINC_BEST_QUALITY, ch), 0);
    resampled.resize(size_t(d.output_frames_gen) * ch);
  }
  std::vector<float> out;
  for (size_t f = 0; f < resampled.size() / ch; ++f) {
    // In a mono clip ch - 1 is 0, so both sides read the same sample and the average for one
    // output channel gives it back unchanged.
    float l = resampled[f * ch], r = resampled[f * ch + (ch - 1)];
    if (channels == 1) {
      out.push_back(volume * 0.5f * (l + r));
    } else {
      out.push_back(volume * l);
      out.push_back(volume * r);
      // Channels beyond the first two stay silent.
      for (int extra = 2; extra < channels; ++extra) out.push_back(0);
    }
  }
  return out;
}

// Compares only the length both have in common, so missing or surplus samples need a check of
// their own in the test.
double SnrDb(const std::vector<float>& reference, const std::vector<float>& got) {
  const size_t n = std::min(reference.size(), got.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    signal += double(reference[i]) * reference[i];
    noise += double(got[i] - reference[i]) * (got[i] - reference[i]);
  }
  // An exact match has no noise to divide by and counts as 200 dB.
  return noise > 0 ? 10 * std::log10(signal / noise) : 200;
}

// Gives each test two sources in one scene and the mixer of the engine's service. The mixer starts
// detached: a test attaches the format it wants before it calls Render.
class MixerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The callback appends, so loading the scene again puts new pointers behind the old ones,
    // whose sources are gone by then.
    engine->scenes().Register("S", [this](Scene& s) {
      for (int i = 0; i < 2; ++i)
        sources.push_back(&s.CreateObject("Player").AddComponent<AudioSource>());
    });
    engine->scenes().LoadScene("S");
  }
  AudioMixer& mixer() { return engine->Service<AudioService>().mixer(); }
  AudioClipPtr Clip(const std::string& path) {
    auto clip = AudioClip::DecodeFile(path);
    EXPECT_EQ(clip->loadState(), AudioDataLoadState::Loaded) << path;
    return clip;
  }
  // Rendered in 10 ms blocks, an engine frame of the same length after each, as a host's audio
  // thread and the main thread would go.
  std::vector<float> Render(double seconds) {
    const int rate = mixer().sampleRate(), ch = mixer().channels();
    // The division drops the remainder: 22050 Hz gives blocks of 220 frames. Half a second, 11025
    // frames, is then 50 full blocks and a last one of 25, which the std::min below takes care of.
    const int total = int(std::lround(seconds * rate)), block = rate / 100;
    std::vector<float> out(size_t(total) * ch);
    for (int done = 0; done < total; done += block) {
      const int n = std::min(block, total - done);
      mixer().Render(out.data() + size_t(done) * ch, n);
      // The frame lasts as long as the block just rendered, so game time and sound advance
      // together.
      Frames(1, double(n) / rate);
    }
    return out;
  }
  // Exact zeros are required; even faint leftovers of a voice count as sound.
  static bool Silent(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0; });
  }
  std::vector<AudioSource*> sources;
};

struct SnrCase {
  const char* name;
  const std::string* file;
  int rate, channels;
};

class MixerSnr : public MixerTest, public ::testing::WithParamInterface<SnrCase> {};

TEST_P(MixerSnr, MixedClipMatchesTheDecoderAndEndsWithWhatIsHeard) {
  const SnrCase& c = GetParam();
  // The format has to be set before Render, which takes its rate and channel count from the mixer.
  ASSERT_TRUE(mixer().Attach(c.rate, c.channels));
  auto clip = Clip(*c.file);
  AudioSource& source = *sources[0];
  source.SetClip(clip);
  source.Play();
  const std::vector<float> reference = Reference(*clip, c.rate, c.channels);
  const double length = clip->length();

  std::vector<float> got = Render(length / 2);
  // The position is the samples rendered, not the game time (both agree here, so check the
  // rendered count directly against a position measured in clip samples).
  EXPECT_NEAR(source.time(), length / 2, 0.011);
  EXPECT_TRUE(source.isPlaying());
  // The extra 0.05 s runs past the end, so that the source is seen to stop and there is output
  // left to check for silence.
  std::vector<float> rest = Render(length / 2 + 0.05);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.time(), 0);

  const double snr = SnrDb(reference, got);
  // Records the measured value even when the test passes, so a slow loss of quality can be seen
  // before it reaches the limit.
  RecordProperty("snr_db", std::to_string(snr));
  std::printf("[ SNR      ] %s: %.1f dB\n", c.name, snr);
  EXPECT_GE(snr, kMinSnrDb);
  // Nothing after the clip's own samples.
  EXPECT_TRUE(Silent(
      std::vector<float>(got.begin() + ptrdiff_t(reference.size() + 64 * c.channels), got.end())));
}

// The same once the worker has resampled the clip: every block comes from the shared copy.
TEST_P(MixerSnr, ResampledCopyMatchesTheDecoderAndEndsWithWhatIsHeard) {
  const SnrCase& c = GetParam();
  ASSERT_TRUE(mixer().Attach(c.rate, c.channels));
  auto clip = Clip(*c.file);
  sources[0]->SetClip(clip);
  sources[0]->Play();
  // Has to come after Play and before the first Render. A block rendered before the copy is ready
  // might take the path of the test above instead.
  mixer().FinishResampling();
  const std::vector<float> reference = Reference(*clip, c.rate, c.channels);
  std::vector<float> got = Render(clip->length() + 0.05);
  EXPECT_FALSE(sources[0]->isPlaying());
  EXPECT_GE(SnrDb(reference, got), kMinSnrDb);
  // Allows 64 frames after the reference for the converter's tail. The extra 0.05 s is about 1100
  // frames even at 22050 Hz, so roughly a thousand remain that must be silent.
  EXPECT_TRUE(Silent(
      std::vector<float>(got.begin() + ptrdiff_t(reference.size() + 64 * c.channels), got.end())));
}

// Together the formats cover a rate raised from either file rate, a rate left alone, stereo folded
// to mono and output channels that the clip doesn't fill.
INSTANTIATE_TEST_SUITE_P(Formats, MixerSnr,
                         ::testing::Values(SnrCase{"AnthemTo48kStereo", &kAnthem, 48000, 2},
                                           SnrCase{"AnthemAtItsOwnRate", &kAnthem, 22050, 1},
                                           SnrCase{"StereoToneTo44kStereo", &kStereo, 44100, 2},
                                           SnrCase{"StereoToneTo48kMono", &kStereo, 48000, 1},
                                           SnrCase{"MonoToneTo48kSixChannels", &kMono, 48000, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixerTest, PauseIsSilentAndGoesOnWhereItStopped) {
  ASSERT_TRUE(mixer().Attach(48000, 2));
  auto clip = Clip(kAnthem);
  AudioSource& source = *sources[0];
  source.SetClip(clip);
  source.Play();
  std::vector<float> got = Render(1.0);
  source.Pause();
  const double held = source.time();
  EXPECT_NEAR(held, 1.0, 0.011);
  EXPECT_TRUE(Silent(Render(0.5)));
  // Half a second of frames and blocks went by, yet the position must not have moved at all.
  EXPECT_EQ(source.time(), held);
  source.UnPause();
  // One second has already been heard, so this runs past the end; SnrDb ignores what lies beyond
  // the reference. Both parts joined must match an uninterrupted clip, and a block lost or
  // repeated at the pause would shift all that follows and spoil the ratio.
  std::vector<float> rest = Render(clip->length());
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_GE(SnrDb(Reference(*clip, 48000, 2), got), kMinSnrDb);
}

TEST_F(MixerTest, ModulePauseSilencesEverySourceAndHoldsPositions) {
  ASSERT_TRUE(mixer().Attach(48000, 2));
  auto clip = Clip(kAnthem);
  sources[0]->SetClip(clip);
  sources[0]->Play();
  Render(0.5);
  // This pauses the service, not the source. The sound returns below without a call to UnPause or
  // Play on the source.
  engine->Service<AudioService>().SetPaused(true);
  const double held = sources[0]->time();
  EXPECT_TRUE(Silent(Render(1.0)));
  EXPECT_NEAR(sources[0]->time(), held, 1e-9);  // game time went on, the sound did not
  engine->Service<AudioService>().SetPaused(false);
  EXPECT_FALSE(Silent(Render(0.1)));
}

TEST_F(MixerTest, LoopGoesOnWithoutAGapAndVolumeScales) {
  ASSERT_TRUE(mixer().Attach(48000, 2));
  auto clip = Clip(kStereo);  // 1 s
  AudioSource& source = *sources[0];
  source.SetClip(clip);
  source.loop = true;
  source.volume = 0.5f;
  source.Play();
  std::vector<float> got = Render(2.5);
  EXPECT_TRUE(source.isPlaying());
  // The 1 s clip has gone round twice and is halfway through its third round.
  EXPECT_NEAR(source.time(), 0.5, 0.011);
  std::vector<float> reference = Reference(*clip, 48000, 2, 3, 0.5f);
  // Three rounds are 3 s; only the 2.5 s that were rendered are compared.
  reference.resize(got.size());
  EXPECT_GE(SnrDb(reference, got), kMinSnrDb);
}

// Loops and seeks on the resampled copy, which both sources share: one resample for the clip.
TEST_F(MixerTest, ResampledCopyLoopsSeeksAndIsShared) {
  ASSERT_TRUE(mixer().Attach(48000, 2));
  auto clip = Clip(kStereo);  // 1 s
  for (AudioSource* s : sources) {
    s->SetClip(clip);
    s->loop = true;
    // Two equal sources at half volume add up to one at full volume, so the first reference below
    // needs no volume factor.
    s->volume = 0.5f;
    s->Play();
  }
  // Two sources play the clip, but just one conversion is queued.
  EXPECT_EQ(mixer().PendingResamples(), 1u);
  mixer().FinishResampling();
  std::vector<float> got = Render(2.5);
  EXPECT_NEAR(sources[0]->time(), 0.5, 0.011);
  std::vector<float> reference = Reference(*clip, 48000, 2, 3);
  reference.resize(got.size());
  EXPECT_GE(SnrDb(reference, got), kMinSnrDb);

  // With one source left, the sound is at half volume, which the second reference takes into
  // account.
  sources[1]->Stop();
  sources[0]->SetTime(0.25);  // a quarter of a second at 48 kHz: on a frame of the copy
  sources[0]->loop = false;
  // Only 0.75 s of the clip remain after the seek, so with the loop off it ends within this
  // second.
  got = Render(1.0);
  EXPECT_FALSE(sources[0]->isPlaying());
  reference = Reference(*clip, 48000, 2, 1, 0.5f);
  // 0.25 s at 48000 Hz is 12000 frames of two samples each, the part that the seek skipped.
  reference.erase(reference.begin(), reference.begin() + 12000 * 2);
  EXPECT_GE(SnrDb(reference, got), kMinSnrDb);
}

TEST_F(MixerTest, TwoSourcesAddUp) {
  ASSERT_TRUE(mixer().Attach(44100, 2));
  auto a = Clip(kStereo), b = Clip(kMono);
  sources[0]->SetClip(a);
  sources[1]->SetClip(b);
  sources[0]->Play();
  sources[1]->Play();
  // Shorter than both clips (1 s and 2 s), so each reference has at least as many samples as were
  // rendered and the sum below stays within them.
  std::vector<float> got = Render(0.9);
  std::vector<float> reference = Reference(*a, 44100, 2), second = Reference(*b, 44100, 2);
  for (size_t i = 0; i < got.size(); ++i) reference[i] += second[i];
  reference.resize(got.size());
  EXPECT_GE(SnrDb(reference, got), kMinSnrDb);
}

TEST_F(MixerTest, SeekAndStopAreHeard) {
  ASSERT_TRUE(mixer().Attach(22050, 1));  // the anthem's own rate: sample for sample
  auto clip = Clip(kAnthem);
  AudioSource& source = *sources[0];
  source.SetClip(clip);
  source.Play();
  source.SetTime(2.0);
  // The new position has to show at once, although the render side hasn't run since the seek.
  EXPECT_NEAR(source.time(), 2.0, 1e-9);  // before any render took it
  std::vector<float> got = Render(0.5);
  const std::vector<float>& data = clip->data();
  ASSERT_EQ(got.size(), 11025u);
  // With the clip's own rate and channel count nothing is converted, so the samples must be
  // identical. 2 s at 22050 Hz start at sample 44100, and half a second is 11025 of them.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 44100));
  EXPECT_NEAR(source.time(), 2.5, 1e-6);
  source.Stop();
  EXPECT_TRUE(Silent(Render(0.2)));
  EXPECT_EQ(source.time(), 0);
}

TEST_F(MixerTest, WithoutOutputPositionsFollowGameTimeAndCarryOverBothWays) {
  auto clip = Clip(kAnthem);
  AudioSource& source = *sources[0];
  source.SetClip(clip);
  source.Play();
  Frames(10, 0.1);  // no output: game time
  EXPECT_NEAR(source.time(), 1.0, 1e-6);
  ASSERT_TRUE(mixer().Attach(48000, 2));
  // A frame of no length gives the engine a turn after the attach without adding game time.
  Frames(1, 0.0);
  Frames(20, 0.1);  // attached but nothing rendered: nothing was heard
  EXPECT_NEAR(source.time(), 1.0, 1e-6);
  Render(0.5);
  EXPECT_NEAR(source.time(), 1.5, 0.011);
  // Detaching passes the current game time, and from there the clock carries on: 1.5 s heard plus
  // ten frames of 0.1 s make 2.5 s.
  mixer().Detach(engine->time());
  Frames(10, 0.1);
  EXPECT_NEAR(source.time(), 2.5, 0.011);
  // Filled with ones so that writing silence would show up as well.
  std::vector<float> nothing(100, 1.0f);
  mixer().Render(nothing.data(), 50);  // detached: writes nothing
  EXPECT_EQ(nothing[0], 1.0f);
}

TEST_F(MixerTest, BadFormatsAreRefused) {
  // Each pair breaks a single bound: the rate too low or too high, no channels or too many.
  for (auto [rate, channels] : {std::pair{7999, 2}, {192001, 2}, {48000, 0}, {48000, 9}})
    EXPECT_FALSE(mixer().Attach(rate, channels)) << rate << " " << channels;
  // A refused format must not leave the mixer half attached.
  EXPECT_FALSE(mixer().attached());
}

// The host's thread renders while the main thread starts, pauses, seeks and drops sources.
TEST_F(MixerTest, RenderOnTheAudioThreadWhileTheMainThreadChangesEverything) {
  ASSERT_TRUE(mixer().Attach(48000, 2));
  auto a = Clip(kAnthem), b = Clip(kStereo);
  // Shared by both threads, hence atomic. The thread captures these by reference, so it has to be
  // joined before they go out of scope.
  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<float> out(480 * 2);
    while (!done) {
      mixer().Render(out.data(), 480);
      ++blocks;
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Five actions and two sources have no common factor, so within ten steps each source gets
    // every action.
    AudioSource& s = *sources[i % 2];
    switch (i % 5) {
      case 0:
        // i is a multiple of 5 here; every third of these, such as 0, 15 and 30, takes b and the
        // others take a.
        s.SetClip(i % 3 ? a : b);
        s.Play();
        break;
      case 1:
        s.Pause();
        break;
      case 2:
        s.UnPause();
        s.SetTime(0.3);
        break;
      case 3:
        s.loop = !s.loop;
        break;
      case 4:
        // A new clip that the test itself doesn't hold on to, so replacing it later can drop it
        // while the audio thread is still rendering from it.
        s.SetClip(AudioClip::DecodeFile(kStereo));
        s.Play();
        break;  // the old clip retires
    }
    Frames(1, 0.01);
  }
  while (blocks < 100) std::this_thread::yield();
  engine->scenes().LoadScene("S");  // every source destroyed while rendering goes on
  Frames(2);
  // Set only after the scene has been replaced and two frames have run, so that rendering overlaps
  // the destruction of the sources.
  done = true;
  audio.join();
  EXPECT_GE(blocks.load(), 100);
}

}  // namespace
}  // namespace sp
