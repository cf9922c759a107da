// The layout of every screen of every scene, in every language: the controls a player touches
// stay on the screen and clear of each other, at a phone's 1080 x 1920 and a 4:3 tablet's
// 1536 x 2048 (upright and sideways), and every label's text fits its rectangle (the longest
// translation decides), also grown for the system's larger text at 1.3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/text.h"
#include "engine/ui/ui.h"
#include "localisation/localization_manager.h"
#include "module/scenes_fixture.h"

namespace sp {
extern const PackagedResource kPackagedResources[];
extern const std::size_t kPackagedResourceCount;
}  // namespace sp

namespace sp::testing {
namespace {

constexpr float kCanvasWidth = 1080, kCanvasHeight = 1920;

struct Box {
  float x0, y0, x1, y1;  // canvas units, origin at the bottom left
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

struct Placed {
  GameObject* object;
  Box box;
  std::string path;
};

// Where each shown object lies, found the way the renderer finds it: anchors spread over the
// parent, the pivot, the offset and the scale; objects that a canvas group fades out are not
// shown.
class Walk {
 public:
  std::vector<Placed> shown;

  void Canvas(GameObject& canvas) {
    Visit(canvas, {0, 0, kCanvasWidth, kCanvasHeight}, Vec2(0, 0), Vec2(1, 1), canvas.name, true);
  }

