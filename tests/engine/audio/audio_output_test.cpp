// What every audio output gives a source alike, the host's mixer (attached, rendered as a host's
// audio thread would) and the game-time clock: a voice starts where it is told, advances with
// what was played, holds when paused, seeks, ends at the clip's end or wraps when it loops.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

const std::string kStereo = SP_SOURCE_DIR "/tests/data/tone_1s_stereo_22k.mp3";

struct OutputCase {
  const char* name;
  bool attach;  // the host attaches its output, so the mixer is the first open one
};

class AudioOutputContract : public testing::EngineTest,
                            public ::testing::WithParamInterface<OutputCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (GetParam().attach) {
      ASSERT_TRUE(service().mixer().Attach(48000, 2));
    }
    clip = AudioClip::DecodeFile(kStereo);
    ASSERT_EQ(clip->loadState(), AudioDataLoadState::Loaded);
  }
  AudioService& service() { return engine->Service<AudioService>(); }
  AudioOutput& output() { return service().output(); }
  // 10 ms rendered, then a frame of the same length; a detached mixer renders nothing.
  void Advance(double seconds) {
    std::vector<float> block(480 * 2);
    for (int i = 0; i < int(seconds * 100 + 0.5); ++i) {
      service().mixer().Render(block.data(), 480);
      Frames(1, 0.01);
    }
  }
  AudioClipPtr clip;
};

TEST_P(AudioOutputContract, TheFirstOpenOutputTakesTheVoices) {
  EXPECT_TRUE(output().isOpen());
  EXPECT_EQ(&output() == &service().mixer(), GetParam().attach);
  const int a = output().Acquire(), b = output().Acquire();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  output().Release(a);
  EXPECT_EQ(output().Acquire(), a);
}

TEST_P(AudioOutputContract, AVoiceAdvancesWithWhatWasPlayedAndHoldsWhenPaused) {
  const int v = output().Acquire();
  output().Start(v, clip, 0.25, false, 1);
  EXPECT_NEAR(output().Position(v), 0.25, 1e-9);
  Advance(0.25);
  EXPECT_NEAR(output().Position(v), 0.5, 0.011);
  output().Pause(v);
  const double held = output().Position(v);
  Advance(0.2);
  EXPECT_NEAR(output().Position(v), held, 1e-9);
  output().Seek(v, 0.1);
  Advance(0.01);
  EXPECT_NEAR(output().Position(v), 0.1, 1e-9);
  EXPECT_FALSE(output().Ended(v));
}

TEST_P(AudioOutputContract, AClipEndsAtItsEndUnlessItLoops) {
  const int once = output().Acquire(), looped = output().Acquire();
  output().Start(once, clip, 0.9, false, 1);
  output().Start(looped, clip, 0.9, true, 1);
  Advance(0.3);
  EXPECT_TRUE(output().Ended(once));
  EXPECT_NEAR(output().Position(once), clip->length(), 1e-9);
  EXPECT_FALSE(output().Ended(looped));
  EXPECT_NEAR(output().Position(looped), 1.2 - clip->length(), 0.011);
}

INSTANTIATE_TEST_SUITE_P(Outputs, AudioOutputContract,
                         ::testing::Values(OutputCase{"Mixer", true},
                                           OutputCase{"GameTimeClock", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
