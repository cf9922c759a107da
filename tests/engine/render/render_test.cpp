/*
 * Builds small scenes in code, draws them with SceneRenderer and checks the result by reading
 * pixels back from the RenderTarget. The fixture registers a scene holding one empty canvas, and
 * tests add panels, labels, cameras or meshes to it before calling Render. Expected positions are
 * worked out by hand from canvas units and the camera's field of view, then probed a few pixels to
 * either side of an edge. The markup and text layout cases call the parser or the layout directly
 * and compare characters and styles. The last tests look up and press buttons through the same
 * canvas geometry.
 */
#include "engine/render/scene_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/picture/texture.h"
#include "engine/scene3d/lighting.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/ui_builder.h"
#include "support/engine_fixture.h"
#include "support/scene_quad.h"

namespace sp {
namespace {

using testing::EngineTest;

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kYellow{1, 1, 0, 1};

// Half a phone: 540 x 960 pixels show the 1080 x 1920 canvas at half size.
constexpr int kWidth = 540, kHeight = 960;

class RenderTest : public EngineTest {
 protected:
  // The builder given to Register runs during LoadScene and sets scene and canvas, so both
  // pointers are valid once SetUp returns. It captures this, and a test that loads "R" again gets
  // a fresh scene with the pointers rewritten; objects should then be added through the new
  // pointers.
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("R", [this](Scene& s) {
      scene = &s;
      canvas = &MakeCanvas(s, "Canvas");
    });
    engine->scenes().LoadScene("R");
  }

  // Draws into a new target on each call and returns it by value, so a test can hold an earlier
  // picture while changing the scene and drawing again. The renderer itself is kept, so settings
  // such as thread count and supersampling carry over from one call to the next within a test.
  RenderTarget Render(int width = kWidth, int height = kHeight) {
    RenderTarget target(width, height);
    renderer.Render(*engine, target);
    return target;
  }

  // A camera at the origin looking along +Z onto a grey background.
  SceneCamera& AddCamera() {
    // The tests give image positions for this camera by one rule: a length s at depth z covers (s
    // / z) * 480 / tan(30) pixels on a 960-pixel-high target, which is about 831 * s / z.
    auto& camera = scene->CreateObject("Camera").AddComponent<SceneCamera>();
    camera.backgroundColor = {0.5f, 0.5f, 0.5f, 1};
    camera.fieldOfView = 60;
    return camera;
  }
  // A square of `size` facing the camera at depth `z`.
  GameObject& AddQuad(const std::string& name, float z, float size, Color color,
                      std::shared_ptr<Texture> texture = nullptr) {
    return testing::AddFacingQuad(*scene, name, {0, 0, z}, size, color, std::move(texture));
  }

  // Red, green / blue, yellow quarters, big enough that filtering blurs only their borders.
  static std::shared_ptr<Texture> Quadrants() {
    // With 64 texels a side each quarter is 32 x 32, and rows are written top first: y below 32
    // gives red and green, the rest blue and yellow. Tests that look for red at the top left rely
    // on this row order.
    constexpr int n = 64;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const bool right = x >= n / 2, bottom = y >= n / 2;
        const Color c = bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
        // The channels of these four colours are exactly 0 or 1, so the cast gives exactly 0 or
        // 255 and no rounding is needed. The buffer ends up at 64 * 64 * 4 = 16384 bytes, in step
        // with the size passed to SetPixels.
        for (float v : {c.r, c.g, c.b, c.a}) rgba.push_back(static_cast<uint8_t>(v * 255));
      }
    auto texture = std::make_shared<Texture>("quadrants", n, n);
    texture->SetPixels(n, n, std::move(rgba));
    return texture;
  }

  // GoogleTest makes a new fixture object for each test, so renderer settings changed in one test
  // do not reach the next.
  SceneRenderer renderer{FontFolder(SP_FONT_DIR)};
  Scene* scene = nullptr;
  GameObject* canvas = nullptr;
};

// Compares red, green and blue but not alpha, so the alpha in the expected colours has no effect.
// The default tolerance of 0.02 is about 5 steps of 255, enough for rounding in blends but too
// small to hide a wrong colour. The failure message carries the pixel, since many probes share
// this one function.
void ExpectColor(const RenderTarget& t, int x, int y, Color want, float tolerance = 0.02f) {
  const Color got = t.PixelAt(x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
}

// Mean x of the pixels close to `color`, or -1 when there are none.
float MeanX(const RenderTarget& t, Color color) {
  // A double, because the sum can outgrow the whole numbers a float holds exactly: 540 x 960
  // matching pixels with a mean x near 270 add up to about 140 million, while a float is exact
  // only to about 16.8 million.
  double sum = 0;
  int count = 0;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      const Color c = t.PixelAt(x, y);
      if (std::abs(c.r - color.r) < 0.25f && std::abs(c.g - color.g) < 0.25f &&
          std::abs(c.b - color.b) < 0.25f) {
        sum += x;
        ++count;
      }
    }
  // The -1 cannot be mistaken for a position, as real means are 0 or more. Callers use this to
  // tell missing text from text at the left edge.
  return count ? static_cast<float>(sum / count) : -1;
}

// Counts pixels whose red is below one half, which suits black text on a white background. Red
// text would not be counted, since its red channel is as high as the white around it.
int InkPixels(const RenderTarget& t) {
  int count = 0;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x)
      if (t.PixelAt(x, y).r < 0.5f) ++count;
  return count;
}

// ---- layout rectangles ----

struct PanelCase {
  // Becomes the suffix of the test's name through the generator at the end of the suite, so it
  // must be unique within the suite and made of letters and digits.
  const char* name;
  // In canvas units with y pointing up, while expected is in pixels with y pointing down. Its x1
  // and y1 are exclusive: the last filled pixel is x1 - 1, y1 - 1.
  RectSpec rect;
  Vec2 pivot;
  PixelRect expected;  // at 540 x 960
};

class PanelPlacement : public RenderTest, public ::testing::WithParamInterface<PanelCase> {};

