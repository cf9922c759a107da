#include "dice_football/zoruza_vedevide_scene.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dice_football/club_item_behaviour.h"
#include "dice_football/club_preview_handler.h"
#include "dice_football/club_selection_item_behaviour.h"
#include "dice_football/confetti_effect_handler.h"
#include "dice_football/gs_club_choice_handler.h"
#include "dice_football/gs_club_selection_handler.h"
#include "dice_football/gs_dashboard_handler.h"
#include "dice_football/gs_dice_roll_handler.h"
#include "dice_football/gs_game_play_handler.h"
#include "dice_football/gs_players_handler.h"
#include "dice_football/randomized_dice_roller.h"
#include "dice_football/zoruza_vedevide_scene_handler.h"
#include "engine/core/engine.h"
#include "engine/picture/texture.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_style.h"
#include "localisation/localization_manager.h"
#include "localisation/rtl_layout.h"
#include "shared_ui/loading_indicator.h"

namespace sp {
namespace {

// The palette of the game's screens.
constexpr Color kPitch{0.05f, 0.42f, 0.22f, 1};
constexpr Color kPitchDark{0.03f, 0.24f, 0.13f, 1};
constexpr Color kBand{0.02f, 0.1f, 0.06f, 0.92f};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kInk{0.1f, 0.1f, 0.12f, 1};
constexpr Color kGold{0.98f, 0.78f, 0.16f, 1};
using style::ButtonKind;
constexpr Color kNeutralGrey{118 / 255.0f, 118 / 255.0f, 118 / 255.0f, 1};
constexpr Color kShade{0, 0, 0, 0.62f};

// Where the die sits: 3.1 units below the view's centre, about 520 pixels under the middle of
// the screen for the main camera 10 units in front of it.
constexpr Vec3 kDiePosition{0, -3.1f, 0};
constexpr float kDieSize = 1.8f;
constexpr Vec3 kMainCameraPosition{0, 0, -10};
// The confetti rig stands far to the side, out of the main camera's view.
constexpr Vec3 kConfettiRigPosition{200, 0, 0};

using Pixel = std::function<Color(float u, float v)>;  // u, v from 0 to 1, v downwards

uint8_t Channel(float c) {
  return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255));
}

std::shared_ptr<Texture> MakeTexture(const std::string& name, int width, int height,
                                     const Pixel& pixel) {
  auto texture = std::make_shared<Texture>(name, width, height);
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Color c = pixel((x + 0.5f) / width, (y + 0.5f) / height);
      uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      p[0] = Channel(c.r);
      p[1] = Channel(c.g);
      p[2] = Channel(c.b);
      p[3] = Channel(c.a);
    }
  texture->SetPixels(width, height, std::move(rgba));
  Engine::Get().Service<TextureStore>().Track(texture);
  return texture;
}

// The back of a sticker: a grey card with a lighter frame, shown where a picture is missing.
std::shared_ptr<Texture> MakeStickerPlaceholder() {
  return MakeTexture("StickerPlaceholder", 96, 128, [](float u, float v) {
    const float edge = std::min(std::min(u, 1 - u) * 96, std::min(v, 1 - v) * 128);
    if (edge < 5) return Color{0.86f, 0.87f, 0.88f, 1};
    const float shade = 0.55f + 0.15f * (1 - v);
    return Color{shade, shade, shade + 0.03f, 1};
  });
}

// A plain grey crest, for logos that cannot be had.
std::shared_ptr<Texture> MakeCrestPlaceholder() {
  return MakeTexture("CrestPlaceholder", 64, 64, [](float u, float v) {
    const float x = u - 0.5f;
    const bool inside =
        v < 0.55f ? std::abs(x) < 0.42f : std::abs(x) < 0.42f * (1 - (v - 0.55f) / 0.45f);
    if (!inside || v < 0.06f) return Color{0, 0, 0, 0};
    return Color{0.62f, 0.64f, 0.66f, 1};
  });
}

// Mowing stripes across the pitch, the ground of the screens without the die.
std::shared_ptr<Texture> MakePitchTexture() {
  return MakeTexture("PitchStripes", 4, 64, [](float, float v) {
    const bool light = static_cast<int>(v * 8) % 2 == 0;
    return light ? Color{0.045f, 0.29f, 0.16f, 1} : kPitchDark;
  });
}

// A white ball with a dark ring, for the loading screen.
std::shared_ptr<Texture> MakeBallTexture() {
  return MakeTexture("Ball", 96, 96, [](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    if (r > 0.48f) return Color{0, 0, 0, 0};
    if (r > 0.44f || r < 0.12f) return Color{0.08f, 0.08f, 0.1f, 1};
    return kWhite;
  });
}

