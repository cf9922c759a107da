#include "wall_flick/rodiroz_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/debug_assert.h"
#include "engine/base/enum_name.h"
#include "engine/physics/physics.h"
#include "engine/picture/texture.h"
#include "engine/scene3d/lighting.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_style.h"
#include "localisation/localization_manager.h"
#include "localisation/rtl_layout.h"
#include "shared_ui/count_up.h"
#include "shared_ui/loading_indicator.h"
#include "shared_ui/visibility.h"
#include "wall_flick/countdown.h"
#include "wall_flick/landing_points.h"
#include "wall_flick/pan_gesture_script.h"
#include "wall_flick/rodiroz_scene_handler.h"
#include "wall_flick/sticker.h"
#include "wall_flick/ui_handler.h"

namespace sp {

namespace {

using style::ButtonKind;

constexpr Color kInk = style::kInk;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kAccent = style::kPrimaryFill;  // power
constexpr Color kCalm{0.16f, 0.62f, 0.46f, 1};  // precision
constexpr Color kShade{0.05f, 0.06f, 0.12f, 0.72f};

// ---- pictures drawn here, so the scene needs no files ----

using Shader = Color (*)(float u, float v);  // u, v from 0 to 1, v up

TexturePtr Paint(const std::string& name, int size, Shader shader) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const Color c = shader((x + 0.5f) / size, 1 - (y + 0.5f) / size);
      uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255 + 0.5f);
      p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255 + 0.5f);
      p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255 + 0.5f);
      p[3] = static_cast<uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255 + 0.5f);
    }
  auto texture = std::make_shared<Texture>(name, size, size);
  texture->SetPixels(size, size, std::move(rgba));
  return texture;
}

// The target's picture is this many texels wide.
constexpr int kTargetSize = 256;

// The target's band at `r`, 1 at half of dMax.
Color TargetBand(float r) {
  // The disc's own edge bounds it: past it the outer band goes on, for the texels at the rim.
  if (r > 1) return {0.98f, 0.93f, 0.8f, 0.95f};
  if (r < 0.4f) return r < 0.36f ? Color{0.86f, 0.16f, 0.18f, 1} : kWhite;
  const int band = static_cast<int>((r - 0.4f) / 0.2f);
  return band % 2 == 0 ? Color{0.98f, 0.93f, 0.8f, 0.95f} : Color{0.86f, 0.16f, 0.18f, 0.9f};
}

// Rings around the goal that mark the score zones: the disc within a fifth of dMax (100
// points) and half of dMax (70 points); the plane is 2 x dMax / 2 wide. Each texel is the mean
// of four steps across it outwards, so the rings' edges are smooth, not stair-stepped.
Color TargetShader(float u, float v) {
  const float r = std::hypot(u - 0.5f, v - 0.5f) * 2;
  constexpr float kTexel = 2.0f / kTargetSize;
  Color sum{0, 0, 0, 0};
  for (float step : {-0.375f, -0.125f, 0.125f, 0.375f}) {
    const Color c = TargetBand(r + step * kTexel);
    sum = {sum.r + c.r / 4, sum.g + c.g / 4, sum.b + c.b / 4, sum.a + c.a / 4};
  }
  return sum;
}

// The cover until the collection's own arrives: a framed blank album page.
Color CoverShader(float u, float v) {
  const float edge = std::min({u, v, 1 - u, 1 - v});
  if (edge < 0.04f) return {0.93f, 0.8f, 0.3f, 1};
  const bool stripe = static_cast<int>((u + v) * 10) % 2 == 0;
  return stripe ? Color{0.18f, 0.3f, 0.62f, 1} : Color{0.2f, 0.34f, 0.68f, 1};
}

// A card whose picture did not come: a grey card with a question-mark-like ring and dot.
Color MissingStickerShader(float u, float v) {
  const float edge = std::min({u, v, 1 - u, 1 - v});
  if (edge < 0.05f) return kWhite;
  const float r = std::hypot(u - 0.5f, v - 0.58f);
  const bool ring = r > 0.17f && r < 0.25f && !(v < 0.58f && u < 0.5f);
  const bool dot = std::hypot(u - 0.5f, v - 0.2f) < 0.05f;
  return ring || dot ? Color{0.95f, 0.95f, 0.95f, 1} : Color{0.55f, 0.57f, 0.62f, 1};
}

