#include "wall_flick/countdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace sp {
namespace {

// A countdown with its label and two bars, in a scene of its own. Frames use steps that binary
// floating point holds exactly, so the boundaries fall where the test says.
class CountdownTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Timer", [this](Scene& s) {
      GameObject& root = s.CreateObject("Countdown");
      countdown = &root.AddComponent<Countdown>();
      label = &root.AddChild("Label").AddComponent<RichTextLabel>();
      inc = &root.AddChild("IncLine").AddComponent<Image>();
      dec = &root.AddChild("DecLine").AddComponent<Image>();
      countdown->label = label;
      countdown->incLine = inc;
      countdown->decLine = dec;
    });
    engine->scenes().LoadScene("Timer");
    Frames(3, 0.25);  // game time away from 0, still exact
    label->text = "scene text";
  }

  void Start(int seconds) {
    countdown->StarCountdown(seconds, [this] { ++completions; });
  }

  Countdown* countdown = nullptr;
  RichTextLabel* label = nullptr;
  Image* inc = nullptr;
  Image* dec = nullptr;
  int completions = 0;
};

TEST_F(CountdownTest, FifteenSecondsFrameByFrame) {
  struct Step {
    double dt;         // game time of the frame
    const char* text;  // label after it
    float decFill;
    int completions;
  };
  Start(15);
  const double start = engine->time();
  EXPECT_EQ(countdown->startTime, start);
  for (const Step& s : std::vector<Step>{
           {0.0, "15", 1.0f, 0},  // no time passed yet
           {0.25, "14", 14.75f / 15, 0},
           {3.5, "11", 11.25f / 15, 0},
           {10.25, "1", 1.0f / 15, 0},  // exactly 14 s: one whole second left
           {0.25, "0", 0.75f / 15, 0},
           {0.75, "0", 0.0f, 0},  // exactly 15 s: not yet over
           {0.25, "0", 0.0f, 1},  // the first frame past 15 s completes
           {0.25, "0", 0.0f, 1},  // and only that one
           {5.0, "0", 0.0f, 1},
       }) {
    engine->Frame(s.dt);
    SCOPED_TRACE("elapsed " + std::to_string(engine->time() - start));
    EXPECT_EQ(label->text, s.text);
    EXPECT_NEAR(dec->fillAmount, s.decFill, 1e-6);
    EXPECT_NEAR(inc->fillAmount, 1 - s.decFill, 1e-6);
    EXPECT_EQ(completions, s.completions);
  }
  EXPECT_FALSE(countdown->mRunning);
}

TEST_F(CountdownTest, NothingIsShownBeforeTheFirstStart) {
  inc->fillAmount = 0.3f;
  Frames(5);
  EXPECT_EQ(label->text, "scene text");
  EXPECT_FLOAT_EQ(inc->fillAmount, 0.3f);
  EXPECT_EQ(completions, 0);
}

TEST_F(CountdownTest, ZeroSecondsCompleteOnceTimeHasMoved) {
  Start(0);
  engine->Frame(0);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(label->text, "0");
  EXPECT_FLOAT_EQ(dec->fillAmount, 1);  // a zero-length run has not used anything up yet
  engine->Frame(1.0 / 1024);
  EXPECT_EQ(completions, 1);
  EXPECT_FLOAT_EQ(inc->fillAmount, 1);
  EXPECT_FLOAT_EQ(dec->fillAmount, 0);
}

TEST_F(CountdownTest, RestartReplacesTheCompletionAndTheClock) {
  int first = 0;
  countdown->StarCountdown(2, [&] { ++first; });
  engine->Frame(1.5);
  Start(3);  // 3 s from now, not from the first start
  engine->Frame(2.75);
  EXPECT_EQ(label->text, "0");
  EXPECT_EQ(completions + first, 0);
  engine->Frame(0.5);
  EXPECT_EQ(completions, 1);
  Frames(30);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(completions, 1);
}

TEST_F(CountdownTest, RestartAfterCompletionRunsAgain) {
  Start(1);
  engine->Frame(1.25);
  ASSERT_EQ(completions, 1);
  Start(2);
  engine->Frame(0.5);
  EXPECT_EQ(label->text, "1");
  engine->Frame(1.75);
  EXPECT_EQ(completions, 2);
}

TEST_F(CountdownTest, CompletionMayStartTheNextCountdown) {
  int rounds = 0;
  std::function<void()> again = [&] {
    if (++rounds < 3) countdown->StarCountdown(1, again);
  };
  countdown->StarCountdown(1, again);
  for (int i = 0; i < 20; ++i) engine->Frame(0.25);
  EXPECT_EQ(rounds, 3);
  EXPECT_FALSE(countdown->mRunning);
}

TEST_F(CountdownTest, InactiveCountdownFreezesThenCompletesAtItsFirstFrameBack) {
  Start(4);
  engine->Frame(1.0);
  ASSERT_EQ(label->text, "3");
  countdown->gameObject().SetActive(false);
  engine->Frame(10.0);
  EXPECT_EQ(label->text, "3");
  EXPECT_EQ(completions, 0);
  countdown->gameObject().SetActive(true);
  engine->Frame(0.25);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(label->text, "-7");  // whole seconds past the end, truncated toward zero
  EXPECT_FLOAT_EQ(inc->fillAmount, 1);
}

TEST_F(CountdownTest, MissingDisplayPartsAreSkipped) {
  countdown->label.reset();
  engine->Destroy(dec->gameObject());
  countdown->incLine.reset();
  Start(1);
  engine->Frame(0.5);
  engine->Frame(0.75);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(label->text, "scene text");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace sp
