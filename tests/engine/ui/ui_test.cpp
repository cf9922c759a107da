/*
 * Checks the interface's animator, its layout components, and the textures with the store that
 * keeps them. UiTest supplies an empty canvas, and the derived fixtures add an animator driven
 * either by hand-written rules or by the members of an enum. Animator tests set a parameter or
 * call Play, then look at the state name and at which bound screens are active. Layout tests call
 * Apply themselves and compare the rectangles without running a frame. Store tests watch textures
 * through weak pointers, so that watching does not keep them alive.
 */
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/picture/texture.h"
#include "engine/ui/ui_builder.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// The builder assigns canvas while LoadScene runs, so derived fixtures must call this SetUp before
// they add anything to it.
class UiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Ui", [this](Scene& s) { canvas = &MakeCanvas(s, "Canvas"); });
    engine->scenes().LoadScene("Ui");
  }
  GameObject* canvas = nullptr;
};

// ---- animator ----

class AnimatorTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    animator = &MakeRectObject(*canvas, "Screens", FullRect()).AddComponent<Animator>();
    animator->SetEntryState("00_IntroState");
    // A rule reads: parameter, value, state to enter, and the state it may be entered from, where
    // an empty name means any. The entry state is the target of no rule, yet it belongs to the
    // animator and can be played.
    animator->rules = {{"state", 1, "01_Select", ""},
                       {"state", 2, "02_Play", ""},
                       {"state", 0, "00_Reset", "02_Play"},
                       {"show_help", 1, "Help", ""}};
  }
  Animator* animator = nullptr;
};

// Reading a parameter that was never set gives zero or false; it needs no declaration beforehand.
TEST_F(AnimatorTest, ParametersReadBackAndDefaultToZeroAndFalse) {
  EXPECT_EQ(animator->GetInteger("state"), 0);
  EXPECT_FALSE(animator->GetBool("show_help"));
  animator->SetInteger("state", -3);
  animator->SetBool("show_help", true);
  EXPECT_EQ(animator->GetInteger("state"), -3);
  EXPECT_TRUE(animator->GetBool("show_help"));
  // Integers and booleans are separate parameters even under one name.
  EXPECT_FALSE(animator->GetBool("state"));
  EXPECT_EQ(animator->GetInteger("show_help"), 0);
}

TEST_F(AnimatorTest, ASetParameterMovesToTheStateOfItsRule) {
  struct Step {
    const char* parameter;
    bool boolean;
    int value;
    const char* state;
  };
  // The steps share one animator, so each starts from the state the previous one left. Setting 0
  // does nothing from 01_Select but leads to 00_Reset once 02_Play has been entered, so reordering
  // the rows changes their results.
  const Step steps[] = {
      {"state", false, 7, "00_IntroState"},  // no rule: stays
      {"state", false, 1, "01_Select"},
      {"state", false, 0, "01_Select"},  // that rule holds only from 02_Play
      {"state", false, 2, "02_Play"},
      {"state", false, 0, "00_Reset"},
      {"show_help", true, 1, "Help"},
      {"show_help", false, 1, "Help"},  // an integer of that name has no rule
      {"state", false, 1, "01_Select"},
  };
  for (const Step& step : steps) {
    if (step.boolean)
      animator->SetBool(step.parameter, step.value != 0);
    else
      animator->SetInteger(step.parameter, step.value);
    EXPECT_EQ(animator->currentStateName(), step.state) << step.parameter << " = " << step.value;
  }
}

TEST_F(AnimatorTest, PlayJumpsAndTheSameValueSetAgainMovesBack) {
  animator->SetInteger("state", 1);
  // Play changes the state and leaves the parameters alone, so "state" is still 1 afterwards.
  // Setting 1 again must still apply its rule; skipping equal values would leave the animator
  // stuck in the intro.
  animator->Play("00_IntroState");
  EXPECT_TRUE(animator->IsInState("00_IntroState"));
  EXPECT_EQ(animator->GetInteger("state"), 1);
  animator->SetInteger("state", 1);
  EXPECT_EQ(animator->currentStateName(), "01_Select");
}

