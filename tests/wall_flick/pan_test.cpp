/*
 * Drives a PanGestureScript with synthetic touches and checks the events it raises, the state it
 * exposes and the slider values a UIHandler makes of them. A test hands touches to the Gestures
 * service, runs a frame and then looks at the outcome. The fixture's subscribers append event
 * names to `events` and the arguments of progress events to `reports`, so tests can compare whole
 * sequences. Distances are judged in inches on the glass, so tests that need exact lengths set the
 * screen density first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/gestures.h"
#include "engine/ui/ui_controls.h"
#include "support/engine_fixture.h"
#include "wall_flick/pan_gesture_script.h"
#include "wall_flick/ui_handler.h"

namespace sp {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The arguments of one progress event. `length` is on a scale where 1.5 inches from the pan's
// start give 50 and 3 inches give 100, `speed` is the average since the start in inches per
// second, and `direction` is the offset from the start in raw pixels.
struct Progress {
  float length, speed;
  Vec2 direction;
};

// The pan source and the slider handler in a scene, fed through the Gestures service. Frames use
// steps that binary floating point holds exactly.
class PanTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Pan", [this](Scene& s) {
      pan = &s.CreateObject("PanGestureScript").AddComponent<PanGestureScript>();
      GameObject& power = s.CreateObject("PowerSlider");
      GameObject& precision = s.CreateObject("PrecisionSlider");
      for (GameObject* go : {&power, &precision}) {
        auto& slider = go->AddComponent<Slider>();
        slider.SetMinValue(-1000);
        slider.SetMaxValue(1000);
      }
      ui = &s.CreateObject("UIHandler").AddComponent<UIHandler>();
      ui->PowerSliderGO = &power;
      ui->PrecisionSliderGO = &precision;
      ui->PanGesture = pan;
      // Called last in the builder, once the handler is wired, so that an override can take away a
      // part that was just set.
      ConfigureScene(s);
    });
    engine->scenes().LoadScene("Pan");
    Frame();
    starts = pan->OnPanStart.Subscribe([this] { events.push_back("start"); });
    progress = pan->OnPanProgress.Subscribe([this](float length, float speed, Vec2 direction) {
      events.push_back("progress");
      reports.push_back({length, speed, direction});
    });
    stops = pan->OnPanStop.Subscribe([this] { events.push_back("stop"); });
  }
  virtual void ConfigureScene(Scene&) {}

  Gestures& gestures() { return engine->Service<Gestures>(); }
  void Touch(TouchPhase phase, float x, float y, int finger = 0) {
    gestures().Touch(phase, finger, x, y);
  }
  void Frame(double dt = 0.25) { engine->Frame(dt); }
  Slider& PowerSlider() { return *ui->PowerSlider; }
  Slider& PrecisionSlider() { return *ui->PrecisionSlider; }

  PanGestureScript* pan = nullptr;
  UIHandler* ui = nullptr;
  Subscription starts, progress, stops;
  std::vector<std::string> events;
  std::vector<Progress> reports;
};

TEST_F(PanTest, DragStartsFromThePreviousFramePositionAndReportsEachFrame) {
  gestures().SetScreenDpi(160);
  Touch(TouchPhase::Down, 100, 100);
  Frame();
  Touch(TouchPhase::Move, 100, 100.5f);  // 0.003 inches: still a touch
  Frame();
  EXPECT_THAT(events, IsEmpty());
  EXPECT_TRUE(pan->PanFinger);
  EXPECT_FALSE(pan->PanInProgress);

  // Taken before the frame runs: the start time is the clock of the frame that detects the pan,
  // one 0.25 s step ahead, although the start position is the one from the frame before.
  const double panStart = engine->time() + 0.25;
  Touch(TouchPhase::Move, 100, 101.5f);  // 0.009 inches from the touch-down point
  Frame();
  EXPECT_THAT(events, ElementsAre("start"));  // and no progress in the same frame
  EXPECT_TRUE(pan->PanInProgress);
  EXPECT_EQ(pan->PanStartPosition, Vec2(100, 100.5f));
  EXPECT_EQ(pan->PanStartTime, panStart);

  Touch(TouchPhase::Move, 100 + 144, 100.5f + 192);  // 240 pixels: 1.5 inches
  Frame();
  Frame();  // the finger rests: same length, lower average speed
  ASSERT_THAT(events, ElementsAre("start", "progress", "progress"));
  EXPECT_FLOAT_EQ(reports[0].length, 50);
  EXPECT_FLOAT_EQ(reports[0].speed, 6);  // 1.5 inches in 0.25 s
  EXPECT_EQ(reports[0].direction, Vec2(144, 192));
  EXPECT_FLOAT_EQ(reports[1].length, 50);
  EXPECT_FLOAT_EQ(reports[1].speed, 3);
  EXPECT_TRUE(Logged(" Distance: 50 Speed: 6"));
  EXPECT_TRUE(Logged(" Distance: 50 Speed: 3"));

  Touch(TouchPhase::Up, 300, 300);
  Frame();
  EXPECT_THAT(events, ElementsAre("start", "progress", "progress", "stop"));
  EXPECT_TRUE(Logged("Pan Finished "));
  EXPECT_FALSE(pan->PanFinger);
  EXPECT_FALSE(pan->PanInProgress);
  EXPECT_EQ(pan->PanStartTime, 0);
  EXPECT_EQ(pan->PanStartPosition, Vec2(0, 0));
}

struct DensityCase {
  float screenDpi;
  float referenceDpi;
  float pixelsPerInch;  // what the pair amounts to on the glass
};

class PanDensity : public PanTest, public ::testing::WithParamInterface<DensityCase> {};

// The first 3 pixels only pass the start threshold; the start position stays at x = 200, so later
// offsets count from there. At 480 pixels per inch the next move goes to 200 + 1440, and 3 inches
// in 0.5 s give speed 6.
TEST_P(PanDensity, ThreeInchesOnTheGlassReportLengthHundred) {
  const DensityCase& c = GetParam();
  gestures().SetScreenDpi(c.screenDpi);
  gestures().SetReferenceDpi(c.referenceDpi);
  Touch(TouchPhase::Down, 200, 200);
  Frame();
  Touch(TouchPhase::Move, 203, 200);  // 0.00625 inches at 480 pixels per inch
  Frame();
  ASSERT_THAT(events, ElementsAre("start"));
  EXPECT_NEAR(pan->GetPhysicalMove(*pan->PanFinger), 3 / c.pixelsPerInch, 1e-6);
  Touch(TouchPhase::Move, 200 + 3 * c.pixelsPerInch, 200);  // 3 inches from the start
  Frame(0.5);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FLOAT_EQ(reports[0].length, 100);
  EXPECT_FLOAT_EQ(reports[0].speed, 6);
  EXPECT_FLOAT_EQ(reports[0].direction.x, 3 * c.pixelsPerInch);
  Touch(TouchPhase::Move, 200 + 1.5f * c.pixelsPerInch, 200);  // back to 1.5 inches
  // Length can shrink again, as it is the distance from the start and not the path covered. The
  // speed uses the same distance: 1.5 inches over the 1 s since the start give 1.5, though the
  // finger travelled 4.5 inches.
  Frame(0.5);
  EXPECT_FLOAT_EQ(reports[1].length, 50);
  EXPECT_FLOAT_EQ(reports[1].speed, 1.5);
}

// The third pair differs from the second in the reference density alone, and the inch on the glass
// stays 480 pixels: the reference must not enter the measured length.
INSTANTIATE_TEST_SUITE_P(Screens, PanDensity,
                         ::testing::Values(DensityCase{160, 160, 160}, DensityCase{480, 160, 480},
                                           DensityCase{480, 320, 480},
                                           // no density reported: the service's fallback
                                           DensityCase{0, 160, Gestures::kFallbackDpi}));

TEST_F(PanTest, SameDragIsShorterOnADenserScreen) {
  gestures().SetScreenDpi(480);
  Touch(TouchPhase::Down, 0, 0);
  Frame();
  Touch(TouchPhase::Move, 2, 0);  // 0.004 inches here, 0.0125 at 160 dpi
  Frame();
  EXPECT_THAT(events, IsEmpty());
  // One more pixel is a step of just 0.002 inches, but the distance counts from the touch-down
  // point: 3 / 480 = 0.00625 inches starts the pan.
  Touch(TouchPhase::Move, 3, 0);
  Frame();
  EXPECT_THAT(events, ElementsAre("start"));
}

// A stop can come without a start before it, so a subscriber to OnPanStop must not assume that a
// pan was running.
TEST_F(PanTest, TapStopsWithoutStarting) {
  Touch(TouchPhase::Down, 500, 500);
  Frame();
  Touch(TouchPhase::Up, 500, 500);
  Frame();
  EXPECT_THAT(events, ElementsAre("stop"));
  EXPECT_TRUE(Logged("Pan Finished "));
}

TEST_F(PanTest, SecondFingerIsIgnored) {
  gestures().SetScreenDpi(160);
  Touch(TouchPhase::Down, 100, 100);
  Frame();
  Touch(TouchPhase::Move, 100, 110);
  Frame();
  Touch(TouchPhase::Down, 800, 800, 1);
  Frame();
  Touch(TouchPhase::Move, 900, 1200, 1);
  Frame();
  Touch(TouchPhase::Up, 900, 1200, 1);
  Frame();
  // The start comes from finger 0 alone; the three frames that carry finger 1's down, move and up
  // each report finger 0 at rest, with its offset still (0, 10).
  EXPECT_THAT(events, ElementsAre("start", "progress", "progress", "progress"));
  for (const Progress& p : reports) EXPECT_EQ(p.direction, Vec2(0, 10));
  EXPECT_FALSE(Logged("Pan Finished "));

  Touch(TouchPhase::Up, 100, 110);
  Frame();
  EXPECT_EQ(events.back(), "stop");
  // A finger put down after the stop is tracked afresh.
  Touch(TouchPhase::Down, 50, 50, 2);
  Frame();
  ASSERT_TRUE(pan->PanFinger);
  EXPECT_EQ(pan->PanFinger->index, 2);
}

TEST_F(PanTest, DisabledScriptRaisesNothingAndKeepsItsFinger) {
  Touch(TouchPhase::Down, 100, 100);
  Frame();
  pan->SetEnabled(false);
  Touch(TouchPhase::Move, 100, 200);
  Frame();
  Touch(TouchPhase::Up, 100, 200);
  Frame();
  EXPECT_THAT(events, IsEmpty());
  EXPECT_TRUE(pan->PanFinger);  // the lift went unheard

  // Kept, the lifted finger would shut out every later finger and never stop: a game whose
  // play state began while a finger was lifted could not launch a card.
  pan->SetEnabled(true);
  // Checked with no frame in between: SetEnabled itself lets go of a finger that is no longer
  // down, and raises no stop for it.
  EXPECT_FALSE(pan->PanFinger);
  EXPECT_THAT(events, IsEmpty());
  Touch(TouchPhase::Down, 10, 10, 3);
  Frame();
  Touch(TouchPhase::Move, 10, 300, 3);
  Frame();
  Touch(TouchPhase::Up, 10, 300, 3);
  Frame();
  EXPECT_THAT(events, ElementsAre("start", "stop"));
}

TEST_F(PanTest, FingerStillDownWhenReEnabledIsFollowedOn) {
  Touch(TouchPhase::Down, 100, 100);
  Frame();
  Touch(TouchPhase::Move, 100, 200);
  Frame();
  ASSERT_THAT(events, ElementsAre("start"));
  pan->SetEnabled(false);
  Touch(TouchPhase::Move, 100, 300);
  Frame();
  pan->SetEnabled(true);
  EXPECT_TRUE(pan->PanInProgress);
  Touch(TouchPhase::Move, 100, 400);
  Frame();
  Touch(TouchPhase::Up, 100, 400);
  Frame();
  ASSERT_THAT(events, ElementsAre("start", "progress", "stop"));
  EXPECT_EQ(reports[0].direction, Vec2(0, 300));
}

TEST_F(PanTest, ZeroLengthFrameGivesNoSpeed) {
  gestures().SetScreenDpi(160);
  Touch(TouchPhase::Down, 0, 0);
  Frame();
  Touch(TouchPhase::Move, 0, 10);
  Frame();
  Touch(TouchPhase::Move, 0, 160);
  // The pan started in the frame before, so with a step of 0 no time has passed since then. The
  // speed must come out as 0 instead of a division by zero, while the length, 160 pixels or one
  // inch, is still reported.
  Frame(0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FLOAT_EQ(reports[0].length, 100.0f / 3);
  EXPECT_EQ(reports[0].speed, 0);
}

TEST_F(PanTest, SlidersFollowThePan) {
  gestures().SetScreenDpi(160);
  PowerSlider().SetValue(-5);
  PrecisionSlider().SetValue(-5);
  Touch(TouchPhase::Down, 0, 0);
  Frame();
  Touch(TouchPhase::Move, 0, 1);
  Frame(0.125);
  EXPECT_FLOAT_EQ(PowerSlider().value(), 50);
  EXPECT_FLOAT_EQ(PrecisionSlider().value(), 0);
  // Half the reference length at 20 inches per second: 240 pixels in 0.075 s.
  Touch(TouchPhase::Move, 0, 240);
  // 1.5 inches in 0.075 s. This step has no exact binary form, so the value derived from the speed
  // is compared with a tolerance; the precision value equals the length, 50.
  Frame(0.075);
  EXPECT_NEAR(PowerSlider().value(), 30, 1e-3);
  EXPECT_FLOAT_EQ(PrecisionSlider().value(), 50);
  Touch(TouchPhase::Up, 0, 240);
  Frame();
  EXPECT_NEAR(PowerSlider().value(), 30, 1e-3);  // kept after the stop
  EXPECT_FLOAT_EQ(PrecisionSlider().value(), 50);
}

class PanWithoutSlidersTest : public PanTest {
 protected:
  void ConfigureScene(Scene&) override {
    ui->PowerSliderGO.reset();
    precisionGO = ui->PrecisionSliderGO.get();
  }
  GameObject* precisionGO = nullptr;
};

TEST_F(PanWithoutSlidersTest, MissingSliderIsReportedOnceAndSkipped) {
  EXPECT_EQ(ErrorsContaining("UIHandler: No PowerSlider"), 1);
  EXPECT_EQ(ErrorsContaining("UIHandler: No PrecisionSlider"), 0);
  Touch(TouchPhase::Down, 0, 0);
  Frame();
  Touch(TouchPhase::Move, 0, 100);
  Frame();
  Touch(TouchPhase::Move, 0, 200);
  Frame();
  EXPECT_THAT(events, ElementsAre("start", "progress"));
  EXPECT_GT(precisionGO->GetComponent<Slider>()->value(), 0);
  // Still the one error from loading: the start and the progress event skip the missing slider
  // without reporting it again.
  EXPECT_EQ(ErrorsContaining("UIHandler"), 1);
}

}  // namespace
}  // namespace sp
