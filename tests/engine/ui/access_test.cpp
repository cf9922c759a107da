/*
 * Checks the tree of accessible elements built from a live scene: reading order, roles, labels,
 * rectangles and states, and the actions sent back through it. The scene's builder fills the
 * fixture's pointers, so they can be used once LoadScene has run. Tree takes a snapshot of the
 * scene as it stands, Find looks a node up by label, and Act joins the two and sends the node's id
 * to PerformAccessAction. Button listeners write to presses, which shows whether an action reached
 * its control. After covering or fading an element a test runs a frame before it takes a new
 * snapshot.
 */
#include "engine/ui/ui_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_controls.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// A 540 x 960 screen (the canvas at half scale): a title, a row of two buttons, a die picture, a
// slider, a list of two tiles (the second locked), a gauge beside its name, a decorative badge,
// and a panel that can cover the row.
class AccessTreeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->SetScreenSize(540, 960);
    engine->scenes().Register("Access", [this](Scene& s) {
      GameObject& canvas = MakeCanvas(s, "Canvas");
      MakeLabel(canvas, "Title", TopRect(0, 100), "<b>Dice</b> football", 64);
      left = &MakeButton(canvas, "Left", CenterRect(-300, 400, 300, 120), "Rules", {0, 0, 1, 1});
      left->onClick.push_back([this] { presses.push_back("left"); });
      right = &MakeButton(canvas, "Right", CenterRect(300, 400, 300, 120), "Play", {0, 0, 1, 1});
      right->onClick.push_back([this] { presses.push_back("right"); });
      Image& die = MakePanel(canvas, "Die", CenterRect(0, 150, 200, 200), {1, 0, 0, 1});
      auto& dieLabel = die.gameObject().AddComponent<AccessibleElement>();
      dieLabel.label = "Die shows 4";
      GameObject& volume = MakeRectObject(canvas, "Volume", CenterRect(0, -50, 600, 60));
      slider = &volume.AddComponent<Slider>();
      slider->SetWholeNumbers(true);
      // The range must be widened before the value is set: a new slider ends at 1, so setting 5
      // first would leave it at 1.
      slider->SetMaxValue(10);
      slider->SetValue(5);
      volume.AddComponent<AccessibleElement>().label = "Volume";
      // Three columns of 300 fill the 900 wide grid, so both tiles land in one row. The grid is
      // given no label, which is why its list node has an empty one.
      GridLayoutGroup& grid =
          MakeGrid(canvas, "Grid", CenterRect(0, -400, 900, 300), {300, 300}, {0, 0}, 3);
      for (const char* name : {"Red club", "Blue club"}) {
        Button& tile =
            MakeButton(grid.gameObject(), name, CenterRect(0, 0, 300, 300), name, {1, 1, 1, 1});
        tile.onClick.push_back([this, name] { presses.push_back(name); });
        tiles.push_back(&tile);
      }
      // The lock is set on the accessible element alone; the button itself stays interactable. The
      // tests thus show that this flag by itself takes the action away.
      tiles[1]->gameObject().AddComponent<AccessibleElement>().disabled = true;
      MakeLabel(canvas, "PowerLabel", CenterRect(-400, -650, 200, 60), "Power", 40);
      GameObject& gauge = MakeRectObject(canvas, "Gauge", CenterRect(100, -650, 600, 40));
      Slider& power = gauge.AddComponent<Slider>();
      power.SetMaxValue(50);
      power.SetValue(20);
      // This is what turns the slider from an adjustable control into a progress gauge without
      // actions.
      power.interactable = false;
      Image& badge = MakePanel(canvas, "Badge", CenterRect(0, -800, 200, 100), {1, 1, 0, 1});
      MakeLabel(badge.gameObject(), "BadgeText", FullRect(), "sparkle", 30);
      // Hiding the badge also hides its child text: neither "Badge" nor "sparkle" is among the
      // expected nodes.
      badge.gameObject().AddComponent<AccessibleElement>().hidden = true;
      // Spans y 300 to 500 on the canvas, over the buttons at 340 to 460 but clear of the die,
      // whose top is at 250.
      cover = &MakePanel(canvas, "Cover", CenterRect(0, 400, 1080, 200), {0, 0, 0, 1});
      cover->gameObject().SetActive(false);
    });
    engine->scenes().LoadScene("Access");
    Frames(1);
  }

  std::vector<AccessNode> Tree(bool rightToLeft = false) {
    AccessOptions options;
    options.rightToLeft = rightToLeft;
    return BuildAccessTree(*engine, 540, 960, options);
  }
  // One "role label" string per node, in tree order. A node without a label leaves the trailing
  // space seen in "list ".
  std::vector<std::string> Labels(const std::vector<AccessNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(std::string(AccessRoleName(n.role)) + " " + n.label);
    return out;
  }
  // Returns the first match, or null. The pointer leads into the given vector, so a result from a
  // temporary Tree() must be used within the same expression.
  const AccessNode* Find(const std::vector<AccessNode>& nodes, const std::string& label) {
    for (const auto& n : nodes)
      if (n.label == label) return &n;
    return nullptr;
  }
  // Uses the id from a fresh snapshot and the same default options as Tree(), so both sides
  // describe the same tree. A label that is not found also gives false.
  bool Act(const std::string& label, std::string_view action) {
    const auto nodes = Tree();
    const AccessNode* node = Find(nodes, label);
    return node && PerformAccessAction(*engine, 540, 960, {}, node->id, action);
  }

  Button* left = nullptr;
  Button* right = nullptr;
  Slider* slider = nullptr;
  std::vector<Button*> tiles;
  Image* cover = nullptr;
  std::vector<std::string> presses;
};