// Probes two opposite corners and the middle for red, then the pixels one step outside each side
// for white, so an edge that is off by a single pixel fails the test.
TEST_P(PanelPlacement, ARedPanelFillsExactlyItsRectangle) {
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  Image& panel = MakePanel(*canvas, "Panel", GetParam().rect, kRed);
  // The pivot is set after the panel is made, and before drawing, so the layout has to take it
  // into account at render time.
  panel.gameObject().GetComponent<RectTransform>()->pivot = GetParam().pivot;
  const RenderTarget t = Render();
  const PixelRect& r = GetParam().expected;
  ExpectColor(t, r.x0, r.y0, kRed);
  ExpectColor(t, r.x1 - 1, r.y1 - 1, kRed);
  ExpectColor(t, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, kRed);
  // A side that lies on the screen's border has no pixel beyond it, so its probe is skipped. The
  // WholeCanvas case therefore runs none of these four checks.
  if (r.x0 > 0) ExpectColor(t, r.x0 - 1, r.y0, kWhite);
  if (r.y0 > 0) ExpectColor(t, r.x0, r.y0 - 1, kWhite);
  if (r.x1 < kWidth) ExpectColor(t, r.x1, r.y1 - 1, kWhite);
  if (r.y1 < kHeight) ExpectColor(t, r.x1 - 1, r.y1, kWhite);
}

