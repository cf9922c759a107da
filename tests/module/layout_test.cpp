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
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_style.h"
#include "localisation/localization_manager.h"
#include "module/scenes_fixture.h"

namespace sp {
// Measures the user interface without drawing it. Experiences lists the screens of each scene with
// a function that brings each one up; Lay loads the scene in a language, runs that function and
// hands the canvases to Walk, which turns anchors, pivots and scales into boxes in canvas units.
// The main test fits those boxes to three screen sizes, compares the buttons with each other and
// lays out each label's text at the size it would be drawn. A second test feeds the helpers known
// boxes and an overlong text, to show that they can report a failure.
extern const PackagedResource kPackagedResources[];
extern const std::size_t kPackagedResourceCount;
}  // namespace sp

namespace sp::testing {
namespace {

// The design size in canvas units. Walk measures against it, and OnScreen derives the scale of
// each real screen from it.
constexpr float kCanvasWidth = 1080, kCanvasHeight = 1920;

struct Box {
  float x0, y0, x1, y1;  // canvas units, origin at the bottom left
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

// The object pointer belongs to the loaded scene, so a result of Lay has to be used up before the
// next Lay loads another. The path is there for failure messages.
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

  // Passing true for `placed` makes the canvas fill the whole design area, whatever its own
  // RectTransform says; objects below it are placed by theirs.
  void Canvas(GameObject& canvas) {
    Visit(canvas, {0, 0, kCanvasWidth, kCanvasHeight}, Vec2(0, 0), Vec2(1, 1), canvas.name, true);
  }

 private:
  // `origin` and `scale`: where the object's own rectangle (`local`, around its pivot) goes.
  void Visit(GameObject& object, Box local, Vec2 origin, Vec2 scale, const std::string& path,
             bool placed) {
    // Returning here skips the children as well, so one inactive object hides its whole branch.
    if (!object.activeSelf() || object.destroyed()) return;
    // A group that is partly faded still counts as shown; only alpha 0 or less removes it and its
    // children.
    if (auto* group = object.GetComponent<CanvasGroup>(); group && group->alpha <= 0) return;
    Box box = local;
    // An object without a RectTransform keeps its parent's box, origin and scale, so its children
    // are placed as if they hung from the parent directly.
    if (auto* rect = object.GetComponent<RectTransform>(); rect && !placed) {
      const Vec2 size{local.width(), local.height()};
      // Anchors are fractions of the parent. With a parent 1080 wide, anchors 0 and 0.5, a size
      // delta of -20, an offset of 40 and a pivot of 0.5, the width is 540 - 20 = 520 and the
      // pivot lies at 270 + 40 = 310, so the object reaches from 50 to 570.
      const Vec2 anchorMin = Vec2(local.x0, local.y0) + size * rect->anchorMin;
      const Vec2 anchorMax = Vec2(local.x0, local.y0) + size * rect->anchorMax;
      const Vec2 own = anchorMax - anchorMin + rect->sizeDelta;
      const Vec2 pivotAt =
          anchorMin + (anchorMax - anchorMin) * rect->pivot + rect->anchoredPosition;
      // The pivot's place is measured in the parent's units, so the origin moves by the parent's
      // scale before the object's own is multiplied in. The other way round, an object scaled by 2
      // would also move away from its place.
      origin = origin + pivotAt * scale;
      scale = scale * Vec2(object.transform.localScale.x, object.transform.localScale.y);
      // From here the box is measured from the object's own pivot, which sits at zero; that is why
      // the anchors of its children start at the box's lower corner and not at 0.
      const Vec2 min = -own * rect->pivot, max = own * (Vec2(1, 1) - rect->pivot);
      box = {min.x, min.y, max.x, max.y};
    }
    const Box world{origin.x + box.x0 * scale.x, origin.y + box.y0 * scale.y,
                    origin.x + box.x1 * scale.x, origin.y + box.y1 * scale.y};
    // Parents come before their children, the canvas itself first.
    shown.push_back({&object, world, path});
    for (const auto& child : object.children())
      Visit(*child, box, origin, scale, path + "/" + child->name, false);
  }
};

// Both overlaps have to exceed half a unit, so controls that share an edge, or touch through
// rounding, count as clear of each other.
bool Overlap(const Box& a, const Box& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return w > 0.5f && h > 0.5f;
}

// Allows half a unit beyond each edge for rounding in the scaling.
bool Inside(const Box& inner, float width, float height) {
  return inner.x0 >= -0.5f && inner.y0 >= -0.5f && inner.x1 <= width + 0.5f &&
         inner.y1 <= height + 0.5f;
}

// The canvas on a screen of this size: scaled to fit and centred, as the renderer draws it.
Box OnScreen(const Box& b, float width, float height) {
  // The smaller ratio lets the whole canvas fit. On 1536 x 2048 the ratios are 1.42 and 1.07, so
  // the canvas becomes 1152 x 2048 with 192 free on either side; on 2048 x 1536 the scale is 0.8
  // and the free strips are 592 wide.
  const float scale = std::min(width / kCanvasWidth, height / kCanvasHeight);
  const float left = (width - kCanvasWidth * scale) / 2,
              bottom = (height - kCanvasHeight * scale) / 2;
  return {left + b.x0 * scale, bottom + b.y0 * scale, left + b.x1 * scale, bottom + b.y1 * scale};
}

// The search starts at the parent, so an object is not its own ancestor, and a null object has
// none.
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

// The assertions leave only this helper when something is missing; the test records the failure
// and goes on with the screen as it is.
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
  // The marker is 13 characters long, and its first occurrence is replaced with a two-digit
  // number, so the text is measured as a player would see it.
  if (const size_t at = text.find("_PLACEHOLDER_"); at != std::string::npos)
    text.replace(at, 13, "50");
  // The suffix is added after the lookup and stays the same in each language.
  manager->LocalizeInstanceWithString(label, text + after);
}

// Copies of a tile template into its list, as the controllers make one per club.
void Tiles(SceneManager& scenes, const std::string& templatePath, const std::string& list,
           int count) {
  GameObject* prefab = scenes.FindPath(templatePath);
  GameObject* container = scenes.FindPath(list);
  ASSERT_NE(prefab, nullptr) << templatePath;
  ASSERT_NE(container, nullptr) << list;
  // Switching each copy on makes it count in the walk even when the template itself is kept
  // hidden.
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
                                 if (GameObject* error = s.FindPath("ErrorDetail"))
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
    // The language is set before the scene loads, so its labels start out in it. One frame
    // completes the load, since the screen's function looks objects up by path, and two more let
    // the changes settle before measuring.
    LocalizationManager::instance->LoadLocalizedText(language);
    engine->scenes().LoadScene(scene);
    Frames(1);
    screen.show(engine->scenes());
    Frames(2);
    Walk walk;
    // Walks the active canvases of all loaded scenes, so an overlay from a second scene is
    // compared with the screen beneath it.
    for (Scene* loaded : engine->scenes().loadedScenes())
      for (const auto& root : loaded->roots())
        if (root->activeSelf() && root->GetComponent<Canvas>()) walk.Canvas(*root);
    return walk.shown;
  }