TEST_F(AnimatorTest, BoundScreensFollowTheStateAndHandlersHearEachChange) {
  GameObject& select = MakeRectObject(*canvas, "Select", FullRect());
  GameObject& play = MakeRectObject(*canvas, "Play", FullRect());
  animator->BindScreen("01_Select", select);
  animator->BindScreen("02_Play", play);
  animator->BindScreen("Help", play);  // shown in two states
  std::vector<std::string> heard;
  animator->onStateChanged.push_back([&](const std::string& s) { heard.push_back(s); });
  // Binding brings a screen in line with the current state at once: both are hidden because the
  // animator is still in its entry state.
  EXPECT_FALSE(select.activeSelf());
  EXPECT_FALSE(play.activeSelf());

  animator->SetInteger("state", 1);
  EXPECT_TRUE(select.activeSelf());
  EXPECT_FALSE(play.activeSelf());
  animator->SetInteger("state", 2);
  animator->SetBool("show_help", true);
  // The play screen is bound to both 02_Play and Help, so it must stay active when the state moves
  // between them.
  EXPECT_FALSE(select.activeSelf());
  EXPECT_TRUE(play.activeSelf());
  animator->SetBool("show_help", true);  // no change of state, nothing heard
  EXPECT_EQ(heard, (std::vector<std::string>{"01_Select", "02_Play", "Help"}));

  // The animator still has a binding for the destroyed screen. Entering its state must pass over
  // that binding and still hide the play screen.
  engine->Destroy(select);  // a bound screen that goes is skipped
  animator->SetInteger("state", 1);
  EXPECT_FALSE(play.activeSelf());
}

// A boolean set to false is still listed, so the dump tells a parameter that was set from one
// never touched.
TEST_F(AnimatorTest, DumpShowsStateAndParameters) {
  animator->SetInteger("state", 2);
  animator->SetBool("show_help", false);
  boost::json::object out;
  animator->DumpState(out);
  EXPECT_EQ(out.at("state"), "02_Play");
  EXPECT_EQ(out.at("integers").at("state"), 2);
  EXPECT_EQ(out.at("booleans").at("show_help"), false);
}

// A state machine as the scenes have them: described, its states named after its members.
enum class Phase { Phase_Intro = 0, Phase_Play = 1, Phase_Over = 2, Phase_Play_Away = 12 };
// Makes the member names available to the code that builds state names. The list is kept by hand,
// so a member added to the enum has to be added here too.
BOOST_DESCRIBE_ENUM(Phase, Phase_Intro, Phase_Play, Phase_Over, Phase_Play_Away)
std::string AnimatorStateName(Phase phase) {
  // Joins the value in two digits and the member's name without "Phase_": 12 with Phase_Play_Away
  // gives "12_Play_Away". Further underscores in the name are kept.
  return NumberedStateName(phase);
}

class FollowingAnimatorTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    animator = &MakeRectObject(*canvas, "Phases", FullRect()).AddComponent<Animator>();
    // Names the integer parameter to follow and the member whose state comes first. No rules are
    // written by hand: each member's value leads to its own state.
    animator->FollowStates("phase", Phase::Phase_Intro);
  }
  Animator* animator = nullptr;
};

TEST_F(FollowingAnimatorTest, EachMemberIsAStateNamedByItsValueAndName) {
  EXPECT_EQ(animator->currentStateName(), "00_Intro");
  struct Case {
    Phase phase;
    const char* state;
  };
  // Intro comes last on purpose for the check after the loop: the value 3 belongs to no member,
  // and the animator must then still be in 00_Intro.
  const Case cases[] = {{Phase::Phase_Play, "01_Play"},
                        {Phase::Phase_Play_Away, "12_Play_Away"},
                        {Phase::Phase_Over, "02_Over"},
                        {Phase::Phase_Intro, "00_Intro"}};
  for (const Case& c : cases) {
    animator->SetInteger("phase", static_cast<int>(c.phase));
    EXPECT_EQ(animator->currentStateName(), c.state);
  }
  animator->SetInteger("phase", 3);  // no member: the state stays
  EXPECT_EQ(animator->currentStateName(), "00_Intro");
  animator->Play(Phase::Phase_Over);
  EXPECT_TRUE(animator->IsInState("02_Over"));
}

