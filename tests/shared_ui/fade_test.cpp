/*
 * Checks fades of a canvas group or a graphic, and a panel that fills its canvas at a rotation, by
 * stepping the engine with chosen frame times. A fade makes its first step inside the call that
 * starts it, moves on once per frame and calls back one frame after its last value. The fixture's
 * scene supplies a group to fade, a host component to run the routine and a trigger that starts a
 * fade in the middle of a frame. Logs are emptied after loading so that tests can compare them
 * exactly. Number format and the quarter-turn rule are tested without a scene.
 */
#include "shared_ui/fade_alpha_graphic_ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ui/ui_builder.h"
#include "shared_ui/rotated_node_fill_parent.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

// Runs an action once, in its Update, so that a fade starts inside a frame as scenes start it.
class Trigger : public Component {
 public:
  SP_COMPONENT(Trigger)
  std::function<void()> action;
  void Update() override {
    // The action is emptied before it runs, so it runs once and may itself set a new one.
    if (auto a = std::exchange(action, nullptr)) a();
  }
};

// Has no behaviour of its own; it gives routines a host that can be disabled or destroyed.
class Plain : public Component {
 public:
  SP_COMPONENT(Plain)
};

class FadeTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Fades", [this](Scene& s) {
      canvas = &MakeCanvas(s, "Canvas");
      trigger = &s.CreateObject("Trigger").AddComponent<Trigger>();
      host = &s.CreateObject("Host").AddComponent<Plain>();
      group = &MakeRectObject(*canvas, "Screen", FullRect()).AddComponent<CanvasGroup>();
    });
    engine->scenes().LoadScene("Fades");
    Frames(1);
    logs.clear();
  }
  // Starts `start` inside the next frame and returns that frame's number.
  uint64_t InNextFrame(std::function<void()> start, double dt) {
    // The trigger's Update runs the action inside the frame below, so a callback made during the
    // call sees the same frame number as the one returned.
    trigger->action = std::move(start);
    engine->Frame(dt);
    return engine->frameCount();
  }

  GameObject* canvas = nullptr;
  Trigger* trigger = nullptr;
  Plain* host = nullptr;
  CanvasGroup* group = nullptr;
};

TEST_F(FadeTest, GroupFadeStepsFromTheFrameOfTheCallAndCallsBackOneFrameLater) {
  struct Case {
    float start, alpha, duration;
    double dt;
    std::vector<float> values;  // after the frame of the call, then after each next frame
    int callbackFrame;          // counted from the frame of the call
    const char* logged;
  };
  // A step is frame time / duration of the way: 0.125 / 0.5 = 0.25, so 1 to 0 passes 0.75, 0.5 and
  // 0.25. Over 0.3 s the third step would reach 1.25 and is held at 1. Equal start and end still
  // take their time.
  const Case cases[] = {
      {1, 0, 0.5f, 0.125, {0.75f, 0.5f, 0.25f, 0}, 4, "Fade: 1"},
      {0, 1, 0.3f, 0.125, {0.125f / 0.3f, 0.25f / 0.3f, 1}, 3, "Fade: 0"},
      {0.75f, 0.75f, 0.25f, 0.125, {0.75f, 0.75f}, 2, "Fade: 0.75"},
      {0.2f, 1, 0, 0.125, {}, 0, "Fade: 0.2"},  // at once, unchanged
      {0.2f, 1, -1, 0.125, {}, 0, "Fade: 0.2"},
      {1, 0, 0.1f, 0.5, {0}, 1, "Fade: 1"},  // one long frame covers it all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " -> " << c.alpha << " over " << c.duration);
    logs.clear();
    group->alpha = c.start;
    uint64_t calledBack = 0;
    bool duringCall = false;
    const uint64_t first = InNextFrame(
        [&] {
          FadeAlphaGraphicUI::CrossFadeCanvasGroupFixed(*host, *group, c.alpha, c.duration,
                                                        [&] { calledBack = engine->frameCount(); });
          // Frames have already run, so a frame number of 0 means not called yet. The callback
          // comes before the function returns only when the duration is zero or negative.
          duringCall = calledBack != 0;
        },
        c.dt);
    EXPECT_EQ(logs, std::vector<std::string>{c.logged});
    EXPECT_EQ(duringCall, c.callbackFrame == 0);
    // Looks before stepping, so turn 0 sees the frame of the call. Three turns past the list check
    // that the last value stays.
    for (size_t i = 0; i < c.values.size() + 3; ++i) {
      const float expected =
          c.values.empty() ? c.start : c.values[std::min(i, c.values.size() - 1)];
      EXPECT_FLOAT_EQ(group->alpha, expected) << "frame " << i;
      engine->Frame(c.dt);
    }
    EXPECT_EQ(calledBack, first + c.callbackFrame);
  }
}

