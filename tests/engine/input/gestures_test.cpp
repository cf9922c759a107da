/*
 * Feeds touches and swipes to the Gestures service and checks what it raises on the following
 * engine frame. The fixture subscribes to the service's events and writes them into a journal, so
 * a test queues input, calls Frame and compares the journal, the saved swipes or the last gesture
 * frame. Input is queued until a frame runs, so expectations about it come after Frame. Later
 * tests cover the queue's limits, cancels, the split between tap and swipe, and listeners that
 * leave during an event. The closing tests use MulticastEvent by itself, for the order and token
 * rules the others lean on.
 */
#include "engine/input/gestures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// Rounds to whole pixels so that positions compare as short text: (119.6, 240.2) becomes
// "(120,240)". Fractions of a pixel are therefore not checked where this is used.
std::string Text(Vec2 v) {
  return "(" + std::to_string(static_cast<int>(std::lround(v.x))) + "," +
         std::to_string(static_cast<int>(std::lround(v.y))) + ")";
}

// Records every event as one line, in the order the service raises them.
class GesturesTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base goes first, as the next line already needs engine.
    EngineTest::SetUp();
    g = &engine->Service<Gestures>();
    // Makes the handler for one kind of finger event. The label is captured as a bare pointer,
    // which holds because the four calls below pass string literals.
    auto finger = [this](const char* what) {
      return [this, what](const FingerPtr& f) {
        journal.push_back(std::string(what) + " " + std::to_string(f->index));
      };
    };
    // The tokens must be kept: a Subscription that is dropped takes its handler out of the event,
    // and the journal would stay empty.
    subs.push_back(g->onFingerDown.Subscribe(finger("down")));
    subs.push_back(g->onFingerHeld.Subscribe(finger("held")));
    subs.push_back(g->onFingerUp.Subscribe(finger("up")));
    subs.push_back(g->onFingerTap.Subscribe(finger("tap")));
    // A swipe made by Swipe() has no finger, so its line reads "swipe -" where a finger's swipe
    // gives the index.
    subs.push_back(g->onSwipe.Subscribe([this](const SwipeEvent& s) {
      journal.push_back("swipe " + (s.finger ? std::to_string(s.finger->index) : "-"));
      swipes.push_back(s);
    }));
    // The frame is copied, so a test can still read its fingers and scaling after the event has
    // returned.
    subs.push_back(g->onGesture.Subscribe([this](const GestureFrame& frame) {
      journal.push_back("gesture " + std::to_string(frame.fingers.size()));
      lastFrame = frame;
    }));
  }
  // Tests pass a larger dt to make fingers older at once, since a finger's age grows with the
  // frame time.
  void Frame(double dt = 1.0 / 60) { engine->Frame(dt); }

  Gestures* g = nullptr;
  std::vector<Subscription> subs;
  std::vector<std::string> journal;
  std::vector<SwipeEvent> swipes;
  GestureFrame lastFrame;
};

// Events come grouped by kind, not in the order of the touches. Finger 1 goes down and up within
// the frame, so it gets "down", "up" and "tap" but no "held", and the gesture counts just finger
// 2.
TEST_F(GesturesTest, OneFrameRaisesDownHeldUpTapSwipeThenGesture) {
  g->Touch(TouchPhase::Down, 1, 10, 10);
  g->Touch(TouchPhase::Down, 2, 20, 20);
  g->Touch(TouchPhase::Up, 1, 10, 10);
  g->Swipe(0.5f, 0);
  EXPECT_TRUE(journal.empty()) << "input waits for the next frame";
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"down 1", "down 2", "held 2", "up 1", "tap 1",
                                               "swipe -", "gesture 1"}));
  journal.clear();
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"held 2", "gesture 1"}))
      << "a finger that stays down is reported every frame";
  // Half a second on top of the two short frames makes finger 2 too old for a tap. The journal is
  // cleared afterwards, so this frame's own "held" and "gesture" lines are not compared.
  Frame(0.5);
  g->Touch(TouchPhase::Up, 2, 20, 20);
  journal.clear();
  // The first frame reports the lift; the second shows that nothing is repeated after it.
  Frame();
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"up 2"}))
      << "no gesture frame once no finger is down; a late lift is no tap";
}

