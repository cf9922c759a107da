// Layout that follows the reading direction: a rectangle swaps sides across its parent and a
// label's alignment turns while the language is right to left, and both come back after.
#include "localisation/rtl_layout.h"

#include <gtest/gtest.h>

#include "engine/ui/ui_builder.h"
#include "localisation/localization_manager.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

class RtlLayoutTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The builder passes its objects out through the fixture's pointers, so tests may use them
    // only after the load and the frame at the end of SetUp.
    engine->scenes().Register("Layout", [this](Scene& s) {
      manager = &s.CreateObject("LocalizationManager").AddComponent<LocalizationManager>();
      GameObject& canvas = MakeCanvas(s, "Canvas");
      title = &MakeLabel(canvas, "Title", {{0, 1}, {0.5f, 1}, {40, -60}, {-20, 100}}, "", 52);
      title->alignment = TextAlign::Left;
      title->gameObject().AddComponent<RightToLeftLayout>();
      centred = &MakeLabel(canvas, "Centred", CenterRect(-200, 0, 300, 100), "", 44);
      centred->gameObject().AddComponent<RightToLeftLayout>();
      grid = &MakeGrid(canvas, "Grid", CenterRect(0, 0, 400, 400), {100, 100}, {0, 0}, 3);
      grid->gameObject().AddComponent<RightToLeftLayout>();
    });
    engine->scenes().LoadScene("Layout");
    Frames(1);
  }
  RectTransform& Rect(RichTextLabel* label) {
    return *label->gameObject().GetComponent<RectTransform>();
  }
  // These four are set by the scene's builder; the fixture neither owns nor frees them.
  LocalizationManager* manager = nullptr;
  RichTextLabel* title = nullptr;
  RichTextLabel* centred = nullptr;
  GridLayoutGroup* grid = nullptr;
};

TEST_F(RtlLayoutTest, RightToLeftSwapsSidesAndAlignmentAndLeftToRightRestoresThem) {
  EXPECT_EQ(Rect(title).anchorMin.x, 0);
  manager->LoadLocalizedText("he");
  Frames(1);
  // Mirrored anchors are taken from 1 and change places: the new minimum is 1 - 0.5 = 0.5 and the
  // new maximum 1 - 0 = 1. The offset from them changes sign, 40 to -40.
  EXPECT_FLOAT_EQ(Rect(title).anchorMin.x, 0.5f);
  EXPECT_FLOAT_EQ(Rect(title).anchorMax.x, 1);
  EXPECT_FLOAT_EQ(Rect(title).anchoredPosition.x, -40);
  EXPECT_EQ(title->alignment, TextAlign::Right);
  EXPECT_FLOAT_EQ(Rect(centred).anchoredPosition.x, 200);
  // Centred text has no side to swap, so only its rectangle moves.
  EXPECT_EQ(centred->alignment, TextAlign::Center);
  EXPECT_TRUE(grid->rightToLeft);
  Frames(3);  // once mirrored, it stays so
  // The count of extra frames is odd on purpose to the check: a layout that mirrored again on
  // every frame would end at 40 here, whereas an even count would bring it back to -40 unnoticed.
  EXPECT_FLOAT_EQ(Rect(title).anchoredPosition.x, -40);

  manager->LoadLocalizedText("it");
  Frames(1);
  EXPECT_FLOAT_EQ(Rect(title).anchorMin.x, 0);
  EXPECT_FLOAT_EQ(Rect(title).anchorMax.x, 0.5f);
  EXPECT_FLOAT_EQ(Rect(title).anchoredPosition.x, 40);
  EXPECT_EQ(title->alignment, TextAlign::Left);
  EXPECT_FLOAT_EQ(Rect(centred).anchoredPosition.x, -200);
  EXPECT_FALSE(grid->rightToLeft);
}

}  // namespace
}  // namespace sp