  // The fonts the module carries, as a host gets them.
  Resources packaged{std::span(kPackagedResources, kPackagedResourceCount), ""};
  // Built from `packaged`, so it has to stay declared after it: members are initialised in the
  // order of declaration.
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

// On the host's own screen: every button a finger can reach is at least 48 dp tall at the
// screen's density, keeps a margin inside the safe area and clear of the others, on phones of
// densities 1, 2 and 3, a tall phone and a sideways one with cut-outs, and tablets either way.
TEST_F(LayoutTest, ButtonsAreFingerSizedInsideTheSafeAreaAtEveryDensity) {
  struct Device {
    const char* name;
    int width, height;
    float density;
    Engine::Insets insets;
  };
  const Device devices[] = {
      {"phone at density 1", 360, 640, 1, {}},
      {"phone at density 2", 720, 1280, 2, {0, 48, 0, 96}},
      {"phone at density 3", 1080, 1920, 3, {0, 72, 0, 144}},
      {"tall phone", 1080, 2400, 2.75f, {0, 110, 0, 66}},
      {"sideways phone", 2400, 1080, 2.75f, {110, 0, 66, 0}},
      {"tablet", 1536, 2048, 2, {0, 50, 0, 96}},
      {"sideways tablet", 2048, 1536, 2, {0, 50, 0, 96}},
      {"small tablet", 768, 1024, 1, {}},
  };
  constexpr float kMarginDp = 8;
  int checked = 0;
  for (const Experience& experience : Experiences())
    for (const Screen& screen : experience.screens)
      for (const char* language : {"en", "it", "he"}) {
        Lay(language, experience.scene, screen);
        for (const Device& device : devices)
          for (float textScale : {1.0f, 1.3f}) {
            SCOPED_TRACE(experience.scene + ", " + screen.name + ", " + language + ", " +
                         device.name + ", text scale " + std::to_string(textScale));
            engine->SetScreenSize(device.width, device.height);
            engine->SetScreenDensity(device.density);
            engine->SetSafeAreaInsets(device.insets);
            engine->SetTextScale(textScale);
            Frames(1);
            struct Pressable {
              std::string name;
              Box box;  // screen pixels, y down
            };
            std::vector<Pressable> buttons;
            WalkInterface(*engine, device.width, device.height, [&](const UiNode& node) {
              auto* button = node.object->GetComponent<Button>();
              if (!button || !button->enabled() || node.alpha <= 0) return;
              const Vec2 a = node.toPixels.Apply(node.min), b = node.toPixels.Apply(node.max);
              buttons.push_back({node.object->name,
                                 {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                  std::max(a.y, b.y)}});
            });
            const Engine::Insets& in = device.insets;
            const float margin = kMarginDp * device.density;
            const Box safe{in.left + margin, in.top + margin, device.width - in.right - margin,
                           device.height - in.bottom - margin};
            for (const Pressable& p : buttons) {
              ++checked;
              EXPECT_GE(p.box.height(), style::kMinTouchDp * device.density - 0.5f)
                  << p.name << " is " << p.box.height() / device.density << " dp tall";
              EXPECT_TRUE(p.box.x0 >= safe.x0 - 0.5f && p.box.y0 >= safe.y0 - 0.5f &&
                          p.box.x1 <= safe.x1 + 0.5f && p.box.y1 <= safe.y1 + 0.5f)
                  << p.name << " reaches into the screen's edge: " << p.box.x0 << ", " << p.box.y0
                  << " to " << p.box.x1 << ", " << p.box.y1;
            }
            for (size_t i = 0; i < buttons.size(); ++i)
              for (size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(Overlap(buttons[i].box, buttons[j].box))
                    << buttons[i].name << " overlaps " << buttons[j].name;
          }
        engine->SetTextScale(1);
      }
  EXPECT_GT(checked, 1000);  // the walk found the buttons
}

// Progress bars fill from the start of the line: from the right in Hebrew. The wall-flick aim
// bar is no progress: its ends are the screen's left and right in every language.
TEST_F(LayoutTest, ProgressBarsFillInTheReadingDirection) {
  struct Bar {
    const char* scene;
    std::function<void(SceneManager&)> show;
    const char* bar;
    bool followsReading;
  };
  const auto wallFlickPlay = [](SceneManager& s) {
    for (const char* p : {"PanelInit", "PanelStart", "PanelPlay", "PanelGameOver"})
      Show(s, p, std::string(p) == "PanelPlay");
  };
  const Bar bars[] = {
      {"Rodiroz", wallFlickPlay, "PowerSlider", true},
      {"Rodiroz", wallFlickPlay, "PrecisionSlider", false},
      {"Scanner", [](SceneManager& s) { Play(s, "ScannerUI", "ScannerState_Scanning"); },
       "ScanningBar", true},
  };
  for (const Bar& bar : bars)
    for (const char* language : {"en", "he"}) {
      SCOPED_TRACE(std::string(bar.bar) + ", " + language);
      Lay(language, bar.scene, {"bar", bar.show});
      GameObject* object = engine->scenes().FindPath(bar.bar);
      ASSERT_NE(object, nullptr);
      // A quarter full: where the filled part lies against the bar's middle.
      GameObject* filled = object;
      if (auto* slider = object->GetComponent<Slider>()) {
        slider->SetNormalizedValue(0.25f);
        filled = object->FindChild("Fill");
        ASSERT_NE(filled, nullptr);
      } else {
        object->GetComponent<Image>()->fillAmount = 0.25f;
      }
      Frames(1);
      float barMiddle = 0, fillMiddle = 0;
      WalkInterface(*engine, 1080, 1920, [&](const UiNode& node) {
        const float middleX = 0.5f * (node.min.x + node.max.x);
        if (node.object == object) barMiddle = node.toPixels.Apply({middleX, 0}).x;
        if (node.object != filled) return;
        const float fill = filled == object ? 0.25f : 1.0f;
        fillMiddle = node.toPixels.Apply({node.min.x + (node.max.x - node.min.x) * fill / 2, 0}).x;
      });
      const bool fromRight = std::string(language) == "he" && bar.followsReading;
      EXPECT_EQ(fillMiddle > barMiddle, fromRight)
          << "filled part at " << fillMiddle << ", the bar's middle at " << barMiddle;
    }
}

// The check itself: two controls on top of each other, one off the screen and a label too small
// for its words are each reported.
TEST_F(LayoutTest, TheWalkSeesOverlapsEdgesAndTextThatDoesNotFit) {
  // The first two boxes share 400 - 390 = 10 across and 220 - 200 = 20 up, both over the half unit
  // allowed. The third starts 300 to the right of the first.
  Box a{100, 100, 400, 220}, b{390, 200, 600, 300}, c{700, 100, 900, 220};
  EXPECT_TRUE(Overlap(a, b));
  EXPECT_FALSE(Overlap(a, c));
  // The right edge at 1100 lies beyond 1080 plus the half unit of tolerance.
  EXPECT_FALSE(Inside({1000, 10, 1100, 100}, kCanvasWidth, kCanvasHeight));
  // On the upright tablet the height limits the scale, so the canvas fills all 2048 of it and
  // leaves room at the sides.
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
