// The accessibility tree through the C ABI, as an Android host's node provider reads it: the
// screen's elements in the current language, the notices of change, and activation.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "module_fixture.h"
#include "stickerplay/stickerplay.h"

namespace sp::testing {
namespace {

class Accessibility : public ModuleTest {
 protected:
  void SetUp() override {
    Create("osx-editor");  // the built-in sample configurations: no server needed
    Started();
    sp_module_set_accessibility_callback(Handle(), &Accessibility::Heard, this);
  }
  sp_module* Handle() { return reinterpret_cast<sp_module*>(module.get()); }
  static void Heard(void* user, const char* change) {
    static_cast<Accessibility*>(user)->changes.emplace_back(change);
  }
  boost::json::object Tree() {
    char* text = sp_module_accessibility_tree(Handle());
    EXPECT_TRUE(text);
    if (!text) return {};
    boost::json::object tree = boost::json::parse(text).as_object();
    sp_string_free(text);
    return tree;
  }
  // The first node with this label, or null.
  static const boost::json::object* Node(const boost::json::object& tree,
                                         const std::string& label) {
    for (const auto& n : tree.at("nodes").as_array())
      if (n.as_object().at("label") == label.c_str()) return &n.as_object();
    return nullptr;
  }

  std::vector<std::string> changes;
};

TEST_F(Accessibility, TheWallFlickStartReadsInHebrewAndPlayIsActivated) {
  Send("RODIROZ_SetupScene");  // in Hebrew on the test platform
  Frames(10);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front(), "screen");
  auto tree = Tree();
  EXPECT_EQ(tree.at("language"), "he");
  EXPECT_EQ(tree.at("direction"), "rtl");
  EXPECT_EQ(tree.at("width"), 1080);
  // The labels hold their text prepared for a reversed line; the tree speaks the dictionary's.
  EXPECT_TRUE(Node(tree, "שחקו"));
  EXPECT_TRUE(Node(tree, "העיפו את המדבקות"));

  const auto* play = Node(tree, "שחקו");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->at("role"), "button");
  const auto id = static_cast<uint32_t>(play->at("id").to_number<int64_t>());
  EXPECT_EQ(sp_module_accessibility_action(Handle(), id, "decrease"), 0);
  EXPECT_EQ(sp_module_accessibility_action(Handle(), id, nullptr), 0);
  EXPECT_EQ(sp_module_accessibility_action(Handle(), id, "activate"), 1);
  Frames(3);
  EXPECT_FALSE(Node(Tree(), "שחקו"));  // the game began

  // The screen keeps the texts it was set up with; the tree tells the new language.
  changes.clear();
  Send("setLanguage", "en");
  Frames(2);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front(), "language");
  tree = Tree();
  EXPECT_EQ(tree.at("language"), "en");
  EXPECT_EQ(tree.at("direction"), "ltr");
  EXPECT_EQ(sp_module_accessibility_tree(nullptr), nullptr);
}

TEST_F(Accessibility, NoListenerNoNotices) {
  sp_module_set_accessibility_callback(Handle(), nullptr, nullptr);
  Send("RODIROZ_SetupScene");
  Frames(10);
  EXPECT_TRUE(changes.empty());
}

// The host's text size and reduced motion, given at create and changed later, through the C ABI.
TEST(HostDisplaySettings, TextScaleAndReducedMotionAtCreateAndLater) {
  sp_settings settings;
  sp_settings_init(&settings);
  const std::string folder = ::testing::TempDir() + "sp_display_settings";
  settings.data_folder = folder.c_str();
  settings.text_scale = 1.3f;
  settings.reduced_motion = 1;
  char error[256] = "";
  sp_module* module = sp_module_create(&settings, error, sizeof error);
  ASSERT_TRUE(module) << error;
  EXPECT_FLOAT_EQ(Engine::Get().textScale(), 1.3f);
  EXPECT_TRUE(Engine::Get().reducedMotion());
  sp_module_set_text_scale(module, 0.85f);  // Android's small text: the layouts' own size
  EXPECT_FLOAT_EQ(Engine::Get().textScale(), 1.0f);
  sp_module_set_text_scale(module, 1.15f);
  EXPECT_FLOAT_EQ(Engine::Get().textScale(), 1.15f);
  sp_module_set_reduced_motion(module, 0);
  EXPECT_FALSE(Engine::Get().reducedMotion());
  sp_module_destroy(module);
  // A host built before the fields existed passes a shorter struct: the defaults hold.
  sp_settings_init(&settings);
  settings.data_folder = folder.c_str();
  settings.size = offsetof(sp_settings, text_scale);
  settings.text_scale = 1.8f;
  module = sp_module_create(&settings, error, sizeof error);
  ASSERT_TRUE(module) << error;
  EXPECT_FLOAT_EQ(Engine::Get().textScale(), 1.0f);
  sp_module_destroy(module);
}

}  // namespace
}  // namespace sp::testing
