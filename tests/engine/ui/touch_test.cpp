#include "engine/ui/ui_touch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_style.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// A 1080 x 1920 screen (the canvas at scale 1) with a button in the middle, a plain label near
// the top and a panel near the bottom; every gesture event and press is written down.
class InterfaceTouchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->SetScreenSize(1080, 1920);
    engine->scenes().Register("Touch", [this](Scene& s) {
      GameObject& canvas = MakeCanvas(s, "Canvas");
      button = &MakeButton(canvas, "Play", CenterRect(0, 0, 400, 200), "Play", {0, 0, 1, 1});
      button->onClick.push_back([this] { journal.push_back("press"); });
      RichTextLabel& title = MakeLabel(canvas, "Title", TopRect(100, 200), "Title", 64);
      title.raycastTarget = false;
      MakePanel(canvas, "Panel", BottomRect(100, 300), {1, 0, 0, 1});
    });
    engine->scenes().LoadScene("Touch");
    engine->Service<InterfaceTouch>();
    gestures = &engine->Service<Gestures>();
    subs.push_back(gestures->onFingerDown.Subscribe([this](const FingerPtr&) { Note("down"); }));
    subs.push_back(gestures->onFingerUp.Subscribe([this](const FingerPtr&) { Note("up"); }));
    subs.push_back(gestures->onFingerTap.Subscribe([this](const FingerPtr&) { Note("tap"); }));
    subs.push_back(gestures->onSwipe.Subscribe([this](const SwipeEvent&) { Note("swipe"); }));
    subs.push_back(gestures->onGesture.Subscribe([this](const GestureFrame&) { Note("pan"); }));
    Frames(1);
  }
  void Note(const char* what) {
    if (journal.empty() || journal.back() != what) journal.push_back(what);
  }
  // Down, a frame, moves to `path` one per frame, then up at the last point.
  void Stroke(Vec2 from, std::vector<Vec2> path) {
    gestures->Touch(TouchPhase::Down, 0, from.x, from.y);
    Frames(1);
    for (Vec2 p : path) {
      gestures->Touch(TouchPhase::Move, 0, p.x, p.y);
      Frames(1);
    }
    const Vec2 end = path.empty() ? from : path.back();
    gestures->Touch(TouchPhase::Up, 0, end.x, end.y);
    Frames(1);
  }

  Gestures* gestures = nullptr;
  Button* button = nullptr;
  std::vector<Subscription> subs;
  std::vector<std::string> journal;
};

struct StrokeCase {
  const char* name;
  Vec2 from;  // screen pixels, y up; the button spans x 340..740, y 860..1060
  std::vector<Vec2> path;
  std::vector<std::string> heard;
};

class StrokeTest : public InterfaceTouchTest, public ::testing::WithParamInterface<StrokeCase> {};