// An upward chevron, the swipe hint.
std::shared_ptr<Texture> MakeArrowTexture() {
  return MakeTexture("SwipeArrow", 64, 64, [](float u, float v) {
    const float d = (v - 0.1f) - std::abs(u - 0.5f) * 1.2f;  // rows below the tip, per side
    const bool chevron = v > 0.1f && v < 0.85f && d > 0 && d < 0.22f;
    return chevron ? Color{1, 1, 1, 0.9f} : Color{0, 0, 0, 0};
  });
}

RectSpec TopCenter(float top, float width, float height) {
  return {{0.5f, 1}, {0.5f, 1}, {0, -top - height / 2}, {width, height}};
}

RectSpec BottomCenter(float x, float bottom, float width, float height) {
  return {{0.5f, 0}, {0.5f, 0}, {x, bottom + height / 2}, {width, height}};
}

RichTextLabel& MakeKeyLabel(GameObject& parent, const std::string& name, const RectSpec& layout,
                            const std::string& key, float fontSize, Color color = kWhite) {
  RichTextLabel& label = MakeLabel(parent, name, layout, key, fontSize, color);
  label.gameObject().AddComponent<LocalizedText>().key = key;
  return label;
}

Button& MakeKeyButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                      const std::string& key, ButtonKind kind, std::function<void()> onClick) {
  Button& button = style::MakeStyledButton(parent, name, layout, key, kind);
  if (GameObject* label = button.gameObject().FindChild("Label"))
    label->AddComponent<LocalizedText>().key = key;
  button.onClick.push_back(std::move(onClick));
  return button;
}

// Follows the reading direction: see RightToLeftLayout.
template <typename T>
T& Mirrored(T& element) {
  element.gameObject().template AddComponent<RightToLeftLayout>();
  return element;
}

GameObject& MakeScreen(GameObject& canvas, const std::string& name) {
  return MakeRectObject(canvas, name, FullRect());
}

// Rules that move an animator to "NN_<name>" for each value of an integer parameter.
Animator& AddStateAnimator(GameObject& object, const std::string& parameter,
                           const std::vector<std::string>& states) {
  auto& animator = object.AddComponent<Animator>();
  for (size_t i = 0; i < states.size(); ++i)
    animator.rules.push_back({parameter, static_cast<int>(i), states[i], ""});
  animator.SetEntryState(states.front());
  return animator;
}

// The swipe hint: shown while the boolean "show_help" is true. `withText`: the hint's words too
// (the free roll's title already says them).
Animator& MakeSwipeHelp(GameObject& parent, const std::string& name,
                        const std::shared_ptr<Texture>& arrow, bool withText) {
  GameObject& root = MakeRectObject(parent, name, FullRect());
  auto& animator = root.AddComponent<Animator>();
  animator.rules.push_back({"show_help", 1, "Shown", ""});
  animator.rules.push_back({"show_help", 0, "Hidden", ""});
  animator.SetEntryState("Hidden");
  GameObject& hint = MakeRectObject(root, name + "Hint", FullRect());
  // Above the die, which sits about 520 pixels under the middle of the screen.
  if (withText)
    MakeKeyLabel(hint, "SwipeHintText", CenterRect(0, -130, 900, 70), "dice_roll_title",
                 style::kBody, kGold);
  Image& arrowImage = MakePanel(hint, "SwipeArrow", CenterRect(0, -215, 100, 100), kWhite);
  arrowImage.sprite = arrow;
  arrowImage.raycastTarget = false;
  animator.BindScreen("Shown", hint);
  return animator;
}

// A cube with one colour per face, matching the die's table: +X green, -Z red, +Y yellow,
// +Z blue, -X orange, -Y purple.
MeshPtr MakeDiceMesh(float size, const RandomizedDiceRoller& roller) {
  struct Face {
    Vec3 normal;
    Vec3 up;
    GSDiceColor color;
  };
  const Face faces[] = {
      {{1, 0, 0}, {0, 1, 0}, GSDiceColor_Green},   {{0, 0, -1}, {0, 1, 0}, GSDiceColor_Red},
      {{0, 1, 0}, {0, 0, 1}, GSDiceColor_Yellow},  {{0, 0, 1}, {0, 1, 0}, GSDiceColor_Blue},
      {{-1, 0, 0}, {0, 1, 0}, GSDiceColor_Orange}, {{0, -1, 0}, {0, 0, -1}, GSDiceColor_Purple},
  };
  std::vector<Vec3> vertices, normals;
  std::vector<Vec2> uv;
  std::vector<Color> colors;
  std::vector<int> triangles;
  const float h = size / 2;
  for (const Face& f : faces) {
    const Vec3 right = glm::cross(f.up, f.normal);  // cross(right, up) is the normal
    const int base = static_cast<int>(vertices.size());
    const Vec3 corners[] = {-right - f.up, right - f.up, right + f.up, -right + f.up};
    const Vec2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      vertices.push_back((f.normal + corners[i]) * h);
      normals.push_back(f.normal);
      uv.push_back(uvs[i]);
      colors.push_back(roller.getColorForDiceFace(f.color));
    }
    for (int i : {0, 1, 2, 0, 2, 3}) triangles.push_back(base + i);
  }
  auto mesh = std::make_shared<Mesh>("Dice");
  mesh->SetVertices(std::move(vertices));
  mesh->SetUV(std::move(uv));
  mesh->SetTriangles(std::move(triangles));
  mesh->SetNormals(std::move(normals));
  mesh->SetColors(std::move(colors));
  return mesh;
}