// A card with no picture of its own: a white card with a pale face and a star, the sticker
// album's empty place.
Color TemplateStickerShader(float u, float v) {
  const float edge = std::min({u, v, 1 - u, 1 - v});
  if (edge < 0.05f) return kWhite;
  const float x = u - 0.5f, y = v - 0.5f;
  const float r = std::hypot(x, y);
  const float angle = std::atan2(y, x);
  // Five points: the radius swings between the inner and outer one.
  const float star = 0.11f + 0.07f * std::cos(5 * (angle - 1.5708f));
  return r < star ? Color{0.98f, 0.8f, 0.3f, 1} : Color{0.84f, 0.88f, 0.95f, 1};
}

// A card whose picture is on its way: a pale card with an open ring, the loading sign of the
// other screens.
Color LoadingStickerShader(float u, float v) {
  const float edge = std::min({u, v, 1 - u, 1 - v});
  if (edge < 0.05f) return kWhite;
  const float r = std::hypot(u - 0.5f, v - 0.5f);
  const bool gap = u > 0.5f && v > 0.5f;  // a quarter left open
  const bool ring = r > 0.16f && r < 0.24f && !gap;
  return ring ? Color{0.62f, 0.66f, 0.74f, 1} : Color{0.9f, 0.91f, 0.94f, 1};
}

Color FloorShader(float u, float v) {
  // Boards along the flick, each with its own shade.
  const int board = static_cast<int>(u * 16);
  const float shade = 0.9f + 0.1f * static_cast<float>((board * 7) % 5) / 4;
  const bool seam = std::fmod(u * 16, 1.0f) < 0.04f;
  (void)v;
  return seam ? Color{0.38f, 0.25f, 0.15f, 1}
              : Color{0.72f * shade, 0.52f * shade, 0.33f * shade, 1};
}

MaterialPtr MakeMaterial(const std::string& name, Color color, TexturePtr texture = nullptr) {
  auto material = std::make_shared<Material>();
  material->name = name;
  material->color = color;
  material->mainTexture = std::move(texture);
  return material;
}

void AddRenderer(GameObject& object, MeshPtr mesh, MaterialPtr material) {
  object.AddComponent<MeshFilter>().mesh = std::move(mesh);
  object.AddComponent<MeshRenderer>().material = std::move(material);
}

// The floor and the wall are grids of cells this size, so that the lamp's pool of light on them
// is followed from vertex to vertex.
constexpr float kLightCell = 0.4f;

GameObject& MakeBlock(Scene& scene, const std::string& name, Vec3 centre, Vec3 size,
                      MaterialPtr material, float friction) {
  GameObject& block = scene.CreateObject(name);
  block.transform.localPosition = centre;
  AddRenderer(block, MakeBoxMesh(size, kLightCell), std::move(material));
  auto& collider = block.AddComponent<BoxCollider>();
  collider.size = size;
  collider.friction = friction;
  return block;
}

GameObject& MakePlaceholder(GameObject& parent, const std::string& name, Vec3 position) {
  GameObject& placeholder = parent.AddChild(name);
  placeholder.transform.localPosition = position;
  return placeholder;
}

void Localized(RichTextLabel& label, const std::string& key) {
  label.gameObject().AddComponent<LocalizedText>().key = key;
}

Button& MakeLocalizedButton(GameObject& parent, const std::string& name, const RectSpec& rect,
                            const std::string& key, ButtonKind kind) {
  Button& button = style::MakeStyledButton(parent, name, rect, key, kind);
  if (GameObject* label = button.gameObject().FindChild("Label"))
    label->AddComponent<LocalizedText>().key = key;
  return button;
}