TEST_F(GesturesTest, FingerKeepsCurrentPreviousFrameAndTouchDownPositions) {
  g->Touch(TouchPhase::Down, 3, 100, 200);
  Frame();
  ASSERT_EQ(lastFrame.fingers.size(), 1u);
  // The service updates a finger in place, so this one pointer, taken in the first frame, shows
  // each later state, including the lift.
  FingerPtr finger = lastFrame.fingers[0];
  EXPECT_TRUE(finger->down);
  EXPECT_EQ(Text(finger->lastScreenPosition), "(100,200)");

  g->Touch(TouchPhase::Move, 3, 110, 220);
  g->Touch(TouchPhase::Move, 3, 120, 240);  // only the last move of a frame counts
  Frame();
  EXPECT_FALSE(finger->down);
  EXPECT_EQ(Text(finger->screenPosition), "(120,240)");
  // The previous position is the one of the previous frame, (100,200), not the skipped move at
  // (110,220).
  EXPECT_EQ(Text(finger->lastScreenPosition), "(100,200)");
  EXPECT_EQ(Text(finger->startScreenPosition), "(100,200)");

  Frame();
  EXPECT_EQ(Text(finger->lastScreenPosition), "(120,240)") << "a still frame catches up";
  // The frame of the touch-down counts as age 0, so the third frame gives two steps of 1/60 s.
  EXPECT_NEAR(finger->age, 2.0 / 60, 1e-9);

  g->Touch(TouchPhase::Down, 3, 500, 500);  // the same finger again is a move, not a new one
  Frame();
  EXPECT_EQ(g->fingers().size(), 1u);
  EXPECT_EQ(Text(finger->screenPosition), "(500,500)");

  g->Touch(TouchPhase::Up, 3, 510, 520);
  Frame();
  EXPECT_TRUE(finger->up);
  EXPECT_EQ(Text(finger->screenPosition), "(510,520)") << "the lift's position counts";
  // The lifted finger has left the service's list in the very frame that reports it; the pointer
  // held here still reads it.
  EXPECT_TRUE(g->fingers().empty());
}

TEST_F(GesturesTest, UnknownFingersAndBadNumbersAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  g->Touch(TouchPhase::Move, 9, 1, 1);
  g->Touch(TouchPhase::Up, 9, 1, 1);
  g->Touch(TouchPhase::Down, 4, nan, 1);
  g->Swipe(inf, 0);
  g->Swipe(0, nan);
  Frame();
  // Covers all five inputs above: a move and a lift of a finger that is not down, a touch-down
  // with a bad coordinate, and two swipes with one bad component each.
  EXPECT_TRUE(journal.empty());
  g->Touch(TouchPhase::Down, 4, 1, 1);
  // One bad coordinate drops the whole move. Were x and y taken separately, the finger would end
  // at (1,5).
  g->Touch(TouchPhase::Move, 4, nan, 5);
  Frame();
  EXPECT_EQ(Text(g->fingers().at(0)->screenPosition), "(1,1)");
}

TEST_F(GesturesTest, SyntheticSwipeCarriesItsDeltaUnchanged) {
  g->Swipe(0.6f, -0.9f);
  Frame();
  ASSERT_EQ(swipes.size(), 1u);
  // Compared exactly: the delta passes through without being scaled to the screen, rounded or
  // clamped.
  EXPECT_EQ(swipes[0].delta, Vec2(0.6f, -0.9f));
  EXPECT_FALSE(swipes[0].finger);
}

// ---- bounded under floods, and cancels ----