 private:
  // `origin` and `scale`: where the object's own rectangle (`local`, around its pivot) goes.
  void Visit(GameObject& object, Box local, Vec2 origin, Vec2 scale, const std::string& path,
             bool placed) {
    if (!object.activeSelf() || object.destroyed()) return;
    if (auto* group = object.GetComponent<CanvasGroup>(); group && group->alpha <= 0) return;
    Box box = local;
    if (auto* rect = object.GetComponent<RectTransform>(); rect && !placed) {
      const Vec2 size{local.width(), local.height()};
      const Vec2 anchorMin = Vec2(local.x0, local.y0) + size * rect->anchorMin;
      const Vec2 anchorMax = Vec2(local.x0, local.y0) + size * rect->anchorMax;
      const Vec2 own = anchorMax - anchorMin + rect->sizeDelta;
      const Vec2 pivotAt =
          anchorMin + (anchorMax - anchorMin) * rect->pivot + rect->anchoredPosition;
      origin = origin + pivotAt * scale;
      scale = scale * Vec2(object.transform.localScale.x, object.transform.localScale.y);
      const Vec2 min = -own * rect->pivot, max = own * (Vec2(1, 1) - rect->pivot);
      box = {min.x, min.y, max.x, max.y};
    }
    const Box world{origin.x + box.x0 * scale.x, origin.y + box.y0 * scale.y,
                    origin.x + box.x1 * scale.x, origin.y + box.y1 * scale.y};
    shown.push_back({&object, world, path});
    for (const auto& child : object.children())
      Visit(*child, box, origin, scale, path + "/" + child->name, false);
  }
};

bool Overlap(const Box& a, const Box& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return w > 0.5f && h > 0.5f;
}

bool Inside(const Box& inner, float width, float height) {
  return inner.x0 >= -0.5f && inner.y0 >= -0.5f && inner.x1 <= width + 0.5f &&
         inner.y1 <= height + 0.5f;
}

// The canvas on a screen of this size: scaled to fit and centred, as the renderer draws it.
Box OnScreen(const Box& b, float width, float height) {
  const float scale = std::min(width / kCanvasWidth, height / kCanvasHeight);
  const float left = (width - kCanvasWidth * scale) / 2,
              bottom = (height - kCanvasHeight * scale) / 2;
  return {left + b.x0 * scale, bottom + b.y0 * scale, left + b.x1 * scale, bottom + b.y1 * scale};
}

bool IsAncestor(const GameObject* maybe, const GameObject* of) {
  for (const GameObject* o = of ? of->parent() : nullptr; o; o = o->parent())
    if (o == maybe) return true;
  return false;
}

// One screen: how to bring it up in a freshly loaded scene.
struct Screen {
  std::string name;
  std::function<void(SceneManager&)> show;
};

void Play(SceneManager& scenes, const std::string& object, const std::string& state) {
  GameObject* o = scenes.FindPath(object);
  ASSERT_NE(o, nullptr) << object;
  Animator* animator = o->GetComponent<Animator>();
  ASSERT_NE(animator, nullptr) << object;
  animator->Play(state);
}

void Show(SceneManager& scenes, const std::string& object, bool shown = true) {
  GameObject* o = scenes.FindPath(object);
  ASSERT_NE(o, nullptr) << object;
  o->SetActive(shown);
}

// Texts that controllers write into labels, the longest of their kinds, by key.
void Write(SceneManager& scenes, const std::string& object, const std::string& key,
           const std::string& after = "") {
  GameObject* o = scenes.FindPath(object);
  ASSERT_NE(o, nullptr) << object;
  auto* label = o->GetComponent<RichTextLabel>();
  ASSERT_NE(label, nullptr) << object;
  auto manager = LocalizationManager::instance;
  ASSERT_TRUE(manager);
  std::string text = manager->GetLocalizedString(key);
  if (const size_t at = text.find("_PLACEHOLDER_"); at != std::string::npos)
    text.replace(at, 13, "50");
  manager->LocalizeInstanceWithString(label, text + after);
}

// Copies of a tile template into its list, as the controllers make one per club.
void Tiles(SceneManager& scenes, const std::string& templatePath, const std::string& list,
           int count) {
  GameObject* prefab = scenes.FindPath(templatePath);
  GameObject* container = scenes.FindPath(list);
  ASSERT_NE(prefab, nullptr) << templatePath;
  ASSERT_NE(container, nullptr) << list;
  for (int i = 0; i < count; ++i) Engine::Get().Instantiate(*prefab, container).SetActive(true);
}

struct Experience {
  std::string scene;
  std::vector<Screen> screens;
};

std::vector<Experience> Experiences() {
  std::vector<Experience> all;

  Experience dice{"ZoruzaVedevide", {}};
  const std::string handler = "ZoruzaVedevideSceneHandler";
  dice.screens.push_back({"loading", [=](SceneManager& s) { Play(s, handler, "00_Init"); }});
  // The sample's eight clubs fill the list and the grid.
  dice.screens.push_back({"dashboard", [=](SceneManager& s) {
                            Play(s, handler, "01_Start");
                            Tiles(s, "Templates/ClubItem", "ClubList", 8);
                          }});
  dice.screens.push_back({"scan advice", [=](SceneManager& s) {
                            Play(s, handler, "01_Start");
                            if (GameObject* popup = s.FindPath("ScanAdvisePopup"))
                              popup->GetComponent<CanvasGroup>()->alpha = 1;
                          }});
  for (const char* state : {"01_MyClubSelection", "02_WaitForOtherClubSelection",
                            "03_OpponentClubSelection", "04_ReadyToPlay"})
    dice.screens.push_back({std::string("club choice ") + state, [=](SceneManager& s) {
                              Play(s, handler, "02_ClubSelection");
                              Play(s, "GSClubChoiceHandler", state);
                              Tiles(s, "Templates/ClubSelectionItem", "ClubGrid", 8);
                            }});
  for (const char* state :
       {"01_IntroState", "02_StartRound", "03_DiceRolling", "04_EndRound", "06_HalfTime",
        "07_StartRound_Opponent", "09_EndRound_Opponent", "11_EndGame"})
    dice.screens.push_back(
        {std::string("match ") + state, [=](SceneManager& s) {
           Play(s, handler, "03_Play");
           Play(s, "GSGamePlayHandler", state);
           Play(s, "SwipeHelpOverlay", "Shown");
           Write(s, "RoundText", "zoruzavedevide.gameplay.round", " 6 / 6");
           Write(s, "RoundSubTitle", "zoruzavedevide.gameplay.roundsubtitle.turn2");
           Write(s, "EndGameTitle", "zoruzavedevide.gameplay.endgame.wontitle", "\nHarbour Blues");
           Write(s, "EndGameSubTitle", "", "Harbour Blues - Aurora FC 10 - 10");
         }});
  dice.screens.push_back(
      {"download error", [=](SceneManager& s) { Play(s, handler, "04_ConfigDownloadError"); }});
  dice.screens.push_back({"free roll", [=](SceneManager& s) {
                            Play(s, handler, "05_RollDice");
                            Play(s, "FreeRollSwipeHelp", "Shown");
                          }});
  all.push_back(dice);

  Experience wall{"Rodiroz", {}};
  auto panel = [](const std::string& shown) {
    return [shown](SceneManager& s) {
      for (const char* p : {"PanelInit", "PanelStart", "PanelPlay", "PanelGameOver"})
        Show(s, p, shown == p);
    };
  };
  wall.screens.push_back({"loading", panel("PanelInit")});
  wall.screens.push_back({"start", [=](SceneManager& s) {
                            panel("PanelStart")(s);
                            Show(s, "HighScoreButton");
                            Write(s, "GameInstructions", "rodiroz.label.instructions");
                          }});
  wall.screens.push_back({"too few stickers", [=](SceneManager& s) {
                            panel("PanelStart")(s);
                            Show(s, "PlayButton", false);
                            Show(s, "HighScoreButton");
                            Write(s, "GameInstructions", "rodiroz.label.not_enough_stickers");
                          }});
  wall.screens.push_back({"play", [=](SceneManager& s) {
                            panel("PanelPlay")(s);
                            Write(s, "ScoreLabel", "rodiroz.label.score", " <b>1000</b>");
                          }});
  wall.screens.push_back({"game over", [=](SceneManager& s) {
                            panel("PanelGameOver")(s);
                            Write(s, "FinalScoreLabel", "rodiroz.label.totalpoints");
                          }});
  all.push_back(wall);

  Experience scanner{"Scanner", {}};
  for (const char* state :
       {"ScannerState_Init", "ScannerState_Start", "ScannerState_Scanning", "ScannerState_NotFound",
        "ScannerState_FoundAudio", "ScannerState_PlayVideo", "ScannerState_PlayWeb"})
    scanner.screens.push_back({state, [=](SceneManager& s) { Play(s, "ScannerUI", state); }});
  for (const char* state :
       {"AudioPlayerDownloadingStateAnimation", "AudioPlayerPlayingStateAnimation",
        "AudioPlayerPausedStateAnimation", "AudioPlayerErrorStateAnimation"})
    scanner.screens.push_back({std::string("audio ") + state, [=](SceneManager& s) {
                                 Play(s, "ScannerUI", "ScannerState_PlayAudio");
                                 Play(s, "AudioHandler", state);
                                 if (GameObject* error = s.FindPath("ErrorText"))
                                   error->GetComponent<RichTextLabel>()->text =
                                       "Error: the clip could not be downloaded (HTTP 404)";
                               }});
  scanner.screens.push_back({"web page opened", [=](SceneManager& s) {
                               Play(s, "ScannerUI", "ScannerState_Start");
                               Show(s, "WebOpenedNotice");
                             }});
  all.push_back(scanner);

  all.push_back({"RTLTesting", {{"the text test", [](SceneManager&) {}}}});
  return all;
}

class LayoutTest : public ScenesTest {
 protected:
  void SetUp() override {
    ScenesTest::SetUp();
    ASSERT_TRUE(LocalizationManager::instance);
  }

