#include "scanner/scanner_scene.h"

#include <initializer_list>
#include <memory>

#include "localisation/localization_manager.h"
#include "platform/audio/audio.h"
#include "platform/ui/ui_builder.h"
#include "scanner/scanner_scene_handler.h"
#include "shared_ui/rotated_node_fill_parent.h"

namespace sp {
namespace {

const Color kNight{0.05f, 0.07f, 0.12f, 1};
const Color kShade{0, 0, 0, 0.55f};
const Color kWhite{1, 1, 1, 1};
const Color kInk{0.1f, 0.1f, 0.13f, 1};
const Color kAccent{1.0f, 0.78f, 0.2f, 1};
const Color kFound{0.15f, 0.68f, 0.42f, 0.95f};
const Color kMissed{0.85f, 0.27f, 0.27f, 0.95f};
const Color kCard{0.97f, 0.97f, 0.98f, 1};

void Localize(RichTextLabel& label, const char* key) {
  label.gameObject().AddComponent<LocalizedText>().key = key;
}

Button& MakeLocalizedButton(GameObject& parent, const char* name, const RectSpec& layout,
                            const char* key, Color color, Color textColor) {
  Button& button = MakeButton(parent, name, layout, "", color);
  if (GameObject* label = button.gameObject().FindChild("Label")) {
    auto* text = label->GetComponent<RichTextLabel>();
    text->color = textColor;
    text->fontSize = 52;
    Localize(*text, key);
  }
  return button;
}

void Bind(Animator& animator, GameObject& screen, std::initializer_list<const char*> states) {
  for (const char* state : states) animator.BindScreen(state, screen);
}

// Four corner brackets around the area where the sticker should be held.
void MakeViewfinder(GameObject& frame) {
  constexpr float kLength = 130, kThickness = 12;
  for (int corner = 0; corner < 4; ++corner) {
    const Vec2 anchor{corner % 2 == 0 ? 0.0f : 1.0f, corner < 2 ? 1.0f : 0.0f};
    const float sx = anchor.x == 0 ? 1.0f : -1.0f, sy = anchor.y == 0 ? 1.0f : -1.0f;
    const std::string name = "Corner" + std::to_string(corner);
    MakePanel(frame, name + "H",
              {anchor, anchor, {sx * kLength / 2, sy * kThickness / 2}, {kLength, kThickness}},
              kWhite);
    MakePanel(frame, name + "V",
              {anchor, anchor, {sx * kThickness / 2, sy * kLength / 2}, {kThickness, kLength}},
              kWhite);
  }
}

WebcamTextureHandler& MakeCameraView(GameObject& canvas) {
  GameObject& frame = MakeRectObject(canvas, "CameraFrame", CenterRect(0, 0, 1080, 1920));
  frame.AddComponent<RotatedNodeFillParent>().canvasRect = canvas.GetComponent<RectTransform>();
  RawImage& view = MakeRawImage(frame, "WebcamTextureHandler", FullRect(), kWhite);
  auto& fitter = view.gameObject().AddComponent<AspectRatioFitter>();
  fitter.aspectMode = AspectRatioFitter::AspectMode::EnvelopeParent;
  fitter.aspectRatio = 4.0f / 3.0f;
  auto& camera = view.gameObject().AddComponent<WebcamTextureHandler>();
  camera.CameraMaterialAndroid = std::make_shared<Material>();
  camera.CameraMaterialAndroid->name = "CameraMaterialAndroid";
  camera.CameraMaterialiOS = std::make_shared<Material>();
  camera.CameraMaterialiOS->name = "CameraMaterialiOS";
  return camera;
}

AudioHandler& MakeAudioPlayer(GameObject& canvas) {
  GameObject& player = MakeRectObject(canvas, "AudioHandler", CenterRect(0, 160, 920, 860));
  player.AddComponent<AudioSource>();
  auto& animator = player.AddComponent<Animator>();
  animator.SetEntryState(AudioHandler::kIdleState);
  auto& audio = player.AddComponent<AudioHandler>();

  Image& card = MakePanel(player, "AudioCard", FullRect(), kCard);
  Bind(animator, card.gameObject(),
       {AudioHandler::kDownloadingState, AudioHandler::kPlayingState, AudioHandler::kPausedState,
        AudioHandler::kErrorState});
  GameObject& cardObject = card.gameObject();
  MakePanel(cardObject, "AudioIcon", CenterRect(0, 230, 280, 280), kAccent);
  MakeLabel(cardObject, "AudioNote", CenterRect(0, 230, 280, 280), "\u266A", 200, kInk);

  auto& busy = MakeLabel(cardObject, "DownloadingIndicator", CenterRect(0, -70, 600, 160),
                         "\u2022 \u2022 \u2022", 96, Color{0.55f, 0.55f, 0.6f, 1});
  Bind(animator, busy.gameObject(), {AudioHandler::kDownloadingState});

  // Play and pause share a place: the animator shows one of them at a time.
  auto glyph = [](Button& button) {
    if (GameObject* label = button.gameObject().FindChild("Label"))
      label->GetComponent<RichTextLabel>()->fontSize = 110;
  };

  Button& play = MakeButton(cardObject, "PlayButton", CenterRect(0, -70, 200, 200), "\u25B6", kInk);
  glyph(play);
  play.onClick.push_back([ref = Ref<AudioHandler>(&audio)] {
    if (ref) ref->PlayAudio();
  });
  Bind(animator, play.gameObject(), {AudioHandler::kPausedState});
  Button& pause =
      MakeButton(cardObject, "PauseButton", CenterRect(0, -70, 200, 200), "\u275A\u275A", kInk);
  glyph(pause);
  pause.onClick.push_back([ref = Ref<AudioHandler>(&audio)] {
    if (ref) ref->PauseAudio();
  });
  Bind(animator, pause.gameObject(), {AudioHandler::kPlayingState});

  auto& error = MakeLabel(cardObject, "ErrorText", CenterRect(0, -70, 820, 200), "", 40,
                          Color{0.75f, 0.15f, 0.15f, 1});
  Bind(animator, error.gameObject(), {AudioHandler::kErrorState});
  audio.errorText = &error;

  Button& share = MakeLocalizedButton(cardObject, "ShareButton", CenterRect(0, -320, 600, 140),
                                      "scanner_share", kAccent, kInk);
  share.onClick.push_back([ref = Ref<AudioHandler>(&audio)] {
    if (ref) ref->DownloadAndShareAudio();
  });
  audio.downloadAndShareButtons.emplace_back(&share.gameObject());

  Image& indicator = MakePanel(cardObject, "ShareActivityIndicator", CenterRect(0, -320, 600, 140),
                               Color{0.22f, 0.22f, 0.26f, 1});
  MakeLabel(indicator.gameObject(), "Dots", FullRect(), "\u2022 \u2022 \u2022", 64, kWhite);
  audio.shareActivityIndicator = &indicator.gameObject();
  return audio;
}

}  // namespace

void BuildScannerScene(Scene& scene) {
  GameObject& canvas = MakeCanvas(scene, "Canvas");
  // A fixed-size rectangle, so that the camera frame can take its size when turned.
  SetRect(canvas, CenterRect(0, 0, 1080, 1920));
  MakePanel(canvas, "Background", FullRect(), kNight);

  WebcamTextureHandler& camera = MakeCameraView(canvas);

  Image& topBar = MakePanel(canvas, "TopBar", TopRect(0, 220, 0), kShade);
  Localize(MakeLabel(topBar.gameObject(), "Title", FullRect(), "", 60, kWhite), "scanner_title");
  MakePanel(canvas, "BottomBar", BottomRect(0, 480, 0), kShade);

  GameObject& ui = MakeRectObject(canvas, "ScannerUI", FullRect());
  auto& animator = ui.AddComponent<Animator>();
  for (int value = ScannerState_Init; value <= ScannerState_PlayWeb; ++value) {
    const char* state = ScannerStateName(static_cast<ScannerState>(value));
    animator.rules.push_back({ScannerSceneHandler::kAnimatorParameter, value, state, ""});
  }
  animator.SetEntryState(ScannerStateName(ScannerState_Init));

  GameObject& viewfinder = MakeRectObject(ui, "Viewfinder", CenterRect(0, 120, 760, 760));
  MakeViewfinder(viewfinder);
  Bind(
      animator, viewfinder,
      {"ScannerState_Start", "ScannerState_Scanning", "ScannerState_NotFound", "ScannerState_Error",
       "ScannerState_FoundVideo", "ScannerState_FoundAudio", "ScannerState_FoundWeb"});

  GameObject& initScreen = MakeRectObject(ui, "InitScreen", FullRect());
  MakeLabel(initScreen, "InitLabel", BottomRect(200, 120), "\u2022 \u2022 \u2022", 72, kWhite);
  Bind(animator, initScreen, {"ScannerState_Init"});

  GameObject& startScreen = MakeRectObject(ui, "StartScreen", FullRect());
  Localize(MakeLabel(startScreen, "Hint", BottomRect(340, 100), "", 44, kWhite), "scanner_hint");
  Button& scan = MakeLocalizedButton(startScreen, "ScanButton", BottomRect(110, 190, 250),
                                     "scanner_scan", kAccent, kInk);
  Bind(animator, startScreen, {"ScannerState_Start"});

  GameObject& scanningScreen = MakeRectObject(ui, "ScanningScreen", FullRect());
  Localize(MakeLabel(scanningScreen, "ScanningLabel", BottomRect(240, 120), "", 56, kWhite),
           "scanner_scanning");
  MakePanel(scanningScreen, "ScanningBar", BottomRect(180, 12, 330), kAccent);
  Bind(animator, scanningScreen, {"ScannerState_Scanning"});

  GameObject& notFound = MakeRectObject(ui, "NotFoundScreen", FullRect());
  Image& missedBadge = MakePanel(notFound, "NotFoundBadge", BottomRect(150, 230, 90), kMissed);
  Localize(MakeLabel(missedBadge.gameObject(), "NotFoundLabel", FullRect(), "", 46, kWhite),
           "scanner_not_found");
  Bind(animator, notFound, {"ScannerState_NotFound", "ScannerState_Error"});

  GameObject& found = MakeRectObject(ui, "FoundScreen", FullRect());
  Image& foundBadge = MakePanel(found, "FoundBadge", BottomRect(150, 230, 90), kFound);
  Localize(MakeLabel(foundBadge.gameObject(), "FoundLabel", FullRect(), "", 56, kWhite),
           "scanner_found");
  Bind(animator, found,
       {"ScannerState_FoundVideo", "ScannerState_FoundAudio", "ScannerState_FoundWeb",
        "ScannerState_PlayWeb"});

  GameObject& videoScreen = MakeRectObject(ui, "VideoScreen", FullRect());
  MakePanel(videoScreen, "VideoDim", FullRect(), Color{0, 0, 0, 0.85f});
  Image& container = MakePanel(videoScreen, "VideoContainer", TopRect(240, 1280, 30),
                               Color{0.12f, 0.12f, 0.15f, 1});
  Button& closeVideo = MakeLocalizedButton(videoScreen, "CloseVideoButton",
                                           BottomRect(130, 170, 300), "close", kWhite, kInk);
  Bind(animator, videoScreen, {"ScannerState_PlayVideo"});

  GameObject& audioScreen = MakeRectObject(ui, "AudioScreen", FullRect());
  MakePanel(audioScreen, "AudioDim", FullRect(), Color{0, 0, 0, 0.7f});
  Button& closeAudio = MakeLocalizedButton(audioScreen, "CloseAudioButton",
                                           BottomRect(130, 170, 300), "close", kWhite, kInk);
  Bind(animator, audioScreen, {"ScannerState_PlayAudio"});

  // Outside the screens, so that their routines and per-frame checks never pause.
  AudioHandler& audio = MakeAudioPlayer(canvas);
  auto& viewer =
      MakeRectObject(canvas, "WebViewHandler", FullRect()).AddComponent<WebViewHandler>();
  viewer.container = container.gameObject().GetComponent<RectTransform>();

  GameObject& controllerObject = scene.CreateObject("ScannerSceneHandler");
  controllerObject.tag = "ScannerSceneHandler";
  auto& controller = controllerObject.AddComponent<ScannerSceneHandler>();
  controller.mWebcamTextureHandler = &camera;
  controller.mWebViewHandler = &viewer;
  controller.mAudioHandler = &audio;
  controller.mUIAnimator = &animator;

  const Ref<ScannerSceneHandler> ref(&controller);
  scan.onClick.push_back([ref] {
    if (ref) ref->PerformScan();
  });
  closeVideo.onClick.push_back([ref] {
    if (ref) ref->CloseVideoPlayer();
  });
  closeAudio.onClick.push_back([ref] {
    if (ref) ref->CloseAudioPlayer();
  });
}

}  // namespace sp