TEST_P(StrokeTest, GoesToTheInterfaceOrTheGestures) {
  Stroke(GetParam().from, GetParam().path);
  EXPECT_EQ(journal, GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(
    Touches, StrokeTest,
    ::testing::Values(
        StrokeCase{"TapOnTheButton", {540, 960}, {}, {"press"}},
        StrokeCase{"WobbleWithinTheSlop", {540, 960}, {{548, 965}, {552, 970}}, {"press"}},
        StrokeCase{"DragOffTheButtonNeitherPressesNorPans", {540, 960}, {{540, 1300}}, {}},
        // Moved out and back: still the same button, but far more than a tap.
        StrokeCase{"DragOutAndBack", {540, 960}, {{540, 1400}, {540, 962}}, {"press"}},
        StrokeCase{"FlickStartingOnAPanel", {540, 200}, {{540, 600}, {540, 1100}}, {}},
        StrokeCase{"FlickOverALabelThatTakesNoRays",
                   {540, 1700},
                   {{540, 1500}, {540, 1200}},
                   {"down", "pan", "up", "swipe"}},
        StrokeCase{"TapOnEmptyScreen", {100, 1400}, {}, {"down", "pan", "up", "tap"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterfaceTouchTest, AButtonThatRefusesInputTakesTheFingerButIsNotPressed) {
  button->interactable = false;
  Stroke({540, 960}, {});
  EXPECT_TRUE(journal.empty());
}

TEST_F(InterfaceTouchTest, ARefusedTapSaysWhyAndAScriptedPressSaysNothing) {
  button->interactable = false;
  button->onRefused.push_back([this] { journal.push_back("why"); });
  EXPECT_FALSE(button->Press());
  EXPECT_TRUE(journal.empty());
  Stroke({540, 960}, {});
  EXPECT_EQ(journal, (std::vector<std::string>{"why"}));
}

TEST_F(InterfaceTouchTest, AButtonIsHeldFromTheFingerDownToItsLift) {
  gestures->Touch(TouchPhase::Down, 0, 540, 960);
  Frames(1);
  EXPECT_TRUE(button->held);
  gestures->Touch(TouchPhase::Move, 0, 540, 1400);  // off the button: still its finger
  Frames(1);
  EXPECT_TRUE(button->held);
  gestures->Touch(TouchPhase::Cancel, 0, 540, 1400);
  Frames(1);
  EXPECT_FALSE(button->held);
  Stroke({540, 960}, {});
  EXPECT_FALSE(button->held);
}

// The first tap opens a panel whose button lies under the finger: the second tap of a double
// tap does not press it, a tap after the guard does, and a scripted press is never held back.
TEST_F(InterfaceTouchTest, APanelJustOpenedByATapIgnoresTheNextTapForAMoment) {
  GameObject& canvas = *button->gameObject().parent();
  Button& close = MakeButton(canvas, "Close", CenterRect(0, 0, 400, 200), "", {0, 1, 0, 1});
  close.gameObject().SetActive(false);
  close.onClick.push_back([this, &close] {
    journal.push_back("close");
    close.gameObject().SetActive(false);
  });
  button->onClick.push_back([&close] { close.gameObject().SetActive(true); });
  Stroke({540, 960}, {});
  Stroke({540, 960}, {});
  EXPECT_EQ(journal, (std::vector<std::string>{"press"}));
  EXPECT_TRUE(close.gameObject().activeSelf());
  Frames(static_cast<int>(Button::kAppearGuard * 30) + 1);
  Stroke({540, 960}, {});
  EXPECT_EQ(journal, (std::vector<std::string>{"press", "close"}));
  button->Press();
  EXPECT_TRUE(close.Press());
}

// A styled button darkens under the finger, greys while it refuses input, and comes back to
// its own colours each time.
TEST_F(InterfaceTouchTest, AStyledButtonLooksHeldAndRefusedAndComesBack) {
  GameObject& canvas = *button->gameObject().parent();
  Button& styled = style::MakeStyledButton(canvas, "Styled", CenterRect(0, 600, 400, 200), "Go",
                                           style::ButtonKind::Primary);
  Image& fill = *styled.gameObject().GetComponent<Image>();
  const Color own = fill.color;
  Frames(1);
  gestures->Touch(TouchPhase::Down, 0, 540, 1560);
  Frames(1);
  EXPECT_LT(fill.color.r, own.r);
  EXPECT_EQ(fill.color.a, own.a);
  gestures->Touch(TouchPhase::Up, 0, 540, 1560);
  Frames(1);
  EXPECT_EQ(fill.color, own);
  styled.interactable = false;
  Frames(1);
  EXPECT_EQ(fill.color.r, fill.color.g);
  EXPECT_LT(fill.color.a, own.a);
  styled.interactable = true;
  Frames(1);
  EXPECT_EQ(fill.color, own);
}

TEST_F(InterfaceTouchTest, AFingerLiftedOverAnotherButtonPressesNeither) {
  GameObject& canvas = *button->gameObject().parent();
  Button& other = MakeButton(canvas, "Other", CenterRect(0, -300, 400, 200), "", {0, 1, 0, 1});
  other.onClick.push_back([this] { journal.push_back("other"); });
  Stroke({540, 960}, {{540, 700}, {540, 670}});
  EXPECT_TRUE(journal.empty());
}

TEST_F(InterfaceTouchTest, AGroupThatLetsRaysThroughHandsTheFingerToTheGestures) {
  button->gameObject().AddComponent<CanvasGroup>().blocksRaycasts = false;
  Stroke({540, 960}, {});
  EXPECT_EQ(journal, (std::vector<std::string>{"down", "pan", "up", "tap"}));
}

TEST_F(InterfaceTouchTest, AButtonDestroyedWhileHeldIsNotPressed) {
  gestures->Touch(TouchPhase::Down, 0, 540, 960);
  Frames(1);
  engine->Destroy(button->gameObject());
  gestures->Touch(TouchPhase::Up, 0, 540, 960);
  Frames(1);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(InterfaceTouchTest, ACancelledFingerPressesNothingAndTheNextOneStillPresses) {
  gestures->Touch(TouchPhase::Down, 0, 540, 960);
  Frames(1);
  gestures->Touch(TouchPhase::Cancel, 0, 540, 960);
  Frames(1);
  EXPECT_TRUE(journal.empty());
  gestures->Touch(TouchPhase::Down, 1, 540, 960);
  Frames(1);
  gestures->CancelAll();
  Frames(1);
  EXPECT_TRUE(journal.empty());
  Stroke({540, 960}, {});
  EXPECT_EQ(journal, (std::vector<std::string>{"press"}));
}

TEST_F(InterfaceTouchTest, TwoFingersEachGoTheirOwnWay) {
  gestures->Touch(TouchPhase::Down, 1, 540, 960);   // on the button
  gestures->Touch(TouchPhase::Down, 2, 100, 1400);  // on the game
  Frames(1);
  EXPECT_EQ(gestures->fingers().size(), 1u);
  gestures->Touch(TouchPhase::Up, 2, 100, 1400);
  gestures->Touch(TouchPhase::Up, 1, 540, 960);
  Frames(1);
  // The interface hears its lift before the gestures hear theirs.
  EXPECT_EQ(journal, (std::vector<std::string>{"down", "pan", "press", "up", "tap"}));
}

}  // namespace
}  // namespace sp