ParticleSystem& MakeConfetti(GameObject& node, const std::string& name, Vec3 localPosition,
                             Vec3 direction, uint32_t seed) {
  GameObject& object = node.AddChild(name);
  object.transform.localPosition = localPosition;
  auto& system = object.AddComponent<ParticleSystem>();
  system.main.duration = 3;
  system.main.loop = false;
  system.main.playOnAwake = false;
  system.main.startLifetime = {3.5f, 5};
  system.main.startSpeed = {2, 6};
  system.main.startSize = {0.08f, 0.16f};
  system.main.startRotation = {0, 360};
  system.main.angularVelocity = {-360, 360};
  system.main.gravityModifier = 0.3f;
  system.main.maxParticles = 400;
  system.main.startColors = {{0 / 255.0f, 152 / 255.0f, 74 / 255.0f, 1},
                             {217 / 255.0f, 35 / 255.0f, 42 / 255.0f, 1},
                             {229 / 255.0f, 198 / 255.0f, 32 / 255.0f, 1},
                             {0 / 255.0f, 163 / 255.0f, 218 / 255.0f, 1},
                             {235 / 255.0f, 139 / 255.0f, 45 / 255.0f, 1},
                             {129 / 255.0f, 44 / 255.0f, 124 / 255.0f, 1},
                             kWhite};
  system.emission.rateOverTime = 40;
  system.emission.bursts = {{0, 120}};
  system.shape.boxSize = {1.5f, 0.2f, 0.5f};
  system.shape.direction = direction;
  system.shape.spreadAngle = 30;
  system.drag = 0.6f;
  system.randomSeed = seed;
  return system;
}

}  // namespace