// A bar with a fill that follows the value, on a track.
Slider& MakeSlider(GameObject& parent, const std::string& name, const RectSpec& rect, Color fill,
                   float maxValue) {
  GameObject& object = MakeRectObject(parent, name, rect);
  object.AddComponent<Image>().color = Color{1, 1, 1, 0.25f};
  auto& fillImage = MakePanel(object, "Fill", FullRect(), fill);
  auto& handle = MakePanel(object, "Handle", CenterRect(0, 0, 24, rect.size.y + 24), kWhite);
  auto& slider = object.AddComponent<Slider>();
  slider.interactable = false;  // it shows the flick; the finger drags the card, not the bar
  slider.SetMaxValue(maxValue);
  slider.fillRect = fillImage.gameObject().GetComponent<RectTransform>();
  slider.handleRect = handle.gameObject().GetComponent<RectTransform>();
  return slider;
}

// ---- the room ----

struct Room {
  SceneCamera* camera = nullptr;
  GameObject* goal = nullptr;
  GameObject* cover = nullptr;
  std::array<GameObject*, 4> placeholders{};
  GameObject* cards = nullptr;
  GameObject* cardTemplate = nullptr;
};

// A lamp above the goal, in front of the wall: a warm pool of light on the floor round the
// target and on the wall behind it, falling off towards the sides and the player; a dim fill
// from above and all round keeps the far corners from going black.
void AddLights(Scene& scene) {
  Light& lamp = AddLight(scene, "Lamp", Light::Type::Point, 0.8f);
  lamp.transform().localPosition = Vec3(0, 2.6f, RodirozLayout::kGoal.z + 0.2f);
  lamp.color = Color{1, 0.95f, 0.86f, 1};
  lamp.range = 8.5f;
  AddLight(scene, "SkyLight", Light::Type::Directional, 0.2f).ShineAlong({0.2f, -1, 0.5f});
  AddLight(scene, "RoomLight", Light::Type::Ambient, 0.36f).color = Color{0.92f, 0.94f, 1, 1};
}

// Past the play area at each side: what a 21:9 landscape screen shows of the wall and more.
constexpr float kSurroundWidth = 8;

