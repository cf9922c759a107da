/*
 * Checks a slider's value rules: clamping and rounding, which changes listeners hear, how the fill
 * and handle are placed, and how text messages set the value. The fixture puts one slider with its
 * default range on an object named "Power" and records each notified value in heard. A test sets
 * the range it needs before the values, since a value is clamped to the range in force.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

class SliderTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("UI", [](Scene&) {});
    engine->scenes().LoadScene("UI");
    GameObject& o = engine->scenes().activeScene()->CreateObject("Power");
    slider = &o.AddComponent<Slider>();
    slider->onValueChanged.push_back([this](float v) { heard.push_back(v); });
  }
  Slider* slider = nullptr;
  std::vector<float> heard;
};

TEST_F(SliderTest, ValueStaysInTheRange) {
  slider->SetMaxValue(50);
  struct Case {
    float set;
    bool whole;
    float expected;
  };
  // Whole numbers round halves to the even neighbour: 12.5 gives 12 and 13.5 gives 14. A value
  // that is not a number gives the bottom of the range rather than keeping the previous 14, and
  // infinity gives the top.
  const Case cases[] = {
      {30, false, 30},         {-20, false, 0},           {80, false, 50},
      {12.25f, false, 12.25f}, {12.25f, true, 12},        {12.5f, true, 12},
      {13.5f, true, 14},       {std::nanf(""), false, 0}, {kInf, false, 50},
  };
  for (const Case& c : cases) {
    slider->SetWholeNumbers(c.whole);
    slider->SetValue(c.set);
    EXPECT_EQ(slider->value(), c.expected) << c.set << (c.whole ? " whole" : "");
  }
}

// The second 40 is no change and 60 is set silently, so neither is heard. 150 is heard as the
// clamped 100, not as the number asked for.
TEST_F(SliderTest, ListenersHearOnlyChanges) {
  slider->SetMaxValue(100);
  slider->SetValue(40);
  slider->SetValue(40);
  slider->SetValueWithoutNotify(60);
  slider->SetValue(150);
  slider->SetMaxValue(80);  // brings 100 back to 80
  slider->SetMinValue(90);  // an inverted range still holds the value between its ends
  EXPECT_EQ(heard, (std::vector<float>{40, 100, 80}));
  EXPECT_EQ(slider->value(), 80);
}

TEST_F(SliderTest, FillAndHandleFollowTheValue) {
  GameObject& fill = slider->gameObject().AddChild("Fill");
  GameObject& handle = slider->gameObject().AddChild("Handle");
  slider->fillRect = &fill.AddComponent<RectTransform>();
  slider->handleRect = &handle.AddComponent<RectTransform>();
  // The range is 20 long, so 5 lies at (5 + 10) / 20 = 0.75, and 0.25 leads back to -10 + 5 = -5.
  // No frame runs here: the setters move the anchors themselves. The fill stretches from 0 to that
  // point, while both handle anchors sit on it.
  slider->SetMinValue(-10);
  slider->SetMaxValue(10);
  slider->SetValue(5);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.75f);
  EXPECT_FLOAT_EQ(slider->fillRect->anchorMin.x, 0);
  EXPECT_FLOAT_EQ(slider->fillRect->anchorMax.x, 0.75f);
  EXPECT_FLOAT_EQ(slider->handleRect->anchorMin.x, 0.75f);
  slider->SetNormalizedValue(0.25f);
  EXPECT_FLOAT_EQ(slider->value(), -5);
  EXPECT_FLOAT_EQ(slider->handleRect->anchorMax.x, 0.25f);
}

TEST_F(SliderTest, MessageChannelSetsTheValueAndRefusesOtherTexts) {
  EXPECT_TRUE(engine->DeliverMessage("Power", "SetValue", "0.25"));
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  // The whole text must be a number, so "0.5x" is refused instead of being read as 0.5. Each of
  // the four texts logs one error and leaves the value alone.
  for (const char* bad : {"", "abc", "0.5x", " "}) {
    engine->DeliverMessage("Power", "SetValue", bad);
    EXPECT_FLOAT_EQ(slider->value(), 0.25f) << bad;
  }
  EXPECT_EQ(ErrorsContaining("is not a number"), 4);
  boost::json::object out;
  slider->DumpState(out);
  EXPECT_EQ(out["value"].to_number<double>(), 0.25);
  EXPECT_EQ(out["maxValue"].to_number<double>(), 1);
  EXPECT_EQ(out["interactable"].as_bool(), true);
}

}  // namespace
}  // namespace sp
