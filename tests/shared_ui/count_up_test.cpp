#include "shared_ui/count_up.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/ui_builder.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

class CountUpTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Score", [this](Scene& s) {
      label = &MakeLabel(MakeCanvas(s, "Canvas"), "Score", FullRect(), "Score: <b>0</b>", 40);
      label->gameObject().AddComponent<CountUpNumber>();
    });
    engine->scenes().LoadScene("Score");
    Frames(1);
  }
  RichTextLabel* label = nullptr;
};

// A higher number counts up and ends on the text as written; a lower one shows at once; text
// stored reordered for right-to-left display keeps its digits reversed all the way.
TEST_F(CountUpTest, CountsUpToTheWrittenNumber) {
  struct Case {
    const char* name;
    bool rightToLeft;
    std::string written, halfway;
  };
  for (const Case& c : {Case{"LeftToRight", false, "Score: <b>80</b>", "Score: <b>60</b>"},
                        Case{"RightToLeft", true, "<b>08</b> :ניקוד", "<b>06</b> :ניקוד"}}) {
    SCOPED_TRACE(c.name);
    label->isRightToLeftText = c.rightToLeft;
    label->text = "0";
    Frames(1);
    label->text = c.written;
    Frames(1);
    EXPECT_NE(label->text, c.written);
    Frames(static_cast<int>(CountUpNumber::kSeconds * 30 / 2));
    EXPECT_EQ(label->text, c.halfway);
    Frames(static_cast<int>(CountUpNumber::kSeconds * 30));
    EXPECT_EQ(label->text, c.written);
  }
  label->isRightToLeftText = false;
  label->text = "Score: <b>0</b>";
  Frames(1);
  EXPECT_EQ(label->text, "Score: <b>0</b>");
}

}  // namespace
}  // namespace sp