TEST_F(FollowingAnimatorTest, ScreensBoundToMembersShowInTheirStates) {
  GameObject& intro = MakeRectObject(*canvas, "Intro", FullRect());
  GameObject& play = MakeRectObject(*canvas, "Play", FullRect());
  animator->BindScreen(Phase::Phase_Intro, intro);
  animator->BindScreen({Phase::Phase_Play, Phase::Phase_Play_Away}, play);
  // The intro is shown as soon as it is bound, because its state is the current one.
  EXPECT_TRUE(intro.activeSelf());
  EXPECT_FALSE(play.activeSelf());
  // The second pass moves from Play to Play_Away, two states that share a screen, so the screen
  // must not be left hidden on the way.
  for (Phase phase : {Phase::Phase_Play, Phase::Phase_Play_Away}) {
    animator->SetInteger("phase", static_cast<int>(phase));
    EXPECT_FALSE(intro.activeSelf());
    EXPECT_TRUE(play.activeSelf());
  }
  // No screen is bound to Over, so entering it hides the others and shows nothing in their place.
  animator->SetInteger("phase", static_cast<int>(Phase::Phase_Over));
  EXPECT_FALSE(intro.activeSelf());
  EXPECT_FALSE(play.activeSelf());
}

TEST_F(FollowingAnimatorTest, AStateIsMissingItsScreenUntilBoundOrDeclaredToShowNone) {
  using States = std::vector<std::string>;
  // States are listed in the order of the enum's members. One leaves the list when a screen is
  // bound to it or when it is declared to show none.
  EXPECT_EQ(animator->StatesWithoutScreen(),
            (States{"00_Intro", "01_Play", "02_Over", "12_Play_Away"}));
  GameObject& screen = MakeRectObject(*canvas, "Screen", FullRect());
  animator->BindScreen({Phase::Phase_Play, Phase::Phase_Play_Away}, screen);
  EXPECT_EQ(animator->StatesWithoutScreen(), (States{"00_Intro", "02_Over"}));
  animator->ShowsNoScreen(Phase::Phase_Over);
  EXPECT_EQ(animator->StatesWithoutScreen(), (States{"00_Intro"}));
  // The same object may serve several bindings; a further one adds to the earlier states and does
  // not replace them.
  animator->BindScreen(Phase::Phase_Intro, screen);
  EXPECT_TRUE(animator->StatesWithoutScreen().empty());
}

TEST_F(AnimatorTest, StatesEnteredOnlyByPlayAreAddedAndAnAnimatorListingNoneTakesAnyName) {
  GameObject& busy = MakeRectObject(*canvas, "Busy", FullRect());
  Animator& player = MakeRectObject(*canvas, "Player", FullRect()).AddComponent<Animator>();
  player.SetEntryState("Idle");
  // No rule leads to "Busy", so it has to be added before it can be bound or played. The entry
  // state needs no such step.
  player.AddStates({"Busy"});
  player.BindScreen("Busy", busy);
  EXPECT_FALSE(busy.activeSelf());
  player.Play("Busy");
  EXPECT_TRUE(busy.activeSelf());
  // Without rules or added states every name is the animator's own.
  Animator& free = MakeRectObject(*canvas, "Free", FullRect()).AddComponent<Animator>();
  free.Play("Anything");
  EXPECT_TRUE(free.IsInState("Anything"));
}

// The binding rules stop a debug build, naming the rule that broke.
class AnimatorRulesDeathTest : public AnimatorTest {};