using Journal = std::vector<std::string>;

TEST_F(GesturesTest, AFloodOfMovesTakesOneEntrySoATapAfterItStillCounts) {
  g->Touch(TouchPhase::Down, 0, 0, 0);
  // Without folding, these moves would fill the queue, which takes 256 entries a frame, and the
  // tap of finger 1 would be lost. The last one is i = 99999, and 99999 % 500 = 499, hence (499,7)
  // below.
  for (int i = 0; i < 100000; ++i) g->Touch(TouchPhase::Move, 0, float(i % 500), 7);
  g->Touch(TouchPhase::Down, 1, 900, 900);
  g->Touch(TouchPhase::Up, 1, 900, 900);
  Frame();
  EXPECT_EQ(journal, (Journal{"down 0", "down 1", "held 0", "up 1", "tap 1", "gesture 1"}));
  EXPECT_EQ(Text(g->fingers().at(0)->screenPosition), "(499,7)");
  // Moves folded into one entry are no overflow, so nothing is reported.
  EXPECT_TRUE(errors.empty());
}

TEST_F(GesturesTest, MovesShareAnEntryOnlyUntilTheFingerLiftsOrGoesDown) {
  g->Touch(TouchPhase::Down, 0, 100, 100);
  g->Touch(TouchPhase::Move, 0, 104, 100);
  g->Touch(TouchPhase::Up, 0, 104, 100);  // a tap
  g->Touch(TouchPhase::Down, 0, 300, 300);
  g->Touch(TouchPhase::Move, 0, 310, 320);
  g->Touch(TouchPhase::Move, 0, 320, 340);
  Frame();
  // Both downs come first, then "held" for the second touch, which is still down, then the lift
  // and tap of the first. Had the later moves been folded into the first touch's entry, that touch
  // would have travelled to (320,340) instead of 4 pixels and been no tap.
  EXPECT_EQ(journal, (Journal{"down 0", "down 0", "held 0", "up 0", "tap 0", "gesture 1"}));
  ASSERT_EQ(g->fingers().size(), 1u);
  // The second touch is a new finger with its own start, though it has the same number.
  EXPECT_EQ(Text(g->fingers()[0]->startScreenPosition), "(300,300)");
  EXPECT_EQ(Text(g->fingers()[0]->screenPosition), "(320,340)");
}

TEST_F(GesturesTest, PastTheQueueLimitEachFingerEndsWhereItsTouchesEnd) {
  // 2000 touches, far past the 256 a frame takes. What does not fit is reduced to where each
  // finger ends, so no finger stays down by mistake.
  for (int i = 0; i < 1000; ++i) {
    g->Touch(TouchPhase::Down, 0, 10, 10);
    g->Touch(TouchPhase::Up, 0, 10, 10);
  }
  g->Touch(TouchPhase::Down, 1, 50, 50);  // ends down, moved
  g->Touch(TouchPhase::Move, 1, 60, 70);
  g->Touch(TouchPhase::Down, 2, 80, 80);  // ends lifted
  g->Touch(TouchPhase::Up, 2, 80, 80);
  g->Touch(TouchPhase::Down, 0, 20, 20);  // ends down
  g->Swipe(1, 0);                         // lost
  Frame();
  // Each tap needs a down and an up, so 256 / 2 = 128 taps fit.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "tap 0"), 128) << "the taps that fit";
  EXPECT_TRUE(swipes.empty());
  // Finger 2 went down and up again past the limit, so it is not among the fingers left.
  ASSERT_EQ(g->fingers().size(), 2u);
  EXPECT_EQ(g->fingers()[0]->index, 0);
  EXPECT_EQ(Text(g->fingers()[0]->screenPosition), "(20,20)");
  EXPECT_EQ(g->fingers()[1]->index, 1);
  EXPECT_EQ(Text(g->fingers()[1]->screenPosition), "(60,70)");
  // The 2000 touches of finger 0, the five that follow and the swipe make 2006; less the 256
  // taken, 1750 are reported, in one message.
  EXPECT_EQ(ErrorsContaining("Touch: 1750 touches past the 256 a frame takes were folded: each "
                             "finger kept where it ended"),
            1);
  // The frame after an overflow works as usual: the lift is taken and the count starts from
  // nothing.
  g->Touch(TouchPhase::Up, 0, 20, 20);
  Frame();
  EXPECT_EQ(g->fingers().size(), 1u);
  EXPECT_EQ(errors.size(), 1u) << "a frame within the limit says nothing";
}