Room BuildRoom(Scene& scene) {
  Room room;
  GameObject& camera = scene.CreateObject("Main Camera");
  camera.transform.localPosition = Vec3(0, 0.9f, -1.0f);
  camera.transform.localRotation = EulerDegrees(Vec3(20, 0, 0));
  auto& view = camera.AddComponent<SceneCamera>();
  view.fieldOfView = 60;
  view.nearClipPlane = 0.05f;
  view.farClipPlane = 20;
  view.backgroundColor = Color{0.55f, 0.75f, 0.93f, 1};
  room.camera = &view;

  // The floor is thick and the wall deep, so that fast thin cards cannot pass through them.
  const float floorDepth = RodirozLayout::kWallFront + 0.5f - RodirozLayout::kFloorBack;
  const Vec3 floorSize(2 * RodirozLayout::kFloorHalfWidth, 0.2f, floorDepth);
  MakeBlock(scene, "Floor", Vec3(0, -0.1f, RodirozLayout::kFloorBack + floorDepth / 2), floorSize,
            MakeMaterial("Floor", kWhite, Paint("FloorBoards", 128, FloorShader)), 0.8f);
  // The wall reaches down into the floor: a card pressed into the floor's surface cannot slip
  // under it.
  const Vec3 wallSize(2 * RodirozLayout::kFloorHalfWidth, 1.8f, 0.3f);
  MakeBlock(scene, "Wall", Vec3(0, 0.7f, RodirozLayout::kWallFront + wallSize.z / 2), wallSize,
            MakeMaterial("Wall", Color{0.93f, 0.9f, 0.84f, 1}), 0.5f);
  // Floor and wall go on beyond the play area, only to be seen: a wide screen (a tablet,
  // landscape) shows more at the sides than the portrait screen the room is framed for.
  GameObject& surround = scene.CreateObject("Surround");
  for (float side : {-1.0f, 1.0f}) {
    const float centre = side * (RodirozLayout::kFloorHalfWidth + kSurroundWidth / 2);
    GameObject& floor = surround.AddChild("SurroundFloor");
    floor.transform.localPosition = Vec3(centre, -0.1f, RodirozLayout::kFloorBack + floorDepth / 2);
    AddRenderer(floor, MakeBoxMesh(Vec3(kSurroundWidth, floorSize.y, floorSize.z), kLightCell),
                MakeMaterial("Floor", kWhite, Paint("FloorBoards", 128, FloorShader)));
    GameObject& wall = surround.AddChild("SurroundWall");
    wall.transform.localPosition = Vec3(centre, 0.7f, RodirozLayout::kWallFront + wallSize.z / 2);
    AddRenderer(wall, MakeBoxMesh(Vec3(kSurroundWidth, wallSize.y, wallSize.z), kLightCell),
                MakeMaterial("Wall", Color{0.93f, 0.9f, 0.84f, 1}));
  }

  AddLights(scene);

  // The cover hangs on the wall facing the player; it has no collider, so cards hit the wall.
  GameObject& cover = scene.CreateObject("Cover");
  cover.transform.localPosition = Vec3(0, 0.42f, RodirozLayout::kWallFront - 0.004f);
  cover.transform.localRotation = EulerDegrees(Vec3(-90, 0, 0));
  // The fallback from the start, so that the wall never shows a blank square while the
  // configuration is read.
  AddRenderer(cover, MakePlaneMesh(0.55f, 0.55f),
              MakeMaterial("Cover", kWhite, Paint("CoverFallBack", 128, CoverShader)));
  room.cover = &cover;

  GameObject& goal = scene.CreateObject("CardGoal");
  goal.transform.localPosition = RodirozLayout::kGoal;
  const float dMax = glm::length(Vec2(RodirozLayout::kGoal.x - RodirozLayout::kLaunch.x,
                                      RodirozLayout::kGoal.z - RodirozLayout::kLaunch.z));
  GameObject& rings = goal.AddChild("Target");
  // Just above the floor and under a resting card, whose face lies half its thickness up.
  rings.transform.localPosition = Vec3(0, 0.0001f, 0);
  AddRenderer(rings, MakeDiscMesh(dMax, 128),
              MakeMaterial("Target", kWhite, Paint("TargetRings", kTargetSize, TargetShader)));
  room.goal = &goal;

  GameObject& carousel = scene.CreateObject("Carousel");
  room.placeholders[0] = &MakePlaceholder(carousel, "LaunchPlaceholder", RodirozLayout::kLaunch);
  room.placeholders[1] = &MakePlaceholder(carousel, "NextPlaceholder1", RodirozLayout::kNext1);
  room.placeholders[2] = &MakePlaceholder(carousel, "NextPlaceholder2", RodirozLayout::kNext2);
  room.placeholders[3] = &MakePlaceholder(carousel, "SpawnPlaceholder", RodirozLayout::kSpawn);

  room.cards = &scene.CreateObject("Cards");
  // Switched off: only its copies take part.
  GameObject& cardTemplate = scene.CreateObject("Card");
  // Each copy shows the template card; its download puts the loading card on it until its own
  // picture arrives (or the missing one).
  const TexturePtr look = Paint("StickerTemplate", 128, TemplateStickerShader);
  cardTemplate.MakeTemplate(
      [look, mesh = Sticker::CreatePlaneMesh(Sticker::kCardWidth, Sticker::kCardWidth)](
          GameObject& card) {
        Sticker::BuildTemplateOnMesh(card, mesh);
        if (auto* renderer = card.GetComponent<MeshRenderer>(); renderer && renderer->material)
          renderer->material->mainTexture = look;
        // On the floor, and on the floor under it in flight, fading as it rises.
        auto& shadow = card.AddComponent<ContactShadow>();
        shadow.opacity = 0.55f;
        shadow.softness = 0.012f;
        shadow.fadeHeight = 0.3f;
      });
  cardTemplate.SetActive(false);
  room.cardTemplate = &cardTemplate;
  return room;
}

// ---- the interface ----

// The controller shows the panel at its state's value in uiPanelStates.
using Panels =
    std::array<GameObject*, std::tuple_size_v<decltype(RodirozSceneHandler::uiPanelStates)>>;