// GoogleTest runs suites whose names end in DeathTest before the others, which is why these checks
// have a fixture class of their own.
TEST_F(AnimatorRulesDeathTest, ABrokenBindingStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of release builds";
#else
  // This style starts the test program anew for each death check instead of carrying on in a
  // forked copy, which suits a process that may have other threads. The child repeats the test
  // from its set-up to the statement that must die.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Every followed state but one gets a screen; the scene wakes once it is built.
  engine->scenes().Register("Unbound", [](Scene& s) {
    GameObject& screens = MakeCanvas(s, "Screens");
    auto& phases = screens.AddComponent<Animator>();
    phases.FollowStates("phase", Phase::Phase_Intro);
    phases.BindScreen({Phase::Phase_Intro, Phase::Phase_Play, Phase::Phase_Play_Away},
                      MakeRectObject(screens, "Screen", FullRect()));
  });
  GameObject& screen = MakeRectObject(*canvas, "Misspelt", FullRect());
  struct Case {
    const char* rule;
    std::function<void()> breakIt;
  } cases[] = {
      {"every followed state of the animator on \"Screens\" has a screen or shows none; "
       "without one: \"02_Over\"",
       [&] { engine->scenes().LoadScene("Unbound"); }},
      {"a screen is bound to a state of its animator",
       [&] { animator->BindScreen("01_Selct", screen); }},
      {"an animator plays only its own states", [&] { animator->Play("02_Paly"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Each break happens in a child process, so the parent's engine is untouched and the cases do
    // not affect one another. The rule text is used as a pattern searched for in the child's error
    // output, so characters special to regular expressions would need escaping.
    EXPECT_DEATH(c.breakIt(), std::string("stickerplay: broken rule: ") + c.rule);
  }
#endif
}

// ---- layout ----

TEST_F(UiTest, RectSizeFollowsAnchorsFromTheCanvas) {
  // The band has a margin of 40 on both sides: 1080 - 80 = 1000 wide. The half spans anchors 0 to
  // 0.5 of that, 500, and its size delta of -10 makes it 490.
  GameObject& band = MakeRectObject(*canvas, "Band", TopRect(100, 300, 40));
  GameObject& box = MakeRectObject(band, "Box", CenterRect(0, 0, 200, 50));
  GameObject& half = MakeRectObject(band, "Half", {{0, 0}, {0.5f, 1}, {0, 0}, {-10, 0}});
  EXPECT_EQ(canvas->GetComponent<RectTransform>()->rectSize(), Vec2(1080, 1920));
  EXPECT_EQ(band.GetComponent<RectTransform>()->rectSize(), Vec2(1000, 300));
  EXPECT_EQ(box.GetComponent<RectTransform>()->rectSize(), Vec2(200, 50));
  EXPECT_EQ(half.GetComponent<RectTransform>()->rectSize(), Vec2(490, 300));
  half.GetComponent<RectTransform>()->SetRectSize({400, 150});
  // Setting a size stores the difference from the anchored span: 400 - 500 = -100 and 150 - 300 =
  // -150.
  EXPECT_EQ(half.GetComponent<RectTransform>()->sizeDelta, Vec2(-100, -150));
}

// A panel that is not turned leaves the key out altogether, so readers of the dump must treat a
// missing rotationZ as no turn.
TEST_F(UiTest, RectDumpShowsATurnAboutTheViewAxis) {
  GameObject& panel = MakeRectObject(*canvas, "Panel", FullRect());
  boost::json::object plain, turned;
  panel.GetComponent<RectTransform>()->DumpState(plain);
  EXPECT_FALSE(plain.contains("rotationZ"));
  panel.transform.SetLocalEulerAngles({0, 0, 90});
  panel.GetComponent<RectTransform>()->DumpState(turned);
  EXPECT_EQ(turned.at("rotationZ"), 90);
}

TEST_F(UiTest, GridPlacesActiveCellsRowByRow) {
  GridLayoutGroup& grid =
      MakeGrid(*canvas, "Grid", CenterRect(0, 0, 430, 800), {100, 50}, {10, 5}, 3);
  grid.padding = {20, 0, 30, 0};
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 6; ++i)
    cells.push_back(&SetRect(grid.gameObject().AddChild("Cell"), CenterRect(0, 0, 1, 1)));
  // An inactive cell and one that ignores the layout take no slot and leave no gap: cell 3 moves
  // up into the second column.
  cells[1]->gameObject().SetActive(false);
  cells[2]->gameObject().AddComponent<LayoutElement>().ignoreLayout = true;

  struct Expect {
    int cell;
    Vec2 position;
  };
  // Positions are cell centres measured from the top left corner. Cell 0 is at 20 + 50 = 70 and
  // -(30 + 25) = -55; a column adds 100 + 10 and a row takes off 50 + 5. Cell 5 is the fourth one
  // placed, so it starts the second row.
  const Expect fixedColumns[] = {{0, {70, -55}}, {3, {180, -55}}, {4, {290, -55}}, {5, {70, -110}}};
  grid.Apply();
  for (const Expect& e : fixedColumns) {
    EXPECT_EQ(cells[e.cell]->anchoredPosition, e.position) << "cell " << e.cell;
    EXPECT_EQ(cells[e.cell]->sizeDelta, Vec2(100, 50));
    EXPECT_EQ(cells[e.cell]->anchorMin, Vec2(0, 1));
  }
  // Right to left, rows start at the right edge and the right padding leads.
  grid.padding = {20, 15, 30, 0};
  grid.rightToLeft = true;
  grid.Apply();
  // Measured from the top right corner now: the right padding of 15 and half a cell give -65, and
  // further columns go on to the left by 110.
  const Expect fromTheRight[] = {
      {0, {-65, -55}}, {3, {-175, -55}}, {4, {-285, -55}}, {5, {-65, -110}}};
  for (const Expect& e : fromTheRight) {
    EXPECT_EQ(cells[e.cell]->anchoredPosition, e.position) << "cell " << e.cell;
    EXPECT_EQ(cells[e.cell]->anchorMin, Vec2(1, 1));
  }
  grid.rightToLeft = false;
  // The flexible cases below count on these paddings: 20 on the left and none on the right.
  grid.padding = {20, 0, 30, 0};

  struct Count {
    GridLayoutGroup::Constraint constraint;
    int constraintCount;
    float width;
    int children;
    int columns;
  };
  // Two fixed rows for five children need three columns, rounded up. A fixed count of 0 and a
  // width too small for one cell still give one column. The enormous width would hold more columns
  // than an int can count, so the result is held to the four children.
  const Count counts[] = {
      {GridLayoutGroup::Constraint::FixedColumnCount, 3, 430, 4, 3},
      {GridLayoutGroup::Constraint::FixedColumnCount, 0, 430, 4, 1},
      {GridLayoutGroup::Constraint::FixedRowCount, 2, 430, 5, 3},
      {GridLayoutGroup::Constraint::Flexible, 0, 340, 9, 3},  // 20 + 3 x 100 + 2 x 10 fits
      {GridLayoutGroup::Constraint::Flexible, 0, 339, 9, 2},
      {GridLayoutGroup::Constraint::Flexible, 0, 10, 9, 1},
      {GridLayoutGroup::Constraint::Flexible, 0, 1e30f, 4, 4},
  };
  for (const Count& c : counts) {
    grid.constraint = c.constraint;
    grid.constraintCount = c.constraintCount;
    // The grid's anchors meet in one point, so its size delta is its actual width.
    grid.gameObject().GetComponent<RectTransform>()->sizeDelta.x = c.width;
    EXPECT_EQ(grid.ColumnCount(c.children), c.columns) << "width " << c.width;
  }
}

TEST_F(UiTest, AspectRatioFitterSizesTheRectangle) {
  struct Case {
    AspectRatioFitter::AspectMode mode;
    float ratio;
    Vec2 size;
  };
  using Mode = AspectRatioFitter::AspectMode;
  GameObject& parent = MakeRectObject(*canvas, "Parent", CenterRect(0, 0, 400, 300));
  // The child starts at 100 x 80 in a parent of 400 x 300. At ratio 2, fitting takes the full
  // width and gives 400 x 200, while enveloping takes the full height and gives 600 x 300. At
  // ratio 1 the deciding sides swap: 300 x 300 and 400 x 400.
  const Case cases[] = {
      {Mode::None, 2, {100, 80}},
      {Mode::WidthControlsHeight, 2, {100, 50}},
      {Mode::HeightControlsWidth, 2, {160, 80}},
      {Mode::FitInParent, 2, {400, 200}},
      {Mode::FitInParent, 1, {300, 300}},
      {Mode::EnvelopeParent, 2, {600, 300}},
      {Mode::EnvelopeParent, 1, {400, 400}},
      {Mode::WidthControlsHeight, 0, {100, 80}},  // no ratio: left alone
  };
  for (const Case& c : cases) {
    // A fresh child for each case, since Apply overwrites the size that the next case would start
    // from.
    GameObject& child = MakeRectObject(parent, "Child", CenterRect(0, 0, 100, 80));
    auto& fitter = child.AddComponent<AspectRatioFitter>();
    fitter.aspectMode = c.mode;
    fitter.aspectRatio = c.ratio;
    fitter.Apply();
    EXPECT_EQ(child.GetComponent<RectTransform>()->rectSize(), c.size)
        << static_cast<int>(c.mode) << " at " << c.ratio;
    engine->Destroy(child);
  }
}

TEST_F(UiTest, RawImageDumpShowsItsTexture) {
  RawImage& image = MakeRawImage(*canvas, "Logo", CenterRect(0, 0, 128, 128), {1, 1, 1, 0.5f});
  boost::json::object empty, shown;
  image.DumpState(empty);
  EXPECT_TRUE(empty.at("texture").is_null());
  image.texture = engine->Service<TextureStore>().Create("clubs/logo.png", 170, 128);
  image.uvRect = {0, 0, 0.5f, 1};
  image.DumpState(shown);
  EXPECT_EQ(shown.at("texture"), "clubs/logo.png");
  // The dump gives the texture's own size, not the 128 x 128 rectangle it is drawn in.
  EXPECT_EQ(shown.at("textureSize"), (boost::json::array{170, 128}));
  EXPECT_EQ(shown.at("uvRect"), (boost::json::array{0, 0, 0.5, 1}));
  EXPECT_EQ(shown.at("color"), (boost::json::array{1, 1, 1, 0.5}));
}

// ---- textures and the store ----

// A share at a time, oldest first, and what is still held keeps its place.
TEST_F(UiTest, UnloadUnusedAssetsFreesAtMostTheShareAsked) {
  TextureStore& store = engine->Service<TextureStore>();
  std::vector<std::weak_ptr<Texture>> unused;
  TexturePtr held = store.Create("held");
  // The store keeps the texture after the returned pointer is gone. Equal names are not merged:
  // five separate entries are made here.
  for (int i = 0; i < 5; ++i) unused.push_back(store.Create("unused"));
  // Zero is a real limit that frees nothing, not a way to ask for no limit.
  EXPECT_EQ(store.UnloadUnusedAssets(0), 0u);
  EXPECT_EQ(store.UnloadUnusedAssets(2), 2u);
  EXPECT_TRUE(unused[0].expired() && unused[1].expired());
  EXPECT_FALSE(unused[2].expired());
  // Six entries less the two freed. The held texture is the oldest, but it is passed over and does
  // not use up the share.
  EXPECT_EQ(store.Count(), 4u);
  EXPECT_EQ(store.UnloadUnusedAssets(2), 2u);
  EXPECT_EQ(store.UnloadUnusedAssets(2), 1u);
  EXPECT_EQ(store.Count(), 1u);
  // The two owners are the store and this variable, so the calls above left no extra reference
  // behind.
  EXPECT_EQ(held.use_count(), 2);
}

TEST_F(UiTest, UnloadUnusedAssetsFreesOnlyTexturesNobodyHolds) {
  TextureStore& store = engine->Service<TextureStore>();
  TexturePtr held = store.Create("held");
  std::weak_ptr<Texture> dropped = store.Create("dropped");
  Image& image = MakePanel(*canvas, "Panel", FullRect(), {1, 1, 1, 1});
  image.sprite = store.Create("shown");
  auto outside = std::make_shared<Texture>("outside");
  store.Track(outside);
  store.Track(outside);  // once only
  // Held, dropped, shown and outside: tracking the same texture twice adds one entry.
  ASSERT_EQ(store.Count(), 4u);
  EXPECT_FALSE(dropped.expired());  // an unreferenced asset lives until it is unloaded

  // Called without a number it has no small share to stop at: the last round below frees three at
  // once. A texture held by a component's sprite counts as used, just like one held by a variable.
  EXPECT_EQ(store.UnloadUnusedAssets(), 1u);
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(store.Count(), 3u);

  held.reset();
  outside.reset();
  image.sprite.reset();
  EXPECT_EQ(store.UnloadUnusedAssets(), 3u);
  EXPECT_EQ(store.UnloadUnusedAssets(), 0u);
  EXPECT_EQ(store.Count(), 0u);
}

// RGBA bytes, row by row. Red alternates while green follows x and blue follows y, so swapped axes
// or channels would show. The products stay within a byte up to index 25, well beyond the sizes
// used here.
std::vector<uint8_t> Checker(int width, int height) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t v = (x + y) % 2 ? 255 : 0;
      rgba.insert(rgba.end(), {v, uint8_t(x * 10), uint8_t(y * 10), 255});
    }
  return rgba;
}