TEST_F(GesturesTest, AtMost32FingersAreDownAtOnce) {
  // Fingers 1000 to 1031 take the 32 places; the eight from 1032 to 1039 are refused and counted
  // in one message.
  for (int i = 0; i < 40; ++i) g->Touch(TouchPhase::Down, 1000 + i, float(i), 0);
  Frame();
  EXPECT_EQ(g->fingers().size(), 32u);
  EXPECT_EQ(ErrorsContaining("Touch refused: 8 fingers put down while 32 were down"), 1);
  // A lift frees its place for a touch-down later in the same frame. Finger 1039, refused before,
  // now gets in and joins at the end of the list.
  g->Touch(TouchPhase::Up, 1000, 0, 0);
  g->Touch(TouchPhase::Down, 1039, 39, 0);
  Frame();
  ASSERT_EQ(g->fingers().size(), 32u);
  EXPECT_EQ(g->fingers().back()->index, 1039);
}

TEST_F(GesturesTest, FingersNumberedOutsideTheRangeAreRefused) {
  // Four numbers means 0 to 3: 4 and -1 fall just outside, 3 is the last allowed.
  g->SetFingerNumbers(4);
  g->Touch(TouchPhase::Down, 4, 1, 1);
  g->Touch(TouchPhase::Down, -1, 1, 1);
  g->Touch(TouchPhase::Down, 3, 1, 1);
  Frame();
  ASSERT_EQ(g->fingers().size(), 1u);
  EXPECT_EQ(g->fingers()[0]->index, 3);
  EXPECT_EQ(ErrorsContaining("Touch refused: 2 touches of fingers not numbered 0 to 3"), 1);
}

TEST_F(GesturesTest, ACancelledFingerLiftsWithoutTapOrSwipe) {
  g->Touch(TouchPhase::Down, 0, 100, 100);
  g->Touch(TouchPhase::Down, 1, 500, 500);
  Frame();
  // A copy of the list, because the service drops both fingers from its own when they are
  // cancelled, and their flags are read afterwards.
  const std::vector<FingerPtr> held = g->fingers();
  journal.clear();
  g->Touch(TouchPhase::Move, 1, 1000, 500);
  g->Touch(TouchPhase::Cancel, 0, 100, 100);   // still and quick: a tap if lifted
  g->Touch(TouchPhase::Cancel, 1, 1000, 500);  // far and quick: a swipe if lifted
  g->Touch(TouchPhase::Cancel, 7, 1, 1);       // not down: nothing
  Frame();
  // With no finger left down there is no "held" and no "gesture" line either.
  EXPECT_EQ(journal, (Journal{"up 0", "up 1"}));
  EXPECT_TRUE(swipes.empty());
  for (const FingerPtr& f : held) {
    EXPECT_TRUE(f->up && f->cancelled);
    EXPECT_FALSE(f->tap || f->swipe);
  }
  EXPECT_EQ(Text(held[1]->screenPosition), "(1000,500)");
}