// Room for every state's panel, and a spare slot after them.
static_assert(std::ranges::all_of(EnumMembers<GameState>(), [](GameState state) {
  return static_cast<std::size_t>(state) + 1 < std::tuple_size_v<Panels>;
}));

struct Screens {
  Panels panels{};
  GameObject*& Panel(GameState state) { return panels[static_cast<std::size_t>(state)]; }
  RichTextLabel* instructions = nullptr;
  Button* play = nullptr;
  Button* highScore = nullptr;
  RichTextLabel* score = nullptr;
  RichTextLabel* finalScore = nullptr;
  Countdown* countdown = nullptr;
  UIHandler* sliders = nullptr;
  Button* back = nullptr;
  Button* retry = nullptr;
  Button* close = nullptr;
  LandingPoints* landing = nullptr;
};

Screens BuildInterface(Scene& scene) {
  Screens ui;
  GameObject& canvas = MakeCanvas(scene, "Canvas");

  // Init: a veil while the configuration is read.
  GameObject& init = MakeRectObject(canvas, "PanelInit", FullRect());
  style::MakeVeil(init, "InitVeil", kShade);
  Localized(MakeLabel(init, "Title", CenterRect(0, 120, 900, 160), "", style::kTitle, kWhite),
            "rodiroz_title");
  GameObject& spinnerPlace = MakeRectObject(init, "Loading", CenterRect(0, -80, 120, 120));
  MakeLoadingSpinner(spinnerPlace, "LoadingRing", 120, kWhite);
  ui.Panel(GameState::GameState_Init) = &init;

  // Start: one box with the title, the instructions (or the notice) and the actions, above the
  // cards waiting at the bottom of the screen.
  GameObject& startPanel = MakeRectObject(canvas, "PanelStart", FullRect());
  style::MakeVeil(startPanel, "StartVeil", style::kVeil);
  GameObject& box = style::MakeCard(startPanel, "StartBox", CenterRect(0, 140, 960, 1040));
  Localized(MakeLabel(box, "Title", TopRect(48, 120), "", style::kTitle, kInk), "rodiroz_title");
  ui.instructions =
      &MakeLabel(box, "GameInstructions", TopRect(180, 360, 56), "", style::kBody, kInk);
  ui.play = &MakeLocalizedButton(box, "PlayButton",
                                 style::TopCenter(664, style::kWideButton, style::kButtonHeight),
                                 "play", ButtonKind::Primary);
  ui.highScore = &MakeLocalizedButton(box, "HighScoreButton",
                                      style::TopCenter(664 + style::kButtonHeight + style::kGap,
                                                       style::kWideButton, style::kButtonHeight),
                                      "rodiroz_highscores", ButtonKind::Secondary);
  style::StackButtons(*ui.play, *ui.highScore);
  // A collection with too few stickers: the notice takes the play button's place, with the
  // slots still to fill and a way to close it and look at the cards.
  GameObject& notice = MakeRectObject(box, "Notice", FullRect());
  for (int i = 0; i < 3; ++i) {
    Image& slot = MakePanel(notice, "NoticeSlot" + std::to_string(i),
                            style::TopCenter(500, 100, 140), Color{0.45f, 0.5f, 0.62f, 1});
    slot.gameObject().GetComponent<RectTransform>()->anchoredPosition.x = (i - 1) * 124.0f;
    slot.sprite = SlotOutlineTexture();
    slot.raycastTarget = false;
  }
  Button& noticeClose = MakeLocalizedButton(
      notice, "NoticeCloseButton", style::TopCenter(664, style::kWideButton, style::kButtonHeight),
      "close", ButtonKind::Quiet);
  style::StackButtons(noticeClose, *ui.highScore);
  noticeClose.onClick.push_back([box = Ref<GameObject>(&box)] {
    if (GameObject* b = box.get()) b->SetActive(false);
  });
  notice.SetActive(false);
  auto& follow = startPanel.AddComponent<ShownWhileHidden>();
  follow.watched = &ui.play->gameObject();
  follow.targets.emplace_back(&notice);
  startPanel.AddComponent<ShowOnEnable>().target = &box;
  ui.Panel(GameState::GameState_Start) = &startPanel;

  // Play: score and time along the top, the flick's power and precision under them.
  GameObject& play = MakeRectObject(canvas, "PanelPlay", FullRect());
  MakePanel(play, "TopBar", TopRect(0, 260, 0), kShade);
  ui.score = &MakeLabel(play, "ScoreLabel", {{0, 1}, {0, 1}, {330, -90}, {560, 110}}, "",
                        style::kHeading, kWhite);
  ui.score->alignment = TextAlign::Left;
  ui.score->gameObject().AddComponent<RightToLeftLayout>();
  ui.score->gameObject().AddComponent<CountUpNumber>();
  ui.back = &MakeLocalizedButton(play, "BackButton",
                                 {{1, 1}, {1, 1}, {-160, -112}, {240, style::kButtonHeight}},
                                 "back", ButtonKind::Quiet);
  ui.back->gameObject().AddComponent<RightToLeftLayout>();
  GameObject& timer = MakeRectObject(play, "Countdown", TopRect(196, 52, 40));
  auto& spent = MakePanel(timer, "TimeSpentBar", FullRect(), Color{0.86f, 0.16f, 0.18f, 1});
  spent.fillAmount = 0;
  auto& left = MakePanel(timer, "TimeLeftBar", FullRect(), Color{0.3f, 0.8f, 0.45f, 1});
  auto& seconds = MakeLabel(timer, "CountdownLabel", FullRect(), "", style::kBody, kWhite);
  auto& countdown = timer.AddComponent<Countdown>();
  countdown.label = &seconds;
  countdown.incLine = &spent;
  countdown.decLine = &left;
  ui.countdown = &countdown;

  // Under the timer, clear of the cards waiting at the bottom of the screen: each bar with its
  // name at the start of the line.
  GameObject& gauges = MakeRectObject(play, "Sliders", TopRect(260, 160, 0));
  MakePanel(gauges, "Backdrop", FullRect(), kShade);
  auto gaugeLabel = [&](const std::string& name, const std::string& key, float y) {
    auto& label = MakeLabel(gauges, name, {{0, 1}, {0, 1}, {40 + 130, y}, {260, 64}}, "",
                            style::kCaption, kWhite);
    label.alignment = TextAlign::Left;
    Localized(label, key);
    label.gameObject().AddComponent<RightToLeftLayout>();
  };
  gaugeLabel("PowerLabel", "rodiroz_power", -44);
  gaugeLabel("PrecisionLabel", "rodiroz_precision", -116);
  Slider& power =
      MakeSlider(gauges, "PowerSlider", {{0, 1}, {1, 1}, {150, -44}, {-380, 32}}, kAccent, 50);
  Slider& precision =
      MakeSlider(gauges, "PrecisionSlider", {{0, 1}, {1, 1}, {150, -116}, {-380, 32}}, kCalm, 200);
  // Power fills from the start of the line; precision's ends are the screen's left and right.
  power.gameObject().AddComponent<RightToLeftLayout>().mirrorsDrawing = true;
  precision.gameObject().AddComponent<RightToLeftLayout>();
  auto& sliders = gauges.AddComponent<UIHandler>();
  sliders.PowerSliderGO = &power.gameObject();
  sliders.PrecisionSliderGO = &precision.gameObject();
  ui.sliders = &sliders;
  // A card's points, where it lands.
  auto& points = MakeLabel(play, "LandingPoints", CenterRect(0, 0, 320, 110), "", style::kDisplay,
                           style::kHighlight);
  points.raycastTarget = false;
  points.gameObject().SetActive(false);
  ui.landing = &play.AddComponent<LandingPoints>();
  ui.landing->label = &points;
  play.SetActive(false);
  ui.Panel(GameState::GameState_Play) = &play;

  // Game over: the start screen's panel with the total, then again or back to the start.
  GameObject& overPanel = MakeRectObject(canvas, "PanelGameOver", FullRect());
  style::MakeVeil(overPanel, "GameOverVeil", style::kVeil);
  GameObject& overCard = style::MakeCard(overPanel, "GameOverBox", CenterRect(0, 140, 960, 1040));
  Localized(MakeLabel(overCard, "GameOverTitle", TopRect(48, 160), "", style::kDisplay, kInk),
            "rodiroz_gameover_title");
  ui.finalScore =
      &MakeLabel(overCard, "FinalScoreLabel", TopRect(240, 200, 56), "", 72, style::kPrimaryFill);
  ui.retry = &MakeLocalizedButton(overCard, "RetryButton",
                                  style::TopCenter(664, style::kWideButton, style::kButtonHeight),
                                  "retry", ButtonKind::Primary);
  ui.close = &MakeLocalizedButton(overCard, "CloseButton",
                                  style::TopCenter(664 + style::kButtonHeight + style::kGap,
                                                   style::kWideButton, style::kButtonHeight),
                                  "close", ButtonKind::Quiet);
  style::StackButtons(*ui.retry, *ui.close);
  ui.Panel(GameState::GameState_GameOver) = &overPanel;

  // The last slot belongs to no state and is never shown.
  ui.panels.back() = &MakeRectObject(canvas, "PanelSpare", FullRect());

  for (GameState state : EnumMembers<GameState>())
    SP_ASSERT(ui.Panel(state), "every GameState has its panel");
  for (size_t i = 1; i < ui.panels.size(); ++i)
    if (ui.panels[i]) ui.panels[i]->SetActive(false);
  return ui;
}

}  // namespace