void BuildZoruzaVedevideScene(Scene& scene) {
  const auto stickerFallback = MakeStickerPlaceholder();
  const auto crestFallback = MakeCrestPlaceholder();
  const auto arrow = MakeArrowTexture();
  const auto ring = LoadingRingTexture();
  const auto pitch = MakePitchTexture();
  auto ground = [&pitch](GameObject& screen, const std::string& name) {
    MakePanel(screen, name, FullRect(), kWhite).sprite = pitch;
  };
  const SlotLook slotLook{SlotOutlineTexture(), ring};

  // ---- the controller and its screen animator ----
  GameObject& controllerObject = scene.CreateObject("ZoruzaVedevideSceneHandler");
  controllerObject.tag = "ZoruzaVedevideSceneHandler";
  auto& controller = controllerObject.AddComponent<ZoruzaVedevideSceneHandler>();
  Animator& screens = AddStateAnimator(controllerObject, "state",
                                       {"00_Init", "01_Start", "02_ClubSelection", "03_Play",
                                        "04_ConfigDownloadError", "05_RollDice", "06_End"});
  controller.mUIAnimator = &screens;
  const Ref<ZoruzaVedevideSceneHandler> game(&controller);
  auto call = [game](void (ZoruzaVedevideSceneHandler::*operation)()) {
    return [game, operation] {
      if (ZoruzaVedevideSceneHandler* c = game.get()) (c->*operation)();
    };
  };

  // ---- the handlers, on objects that stay active so that their timed routines run ----
  auto& dashboard = scene.CreateObject("GSDashboardHandler").AddComponent<GSDashboardHandler>();
  GameObject& choiceObject = scene.CreateObject("GSClubChoiceHandler");
  Animator& choiceAnimator = AddStateAnimator(
      choiceObject, "state",
      {GSClubChoiceHandler::kIntroState, "01_MyClubSelection", "02_WaitForOtherClubSelection",
       "03_OpponentClubSelection", "04_ReadyToPlay"});
  auto& choice = choiceObject.AddComponent<GSClubChoiceHandler>();
  auto& selection =
      scene.CreateObject("GSClubSelectionHandler").AddComponent<GSClubSelectionHandler>();
  auto& playersHandler = scene.CreateObject("GSPlayersHandler").AddComponent<GSPlayersHandler>();
  GameObject& playObject = scene.CreateObject("GSGamePlayHandler");
  Animator& playAnimator =
      AddStateAnimator(playObject, "state",
                       {GSGamePlayHandler::kInitAnimationState, "01_IntroState", "02_StartRound",
                        "03_DiceRolling", "04_EndRound", "05_PrepareNewRound", "06_HalfTime",
                        "07_StartRound_Opponent", "08_DiceRolling_Opponent", "09_EndRound_Opponent",
                        "10_PrepareNewRound_Opponent", "11_EndGame"});
  auto& play = playObject.AddComponent<GSGamePlayHandler>();
  auto& freeRoll = scene.CreateObject("GSDiceRollHandler").AddComponent<GSDiceRollHandler>();
  auto& confetti =
      scene.CreateObject("ConfettiEffectHandler").AddComponent<ConfettiEffectHandler>();
  controller.mDashboardHandler = &dashboard;
  controller.mClubChoiceHandler = &choice;
  controller.mGamePlayHandler = &play;
  controller.mDiceRollHandler = &freeRoll;
  const Ref<GSDashboardHandler> dashboardRef(&dashboard);
  const Ref<GSClubChoiceHandler> choiceRef(&choice);

  // ---- 3D: the camera, the die and the confetti rig ----
  GameObject& cameraObject = scene.CreateObject("Main Camera");
  cameraObject.transform.localPosition = kMainCameraPosition;
  auto& mainCamera = cameraObject.AddComponent<SceneCamera>();
  mainCamera.fieldOfView = 60;
  mainCamera.backgroundColor = kPitch;

  GameObject& dice = scene.CreateObject("Dice");
  dice.transform.localPosition = kDiePosition;
  GameObject& rollerObject = scene.CreateObject("RandomizedDiceRoller");
  auto& roller = rollerObject.AddComponent<RandomizedDiceRoller>();
  roller.target = &dice;
  dice.AddComponent<MeshFilter>().mesh = MakeDiceMesh(kDieSize, roller);
  auto diceMaterial = std::make_shared<Material>();
  diceMaterial->name = "DiceMaterial";
  dice.AddComponent<MeshRenderer>().material = diceMaterial;
  roller.ResetOrientation();
  screens.BindScreen("03_Play", dice);
  screens.BindScreen("05_RollDice", dice);

  GameObject& confettiNode = scene.CreateObject("ConfettiEffectNode");
  confettiNode.transform.localPosition = kConfettiRigPosition;
  MakeConfetti(confettiNode, "ConfettiLeft", {-3.5f, 6, 0}, {0.5f, -0.2f, 0}, 11);
  MakeConfetti(confettiNode, "ConfettiCenter", {0, 6.5f, 0}, {0, -1, 0}, 23);
  MakeConfetti(confettiNode, "ConfettiRight", {3.5f, 6, 0}, {-0.5f, -0.2f, 0}, 37);
  confettiNode.SetActive(false);
  GameObject& confettiCameraObject = scene.CreateObject("ConfettiCamera");
  confettiCameraObject.transform.localPosition = kConfettiRigPosition + kMainCameraPosition;
  auto& confettiCamera = confettiCameraObject.AddComponent<SceneCamera>();
  confettiCamera.backgroundColor = Color{0, 0, 0, 0};
  confettiCamera.depth = 1;

  // ---- the interface ----
  GameObject& canvas = MakeCanvas(scene, "Canvas");

  // Loading.
  GameObject& loading = MakeScreen(canvas, "LoadingScreen");
  ground(loading, "LoadingBackground");
  MakeKeyLabel(loading, "LoadingTitle", TopCenter(620, 960, 160), "dice_title", 96);
  MakePanel(loading, "LoadingBall", CenterRect(0, -40, 180, 180), kWhite).sprite =
      MakeBallTexture();
  GameObject& loadingRingHolder =
      MakeRectObject(loading, "LoadingRingHolder", CenterRect(0, -40, 260, 260));
  MakeLoadingSpinner(loadingRingHolder, "LoadingRing", 260, kGold, ring);
  screens.BindScreen("00_Init", loading);

  // Dashboard.
  GameObject& dashboardScreen = MakeScreen(canvas, "DashboardScreen");
  ground(dashboardScreen, "DashboardBackground");
  MakePanel(dashboardScreen, "DashboardHeader", TopRect(0, 170, 0), kBand);
  auto& dashboardTitle =
      MakeKeyLabel(dashboardScreen, "DashboardTitle", {{0, 1}, {0, 1}, {340, -85}, {600, 110}},
                   "dice_title", style::kTitle);
  dashboardTitle.alignment = TextAlign::Left;
  Mirrored(dashboardTitle);
  Mirrored(MakeKeyButton(dashboardScreen, "InstructionsButton",
                         {{1, 1}, {1, 1}, {-220, -85}, {360, 104}}, "dice_instructions",
                         ButtonKind::Secondary,
                         call(&ZoruzaVedevideSceneHandler::ShowInstructions)));
  // Full-width tiles: the dashboard makes each cell 1000 x 196 for a list 1000 wide.
  GridLayoutGroup& clubList =
      MakeGrid(dashboardScreen, "ClubList", TopCenter(180, 1000, 1600), {1000, 196}, {0, 4}, 1);
  // The pair reads in order: the match first, then the free roll.
  Button& startGameButton = Mirrored(MakeKeyButton(
      dashboardScreen, "StartGameButton", BottomCenter(-255, 16, 490, 120), "dice_start_game",
      ButtonKind::Primary, call(&ZoruzaVedevideSceneHandler::StartNewGame)));
  Mirrored(MakeKeyButton(dashboardScreen, "FreeRollButton", BottomCenter(255, 16, 490, 120),
                         "dice_free_roll", ButtonKind::Secondary,
                         call(&ZoruzaVedevideSceneHandler::RollDice)));
  GameObject& popup = MakeRectObject(dashboardScreen, "ScanAdvisePopup", FullRect());
  auto& popupGroup = popup.AddComponent<CanvasGroup>();
  popup.AddComponent<Image>().color = kShade;
  MakePanel(popup, "PopupPanel", CenterRect(0, 0, 880, 640), style::kPaper);
  MakeKeyLabel(popup, "ScanAdviseText", CenterRect(0, 80, 780, 320), "dice_scan_advise",
               style::kHeading, kInk);
  MakeKeyButton(popup, "ClosePopupButton", CenterRect(0, -200, style::kWideButton, 136), "close",
                ButtonKind::Primary, [dashboardRef] {
                  if (GSDashboardHandler* h = dashboardRef.get()) h->CloseScanAdvisePopup();
                });
  screens.BindScreen("01_Start", dashboardScreen);

  // Club choice.
  GameObject& choiceScreen = MakeScreen(canvas, "ClubChoiceScreen");
  ground(choiceScreen, "ClubChoiceBackground");
  MakePanel(choiceScreen, "ClubChoiceHeader", TopRect(0, 140, 0), kBand);
  auto& chooseClub =
      MakeKeyLabel(choiceScreen, "ChooseClubTitle", TopRect(20, 100), "dice_choose_club", 60);
  auto& chooseOpponent = MakeKeyLabel(choiceScreen, "ChooseOpponentTitle", TopRect(20, 100),
                                      "dice_choose_opponent", 60);

  GameObject& players = MakeRectObject(choiceScreen, "PlayersPanel", TopCenter(160, 1040, 720));
  struct Half {
    Image* background;
    RawImage* logo;
    RichTextLabel* name;
    ClubPreviewHandler* preview;
  };
  auto makeHalf = [&](const std::string& side, float anchorFrom, float offset) {
    GameObject& half = MakeRectObject(
        players, side + "Player", {{anchorFrom, 0}, {anchorFrom + 0.5f, 1}, {offset, 0}, {-10, 0}});
    // A right-to-left reader finds the user's side on the right.
    half.AddComponent<RightToLeftLayout>();
    Half h{};
    h.background = &MakePanel(half, side + "PlayerColorBackground", FullRect(), kNeutralGrey);
    MakePanel(half, side + "PlayerClubLogoPlaceholder", TopCenter(24, 128, 128), kWhite).sprite =
        crestFallback;
    h.logo = &MakeRawImage(half, side + "PlayerClubLogo", TopCenter(24, 128, 128));
    h.logo->gameObject().AddComponent<HiddenWithoutPicture>();
    h.name =
        &MakeLabel(half, side + "PlayerClubName", TopRect(160, 72, 16), "", style::kBody, kWhite);
    // The row keeps its own shape inside this frame.
    // It lays its slots out at a fixed size; drawn 1.4 times as large, its captions can be read.
    GameObject& frame = MakeRectObject(half, side + "ClubPreview", BottomCenter(0, 90, 330, 293));
    frame.transform.localScale = Vec3(1.4f, 1.4f, 1);
    GameObject& row = MakeRectObject(frame, side + "ClubPreviewHandler", FullRect());
    h.preview = &ClubPreviewHandler::Build(row, stickerFallback, 6, slotLook);
    return h;
  };
  const Half mine = makeHalf("My", 0, -5);
  const Half theirs = makeHalf("Opponent", 0.5f, 5);
  MakeLabel(players, "VersusLabel", {{0.5f, 1}, {0.5f, 1}, {0, -88}, {120, 100}}, "VS", 64, kGold);

  GameObject& clubGrid = Mirrored(MakeGrid(choiceScreen, "ClubGrid", TopCenter(904, 980, 480),
                                           {230, 230}, {20, 20}, 4))
                             .gameObject();
  GameObject& opponentChoice =
      MakeRectObject(choiceScreen, "OpponentChoice", TopCenter(1424, 1000, 160));
  Mirrored(MakeKeyButton(opponentChoice, "ManualOpponentButton", CenterRect(-255, 0, 490, 136),
                         "dice_opponent_manual", ButtonKind::Secondary, [choiceRef] {
                           if (GSClubChoiceHandler* h = choiceRef.get())
                             h->SelectOpponentManually();
                         }));
  Mirrored(MakeKeyButton(opponentChoice, "RandomOpponentButton", CenterRect(255, 0, 490, 136),
                         "dice_opponent_random", ButtonKind::Primary, [choiceRef] {
                           if (GSClubChoiceHandler* h = choiceRef.get())
                             h->SelectOpponentRandomly();
                         }));
  GameObject& playButton =
      MakeKeyButton(choiceScreen, "PlayButton", TopCenter(1436, style::kWideButton, 136), "play",
                    ButtonKind::Primary, call(&ZoruzaVedevideSceneHandler::PlayWithSelectedClubs))
          .gameObject();
  MakeKeyButton(choiceScreen, "ClubChoiceBackButton", BottomCenter(0, 56, 400, 120), "back",
                ButtonKind::Quiet, call(&ZoruzaVedevideSceneHandler::RestartGame));
  screens.BindScreen("02_ClubSelection", choiceScreen);

  // Match.
  GameObject& matchScreen = MakeScreen(canvas, "MatchScreen");
  GameObject& scoreBoard = MakeRectObject(matchScreen, "ScoreBoard", TopCenter(30, 760, 200));
  scoreBoard.AddComponent<Image>().color = kBand;
  auto& myScore =
      MakeLabel(scoreBoard, "MyScoreText", CenterRect(-240, 0, 220, 170), "0", 120, kWhite);
  MakeLabel(scoreBoard, "ScoreSeparator", CenterRect(0, 0, 80, 170), "-", 110, kGold);
  auto& oppScore =
      MakeLabel(scoreBoard, "OppScoreText", CenterRect(240, 0, 220, 170), "0", 120, kWhite);
  GameObject& roundPanel = MakeRectObject(matchScreen, "RoundPanel", FullRect());
  auto& roundText = MakeLabel(roundPanel, "RoundText", TopRect(250, 90), "", 60, kWhite);
  auto& roundSubTitle = MakeLabel(roundPanel, "RoundSubTitle", TopRect(340, 70), "", 44, kGold);

  auto& myGlow =
      MakePanel(matchScreen, "MyCardGlow", CenterRect(-255, 220, 470, 610), Color{1, 1, 1, 0.85f});
  auto& myCard = MakeRawImage(matchScreen, "MyCard", CenterRect(-255, 220, 420, 560));
  auto& oppGlow =
      MakePanel(matchScreen, "OppCardGlow", CenterRect(255, 220, 470, 610), Color{1, 1, 1, 0.85f});
  auto& oppCard = MakeRawImage(matchScreen, "OppCard", CenterRect(255, 220, 420, 560));
  for (RawImage* card : {&myCard, &oppCard}) {
    card->texture = stickerFallback;
    // The round's sticker downloads on the placeholder card.
    auto& loading = card->gameObject().AddComponent<LoadingWhilePlaceholder>();
    loading.image = card;
    loading.placeholder = stickerFallback;
    loading.whileShown = &roundPanel;  // the rounds ask for the stickers, the kick-off does not
    loading.spinner = &MakeLoadingSpinner(card->gameObject(), "Loading", 120, kWhite, ring);
    auto& fitter = card->gameObject().AddComponent<AspectRatioFitter>();
    fitter.aspectMode = AspectRatioFitter::AspectMode::HeightControlsWidth;
    fitter.aspectRatio = 0.75f;
  }
  for (GameObject* side : {&myScore.gameObject(), &oppScore.gameObject(), &myGlow.gameObject(),
                           &myCard.gameObject(), &oppGlow.gameObject(), &oppCard.gameObject()})
    side->AddComponent<RightToLeftLayout>();
  GameObject& actionScores = MakeRectObject(matchScreen, "ActionScores", FullRect());
  auto& myAction =
      MakeLabel(actionScores, "MyActionScore", CenterRect(-255, -130, 240, 120), "", 96, kWhite);
  auto& oppAction =
      MakeLabel(actionScores, "OppActionScore", CenterRect(255, -130, 240, 120), "", 96, kWhite);
  myAction.gameObject().AddComponent<RightToLeftLayout>();
  oppAction.gameObject().AddComponent<RightToLeftLayout>();
  // What the two numbers are: without it a "0 0" after a roll means nothing to a player.
  MakeKeyLabel(actionScores, "ActionScoreHint", CenterRect(0, -228, 1000, 72), "dice_action_hint",
               style::kCaption, kWhite);

  Animator& matchHelp = MakeSwipeHelp(matchScreen, "SwipeHelpOverlay", arrow, true);
  if (GameObject* hint = matchHelp.gameObject().FindChild("SwipeHelpOverlayHint"))
    // Beside the back button, clear of the die.
    Mirrored(MakeKeyLabel(*hint, "DiceColourHint", {{0, 0}, {1, 0}, {160, 88}, {-400, 128}},
                          "dice_colour_hint", style::kCaption, kWhite));

  GameObject& introPanel = MakeRectObject(matchScreen, "IntroPanel", CenterRect(0, 0, 1080, 260));
  introPanel.AddComponent<Image>().color = kBand;
  MakeKeyLabel(introPanel, "IntroTitle", FullRect(), "dice_title", 96, kGold);
  GameObject& halfTimePanel =
      MakeRectObject(matchScreen, "HalfTimePanel", CenterRect(0, 0, 1080, 260));
  halfTimePanel.AddComponent<Image>().color = kBand;
  MakeKeyLabel(halfTimePanel, "HalfTimeTitle", FullRect(), "dice_halftime", 96, kGold);

  // The match's own back button, bound below to every state but the result's, which has one.
  GameObject& matchBack =
      Mirrored(MakeKeyButton(matchScreen, "MatchBackButton",
                             {{0, 0}, {0, 0}, {160, 88}, {240, 104}}, "back", ButtonKind::Quiet,
                             call(&ZoruzaVedevideSceneHandler::RestartGame)))
          .gameObject();
  // The result covers the match, die included; the confetti falls between that veil and the
  // result's panel, so it never hides the panel's text and buttons.
  GameObject& endVeil =
      MakePanel(matchScreen, "EndGameVeil", FullRect(), Color{kBand.r, kBand.g, kBand.b, 0.96f})
          .gameObject();
  auto& confettiImage = MakeRawImage(matchScreen, "ConfettiImage", FullRect(), Color{1, 1, 1, 0});
  confettiImage.raycastTarget = false;
  GameObject& endPanel = MakeRectObject(matchScreen, "EndGamePanel", CenterRect(0, 0, 960, 860));
  endPanel.AddComponent<Image>().color = Color{kBand.r, kBand.g, kBand.b, 1};
  auto& endTitle = MakeLabel(endPanel, "EndGameTitle", CenterRect(0, 250, 880, 240), "", 72, kGold);
  auto& endSubTitle =
      MakeLabel(endPanel, "EndGameSubTitle", CenterRect(0, 60, 880, 112), "", style::kBody, kWhite);
  MakeKeyButton(endPanel, "PlayAgainButton", CenterRect(0, -128, style::kWideButton, 136), "play",
                ButtonKind::Primary, call(&ZoruzaVedevideSceneHandler::StartNewGame));
  MakeKeyButton(endPanel, "EndGameBackButton", CenterRect(0, -296, style::kWideButton, 120), "back",
                ButtonKind::Quiet, call(&ZoruzaVedevideSceneHandler::RestartGame));
  screens.BindScreen("03_Play", matchScreen);

  // Download error.
  GameObject& errorScreen = MakeScreen(canvas, "ConfigErrorScreen");
  ground(errorScreen, "ConfigErrorBackground");
  MakeLabel(errorScreen, "ConfigErrorIcon", CenterRect(0, 400, 200, 200), "!", 160, kGold);
  MakeKeyLabel(errorScreen, "ConfigErrorText", CenterRect(0, 140, 900, 320), "dice_config_error",
               style::kHeading);
  MakeKeyButton(errorScreen, "RetryButton", CenterRect(0, -160, style::kWideButton, 136), "retry",
                ButtonKind::Primary, call(&ZoruzaVedevideSceneHandler::RetryInit));
  screens.BindScreen("04_ConfigDownloadError", errorScreen);

  // Free roll.
  GameObject& freeRollScreen = MakeScreen(canvas, "FreeRollScreen");
  MakeKeyLabel(freeRollScreen, "FreeRollHeading", TopRect(64, 110), "dice_free_roll",
               style::kTitle);
  // The die's six colours and what they decide in a match, in the room above the die.
  GameObject& colours =
      MakeRectObject(freeRollScreen, "DiceColours", style::TopCenter(480, 6 * 96 + 5 * 24, 96));
  const GSDiceColor faces[] = {GSDiceColor_Green, GSDiceColor_Red,    GSDiceColor_Yellow,
                               GSDiceColor_Blue,  GSDiceColor_Orange, GSDiceColor_Purple};
  for (int i = 0; i < 6; ++i)
    MakePanel(colours, std::string("DiceColour") + std::to_string(i),
              {{0, 0.5f}, {0, 0.5f}, {48 + i * 120.0f, 0}, {96, 96}},
              roller.getColorForDiceFace(faces[i]));
  MakeKeyLabel(freeRollScreen, "FreeRollColourHint", TopRect(616, 176, 90), "dice_colour_hint",
               style::kBody, kWhite);
  // Just over the swipe arrow, so that the words and the arrow read as one hint.
  auto& freeRollTitle = MakeKeyLabel(freeRollScreen, "FreeRollTitle", TopRect(1000, 90),
                                     "dice_roll_title", style::kHeading, kGold);
  Animator& freeRollHelp = MakeSwipeHelp(freeRollScreen, "FreeRollSwipeHelp", arrow, false);
  MakeKeyButton(freeRollScreen, "FreeRollBackButton", BottomCenter(0, 56, 400, 120), "back",
                ButtonKind::Quiet, call(&ZoruzaVedevideSceneHandler::RestartGame));
  screens.BindScreen("05_RollDice", freeRollScreen);

  // ---- references ----
  dashboard.clubListContainer = &clubList.gameObject();
  dashboard.scanAdvisePopupCG = &popupGroup;
  dashboard.startGameButton = &startGameButton;

  // Once the user's club is chosen, the buttons ask for the opponent: so does the title.
  for (const char* state : {"00_IntroState", "01_MyClubSelection"})
    choiceAnimator.BindScreen(state, chooseClub.gameObject());
  for (const char* state :
       {"02_WaitForOtherClubSelection", "03_OpponentClubSelection", "04_ReadyToPlay"})
    choiceAnimator.BindScreen(state, chooseOpponent.gameObject());
  choiceAnimator.BindScreen("02_WaitForOtherClubSelection", opponentChoice);
  choiceAnimator.BindScreen("04_ReadyToPlay", playButton);
  choice.mGSClubSelectionHandler = &selection;
  choice.mGSPlayersHandler = &playersHandler;
  selection.clubListContainer = &clubGrid;

  playersHandler.MyPlayerColorBackground = mine.background;
  playersHandler.MyClubPreviewHandler = mine.preview;
  playersHandler.MyPlayerClubName = mine.name;
  playersHandler.MyPlayerClubLogo = mine.logo;
  playersHandler.OpponentPlayerColorBackground = theirs.background;
  playersHandler.OpponentClubPreviewHandler = theirs.preview;
  playersHandler.OpponentPlayerClubName = theirs.name;
  playersHandler.OpponentPlayerClubLogo = theirs.logo;
  playersHandler.FallBackTexture = crestFallback;

  for (const char* state : {"02_StartRound", "03_DiceRolling", "04_EndRound", "05_PrepareNewRound",
                            "07_StartRound_Opponent", "08_DiceRolling_Opponent",
                            "09_EndRound_Opponent", "10_PrepareNewRound_Opponent"})
    playAnimator.BindScreen(state, roundPanel);
  for (const char* state :
       {"04_EndRound", "05_PrepareNewRound", "09_EndRound_Opponent", "10_PrepareNewRound_Opponent"})
    playAnimator.BindScreen(state, actionScores);
  playAnimator.BindScreen("01_IntroState", introPanel);
  playAnimator.BindScreen("06_HalfTime", halfTimePanel);
  playAnimator.BindScreen("11_EndGame", endPanel);
  playAnimator.BindScreen("11_EndGame", endVeil);
  for (const char* state :
       {GSGamePlayHandler::kInitAnimationState, "01_IntroState", "02_StartRound", "03_DiceRolling",
        "04_EndRound", "05_PrepareNewRound", "06_HalfTime", "07_StartRound_Opponent",
        "08_DiceRolling_Opponent", "09_EndRound_Opponent", "10_PrepareNewRound_Opponent"})
    playAnimator.BindScreen(state, matchBack);
  play.mDiceRoller = &roller;
  play.roundText = &roundText;
  play.roundSubTitle = &roundSubTitle;
  play.endGameTitle = &endTitle;
  play.endGameSubTitle = &endSubTitle;
  play.myScoreText = &myScore;
  play.oppScoreText = &oppScore;
  play.myActionScoreText = &myAction;
  play.oppActionScoreText = &oppAction;
  play.myCardImage = &myCard;
  play.oppCardImage = &oppCard;
  play.myCardGlowImage = &myGlow;
  play.oppCardGlowImage = &oppGlow;
  play.mSwipeHelpOverlayAnimator = &matchHelp;
  play.mConfettiEffectNode = &confettiNode;
  play.mConfettiEffectImage = &confettiImage;
  play.fallbackTexture = stickerFallback;

  freeRoll.mSwipeHelpOverlayAnimator = &freeRollHelp;
  freeRoll.mDiceRoller = &roller;
  freeRoll.mTitleText = &freeRollTitle;

  confetti.mConfettiCamera = &confettiCamera;
  confetti.mConfettiTarget = &confettiImage;

  // ---- templates, last, so that "Name[0]" is the first copy ----
  GameObject& templates = scene.CreateObject("Templates");
  templates.SetActive(false);
  GameObject& clubItem = templates.AddChild("ClubItem");
  clubItem.MakeTemplate([stickerFallback, slotLook](GameObject& g) {
    ClubItemBehaviour::BuildTemplate(g, stickerFallback, ClubItemBehaviour::kDefaultSlots,
                                     slotLook);
  });
  dashboard.clubItemPrefab = &clubItem;
  GameObject& selectionItem = templates.AddChild("ClubSelectionItem");
  selectionItem.MakeTemplate([crestFallback](GameObject& g) {
    ClubSelectionItemBehaviour::BuildTemplate(g, crestFallback);
  });
  selection.clubItemPrefab = &selectionItem;
}

}  // namespace sp