  // Loads the scene afresh in `language`, brings up the screen and lets a frame lay it out.
  std::vector<Placed> Lay(const std::string& language, const std::string& scene,
                          const Screen& screen) {
    LocalizationManager::instance->LoadLocalizedText(language);
    engine->scenes().LoadScene(scene);
    Frames(1);
    screen.show(engine->scenes());
    Frames(2);
    Walk walk;
    for (Scene* loaded : engine->scenes().loadedScenes())
      for (const auto& root : loaded->roots())
        if (root->activeSelf() && root->GetComponent<Canvas>()) walk.Canvas(*root);
    return walk.shown;
  }

  // The fonts the module carries, as a host gets them.
  Resources packaged{std::span(kPackagedResources, kPackagedResourceCount), ""};
  TextRenderer text{FontsOf(packaged)};
};

TEST_F(LayoutTest, ControlsStayOnTheScreenAndClearOfEachOtherAndLabelsFit) {
  ASSERT_TRUE(text.available()) << "the module carries no DejaVu fonts";
  struct Size {
    float width, height;
  };
  const Size sizes[] = {{1080, 1920}, {1536, 2048}, {2048, 1536}};
  int screens = 0, labels = 0;
  constexpr float kLargerText = 1.3f;
  int grownLabels[2] = {0, 0};  // labels that do not, and do, grow to 1.2 at text scale 1.3
  for (const Experience& experience : Experiences())
    for (const Screen& screen : experience.screens)
      for (const char* language : {"en", "it", "he"}) {
        SCOPED_TRACE(experience.scene + ", " + screen.name + ", " + language);
        const std::vector<Placed> shown = Lay(language, experience.scene, screen);
        ++screens;
        std::vector<const Placed*> controls;
        for (const Placed& p : shown)
          if (auto* button = p.object->GetComponent<Button>(); button && button->enabled())
            controls.push_back(&p);
        ASSERT_FALSE(shown.empty());

        for (const Placed* c : controls)
          for (const Size& size : sizes) {
            const Box b = OnScreen(c->box, size.width, size.height);
            EXPECT_TRUE(Inside(b, size.width, size.height))
                << c->path << " leaves the " << size.width << " x " << size.height << " screen";
          }
        for (size_t i = 0; i < controls.size(); ++i)
          for (size_t j = i + 1; j < controls.size(); ++j) {
            const Placed& a = *controls[i];
            const Placed& b = *controls[j];
            if (IsAncestor(a.object, b.object) || IsAncestor(b.object, a.object)) continue;
            EXPECT_FALSE(Overlap(a.box, b.box)) << a.path << " overlaps " << b.path;
          }

        for (const Placed& p : shown) {
          auto* label = p.object->GetComponent<RichTextLabel>();
          if (!label || !label->enabled() || label->text.empty()) continue;
          ++labels;
          for (const Size& size : sizes) {
            const float scale = std::min(size.width / kCanvasWidth, size.height / kCanvasHeight);
            const RichText rich =
                ParseRichText(label->text, label->richText,
                              TextStyle{false, false, label->color, label->fontSize});
            const float boxWidth = p.box.width() * scale, boxHeight = p.box.height() * scale;
            const TextLayout laid = text.Layout(rich, label->font, scale, boxWidth,
                                                label->alignment, label->isRightToLeftText);
            EXPECT_LE(laid.width, boxWidth + 1)
                << p.path << ": \"" << label->text << "\" is wider than its rectangle";
            EXPECT_LE(laid.height, boxHeight + 1)
                << p.path << ": \"" << label->text << "\" needs " << laid.height / scale
                << " units of height, its rectangle has " << p.box.height();
          }
          // The system's text at 1.3 (Android's larger sizes), on the phone: the label grows
          // as far as its rectangle lets it and still fits.
          const RichText rich = ParseRichText(
              label->text, label->richText, TextStyle{false, false, label->color, label->fontSize});
          const float grown =
              text.GrownScale(rich, label->font, 1, p.box.width(), p.box.height(), label->alignment,
                              label->isRightToLeftText, kLargerText);
          const TextLayout laid = text.Layout(rich, label->font, grown, p.box.width(),
                                              label->alignment, label->isRightToLeftText);
          EXPECT_GE(grown, 1.0f);
          EXPECT_LE(laid.width, p.box.width() + 1) << p.path << " at text scale 1.3";
          EXPECT_LE(laid.height, p.box.height() + 1) << p.path << " at text scale 1.3";
          ++grownLabels[grown >= 1.2f];
        }
      }
  // Most labels have the room to grow; a layout that only fits at 1.0 would say nothing larger.
  EXPECT_GT(grownLabels[1], 3 * grownLabels[0])
      << grownLabels[1] << " labels grow to 1.2 or more at 1.3, " << grownLabels[0] << " do not";
  // The walk found the screens' contents: a broken walk must not pass for a tidy layout.
  EXPECT_GT(screens, 90);
  EXPECT_GT(labels, 500);
}

// The check itself: two controls on top of each other, one off the screen and a label too small
// for its words are each reported.
TEST_F(LayoutTest, TheWalkSeesOverlapsEdgesAndTextThatDoesNotFit) {
  Box a{100, 100, 400, 220}, b{390, 200, 600, 300}, c{700, 100, 900, 220};
  EXPECT_TRUE(Overlap(a, b));
  EXPECT_FALSE(Overlap(a, c));
  EXPECT_FALSE(Inside({1000, 10, 1100, 100}, kCanvasWidth, kCanvasHeight));
  const Box tablet = OnScreen({0, 0, kCanvasWidth, kCanvasHeight}, 1536, 2048);
  EXPECT_TRUE(Inside(tablet, 1536, 2048));
  EXPECT_NEAR(tablet.height(), 2048, 0.5f);

  ASSERT_TRUE(text.available());
  const RichText words =
      ParseRichText("A sentence far too long for a small box", false, TextStyle{});
  const TextLayout laid = text.Layout(words, "DejaVuSans", 1, 200, TextAlign::Center, false);
  EXPECT_GT(laid.height, 100);  // wrapped onto several lines of 48-unit text
}

}  // namespace
}  // namespace sp::testing