void BuildRodirozScene(Scene& scene) {
  Room room = BuildRoom(scene);
  Screens ui = BuildInterface(scene);

  // Pans only while a game is played; the controller switches it on.
  auto& pan = scene.CreateObject("PanGesture").AddComponent<PanGestureScript>();
  pan.SetEnabled(false);
  ui.sliders->PanGesture = &pan;

  GameObject& object = scene.CreateObject("RodirozSceneHandler");
  object.tag = "RodirozSceneHandler";
  auto& handler = object.AddComponent<RodirozSceneHandler>();
  for (size_t i = 0; i < room.placeholders.size(); ++i)
    handler.placeholders[i] = room.placeholders[i];
  handler.CardPrefab = room.cardTemplate;
  handler.CardParent = room.cards;
  handler.CardGoal = room.goal;
  handler.Cover = room.cover;
  handler.coverTextureFallBack = Paint("CoverFallBack", 128, CoverShader);
  handler.stickerTextureFallBack = Paint("StickerFallBack", 128, MissingStickerShader);
  handler.stickerTextureLoading = Paint("StickerLoading", 128, LoadingStickerShader);
  handler.PanGesture = &pan;
  handler.Countdown = ui.countdown;
  handler.ScoreLabel = ui.score;
  handler.FinalScoreLabel = ui.finalScore;
  handler.PlayButton = ui.play;
  handler.HighScoreButton = ui.highScore;
  handler.GameInstructions = ui.instructions;
  for (size_t i = 0; i < ui.panels.size(); ++i) handler.uiPanelStates[i] = ui.panels[i];

  ui.landing->camera = room.camera;
  handler.onCardLanded = [landing = Ref<LandingPoints>(ui.landing)](int score, Vec3 where) {
    if (LandingPoints* l = landing.get()) l->Show(score, where);
  };

  Ref<RodirozSceneHandler> controller(&handler);
  auto call = [controller](void (RodirozSceneHandler::*op)()) {
    return [controller, op] {
      if (RodirozSceneHandler* h = controller.get()) (h->*op)();
    };
  };
  ui.play->onClick.push_back(call(&RodirozSceneHandler::StartNewGame));
  ui.highScore->onClick.push_back(call(&RodirozSceneHandler::ShowHighScore));
  ui.back->onClick.push_back(call(&RodirozSceneHandler::FinishGame));
  ui.close->onClick.push_back(call(&RodirozSceneHandler::FinishGame));
  ui.retry->onClick.push_back([controller] {
    if (RodirozSceneHandler* h = controller.get()) {
      h->FinishGame();
      h->StartNewGame();
    }
  });
}

}  // namespace sp