// CancelAll takes its place in the queue among the touches. Finger 0 from the frame before and
// finger 1 from this one are lifted, and finger 1 gives no tap though it was quick and still;
// finger 2 comes later and stays.
TEST_F(GesturesTest, CancelAllReleasesTheFingersDownBeforeIt) {
  g->Touch(TouchPhase::Down, 0, 100, 100);
  Frame();
  journal.clear();
  g->Touch(TouchPhase::Down, 1, 200, 200);
  g->CancelAll();
  g->Touch(TouchPhase::Down, 2, 300, 300);  // after the cancel: stays
  Frame();
  EXPECT_EQ(journal, (Journal{"down 1", "down 2", "held 2", "up 0", "up 1", "gesture 1"}));
  ASSERT_EQ(g->fingers().size(), 1u);
  EXPECT_EQ(g->fingers()[0]->index, 2);
}

// One drag and what its lift should count as; swipe and tap are both false for a lift that is
// neither.
struct LiftCase {
  const char* name;
  float dpi;   // screen density
  Vec2 moved;  // screen pixels from touch-down to lift
  int frames;  // at 1/60 s between down and up
  bool swipe;
  bool tap;
  // In units of a quarter of the screen's height: 480 pixels are 1 on the 1920 pixel screen of the
  // test.
  Vec2 delta;  // expected, when a swipe
};

class FingerLift : public GesturesTest, public ::testing::WithParamInterface<LiftCase> {};

TEST_P(FingerLift, IsSwipeTapOrNeither) {
  const LiftCase& c = GetParam();
  engine->SetScreenSize(1080, 1920);  // a quarter of the height is 480 pixels
  g->SetScreenDpi(c.dpi);
  g->Touch(TouchPhase::Down, 0, 300, 400);
  Frame();
  // Moves in equal steps, one a frame, and leaves the last step to the lift, so the finger is down
  // for frames / 60 seconds. With 12 frames and 480 pixels, i = 6 puts it 240 pixels along after
  // 0.1 s.
  for (int i = 1; i < c.frames; ++i) {
    g->Touch(TouchPhase::Move, 0, 300 + c.moved.x * i / c.frames, 400 + c.moved.y * i / c.frames);
    Frame();
  }
  g->Touch(TouchPhase::Up, 0, 300 + c.moved.x, 400 + c.moved.y);
  Frame();
  // An assertion, not an expectation, because swipes[0] is read below.
  ASSERT_EQ(swipes.size(), c.swipe ? 1u : 0u);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "tap 0"), c.tap ? 1 : 0);
  if (c.swipe) {
    EXPECT_NEAR(swipes[0].delta.x, c.delta.x, 1e-5);
    EXPECT_NEAR(swipes[0].delta.y, c.delta.y, 1e-5);
    ASSERT_TRUE(swipes[0].finger);
    EXPECT_TRUE(swipes[0].finger->swipe);
  }
}