// "Power" has no text node of its own in the first list because the gauge took it as its name.
// Read from the right, the gauge is reached before the text, so it stays nameless and the text
// keeps its node.
TEST_F(AccessTreeTest, ElementsComeInReadingOrderWithRolesAndSpokenLabels) {
  EXPECT_EQ(Labels(Tree()),
            (std::vector<std::string>{"text Dice football", "button Rules", "button Play",
                                      "image Die shows 4", "slider Volume", "list ",
                                      "button Red club", "button Blue club", "progress Power"}));
  // Right to left, each row reads from the right; rows stay top to bottom. (This screen is not
  // mirrored, so the gauge comes before its name.)
  EXPECT_EQ(
      Labels(Tree(true)),
      (std::vector<std::string>{"text Dice football", "button Play", "button Rules",
                                "image Die shows 4", "slider Volume", "list ", "button Blue club",
                                "button Red club", "progress ", "text Power"}));
}

TEST_F(AccessTreeTest, NodesCarryScreenRectanglesStatesActionsAndTheirList) {
  const auto nodes = Tree();
  const AccessNode* play = Find(nodes, "Play");
  ASSERT_TRUE(play);
  // Centre (300, 400) on the canvas, half scale, y down: x 270 + 150 - 75.
  EXPECT_EQ(play->rect.x, 345);
  // The screen's middle is at 480; 400 canvas units up is 200 pixels, and half the button's height
  // is 30, so the top edge is 480 - 200 - 30 = 250.
  EXPECT_EQ(play->rect.y, 250);
  EXPECT_EQ(play->rect.width, 150);
  EXPECT_EQ(play->rect.height, 60);
  EXPECT_EQ(play->actions, std::vector<std::string>{"activate"});
  const AccessNode* volume = Find(nodes, "Volume");
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->value, 5.0f);
  EXPECT_EQ(volume->maxValue, 10.0f);
  EXPECT_EQ(volume->actions, (std::vector<std::string>{"increase", "decrease"}));
  const AccessNode* locked = Find(nodes, "Blue club");
  ASSERT_TRUE(locked);
  EXPECT_TRUE(locked->disabled);
  EXPECT_TRUE(locked->actions.empty());
  // The list is the first node with an empty label, so an empty search finds it.
  const AccessNode* list = Find(nodes, "");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role, AccessRole::List);
  EXPECT_EQ(locked->list, list->id);
  EXPECT_EQ(Find(nodes, "Red club")->list, list->id);
  EXPECT_EQ(Find(nodes, "Play")->list, std::nullopt);
  // A gauge the user cannot move, named by the text beside it.
  const AccessNode* power = Find(nodes, "Power");
  ASSERT_TRUE(power);
  EXPECT_EQ(power->role, AccessRole::Progress);
  EXPECT_EQ(power->value, 20.0f);
  EXPECT_TRUE(power->actions.empty());
  const auto json = AccessNodeJson(*locked);
  EXPECT_EQ(json.at("role"), "button");
  EXPECT_EQ(json.at("disabled"), true);
}

// Ids must not depend on the label: a client that remembers an id can still use it after the text
// changes.
TEST_F(AccessTreeTest, IdsStayWhileElementsKeepTheirPlaces) {
  const auto before = Tree();
  right->gameObject().AddComponent<AccessibleElement>().label = "Play now";
  Frames(1);
  const auto after = Tree();
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].id, after[i].id);
  EXPECT_EQ(Labels(after)[2], "button Play now");
}

TEST_F(AccessTreeTest, ActionsDoWhatTheControlsDo) {
  EXPECT_TRUE(Act("Play", "activate"));
  EXPECT_TRUE(Act("Red club", "activate"));
  EXPECT_FALSE(Act("Blue club", "activate"));      // locked
  EXPECT_FALSE(Act("Dice football", "activate"));  // a text
  EXPECT_FALSE(Act("Play", "increase"));
  EXPECT_EQ(presses, (std::vector<std::string>{"right", "Red club"}));
  EXPECT_TRUE(Act("Volume", "increase"));
  // With whole numbers on a range of 0 to 10 one step is 1, so the value goes 5, 6, 5, 4.
  EXPECT_EQ(slider->value(), 6.0f);
  EXPECT_TRUE(Act("Volume", "decrease"));
  EXPECT_TRUE(Act("Volume", "decrease"));
  EXPECT_EQ(slider->value(), 4.0f);
  // Here the button itself refuses input. Its node stays in the tree, marked disabled, instead of
  // vanishing.
  right->interactable = false;
  EXPECT_FALSE(Act("Play", "activate"));
  EXPECT_TRUE(Find(Tree(), "Play")->disabled);
  EXPECT_FALSE(PerformAccessAction(*engine, 540, 960, {}, 12345, "activate"));
}

TEST_F(AccessTreeTest, WhatATapCannotReachOrAnEyeCannotSeeIsLeftOut) {
  cover->gameObject().SetActive(true);  // over the row of buttons
  Frames(1);
  EXPECT_FALSE(Find(Tree(), "Play"));
  EXPECT_FALSE(Find(Tree(), "Rules"));
  // Uncovering first separates the two causes: Rules comes back, while Play is now missing because
  // its group is fully transparent.
  cover->gameObject().SetActive(false);
  right->gameObject().AddComponent<CanvasGroup>().alpha = 0;
  Frames(1);
  const auto nodes = Tree();
  EXPECT_FALSE(Find(nodes, "Play"));
  EXPECT_TRUE(Find(nodes, "Rules"));
  EXPECT_FALSE(Find(nodes, "sparkle"));  // decorative
}

}  // namespace
}  // namespace sp