TEST(TextureTest, LoadImageTakesTheEncodedSizeOrKeepsWhatItHad) {
  Texture source("source", 1, 1);
  source.SetPixels(5, 3, Checker(5, 3));
  const std::vector<uint8_t> png = source.EncodeToPNG();
  const std::vector<uint8_t> jpeg = source.EncodeToJPG(90);

  Texture fresh("fresh");
  EXPECT_EQ(fresh.width(), 2);
  EXPECT_EQ(fresh.height(), 2);
  // A new texture is 2 x 2 and opaque white: four pixels of four bytes.
  EXPECT_EQ(fresh.pixels(), std::vector<uint8_t>(16, 255));

  ASSERT_TRUE(fresh.LoadImage(png));
  EXPECT_EQ(fresh.width(), 5);
  EXPECT_EQ(fresh.height(), 3);
  EXPECT_EQ(fresh.pixels(), source.pixels());  // PNG is lossless

  Texture fromJpeg("jpeg");
  ASSERT_TRUE(fromJpeg.LoadImage(jpeg));
  // JPEG is lossy, so the size is compared here and the pixels are not.
  EXPECT_EQ(fromJpeg.width(), 5);

  // Twenty bytes of a PNG hold the signature and the start of its header, up to the width. The
  // data looks like a picture at first but cannot be decoded.
  const std::vector<std::vector<uint8_t>> notPictures = {
      {}, {'h', 't', 'm', 'l'}, std::vector<uint8_t>(png.begin(), png.begin() + 20)};
  for (const auto& data : notPictures) {
    Texture kept("kept");
    EXPECT_FALSE(kept.LoadImage(data)) << data.size() << " bytes";
    EXPECT_EQ(kept.width(), 2);
    EXPECT_EQ(kept.height(), 2);
    EXPECT_EQ(kept.pixels(), std::vector<uint8_t>(16, 255));
    // A failed load must also spare a picture loaded earlier, not just the white default.
    EXPECT_FALSE(fresh.LoadImage(data));
    EXPECT_EQ(fresh.pixels(), source.pixels());
  }
}

TEST(TextureTest, ResizeScalesInPlaceAndRefusesBadSizes) {
  Texture t("t");
  t.SetPixels(8, 6, Checker(8, 6));
  t.Resize(4, 3);
  EXPECT_EQ(t.width(), 4);
  EXPECT_EQ(t.height(), 3);
  EXPECT_EQ(t.pixels().size(), 4u * 3 * 4);
  EXPECT_THROW(t.Resize(0, 3), std::invalid_argument);
  EXPECT_EQ(t.width(), 4);  // a refused resize keeps the picture
  EXPECT_EQ(t.pixels().size(), 4u * 3 * 4);
  // A 2 x 2 picture needs 16 bytes, so 15 are refused before anything could be read past the end.
  EXPECT_THROW(t.SetPixels(2, 2, std::vector<uint8_t>(15)), std::invalid_argument);
  EXPECT_THROW(Texture("none", 0, 2), std::invalid_argument);
  // Sizes have an upper bound as well as a lower one: a height of 1048576 is refused even though
  // the width is just 2.
  EXPECT_THROW(Texture("huge", 2, 1 << 20), std::invalid_argument);
}

}  // namespace
}  // namespace sp