// Times follow from the frames: 12 are 0.2 s and still a swipe, 40 are 0.67 s and too slow; 6 are
// 0.1 s and a tap, 30 are 0.5 s and none. Density decides whether a drag is a swipe but does not
// change its delta: 240 pixels at 480 dpi are 80 at the reference, yet the delta is 240 / 480 =
// 0.5.
INSTANTIATE_TEST_SUITE_P(
    Gestures, FingerLift,
    ::testing::Values(
        LiftCase{"BriskUpRight", 160, {480, 240}, 12, true, false, {1, 0.5f}},
        LiftCase{"BriskDownLeft", 160, {-240, -480}, 6, true, false, {-0.5f, -1}},
        LiftCase{"TooSlowForASwipe", 160, {480, 0}, 40, false, false, {}},
        LiftCase{"StillAndQuickIsATap", 160, {3, 0}, 6, false, true, {}},
        LiftCase{"StillButLongIsNoTap", 160, {0, 0}, 30, false, false, {}},
        // At 480 dpi, 120 pixels are 40 at the reference density: under the swipe threshold.
        LiftCase{"ShortOnADenseScreen", 480, {120, 0}, 6, false, true, {}},
        LiftCase{"LongerOnADenseScreen", 480, {240, 0}, 6, true, false, {0.5f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the host's event times, a finger lasts as long as its events say, whatever frames they
// reach: a press held 0.4 s whose down and lift come in one frame is no tap, and a quick tap whose
// lift comes after a slow frame is one.
TEST_F(GesturesTest, EventTimesDecideHowLongAFingerWasDown) {
  struct Case {
    const char* name;
    double down, up;      // event times, seconds; not a number: none given
    double frameSeconds;  // between the down's frame and the lift's; 0: one frame for both
    bool tap;
  };
  // Not a number stands for an event without a time; the finger's age then comes from the frames.
  const double none = std::numeric_limits<double>::quiet_NaN();
  // With both times given their difference decides: 0.4 s is no tap even within one frame, 0.1 s
  // is one even after a frame of 0.5 s. A lift's time without the down's has nothing to be
  // measured from, so the slow frame counts and there is no tap.
  for (const Case& c : std::vector<Case>{{"held in one frame", 10, 10.4, 0, false},
                                         {"quick after a slow frame", 10, 10.1, 0.5, true},
                                         {"no times, one frame", none, none, 0, true},
                                         {"no times, a slow frame", none, none, 0.5, false},
                                         {"only the lift's time", none, 10.1, 0.5, false}}) {
    journal.clear();
    g->Touch(TouchPhase::Down, 0, 300, 400, c.down);
    // Skipped for 0, so that the down and the lift wait in the queue together and one frame takes
    // both.
    if (c.frameSeconds > 0) {
      Frame();
      Frame(c.frameSeconds);
    }
    g->Touch(TouchPhase::Up, 0, 300, 400, c.up);
    Frame();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "tap 0"), c.tap ? 1 : 0) << c.name;
  }
}

TEST_F(GesturesTest, DensityGivesScalingFactorAndInches) {
  EXPECT_FLOAT_EQ(g->referenceDpi(), 160);
  EXPECT_FLOAT_EQ(g->scalingFactor(), 1) << "a screen that reports no density reads as 160 dpi";
  g->SetScreenDpi(480);
  // 160 / 480 = 1/3: distances on a dense screen shrink to what they would be at the reference
  // density.
  EXPECT_FLOAT_EQ(g->scalingFactor(), 1.0f / 3);
  EXPECT_FLOAT_EQ(g->PixelsToInches(480 * 3), 3);
  g->SetReferenceDpi(200);
  EXPECT_FLOAT_EQ(g->PixelsToInches(480 * 3), 3) << "inches do not depend on the reference";
  // A finger has to be down, or no gesture event comes to fill lastFrame.
  g->Touch(TouchPhase::Down, 0, 0, 0);
  Frame();
  EXPECT_FLOAT_EQ(lastFrame.scalingFactor, 200.0f / 480);
  EXPECT_FLOAT_EQ(lastFrame.referenceDpi, 200);
}

TEST_F(GesturesTest, TouchesFromOtherThreadsAllArrive) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([this, i] {
      // Fingers 0 to 7 are not down, so these 800 moves raise nothing; they crowd the queue while
      // the eight touch-downs of fingers 100 to 107 arrive.
      for (int k = 0; k < 100; ++k) g->Touch(TouchPhase::Move, i, 0, 0);
      g->Touch(TouchPhase::Down, 100 + i, static_cast<float>(i), 0);
    });
  // All threads are joined before the frame, so that one frame has to account for all their
  // touches.
  for (auto& t : threads) t.join();
  Frame();
  EXPECT_EQ(g->fingers().size(), 8u);
}

TEST_F(GesturesTest, FailingHandlerIsReportedAndOthersStillHear) {
  Subscription failing =
      g->onSwipe.Subscribe([](const SwipeEvent&) { throw std::runtime_error("x"); });
  int later = 0;
  // Subscribed after the failing handler and so called after it: the exception must be caught for
  // each handler, not around the whole event.
  Subscription after = g->onSwipe.Subscribe([&](const SwipeEvent&) { ++later; });
  g->Swipe(1, 0);
  Frame();
  EXPECT_EQ(later, 1);
  EXPECT_EQ(ErrorsContaining("swipe handler: x"), 1);
}

// A component that listens while enabled, as scene objects do.
class SwipeListener : public Component {
 public:
  SP_COMPONENT(SwipeListener)
  void OnEnable() override {
    // Subscribes anew on each enable and leaves on disable, so the token's life matches the time
    // the component listens.
    sub = Engine::Get().Service<Gestures>().onSwipe.Subscribe([this](const SwipeEvent&) {
      ++heard;
      // Destroys another listener while the event is still being raised, which is the case the
      // test is after.
      if (victim) Engine::Get().Destroy(victim->gameObject());
    });
  }
  void OnDisable() override { sub.Reset(); }
  int heard = 0;
  SwipeListener* victim = nullptr;
  Subscription sub;
};

TEST_F(GesturesTest, DisabledOrDestroyedListenersAreNeverCalled) {
  engine->scenes().Register("S", [](Scene& s) {
    s.CreateObject("a").AddComponent<SwipeListener>();
    s.CreateObject("b").AddComponent<SwipeListener>();
  });
  engine->scenes().LoadScene("S");
  auto* a = engine->scenes().FindPath("a")->GetComponent<SwipeListener>();
  auto* b = engine->scenes().FindPath("b")->GetComponent<SwipeListener>();
  // Tells whether b still exists; the plain pointer b cannot be used for that once the object is
  // gone.
  Ref<SwipeListener> bRef(b);
  a->victim = b;  // a runs first and destroys b within the same event
  g->Swipe(1, 0);
  Frame();
  EXPECT_EQ(a->heard, 1);
  EXPECT_FALSE(bRef) << "b was destroyed";

  // Must be cleared before the next swipe: the handler would otherwise follow a pointer to the
  // destroyed b.
  a->victim = nullptr;
  a->SetEnabled(false);
  g->Swipe(1, 0);
  Frame();
  EXPECT_EQ(a->heard, 1);
  a->SetEnabled(true);
  g->Swipe(1, 0);
  Frame();
  // The swipe sent while a was disabled is not delivered later: two heard out of three.
  EXPECT_EQ(a->heard, 2);
}

TEST(MulticastEvent, HandlersRunInOrderAndLeaveWithTheirToken) {
  MulticastEvent<int> event;
  std::vector<std::string> calls;
  // Declared before the first handler, which captures it by reference and resets it.
  Subscription second;
  Subscription first = event.Subscribe([&](int v) {
    calls.push_back("first " + std::to_string(v));
    second.Reset();  // removed during the raise: not called in it
  });
  second = event.Subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
  {
    Subscription third =
        event.Subscribe([&](int v) { calls.push_back("third " + std::to_string(v)); });
    event.Raise(1);
  }
  event.Raise(2);
  // In the first raise the second handler is removed before its turn and the third still runs. The
  // third token then ends with its block, so the second raise reaches the first handler alone,
  // whose repeated Reset of an empty token does nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "third 1", "first 2"}));
  EXPECT_EQ(event.size(), 1u);

  // Moving a token hands over the subscription: the source turns empty and the handler stays in
  // the event.
  Subscription moved = std::move(first);
  EXPECT_FALSE(first);
  event.Raise(3);
  EXPECT_EQ(calls.back(), "first 3");
}

TEST(MulticastEvent, TokenMayOutliveTheEvent) {
  // Declared outside the block, so the event is destroyed first.
  Subscription token;
  {
    MulticastEvent<> event;
    token = event.Subscribe([] {});
  }
  token.Reset();  // nothing left to leave; must not touch freed memory
  EXPECT_FALSE(token);
}

}  // namespace
}  // namespace sp