TEST_F(FadeTest, GraphicFadeOverwritesAColourChangedMeanwhile) {
  Image& image = MakePanel(*canvas, "Card", FullRect(), {1, 0.5f, 0.25f, 1});
  int calls = 0;
  const uint64_t first = InNextFrame(
      [&] { FadeAlphaGraphicUI::CrossFadeAlphaFixed(image, 0, 0.5f, [&] { ++calls; }); }, 0.125);
  EXPECT_EQ(image.color, (Color{1, 0.5f, 0.25f, 0.75f}));
  // The fade writes the whole colour from the one it started with, so this black is lost in the
  // next frame and alpha continues at 0.5.
  image.color = {0, 0, 0, 1};
  engine->Frame(0.125);
  EXPECT_EQ(image.color, (Color{1, 0.5f, 0.25f, 0.5f}));
  Frames(2, 0.125);
  EXPECT_EQ(image.color, (Color{1, 0.5f, 0.25f, 0}));
  // Alpha has reached 0 but the callback is still a frame away, which the lines below confirm.
  EXPECT_EQ(calls, 0);
  engine->Frame(0.125);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(engine->frameCount(), first + 4);
  Frames(3, 0.125);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(logs.empty());  // only group fades log
}

TEST_F(FadeTest, GraphicFadeOfZeroDurationCallsBackAtOnceAndChangesNothing) {
  Image& image = MakePanel(*canvas, "Card", FullRect(), {0.1f, 0.2f, 0.3f, 0.4f});
  // The target alpha of 1 is not applied: without a duration the callback is all that happens.
  for (float duration : {0.0f, -0.5f}) {
    int calls = 0;
    FadeAlphaGraphicUI::CrossFadeAlphaFixed(image, 1, duration, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    Frames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(image.color, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  }
}

TEST_F(FadeTest, AFadeWithoutCallbackEndsSilently) {
  Image& image = MakePanel(*canvas, "Card", FullRect(), {1, 1, 1, 1});
  RoutineHandle graphic = FadeAlphaGraphicUI::CrossFadeAlphaFixed(image, 0, 0.1f);
  RoutineHandle screen = FadeAlphaGraphicUI::CrossFadeCanvasGroupFixed(*host, *group, 0, 0.1f);
  // 0.1 s is about three frames of 1/30 s; five leave room for the routines to end.
  Frames(5);
  EXPECT_TRUE(graphic->done);
  EXPECT_TRUE(screen->done);
  EXPECT_EQ(image.color.a, 0);
  EXPECT_EQ(group->alpha, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FadeTest, GraphicFadeIsHostedByTheFirstBehaviourOfItsObject) {
  struct Case {
    bool plainFirst;      // a behaviour before the graphic on its object
    bool disableGraphic;  // else disable that behaviour
    bool stops;
  };
  const Case cases[] = {
      {false, true, true},  // the graphic hosts its own fade
      {true, false, true},  // the behaviour before it hosts
      {true, true, false},  // so a disabled graphic still fades
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.plainFirst << c.disableGraphic);
    GameObject& card = MakeRectObject(*canvas, "Card", FullRect());
    // The order of adding counts: the plain behaviour comes before the image and so becomes the
    // host.
    Plain* plain = c.plainFirst ? &card.AddComponent<Plain>() : nullptr;
    Image& image = card.AddComponent<Image>();
    int calls = 0;
    FadeAlphaGraphicUI::CrossFadeAlphaFixed(image, 0, 0.5f, [&] { ++calls; });
    if (c.disableGraphic)
      image.SetEnabled(false);
    else
      plain->SetEnabled(false);
    Frames(20);
    EXPECT_EQ(calls, c.stops ? 0 : 1);
    // The first step is taken in the call, before the host is disabled, so a stopped fade stays at
    // 1 - (1/30) / 0.5 = 0.933.
    EXPECT_FLOAT_EQ(image.color.a, c.stops ? 1 - 1 / 30.0f / 0.5f : 0);
    engine->Destroy(card);
  }
}

TEST_F(FadeTest, GroupFadeStopsWithItsHost) {
  // The actions read the fixture's `host` when they run, so they act on the one created in the
  // loop.
  const std::vector<std::function<void()>> stops = {
      [&] { host->SetEnabled(false); },
      [&] { host->gameObject().SetActive(false); },
      [&] { engine->Destroy(host->gameObject()); },
  };
  for (size_t i = 0; i < stops.size(); ++i) {
    SCOPED_TRACE(i);
    // Each case leaves its host disabled or destroyed, so the next needs a new one.
    GameObject& object = engine->scenes().activeScene()->CreateObject("Host");
    host = &object.AddComponent<Plain>();
    group->alpha = 1;
    int calls = 0;
    FadeAlphaGraphicUI::CrossFadeCanvasGroupFixed(*host, *group, 0, 0.5f, [&] { ++calls; });
    // Read before the stop; any later step would move alpha away from it.
    const float afterFirstStep = group->alpha;
    stops[i]();
    Frames(20);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(group->alpha, afterFirstStep);
  }
}

// Starting the second fade does not cancel the first. Both fit into 20 frames, about 0.67 s, so
// each calls back once.
TEST_F(FadeTest, TwoFadesOnOneGroupBothRunToTheirEnd) {
  int first = 0, second = 0;
  FadeAlphaGraphicUI::CrossFadeCanvasGroupFixed(*host, *group, 0, 0.2f, [&] { ++first; });
  FadeAlphaGraphicUI::CrossFadeCanvasGroupFixed(*host, *group, 1, 0.4f, [&] { ++second; });
  Frames(20);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST_F(FadeTest, CompanionsBuildTheFadeWithoutStartingIt) {
  Image& image = MakePanel(*canvas, "Card", FullRect(), {1, 1, 1, 1});
  Routine screen = FadeAlphaGraphicUI::CrossFadeCanvasGroupFixedRoutine(*group, 0, 0.5f);
  Routine graphic = FadeAlphaGraphicUI::CrossFadeAlphaFixedRoutine(image, 0, 0.5f);
  Frames(3);
  EXPECT_TRUE(logs.empty());
  EXPECT_EQ(group->alpha, 1);
  EXPECT_EQ(image.color.a, 1);
  // StartRoutine runs the first step at once: the log line and the lower alpha are there without a
  // further frame. The host need not be the faded object.
  host->StartRoutine(std::move(screen));
  host->StartRoutine(std::move(graphic));
  EXPECT_EQ(logs, std::vector<std::string>{"Fade: 1"});
  EXPECT_LT(group->alpha, 1);
  EXPECT_LT(image.color.a, 1);
}

TEST(FadeFormat, FloatsPrintAsTheOriginalRuntimePrintsThem) {
  struct Case {
    float value;
    const char* text;
  };
  // Seven significant digits are kept, so 12345678 becomes 1.234568E+07. The exponent form starts
  // below 0.0001, and negative zero loses its sign.
  const Case cases[] = {
      {1, "1"},
      {0, "0"},
      {-0.0f, "0"},
      {0.5f, "0.5"},
      {0.75f, "0.75"},
      {0.1f, "0.1"},
      {1 / 3.0f, "0.3333333"},
      {0.0001f, "0.0001"},
      {0.00001f, "1E-05"},
      {1234567, "1234567"},
      {12345678, "1.234568E+07"},
      {-0.25f, "-0.25"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(FadeAlphaGraphicUI::FormatFloat(c.value), c.text);
}

// ---- RotatedNodeFillParent ----

TEST_F(FadeTest, ARotatedPanelFillsItsCanvasWithSidesSwappedOnlyAtAQuarterTurn) {
  RectTransform& canvasRect = SetRect(*canvas, CenterRect(0, 0, 1080, 1920));
  GameObject& panel = MakeRectObject(*canvas, "Panel", CenterRect(0, 0, 10, 10));
  panel.AddComponent<RotatedNodeFillParent>().canvasRect = &canvasRect;
  struct Case {
    float z;
    Vec2 size;
  };
  // At a quarter turn the 1080x1920 canvas needs a 1920x1080 panel. The cases run on one panel, so
  // going back to 0 also shows that the swap is undone, and 90.01 gets no tolerance.
  const Case cases[] = {{90, {1920, 1080}},    {270, {1920, 1080}}, {-90, {1920, 1080}},
                        {0, {1080, 1920}},     {180, {1080, 1920}}, {89.5f, {1080, 1920}},
                        {90.01f, {1080, 1920}}};
  for (const Case& c : cases) {
    panel.transform.SetLocalEulerAngles({0, 0, c.z});
    Frames(1);
    EXPECT_EQ(panel.GetComponent<RectTransform>()->sizeDelta, c.size) << c.z;
  }
}

TEST(RotatedNodeRule, OnlyExactQuarterTurnsCount) {
  struct Case {
    float z;
    bool quarter;
  };
  // Whole turns do not matter: 450 - 360 = 90 and -270 + 360 = 90. The nearest float beside 90 or
  // 270 already fails, so the comparison is exact.
  const Case cases[] = {{90, true},
                        {270, true},
                        {-90, true},
                        {450, true},
                        {-270, true},
                        {0, false},
                        {180, false},
                        {360, false},
                        {89.5f, false},
                        {std::nextafter(90.0f, 91.0f), false},
                        {std::nextafter(270.0f, 0.0f), false}};
  for (const Case& c : cases)
    EXPECT_EQ(RotatedNodeFillParent::IsQuarterTurn(c.z), c.quarter) << c.z;
}

TEST_F(FadeTest, APanelWithoutCanvasIsLeftAlone) {
  GameObject& panel = MakeRectObject(*canvas, "Panel", CenterRect(0, 0, 10, 20));
  // canvasRect is left unset; the panel must then keep its own 10x20 and log no error.
  panel.AddComponent<RotatedNodeFillParent>();
  Frames(2);
  EXPECT_EQ(panel.GetComponent<RectTransform>()->sizeDelta, Vec2(10, 20));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace sp