// Pixels are canvas units halved, with y turned over. OffsetUp moves the centre to 270 + 100 / 2 =
// 320 across and 480 - 200 / 2 = 380 down; half the size is 100 x 50 pixels, giving 220..420 by
// 330..430. PivotAtCorner hangs the panel's own top right corner 20 units in from the canvas
// corner, so its right edge is 540 - 10 = 530 and its top edge is 10.
INSTANTIATE_TEST_SUITE_P(
    Rects, PanelPlacement,
    ::testing::Values(
        PanelCase{"Centred", CenterRect(0, 0, 400, 200), {0.5f, 0.5f}, {170, 430, 370, 530}},
        PanelCase{"OffsetUp", CenterRect(100, 200, 400, 200), {0.5f, 0.5f}, {220, 330, 420, 430}},
        PanelCase{"TopBand", TopRect(100, 200, 40), {0.5f, 0.5f}, {20, 50, 520, 150}},
        PanelCase{"BottomBand", BottomRect(0, 100, 0), {0.5f, 0.5f}, {0, 910, 540, 960}},
        PanelCase{
            "PivotAtCorner", {{1, 1}, {1, 1}, {-20, -20}, {200, 100}}, {1, 1}, {430, 10, 530, 60}},
        PanelCase{"WholeCanvas", FullRect(), {0.5f, 0.5f}, {0, 0, 540, 960}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, ChildrenAreLaidOutInTheirParentsRectangle) {
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  Image& parent = MakePanel(*canvas, "Parent", CenterRect(0, 0, 800, 800), kBlue);
  // Anchors from 0,0 to 0.5,0.5 with no size of its own make the child follow its parent's lower
  // left quarter, because anchor y counts upwards. In pixels that is 70..270 by 480..680, and the
  // four probes sit 5 pixels from its edges.
  MakePanel(parent.gameObject(), "Child", {{0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, kRed);
  const RenderTarget t = Render();
  // The parent spans 70..470 x 280..680; its child is the bottom-left quarter.
  ExpectColor(t, 75, 675, kRed);
  ExpectColor(t, 265, 485, kRed);
  ExpectColor(t, 275, 675, kBlue);
  ExpectColor(t, 75, 475, kBlue);
}

TEST_F(RenderTest, ACanvasKeepsItsShapeOnAWiderScreenAndIsCentred) {
  MakePanel(*canvas, "Panel", FullRect(), kRed);
  // 1080 x 960: the canvas is scaled to 540 x 960 and centred.
  const RenderTarget t = Render(1080, 960);
  // The canvas fills x from (1080 - 540) / 2 = 270 up to but not including 810. With no camera in
  // the scene, the bars on either side stay black.
  ExpectColor(t, 269, 480, {0, 0, 0, 1});
  ExpectColor(t, 270, 480, kRed);
  ExpectColor(t, 809, 480, kRed);
  ExpectColor(t, 810, 480, {0, 0, 0, 1});
}

TEST_F(RenderTest, ARotatedPanelTurnsAboutItsPivot) {
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  Image& bar = MakePanel(*canvas, "Bar", CenterRect(0, 0, 800, 100), kRed);
  // The bar covers 400 x 50 pixels before the turn and 50 x 400 after it, so it then spans x
  // 245..295 and y 280..680. Both probes would give the opposite colour if the rotation were
  // ignored.
  bar.transform().SetLocalEulerAngles({0, 0, 90});
  const RenderTarget t = Render();
  ExpectColor(t, 270, 480 - 180, kRed);  // now tall and thin
  ExpectColor(t, 270 - 180, 480, kWhite);
}

// ---- colour, canvas groups and draw order ----

TEST_F(RenderTest, CanvasGroupAlphaMultipliesDownTheHierarchy) {
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  GameObject& outer = MakeRectObject(*canvas, "Outer", FullRect());
  outer.AddComponent<CanvasGroup>().alpha = 0.5f;
  MakePanel(outer, "Half", CenterRect(-270, 0, 400, 400), kRed);
  GameObject& inner = MakeRectObject(outer, "Inner", FullRect());
  inner.AddComponent<CanvasGroup>().alpha = 0.5f;
  MakePanel(inner, "Quarter", CenterRect(270, 0, 400, 400), kRed);
  const RenderTarget t = Render();
  // Red at alpha 0.5 over white leaves 1 - 0.5 = 0.5 of green and blue. The inner group multiplies
  // with the outer one, 0.5 * 0.5 = 0.25, which leaves 0.75.
  ExpectColor(t, 135, 480, {1, 0.5f, 0.5f, 1});
  ExpectColor(t, 405, 480, {1, 0.75f, 0.75f, 1});
}

TEST_F(RenderTest, InactiveObjectsAndDisabledGraphicsAreNotDrawn) {
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  // The two ways of hiding are tested separately: this line switches off the whole object, the
  // next only the graphic component on an object that stays active.
  MakePanel(*canvas, "Hidden", CenterRect(-270, 0, 400, 400), kRed).gameObject().SetActive(false);
  MakePanel(*canvas, "Off", CenterRect(270, 0, 400, 400), kRed).SetEnabled(false);
  const RenderTarget t = Render();
  ExpectColor(t, 135, 480, kWhite);
  ExpectColor(t, 405, 480, kWhite);
}

TEST_F(RenderTest, LaterSiblingsAndHigherSortingOrdersDrawOnTop) {
  // The sorting order of 1 must outrank the order in which panels were added: the green panel is
  // added before the other two and still has to end up above them.
  GameObject& front = MakeCanvas(*scene, "Front", 1);  // made first, sorted last
  MakePanel(front, "Top", CenterRect(0, 0, 200, 200), kGreen);
  MakePanel(*canvas, "Under", FullRect(), kWhite);
  MakePanel(*canvas, "Over", CenterRect(0, 0, 600, 600), kBlue);
  const RenderTarget t = Render();
  ExpectColor(t, 270, 480, kGreen);
  // 100 pixels to the right lies outside the green panel, which ends at 320, but inside the blue
  // one, which ends at 420. That shows the blue panel over its earlier white sibling.
  ExpectColor(t, 270 + 100, 480, kBlue);
  ExpectColor(t, 10, 10, kWhite);
}

TEST_F(RenderTest, AButtonThatRefusesInputIsGreyedOut) {
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  Button& on = MakeButton(*canvas, "On", CenterRect(-270, 0, 400, 200), "", kBlue);
  Button& off = MakeButton(*canvas, "Off", CenterRect(270, 0, 400, 200), "", kBlue);
  off.interactable = false;
  const RenderTarget t = Render();
  ExpectColor(t, 135, 480, kBlue);
  const Color greyed = t.PixelAt(405, 480);
  // Pure blue has no red, so red here can only come from the white showing through. Transparency
  // alone would keep the blue channel at 1, since both layers have it full; the check below 1
  // therefore also asks for a darker tint.
  EXPECT_GT(greyed.r, 0.3f);  // half-transparent over white
  EXPECT_LT(greyed.b, 1.0f);
  (void)on;
}

// ---- pictures ----

TEST_F(RenderTest, AnImageShowsItsPictureUprightTintedByItsColour) {
  Image& image = MakePanel(*canvas, "Picture", FullRect(), kWhite);
  image.sprite = Quadrants();
  const RenderTarget t = Render();
  ExpectColor(t, 100, 200, kRed);
  ExpectColor(t, 440, 200, kGreen);
  ExpectColor(t, 100, 760, kBlue);
  ExpectColor(t, 440, 760, kYellow);

  image.color = {1, 1, 1, 1};
  // The tint multiplies each channel, so yellow (1, 1, 0) with green taken out becomes red (1, 0,
  // 0).
  image.color.g = 0;
  const RenderTarget tinted = Render();
  ExpectColor(tinted, 440, 760, kRed);
}

TEST_F(RenderTest, FillAmountShowsTheLeftPartOfAnImage) {
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  Image& bar = MakePanel(*canvas, "Bar", FullRect(), kRed);
  // A quarter of 540 pixels is 135, so the probes at 130 and 140 lie 5 pixels to either side of
  // the cut.
  bar.fillAmount = 0.25f;
  const RenderTarget t = Render();
  ExpectColor(t, 130, 480, kRed);
  ExpectColor(t, 140, 480, kWhite);
  bar.fillAmount = 0;
  ExpectColor(Render(), 5, 480, kWhite);
}

TEST_F(RenderTest, ARawImageShowsTheWindowOfItsUvRect) {
  RawImage& raw = MakeRawImage(*canvas, "Raw", FullRect());
  raw.texture = Quadrants();
  // The window is given as x, y, width and height in fractions of the picture. Starting at 0.5
  // with width 0.5 stretches the green and yellow column over the whole rectangle, so even its
  // left side shows green.
  raw.uvRect = {0.5f, 0, 0.5f, 1};  // the right column only
  const RenderTarget t = Render();
  ExpectColor(t, 100, 200, kGreen);
  ExpectColor(t, 440, 760, kYellow);
}

TEST_F(RenderTest, APreservedAspectPictureIsFittedAndCentred) {
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  Image& image = MakePanel(*canvas, "Square", CenterRect(0, 0, 800, 400), kWhite);
  image.sprite = Quadrants();
  image.preserveAspect = true;
  const RenderTarget t = Render();
  // 400 x 400 in the middle of 800 x 400: pixels 170..370 wide.
  ExpectColor(t, 160, 480, kWhite);
  ExpectColor(t, 175, 435, kRed);
  ExpectColor(t, 365, 525, kYellow);
}

// ---- text ----

TEST_F(RenderTest, LabelsDrawTheirTextInsideTheirRectangle) {
  ASSERT_TRUE(renderer.text().available()) << "DejaVu fonts missing";
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  MakeLabel(*canvas, "Label", CenterRect(0, 0, 1000, 200), "Hello", 80, {0, 0, 0, 1});
  const RenderTarget t = Render();
  // The label is 200 units high around the centre, so its rows are 430 to 529. Dark pixels in
  // those rows count as ink and dark pixels in other rows count as outside, where none may appear.
  int ink = 0, outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (t.PixelAt(x, y).r < 0.5f) (y >= 430 && y < 530 ? ink : outside)++;
  EXPECT_GT(ink, 200);
  EXPECT_EQ(outside, 0);
}

TEST_F(RenderTest, TheHostsLargerTextGrowsALabelAsFarAsItsRectangleLets) {
  ASSERT_TRUE(renderer.text().available());
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  RichTextLabel& roomy =
      MakeLabel(*canvas, "Roomy", CenterRect(0, 300, 1000, 300), "Hello", 80, {0, 0, 0, 1});
  MakeLabel(*canvas, "Tight", CenterRect(0, -300, 1000, 100), "Hello there, friend", 80,
            {0, 0, 0, 1});
  // Ink of each label's half of the screen: the roomy one is drawn 1.3 times larger (about 1.7
  // times the ink); the tight one nearly fills its line and grows only by what is left.
  auto ink = [&](int top, int bottom) {
    // Draws anew on each call, so the same lambda measures the labels both before and after the
    // text scale changes. The roomy label lies wholly in the top half and the tight one in the
    // bottom half, which keeps the two counts apart.
    const RenderTarget t = Render();
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < kWidth; ++x) n += t.PixelAt(x, y).r < 0.5f;
    return n;
  };
  const int roomyAtOne = ink(0, kHeight / 2), tightAtOne = ink(kHeight / 2, kHeight);
  engine->SetTextScale(1.3f);
  // Ink grows with area, about 1.3 * 1.3 = 1.69 at full growth. The roomy label must pass 1.5 and
  // the tight one must stay under 1.35, which leaves a gap between growth that is free and growth
  // that is held back.
  EXPECT_GT(ink(0, kHeight / 2), roomyAtOne * 1.5);
  const int tight = ink(kHeight / 2, kHeight);
  EXPECT_GE(tight, tightAtOne);
  EXPECT_LT(tight, tightAtOne * 1.35);
  engine->SetTextScale(5);  // taken as 2, the most the layouts are made to hold
  EXPECT_EQ(engine->textScale(), 2.0f);
  // A scale that is not a number must fall back to 1 instead of being stored, as it would
  // otherwise spread into every text size worked out from it.
  engine->SetTextScale(std::nanf(""));
  EXPECT_EQ(engine->textScale(), 1.0f);
  EXPECT_EQ(roomy.fontSize, 80);  // the label itself keeps its size
}

struct DirectionCase {
  const char* name;
  bool rightToLeft;
  bool firstOnTheRight;
};

class LabelDirection : public RenderTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(LabelDirection, TheFirstCharacterSitsAtTheStartOfTheReadingDirection) {
  ASSERT_TRUE(renderer.text().available());
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  // The first character red, the second blue.
  auto& label = MakeLabel(*canvas, "Label", CenterRect(0, 0, 1000, 300),
                          "<color=#FF0000>\u05E9</color><color=#0000FF>\u05DC</color>", 160);
  // Both cases use the same Hebrew letters, so the flag alone decides the direction. Without it
  // the first letter is expected on the left, whatever its script.
  label.isRightToLeftText = GetParam().rightToLeft;
  const RenderTarget t = Render();
  const float red = MeanX(t, kRed), blue = MeanX(t, kBlue);
  // Both colours must have been found before they are compared. Otherwise a missing letter,
  // reported as -1, would count as lying on the left and could satisfy the comparison.
  ASSERT_GE(red, 0);
  ASSERT_GE(blue, 0);
  EXPECT_EQ(red > blue, GetParam().firstOnTheRight);
}

INSTANTIATE_TEST_SUITE_P(Directions, LabelDirection,
                         ::testing::Values(DirectionCase{"LeftToRight", false, false},
                                           DirectionCase{"RightToLeft", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, AlignmentPutsTheLineAtTheLeftCentreOrRight) {
  ASSERT_TRUE(renderer.text().available());
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  auto& label = MakeLabel(*canvas, "Label", FullRect(), "<color=#FF0000>ii</color>", 100);
  // Two narrow letters at 100 units, or 50 pixels, keep their mean close to the edge they are
  // aligned to. Each range is 60 pixels wide and the three are far apart, so exact glyph widths do
  // not matter.
  const std::pair<TextAlign, std::pair<float, float>> cases[] = {
      {TextAlign::Left, {0, 60}}, {TextAlign::Center, {240, 300}}, {TextAlign::Right, {480, 540}}};
  for (const auto& [alignment, range] : cases) {
    label.alignment = alignment;
    const float x = MeanX(Render(), kRed);
    EXPECT_GE(x, range.first) << static_cast<int>(alignment);
    EXPECT_LE(x, range.second) << static_cast<int>(alignment);
  }
}

TEST_F(RenderTest, BoldMarkupDrawsHeavierGlyphsAndIsPlainTextWithoutRichText) {
  ASSERT_TRUE(renderer.text().available());
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  auto& label = MakeLabel(*canvas, "Label", FullRect(), "Wow", 120, {0, 0, 0, 1});
  const int regular = InkPixels(Render());
  label.text = "<b>Wow</b>";
  const int bold = InkPixels(Render());
  // The tags must add weight and not characters: if they were drawn as text the ink would grow as
  // well, which is what the last check of this test relies on once rich text is turned off.
  EXPECT_GT(bold, regular * 1.2);
  label.richText = false;  // the tags are then text, and wider than the word
  EXPECT_GT(InkPixels(Render()), bold);
}

TEST_F(RenderTest, LongTextWrapsOntoMoreLines) {
  ASSERT_TRUE(renderer.text().available());
  RichText text = ParseRichText("one two three four five six", true, TextStyle{});
  const TextLayout wide =
      renderer.text().Layout(text, "DejaVuSans", 1, 4000, TextAlign::Left, false);
  const TextLayout narrow =
      renderer.text().Layout(text, "DejaVuSans", 1, 300, TextAlign::Left, false);
  // More than 2.5 times the height of the single line means at least three lines. The width check
  // below allows half a unit for rounding over the box of 300.
  EXPECT_GT(narrow.height, wide.height * 2.5f);
  EXPECT_LE(narrow.width, 300.5f);
  // Every letter is placed once, whatever the wrapping; only spaces go at the breaks.
  auto letters = [](const TextLayout& layout) {
    return std::count_if(layout.glyphs.begin(), layout.glyphs.end(),
                         [](const PlacedGlyph& g) { return g.code != U' '; });
  };
  // 3 + 3 + 5 + 4 + 4 + 3 = 22 letters in the six words.
  EXPECT_EQ(letters(wide), 22);
  EXPECT_EQ(letters(narrow), 22);
}

// The lines of a layout as they show, each read left to right.
std::vector<std::u32string> VisualLines(const TextLayout& layout) {
  // Keyed by the exact float, which works because glyphs of one line share the same baseline
  // value. The map's ascending order then gives the lines in the order the test expects them to be
  // read. The pointers refer into the layout passed in, and only character codes leave the
  // function.
  std::map<float, std::vector<const PlacedGlyph*>> rows;
  for (const PlacedGlyph& g : layout.glyphs) rows[g.baseline].push_back(&g);
  std::vector<std::u32string> lines;
  for (auto& [baseline, glyphs] : rows) {
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const PlacedGlyph* a, const PlacedGlyph* b) { return a->x < b->x; });
    std::u32string line;
    for (const PlacedGlyph* g : glyphs) line.push_back(g->code);
    lines.push_back(line);
  }
  return lines;
}

TEST_F(RenderTest, WrappedRightToLeftLinesKeepTheirLatinWordsInReadingOrder) {
  ASSERT_TRUE(renderer.text().available());
  // "shalom alpha beta gamma" as the localisation hands it to a right-to-left label: the Latin
  // run mirrored, so that a line laid out from the right reads it the right way.
  const RichText text =
      ParseRichText("\u05E9\u05DC\u05D5\u05DD ammag ateb ahpla", true, TextStyle{});
  const std::u32string hebrew = U"\u05DD\u05D5\u05DC\u05E9";  // as it shows, left to right
  // The widths cover one long line and two boxes narrow enough to need wrapping, so the same word
  // order is checked with and without line breaks.
  for (float box : {4000.0f, 300.0f, 200.0f}) {
    SCOPED_TRACE(box);
    const std::vector<std::u32string> lines =
        VisualLines(renderer.text().Layout(text, "DejaVuSans", 1, box, TextAlign::Right, true));
    auto lineOf = [&](std::u32string_view word) {
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(word) != std::u32string::npos) return static_cast<int>(i);
      return -1;
    };
    const int alpha = lineOf(U"alpha"), beta = lineOf(U"beta"), gamma = lineOf(U"gamma");
    // Finding alpha is enough to guard all three Latin words: a missing beta or gamma would give
    // -1 and fail the ordering checks that follow.
    ASSERT_GE(alpha, 0);
    EXPECT_LE(lineOf(hebrew), alpha);
    // In the mirrored input gamma comes first, so breaking the text simply in stored order would
    // put gamma on an upper line and alpha on a lower one. These checks require the wrapped words
    // to run down the lines in reading order instead.
    EXPECT_LE(alpha, beta);
    EXPECT_LE(beta, gamma);
    if (box < 1000) {
      EXPECT_LT(alpha, gamma);  // it did wrap
    }
    // On one line the Hebrew, read first, sits right of the Latin words.
    if (lineOf(hebrew) == alpha) {
      // The strings hold the characters from left to right as shown, so a smaller index means
      // further left.
      EXPECT_LT(lines[alpha].find(U"alpha"), lines[alpha].find(hebrew));
    }
  }
}

// ---- markup ----

struct MarkupCase {
  const char* name;
  const char* input;
  bool markup;
  std::u32string text;
  // Left empty when a case is only about the text; the styles are then not compared, though their
  // number still is.
  std::vector<bool> bold;  // per character of `text`
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, TagsBecomeStylesAndTheRestStaysText) {
  const MarkupCase& c = GetParam();
  const RichText rich = ParseRichText(c.input, c.markup, TextStyle{});
  EXPECT_EQ(rich.text, c.text);
  // Each character has its own entry in style, which is an index into the shared styles list. The
  // sizes must match before the loop, and at() throws on an index outside the list.
  ASSERT_EQ(rich.style.size(), rich.text.size());
  std::vector<bool> bold;
  for (uint16_t s : rich.style) bold.push_back(rich.styles.at(s).bold);
  if (!c.bold.empty()) {
    EXPECT_EQ(bold, c.bold);
  }
}

// In the nested case the first closing tag ends only the inner level, so c is still bold and only
// d is plain. In NoParse the inner tag is kept as text and must not switch bold on either. The
// byte 0xFF can never occur in valid UTF-8 and comes out as the replacement character U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, Markup,
    ::testing::Values(MarkupCase{"Bold", "a<b>bc</b>d", true, U"abcd", {false, true, true, false}},
                      MarkupCase{"NestedBoldStaysUntilTheLastClose",
                                 "<b>a<b>b</b>c</b>d",
                                 true,
                                 U"abcd",
                                 {true, true, true, false}},
                      MarkupCase{"UnknownTagsStay", "<x>a", true, U"<x>a", {}},
                      MarkupCase{"MarkupOff", "<b>a</b>", false, U"<b>a</b>", {}},
                      MarkupCase{"LineBreakTag", "a<br>b", true, U"a\nb", {}},
                      MarkupCase{"UnclosedBracket", "a < b", true, U"a < b", {}},
                      MarkupCase{
                          "NoParse", "<noparse><b></noparse>", true, U"<b>", {false, false, false}},
                      MarkupCase{"BadColourStays", "<color=nope>a", true, U"<color=nope>a", {}},
                      MarkupCase{"Hebrew", "\u05E9<i>\u05DC</i>", true, U"\u05E9\u05DC", {}},
                      MarkupCase{"BrokenUtf8", "a\xFF", true, U"a\uFFFD", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkupStyles, ColourAndSizeTagsNestAndClose) {
  const RichText rich =
      ParseRichText("<color=#00FF00>g<size=50%>s</size></color>w", true, TextStyle{});
  ASSERT_EQ(rich.text, U"gsw");
  const TextStyle& g = rich.styles.at(rich.style[0]);
  const TextStyle& s = rich.styles.at(rich.style[1]);
  const TextStyle& w = rich.styles.at(rich.style[2]);
  EXPECT_EQ(g.color, (Color{0, 1, 0, 1}));
  // 50% is taken of the size in force, so 24 implies a default TextStyle size of 48. The colour of
  // the outer tag must carry into the inner one, and closing both must give back a style equal to
  // the default.
  EXPECT_FLOAT_EQ(s.size, 24);
  EXPECT_EQ(s.color, g.color);
  EXPECT_EQ(w, TextStyle{});
}

// ---- 3D ----

TEST_F(RenderTest, AQuadInFrontOfTheCameraIsDrawnAndTheRestIsBackground) {
  AddCamera();
  AddQuad("Quad", 5, 2, kRed);
  const RenderTarget t = Render();
  const Color centre = t.PixelAt(270, 480);
  EXPECT_GT(centre.r, 0.8f);
  EXPECT_LT(centre.g, 0.05f);
  ExpectColor(t, 5, 5, {0.5f, 0.5f, 0.5f, 1});
  // A 2-unit square at 5 units under a 60-degree view: 0.2 / tan(30) of the height.
  const int half = static_cast<int>(kHeight * 0.5f * (1 / 5.0f) / std::tan(glm::radians(30.0f)));
  EXPECT_GT(t.PixelAt(270 + half - 3, 480).r, 0.8f);
  ExpectColor(t, 270 + half + 3, 480, {0.5f, 0.5f, 0.5f, 1});
}

TEST_F(RenderTest, AQuadBehindTheCameraIsNotDrawn) {
  AddCamera();
  AddQuad("Behind", -5, 2, kRed);
  ExpectColor(Render(), 270, 480, {0.5f, 0.5f, 0.5f, 1});
}

TEST_F(RenderTest, TheNearestSurfaceWinsWhateverTheDrawOrder) {
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    // Loading the scene again empties it, so the second pass does not inherit the first pass's
    // camera and quads.
    engine->scenes().LoadScene("R");
    AddCamera();
    if (nearFirst) AddQuad("Near", 4, 1, kGreen);
    AddQuad("Far", 6, 4, kRed);
    if (!nearFirst) AddQuad("Near", 4, 1, kGreen);
    const RenderTarget t = Render();
    EXPECT_GT(t.PixelAt(270, 480).g, 0.8f);
    // The near quad reaches about 104 pixels from the centre and the far one about 277, so at 150
    // only the far one can be seen.
    EXPECT_GT(t.PixelAt(270 + 150, 480).r, 0.8f);
  }
}

TEST_F(RenderTest, ACardShowsItsPictureUprightToTheViewer) {
  AddCamera();
  AddQuad("Card", 3, 2, kWhite, Quadrants());
  const RenderTarget t = Render();
  // At depth 3 the card reaches 277 pixels from the centre, past the sides of the screen. Stepping
  // 40 pixels away from the middle avoids the blurred border between the quarters.
  const Color topLeft = t.PixelAt(270 - 40, 480 - 40), bottomRight = t.PixelAt(270 + 40, 480 + 40);
  EXPECT_GT(topLeft.r, 0.7f);
  EXPECT_LT(topLeft.g, 0.1f);
  EXPECT_GT(bottomRight.r, 0.7f);
  EXPECT_GT(bottomRight.g, 0.7f);
  EXPECT_LT(bottomRight.b, 0.1f);
}

// The range of brightness (red channel) over a window of the picture.
float Spread(const RenderTarget& t, int x0, int y0, int x1, int y1) {
  // Starts with the limits reversed, so the first pixel sets both. Channels lie between 0 and 1,
  // and an empty window would give -1.
  float lo = 1, hi = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      lo = std::min(lo, t.PixelAt(x, y).r);
      hi = std::max(hi, t.PixelAt(x, y).r);
    }
  return hi - lo;
}

TEST_F(RenderTest, AFloorSeenAtASlantIsSmoothFarOffAndSharpNearby) {
  AddCamera();
  // A floor of one-texel black and white squares, from the camera's feet to 20 units ahead.
  constexpr int n = 256;
  std::vector<uint8_t> rgba;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const uint8_t v = (x + y) % 2 ? 255 : 0;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  auto checks = std::make_shared<Texture>("checks", n, n);
  checks->SetPixels(n, n, std::move(rgba));
  GameObject& floor = AddQuad("Floor", 10, 20, kWhite, checks);
  floor.transform.localPosition = {0, -1, 10};
  // With no rotation the quad lies flat, and centred at z = 10 with a size of 20 it runs from z =
  // 0 to 20.
  floor.transform.SetLocalEulerAngles({0, 0, 0});
  const RenderTarget t = Render();
  // Far off, many texels fall on one pixel: their mean, not a flicker of black and white.
  EXPECT_LT(Spread(t, 250, 524, 290, 534), 0.25f);
  // At the bottom a texel covers many pixels: the squares stay black and white.
  EXPECT_GT(Spread(t, 250, 900, 290, 959), 0.5f);
}

// A white square facing the camera under one light of the scene, made of small cells so that
// the light is followed across it: what its centre and a point 1.2 to the left show.
struct LightCase {
  const char* name;
  Light::Type type;
  Vec3 at;      // where the light is
  Vec3 travel;  // where a directional light shines to
  Color centre;
  Color left;
};

class SceneLights : public RenderTest, public ::testing::WithParamInterface<LightCase> {};

TEST_P(SceneLights, LightTheSquareFromWhereTheyAre) {
  const LightCase& c = GetParam();
  AddCamera();
  AddQuad("Square", 5, 4, kWhite).GetComponent<MeshFilter>()->mesh = MakeBoxMesh({4, 0, 4}, 0.1f);
  Light& light = AddLight(*scene, "Lamp", c.type, 0.8f);
  light.transform().localPosition = c.at;
  light.ShineAlong(c.travel);
  light.color = {1, 0.5f, 0.5f, 1};
  // The expected falloff is (1 - (d / range)^2)^2, which reaches zero at the range. At the left
  // point d = 1.5, so 0.75^2 = 0.5625, and times the intensity of 0.8 that gives red 0.45. The
  // centre gets 0.35 * 0.78 * 0.8, about 0.217; green and blue are half of red because of the
  // light's colour.
  light.range = 3;
  const RenderTarget t = Render();
  // 480 * 0.24 / 0.577 is about 199, so the left probe is at x = 71, still on the square, which
  // extends 2 units from its middle.
  const int left = static_cast<int>(kHeight * 0.5f * (1.2f / 5.0f) / std::tan(glm::radians(30.0f)));
  ExpectColor(t, 270, 480, c.centre, 0.03f);
  ExpectColor(t, 270 - left, 480, c.left, 0.03f);
}

constexpr Color kLitRed{0.8f, 0.4f, 0.4f, 1}, kUnlit{0, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    RenderTest, SceneLights,
    ::testing::Values(
        // Colour times intensity, whatever the way the square faces.
        LightCase{"Ambient", Light::Type::Ambient, {}, {0, 0, 1}, kLitRed, kLitRed},
        // Head on, full; from behind the square, nothing.
        LightCase{"DirectionalHeadOn", Light::Type::Directional, {}, {0, 0, 1}, kLitRed, kLitRed},
        LightCase{
            "DirectionalFromBehind", Light::Type::Directional, {}, {0, 0, -1}, kUnlit, kUnlit},
        // 1.5 in front of the left point, with a range of 3: that point lit at (1 - 1/4)^2 of
        // the full light, the centre, 1.92 away at a slant, at (1 - 0.41)^2 times 0.78.
        LightCase{"PointAtTheLeft",
                  Light::Type::Point,
                  {-1.2f, 0, 3.5f},
                  {0, 0, 1},
                  {0.217f, 0.109f, 0.109f, 1},
                  {0.45f, 0.225f, 0.225f, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A box over a floor leaves a soft dark patch round its foot, drawn under the box; raised past
// the fading height it leaves none.
TEST_F(RenderTest, AContactShadowDarkensTheGroundUnderItsObjectAndFadesAsItRises) {
  SceneCamera& camera = AddCamera();
  camera.transform().localPosition = {0, 3, 0};
  camera.transform().SetLocalEulerAngles({35, 0, 0});
  GameObject& floor = AddQuad("Floor", 5, 10, kWhite);
  floor.transform.SetLocalEulerAngles({0, 0, 0});
  floor.transform.localPosition = {0, 0, 5};
  GameObject& box = scene->CreateObject("Box");
  box.AddComponent<MeshFilter>().mesh = MakeBoxMesh({1, 1, 1});
  auto material = std::make_shared<Material>();
  material->color = kRed;
  box.AddComponent<MeshRenderer>().material = material;
  auto& shadow = box.AddComponent<ContactShadow>();
  shadow.opacity = 1;
  shadow.softness = 0.3f;
  shadow.fadeHeight = 1;
  struct Case {
    float lift;
    bool shadowed;
  };
  for (const Case& c : {Case{0, true}, Case{1.5f, false}}) {
    SCOPED_TRACE(c.lift);
    // Adding half the box's height makes a lift of 0 rest it exactly on the floor. The lift of 1.5
    // is beyond fadeHeight, so the shadow must be gone.
    box.transform.localPosition = {0, 0.5f + c.lift, 5};
    const RenderTarget t = Render();
    // The floor just in front of the box's foot, against the floor off to the side.
    const Vec3 foot = camera.WorldToViewportPoint({0, 0, 4.4f});
    const Vec3 far = camera.WorldToViewportPoint({1.5f, 0, 5});
    // Viewport y runs from 0 at the bottom to 1 at the top while pixel rows count downwards, hence
    // 1 - y.
    const Color near =
        t.PixelAt(static_cast<int>(foot.x * kWidth), static_cast<int>((1 - foot.y) * kHeight));
    const Color open =
        t.PixelAt(static_cast<int>(far.x * kWidth), static_cast<int>((1 - far.y) * kHeight));
    if (c.shadowed)
      EXPECT_LT(near.g, open.g * 0.85f);
    else
      EXPECT_NEAR(near.g, open.g, 0.03f);
    // The box itself is not darkened.
    const Vec3 middle = camera.WorldToViewportPoint({0, 0.5f + c.lift, 4.5f});
    const Color face =
        t.PixelAt(static_cast<int>(middle.x * kWidth), static_cast<int>((1 - middle.y) * kHeight));
    EXPECT_GT(face.r, 0.5f);
  }
}

// Drawn twice as wide and tall and averaged down, a slanted edge passes through shades between
// the square and the background; drawn at the screen's size, each pixel is one or the other.
TEST_F(RenderTest, SupersamplingSmoothsTheEdgesOfThe3DView) {
  AddCamera();
  // The -90 keeps the square facing the camera, as AddQuad leaves it, and the 20 rolls it so that
  // its edges cross the pixel grid at a slant.
  AddQuad("Square", 5, 2, kWhite).transform.SetLocalEulerAngles({-90, 0, 20});
  for (int factor : {1, 2}) {
    SCOPED_TRACE(factor);
    renderer.SetSupersampling(factor);
    const RenderTarget t = Render();
    int between = 0;
    for (int y = 300; y < 660; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const float r = t.PixelAt(x, y).r;
        // The background is 0.5 and the square 1. With four samples to a pixel, one or two of them
        // on the square average to 0.625 or 0.75, both inside this band, while unmixed pixels fall
        // outside it.
        between += r > 0.55f && r < 0.85f;
      }
    if (factor == 1)
      EXPECT_EQ(between, 0);
    else
      EXPECT_GT(between, 300);
  }
}

TEST_F(RenderTest, TheInterfaceIsDrawnOverThe3DView) {
  AddCamera();
  AddQuad("Quad", 5, 2, kRed);
  // The strip is 20 pixels high, rows 470 to 489, so the second probe at row 440 sees the quad
  // again.
  MakePanel(*canvas, "Strip", CenterRect(0, 0, 1080, 40), kBlue);
  const RenderTarget t = Render();
  ExpectColor(t, 270, 480, kBlue);
  EXPECT_GT(t.PixelAt(270, 480 - 40).r, 0.8f);
}

TEST_F(RenderTest, ParticlesAreDrawnWhereTheyAre) {
  AddCamera();
  GameObject& emitter = scene->CreateObject("Confetti");
  emitter.transform.localPosition = {0, 0, 5};
  auto& system = emitter.AddComponent<ParticleSystem>();
  system.main.startSpeed = {0, 0};
  system.main.startSize = {1, 1};
  system.main.startColors = {kYellow};
  system.main.playOnAwake = false;
  // Automatic emission and play on awake are both off, so the single particle from Emit is the
  // only one. With no speed it stays at the emitter, and a size of 1 at depth 5 covers about 166
  // pixels around the centre.
  system.emission.enabled = false;
  system.Emit(1);
  ASSERT_EQ(system.particleCount(), 1);
  const RenderTarget t = Render();
  const Color c = t.PixelAt(270, 480);
  EXPECT_GT(c.r, 0.9f);
  EXPECT_GT(c.g, 0.9f);
  EXPECT_LT(c.b, 0.1f);
}

TEST_F(RenderTest, ACameraWithATargetTextureDrawsIntoItForARawImage) {
  SceneCamera& camera = AddCamera();
  camera.backgroundColor = {0, 0, 1, 1};
  camera.targetTexture = std::make_shared<RenderTexture>("Target", 64, 64);
  AddQuad("Quad", 5, 2, kRed);
  RawImage& view = MakeRawImage(*canvas, "View", FullRect());
  view.texture = camera.targetTexture;
  // One Render call has to draw the camera into its texture before the canvas shows that texture.
  // In the other order the raw image would have nothing to show on this first frame.
  const RenderTarget t = Render();
  EXPECT_TRUE(camera.targetTexture->IsCreated());
  EXPECT_GT(t.PixelAt(270, 480).r, 0.8f);
  ExpectColor(t, 5, 5, kBlue);
}

TEST_F(RenderTest, ThePictureIsTheSameForAnyNumberOfThreads) {
  AddCamera();
  for (int i = 0; i < 6; ++i)
    AddQuad("Quad" + std::to_string(i), 3.0f + static_cast<float>(i), 1.0f + 0.7f * i,
            {0.2f * i, 1 - 0.15f * i, 0.5f, 1}, i % 2 ? Quadrants() : nullptr)
        .transform.SetLocalEulerAngles({-90 + 10.0f * i, 15.0f * i, 0});
  // The translucent veil and the label lie over overlapping, tilted quads, so depth tests, texture
  // filtering, blending and text all feed into the pixels compared.
  MakePanel(*canvas, "Veil", FullRect(), {1, 1, 1, 0.3f});
  MakeLabel(*canvas, "Label", CenterRect(0, 300, 1000, 400), "Threads <b>share</b> the rows", 90);
  renderer.SetThreads(1);
  const RenderTarget one = Render();
  for (int threads : {2, 3, 4}) {
    renderer.SetThreads(threads);
    // Compares the bytes exactly, with no tolerance, so how the work is divided may not affect
    // even the rounding.
    EXPECT_EQ(Render().rgba(), one.rgba()) << threads << " threads";
  }
}

TEST_F(RenderTest, WithoutAnyCameraTheScreenIsBlackUnderTheInterface) {
  ExpectColor(Render(), 10, 10, {0, 0, 0, 1});
}

TEST_F(RenderTest, NumbersThatAreNotNumbersDrawNothingOfThatObjectAndBreakNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Added first, so a broken object that did draw would cover this white at the corner probed at
  // the end. It also hides the 3D view: the camera and quads below only have to get through the
  // render without breaking it.
  MakePanel(*canvas, "Background", FullRect(), kWhite);
  MakePanel(*canvas, "NanSize", CenterRect(0, 0, nan, 100), kRed);
  MakePanel(*canvas, "InfPosition", CenterRect(inf, 0, 100, 100), kRed);
  MakePanel(*canvas, "NanColour", FullRect(), {nan, 0, 0, nan});
  Image& fill = MakePanel(*canvas, "NanFill", FullRect(), kRed);
  fill.fillAmount = nan;
  // With no alpha the panel cannot show whatever a fill of NaN is taken to mean, so this object
  // only tests that drawing it does no harm.
  fill.color.a = 0;
  MakeRectObject(*canvas, "NanGroup", FullRect()).AddComponent<CanvasGroup>().alpha = nan;
  MakeLabel(*canvas, "HugeText", FullRect(), "<size=1e30>big</size>", inf, kRed);
  MakeLabel(*canvas, "NanText", CenterRect(0, 0, nan, nan), "text", nan, kRed);
  RawImage& raw = MakeRawImage(*canvas, "NanUv", CenterRect(0, 0, 10, 10));
  raw.texture = Quadrants();
  raw.uvRect = {nan, inf, -inf, nan};
  SceneCamera& camera = AddCamera();
  camera.fieldOfView = nan;
  camera.nearClipPlane = -inf;
  AddQuad("Far", 1e30f, 1e30f, kRed);
  AddQuad("Nan", nan, 1, kRed);
  const RenderTarget t = Render();
  ExpectColor(t, 5, 5, kWhite);
}

// ---- taps ----

TEST_F(RenderTest, ATapFindsTheButtonUnderTheTopmostGraphic) {
  int pressed = 0;
  Button& button = MakeButton(*canvas, "Play", CenterRect(0, 0, 400, 200), "Play", kBlue);
  button.onClick.push_back([&] { ++pressed; });
  MakePanel(*canvas, "Cover", CenterRect(0, -80, 400, 40), kRed);  // over the lower strip

  // The label, a child of the button, takes the ray: the button above it answers.
  EXPECT_EQ(renderer.ButtonAt(*engine, kWidth, kHeight, {270, 470}), &button);
  // Row 520 lies in the cover's rows, 510 to 529, which are also within the button. The cover is a
  // sibling and not a child of the button, so the search upwards from it finds no button.
  EXPECT_EQ(renderer.ButtonAt(*engine, kWidth, kHeight, {270, 520}), nullptr);  // the cover
  EXPECT_EQ(renderer.ButtonAt(*engine, kWidth, kHeight, {20, 20}), nullptr);

  GameObject& blocker = MakeRectObject(*canvas, "Blocker", FullRect());
  auto& group = blocker.AddComponent<CanvasGroup>();
  // Fully transparent, yet it still takes the tap: blocking depends on the group's blocksRaycasts
  // and not on what can be seen.
  MakePanel(blocker, "Glass", FullRect(), {1, 1, 1, 0});
  EXPECT_EQ(renderer.ButtonAt(*engine, kWidth, kHeight, {270, 470}), nullptr);
  group.blocksRaycasts = false;
  EXPECT_EQ(renderer.ButtonAt(*engine, kWidth, kHeight, {270, 470}), &button);
}

TEST_F(RenderTest, ScreenRendererPressesTheButtonAtAScreenPointWithYUp) {
  int pressed = 0;
  Button& button = MakeButton(*canvas, "Top", TopRect(0, 200, 0), "", kBlue);
  button.onClick.push_back([&] { ++pressed; });
  // This goes through the engine's own service, not the fixture's renderer. Points are in 1080 x
  // 1920 units with y up, so the button at the top covers y from 1720 to 1920 and the point at
  // 1850 hits it.
  ScreenRenderer& screen = engine->Service<ScreenRenderer>();
  EXPECT_FALSE(screen.PressAt({540, 100}));  // near the bottom of 1080 x 1920
  EXPECT_TRUE(screen.PressAt({540, 1850}));
  EXPECT_EQ(pressed, 1);
  const Bitmap shot = screen.Capture(54, 96);
  EXPECT_EQ(shot.rgba.size(), 54u * 96u * 4u);
  // Index 3 is the alpha byte of the first pixel, with four bytes to a pixel.
  EXPECT_EQ(shot.rgba[3], 255);  // opaque
}

}  // namespace
}  // namespace sp
