/*
 * Builds the scanner's whole object tree in code and wires it together. Two animators decide what
 * is visible: the one on ScannerUI follows the scanner's state, and the one on the audio player
 * follows that player's named states. Small components then refine a visible screen from live
 * data, such as camera status, scan count or kind of failure. Presses go to the scene controller
 * or straight to the audio handler. The order of creation matters, since later siblings lie over
 * earlier ones, and the controller comes near the end because it refers to the parts made before
 * it.
 */
#include "scanner/scanner_scene.h"

#include <initializer_list>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/ui/ui_access.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_style.h"
#include "localisation/localization_manager.h"
#include "localisation/localized_notice.h"
#include "localisation/rtl_layout.h"
#include "scanner/scanner_progress.h"
#include "scanner/scanner_scene_handler.h"
#include "shared_ui/loading_indicator.h"
#include "shared_ui/rotated_node_fill_parent.h"
#include "shared_ui/visibility.h"

namespace sp {
namespace {

// What a screen reader says for a control or picture whose look speaks only to the eye.
AccessibleElement& Speak(GameObject& object, const std::string& key,
                         AccessRole role = AccessRole::Button) {
  auto& element = object.AddComponent<AccessibleElement>();
  element.role = role;
  // The key is captured as a copy and looked up at each call, so the spoken text follows the
  // language in use at that moment.
  element.speak = [key] { return LocalizedString(key); };
  return element;
}

const Color kNight{0.05f, 0.07f, 0.12f, 1};
const Color kShade{0, 0, 0, 0.55f};
const Color kWhite{1, 1, 1, 1};
const Color kInk{0.1f, 0.1f, 0.13f, 1};
const Color kAccent = style::kHighlight;
using style::ButtonKind;
using style::TopCenter;
const Color kFound{0.15f, 0.68f, 0.42f, 0.95f};
const Color kMissed{0.85f, 0.27f, 0.27f, 0.95f};

// Labels passed here are made with empty text, because the LocalizedText component supplies it
// from the key.
void Localize(RichTextLabel& label, const char* key) {
  label.gameObject().AddComponent<LocalizedText>().key = key;
}

Button& MakeLocalizedButton(GameObject& parent, const char* name, const RectSpec& layout,
                            const char* key, ButtonKind kind) {
  Button& button = style::MakeStyledButton(parent, name, layout, "", kind);
  // The caption is a child named "Label", which must carry a RichTextLabel. Without such a child
  // the button simply keeps its empty caption.
  if (GameObject* label = button.gameObject().FindChild("Label"))
    Localize(*label->GetComponent<RichTextLabel>(), key);
  return button;
}

// The audio player's states have names, not an enumeration.
void Bind(Animator& animator, GameObject& screen, std::initializer_list<const char*> states) {
  for (const char* state : states) animator.BindScreen(state, screen);
}

// Four corner brackets around the area where the sticker should be held.
void MakeViewfinder(GameObject& frame) {
  constexpr float kLength = 130, kThickness = 12;
  for (int corner = 0; corner < 4; ++corner) {
    // Corners 0 and 1 are the top left and top right, 2 and 3 the bottom left and bottom right.
    // The signs below point from each corner into the frame.
    const Vec2 anchor{corner % 2 == 0 ? 0.0f : 1.0f, corner < 2 ? 1.0f : 0.0f};
    const float sx = anchor.x == 0 ? 1.0f : -1.0f, sy = anchor.y == 0 ? 1.0f : -1.0f;
    const std::string name = "Corner" + std::to_string(corner);
    // A panel is placed by its centre, so moving it inward by half its size puts its outer edges
    // on the frame's. For the top left corner the horizontal arm is centred at (65, -6) and
    // measures 130 by 12.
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
  // The fill component sits on the frame and not on the picture, so turning and sizing the frame
  // stays apart from the fitting of the picture inside it.
  frame.AddComponent<RotatedNodeFillParent>().canvasRect = canvas.GetComponent<RectTransform>();
  // Clear until the camera's first frame.
  RawImage& view = MakeRawImage(frame, "WebcamTextureHandler", FullRect(), Color{1, 1, 1, 0});
  auto& fitter = view.gameObject().AddComponent<AspectRatioFitter>();
  // The picture covers the frame and may run past its edges, so no bare strips appear. At 4:3,
  // covering an upright 1080 by 1920 frame takes a picture of 2560 by 1920.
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
  // The centre lies 160 above the middle of the 1920-high canvas, so the card's lower edge is 960
  // + 160 - 450 = 670 above the bottom. That leaves the close button of the audio screen, which
  // ends at 290, uncovered.
  GameObject& player = MakeRectObject(canvas, "AudioHandler", CenterRect(0, 160, 920, 900));
  // The source and the animator must be on the same object as the handler, which takes both from
  // there when it starts.
  auto& source = player.AddComponent<AudioSource>();
  auto& animator = player.AddComponent<Animator>();
  animator.SetEntryState(AudioHandler::kIdleState);
  animator.AddStates({AudioHandler::kDownloadingState, AudioHandler::kPlayingState,
                      AudioHandler::kPausedState, AudioHandler::kErrorState});
  auto& audio = player.AddComponent<AudioHandler>();

  // From the top: what plays (icon, title, clip name), the control, the clip's progress and the
  // share action.
  GameObject& cardObject = style::MakeCard(player, "AudioCard", FullRect());
  // The idle state is left out on purpose of the list: with no screen bound to it, the card is out
  // of sight until a clip is asked for.
  Bind(animator, cardObject,
       {AudioHandler::kDownloadingState, AudioHandler::kPlayingState, AudioHandler::kPausedState,
        AudioHandler::kErrorState});
  MakePanel(cardObject, "AudioIcon", TopCenter(48, 176, 176), kAccent);
  MakeLabel(cardObject, "AudioNote", TopCenter(48, 176, 176), "\u266A", 128, kInk)
      .gameObject()
      .AddComponent<AccessibleElement>()
      .hidden = true;
  Localize(MakeLabel(cardObject, "AudioTitle", TopRect(248, 72, 48), "", style::kHeading, kInk),
           "scanner_audio_title");
  auto& clipName = MakeLabel(cardObject, "AudioClipName", TopRect(320, 56, 48), "", style::kBody,
                             style::kInkSoft);
  // The name is not bound to the error state, where the messages take over the card.
  Bind(animator, clipName.gameObject(),
       {AudioHandler::kDownloadingState, AudioHandler::kPlayingState, AudioHandler::kPausedState});

  // This label has no text of its own. It only gives the spinner a place that the animator can
  // switch on and off, in the spot where the play and pause buttons appear later.
  auto& busy = MakeLabel(cardObject, "DownloadingIndicator", TopCenter(400, 600, 176), "", 96,
                         Color{0.55f, 0.55f, 0.6f, 1});
  MakeLoadingSpinner(busy.gameObject(), "DownloadingRing", 120, style::kInkSoft);
  Bind(animator, busy.gameObject(), {AudioHandler::kDownloadingState});

  // Play and pause share a place: the animator shows one of them at a time.
  auto glyph = [](Button& button) {
    if (GameObject* label = button.gameObject().FindChild("Label"))
      label->GetComponent<RichTextLabel>()->fontSize = 96;
  };

  // Paused, the way on is the one bright control on the card.
  Button& play =
      MakeButton(cardObject, "PlayButton", TopCenter(400, 176, 176), "\u25B6", style::kPrimaryFill);
  glyph(play);
  play.gameObject().AddComponent<style::TouchTarget>();
  Speak(play.gameObject(), "a11y.play");
  // The callback holds a Ref and tests it at each press, so a press does nothing when the handler
  // is no longer there. The other callbacks in this scene that reach a component do the same.
  play.onClick.push_back([ref = Ref<AudioHandler>(&audio)] {
    if (ref) ref->PlayAudio();
  });
  Bind(animator, play.gameObject(), {AudioHandler::kPausedState});
  Button& pause =
      MakeButton(cardObject, "PauseButton", TopCenter(400, 176, 176), "\u275A\u275A", kInk);
  glyph(pause);
  pause.gameObject().AddComponent<style::TouchTarget>();
  Speak(pause.gameObject(), "a11y.pause");
  pause.onClick.push_back([ref = Ref<AudioHandler>(&audio)] {
    if (ref) ref->PauseAudio();
  });
  Bind(animator, pause.gameObject(), {AudioHandler::kPlayingState});

  // The handler's error text is for the log, in English: the card says what went wrong in the
  // player's language, one message per kind of failure.
  GameObject& errorScreen = MakeRectObject(cardObject, "ErrorText", FullRect());
  Bind(animator, errorScreen, {AudioHandler::kErrorState});
  auto& error = MakeLabel(errorScreen, "ErrorDetail", TopCenter(400, 820, 176), "", style::kBody,
                          style::kDanger);
  // Turned off on its own object, so it stays out of sight even while the animator shows the error
  // screen around it. The handler can still write to it through errorText.
  error.gameObject().SetActive(false);
  audio.errorText = &error;
  auto& look = player.AddComponent<AudioCardLook>();
  look.player = &audio;
  using Failure = AudioHandler::Failure;
  // The messages share one rectangle, so at most one may be active. All start off, and
  // AudioCardLook turns on the one whose key equals the last failure. Failure::None has no entry,
  // so without a failure none is shown. A new kind of failure needs a line here, or the error
  // screen appears without an explanation.
  for (auto [failure, key] : {std::pair{Failure::ClipDownload, "scanner_audio_error_download"},
                              std::pair{Failure::ClipUnplayable, "scanner_audio_error_unplayable"},
                              std::pair{Failure::ShareDownload, "scanner_audio_error_share"},
                              std::pair{Failure::ShareSheet, "scanner_audio_error_share_failed"}}) {
    auto& message = MakeLabel(errorScreen, std::string("ErrorMessage_") + key,
                              TopCenter(336, 820, 192), "", style::kBody, style::kDanger);
    Localize(message, key);
    message.gameObject().SetActive(false);
    look.messages[failure] = &message.gameObject();
  }
  Button& retry = MakeLocalizedButton(errorScreen, "AudioRetryButton",
                                      TopCenter(552, style::kWideButton, style::kButtonHeight),
                                      "retry", ButtonKind::Primary);
  retry.onClick.push_back([ref = Ref<AudioHandler>(&audio)] {
    if (ref) ref->Retry();
  });
  // AudioCardLook shows this button only after a failed clip or share download. For an unplayable
  // clip or a failed share sheet, trying again would not help.
  look.retry = &retry.gameObject();

  // The clip's progress, under the control; times read left to right in every language, as on
  // any media player.
  GameObject& progress = MakeRectObject(cardObject, "AudioProgress", TopCenter(600, 760, 80));
  // The track and the bar have the same rectangle. The track comes first so that it lies behind
  // and shows through where the bar is not yet filled.
  MakePanel(progress, "AudioProgressTrack", TopRect(0, 12, 0), Color{0.84f, 0.85f, 0.88f, 1});
  Image& bar = MakePanel(progress, "AudioProgressBar", TopRect(0, 12, 0), style::kPrimaryFill);
  bar.fillAmount = 0;
  Speak(bar.gameObject(), "a11y.sound_progress", AccessRole::Progress);
  // The labels are anchored to the panel's top corners and placed by their centres. At x 100 with
  // a width of 200 the left edge meets the panel's edge, and at y -52 with a height of 48 the text
  // spans 28 to 76 below the top, clear of the 12-high bar and inside the panel's 80.
  auto& position = MakeLabel(progress, "AudioPosition", {{0, 1}, {0, 1}, {100, -52}, {200, 48}},
                             "0:00", style::kCaption, style::kInkSoft);
  position.alignment = TextAlign::Left;
  auto& length = MakeLabel(progress, "AudioLength", {{1, 1}, {1, 1}, {-100, -52}, {200, 48}},
                           "0:00", style::kCaption, style::kInkSoft);
  length.alignment = TextAlign::Right;
  // Progress is bound to the downloading state too, so the layout does not jump when playing
  // begins. With no clip in the source, both times read 0:00.
  Bind(animator, progress,
       {AudioHandler::kPlayingState, AudioHandler::kPausedState, AudioHandler::kDownloadingState});
  auto& tracker = player.AddComponent<AudioProgress>();
  // Position and length come from the audio source, while the clip's name is taken from the
  // address that the handler holds.
  tracker.source = &source;
  tracker.player = &audio;
  tracker.bar = &bar;
  tracker.position = &position;
  tracker.length = &length;
  tracker.name = &clipName;

  Button& share = MakeLocalizedButton(cardObject, "ShareButton",
                                      TopCenter(720, style::kWideButton, style::kButtonHeight),
                                      "scanner_share", ButtonKind::Secondary);
  style::StackButtons(retry, share);
  // Greyed when the clip did not come: there is nothing to share.
  look.share = &share;
  // A press on the greyed button is answered with a notice, so the player learns why nothing
  // happens.
  share.onRefused.push_back([] { LocalizedNotice::ShowKey("scanner_share_unavailable"); });
  share.onClick.push_back([ref = Ref<AudioHandler>(&audio)] {
    if (ref) ref->DownloadAndShareAudio();
  });
  audio.downloadAndShareButtons.emplace_back(&share.gameObject());

  // The indicator has the share button's rectangle and is made after it, so it covers the button
  // while it is shown.
  Image& indicator =
      MakePanel(cardObject, "ShareActivityIndicator",
                TopCenter(720, style::kWideButton, style::kButtonHeight), style::kQuietFill);
  MakeLoadingSpinner(indicator.gameObject(), "ShareRing", 88, kWhite);
  audio.shareActivityIndicator = &indicator.gameObject();
  return audio;
}

}  // namespace

// From back to front the canvas holds the background, the camera notices, the camera picture, the
// two bars, the state screens, the audio card and the web view. Moving a block changes what covers
// what.
void BuildScannerScene(Scene& scene) {
  GameObject& canvas = MakeCanvas(scene, "Canvas");
  // A fixed-size rectangle, so that the camera frame can take its size when turned.
  SetRect(canvas, CenterRect(0, 0, 1080, 1920));
  MakePanel(canvas, "Background", FullRect(), kNight);

  // Under the camera view, which stays hidden until the camera delivers a picture: the camera
  // starting, or none for good and why, with the way to the app's settings.
  GameObject& cameraStates = MakeRectObject(canvas, "CameraStates", FullRect());
  GameObject& starting = MakeRectObject(cameraStates, "CameraStarting", FullRect());
  GameObject& startingRing =
      MakeRectObject(starting, "CameraStartingRing", CenterRect(0, 200, 120, 120));
  MakeLoadingSpinner(startingRing, "CameraRing", 120, Color{1, 1, 1, 0.8f});
  Localize(MakeLabel(starting, "CameraStartingLabel", CenterRect(0, 60, 840, 80), "", style::kBody,
                     Color{1, 1, 1, 0.8f}),
           "scanner_camera_starting");
  GameObject& noCamera = MakeRectObject(cameraStates, "NoCamera", FullRect());
  Localize(MakeLabel(noCamera, "NoCameraTitle", CenterRect(0, 330, 840, 90), "", style::kHeading,
                     kWhite),
           "scanner_scan_unavailable");
  Localize(MakeLabel(noCamera, "NoCameraLabel", CenterRect(0, 170, 840, 200), "", style::kBody,
                     Color{1, 1, 1, 0.8f}),
           "scanner_no_camera");
  Button& settings = MakeLocalizedButton(
      noCamera, "SettingsButton", CenterRect(0, -20, style::kWideButton, style::kButtonHeight),
      "scanner_open_settings", ButtonKind::Secondary);
  settings.onClick.push_back([] {
    // Without a current engine the press is ignored.
    if (Engine* engine = Engine::Current()) engine->Service<Camera>().OpenSettings();
  });
  WebcamTextureHandler& camera = MakeCameraView(canvas);

  Image& topBar = MakePanel(canvas, "TopBar", TopRect(0, 220, 0), kShade);
  Localize(MakeLabel(topBar.gameObject(), "Title", FullRect(), "", 60, kWhite), "scanner_title");
  MakePanel(canvas, "BottomBar", BottomRect(0, 480, 0), kShade);

  GameObject& ui = MakeRectObject(canvas, "ScannerUI", FullRect());
  auto& animator = ui.AddComponent<Animator>();
  // The controller's state reaches the screens through this animator parameter. It begins at Init,
  // so the loading screen is the first one shown.
  animator.FollowStates(ScannerSceneHandler::kAnimatorParameter, ScannerState_Init);
  // While the configuration is read the camera has not been asked for yet.
  for (ScannerState state : EnumMembers<ScannerState>())
    if (state != ScannerState_Init) animator.BindScreen(state, cameraStates);

  GameObject& viewfinder = MakeRectObject(ui, "Viewfinder", CenterRect(0, 120, 760, 760));
  MakeViewfinder(viewfinder);
  // The frame stays up through a scan and its result, so the view does not flicker between tries.
  // Init and the Play states are left out, as there is nothing to aim at then.
  animator.BindScreen(
      {ScannerState_Start, ScannerState_Scanning, ScannerState_NotFound, ScannerState_Error,
       ScannerState_FoundVideo, ScannerState_FoundAudio, ScannerState_FoundWeb},
      viewfinder);

  GameObject& initScreen = MakeRectObject(ui, "InitScreen", FullRect());
  GameObject& initRing = MakeRectObject(initScreen, "InitLabel", BottomRect(200, 120));
  MakeLoadingSpinner(initRing, "InitRing", 112, kWhite);
  animator.BindScreen(ScannerState_Init, initScreen);

  GameObject& startScreen = MakeRectObject(ui, "StartScreen", FullRect());
  // The hint needs two conditions: the animator must show the start screen, and CameraScreen must
  // find that the camera is not unavailable.
  auto& hint = MakeLabel(startScreen, "Hint", BottomRect(336, 96), "", style::kBody, kWhite);
  Localize(hint, "scanner_hint");
  Button& scan = MakeLocalizedButton(startScreen, "ScanButton", BottomRect(120, 160, 240),
                                     "scanner_scan", ButtonKind::Primary);
  scan.onRefused.push_back([] { LocalizedNotice::ShowKey("scanner_scan_unavailable"); });
  // On the camera view, which is always there, so that its picture stays hidden in every state.
  auto& cameraScreen = camera.gameObject().AddComponent<CameraScreen>();
  cameraScreen.camera = &camera;
  cameraScreen.view = camera.gameObject().GetComponent<RawImage>();
  // Both notices sit inside cameraStates, so each needs a scanner state past Init as well as the
  // matching camera status. At most one of them is on at a time.
  cameraScreen.starting = &starting;
  cameraScreen.unavailable = &noCamera;
  cameraScreen.hint = &hint.gameObject();
  cameraScreen.scan = &scan;
  animator.BindScreen(ScannerState_Start, startScreen);

  GameObject& scanningScreen = MakeRectObject(ui, "ScanningScreen", FullRect());
  Localize(
      MakeLabel(scanningScreen, "ScanningLabel", BottomRect(280, 96), "", style::kHeading, kWhite),
      "scanner_scanning");
  // The scan's progress: one step of the bar per picture posted.
  MakePanel(scanningScreen, "ScanningTrack", BottomRect(232, 12, 300), Color{1, 1, 1, 0.25f});
  Image& scanBar = MakePanel(scanningScreen, "ScanningBar", BottomRect(232, 12, 300), kAccent);
  scanBar.fillAmount = 0;
  Speak(scanBar.gameObject(), "a11y.scan_progress", AccessRole::Progress);
  // In a right-to-left language this bar is mirrored, unlike the clip's progress bar on the audio
  // card.
  scanBar.gameObject().AddComponent<RightToLeftLayout>().mirrorsDrawing = true;
  auto& scanTry =
      MakeLabel(scanningScreen, "ScanTryLabel", BottomRect(150, 64), "", style::kCaption, kWhite);
  animator.BindScreen(ScannerState_Scanning, scanningScreen);

  GameObject& notFound = MakeRectObject(ui, "NotFoundScreen", FullRect());
  Image& missedBadge = MakePanel(notFound, "NotFoundBadge", BottomRect(150, 230, 90), kMissed);
  Localize(
      MakeLabel(missedBadge.gameObject(), "NotFoundLabel", FullRect(), "", style::kBody, kWhite),
      "scanner_not_found");
  // A failed recognition request and an unknown sticker look the same to the player, and both keep
  // the viewfinder in sight.
  animator.BindScreen({ScannerState_NotFound, ScannerState_Error}, notFound);

  GameObject& found = MakeRectObject(ui, "FoundScreen", FullRect());
  Image& foundBadge = MakePanel(found, "FoundBadge", BottomRect(150, 230, 90), kFound);
  Localize(
      MakeLabel(foundBadge.gameObject(), "FoundLabel", FullRect(), "", style::kHeading, kWhite),
      "scanner_found");
  // PlayWeb keeps the found badge because it has no screen of its own here, unlike PlayVideo and
  // PlayAudio.
  animator.BindScreen({ScannerState_FoundVideo, ScannerState_FoundAudio, ScannerState_FoundWeb,
                       ScannerState_PlayWeb},
                      found);

  GameObject& videoScreen = MakeRectObject(ui, "VideoScreen", FullRect());
  style::MakeVeil(videoScreen, "VideoDim", Color{0, 0, 0, 0.85f});
  // Over the scanner's title bar: this screen has its own title.
  Image& videoBar = MakePanel(videoScreen, "VideoTitleBar", TopRect(0, 220, 0), kNight);
  Localize(MakeLabel(videoBar.gameObject(), "VideoTitle", FullRect(), "", style::kTitle, kWhite),
           "scanner_video_title");
  // The container spans 240 to 1520 from the top of the 1920-high canvas. The title bar ends at
  // 220 and the close button begins at 1630, so a page that fills the container covers neither of
  // them.
  Image& container = MakePanel(videoScreen, "VideoContainer", TopRect(240, 1280, 30),
                               Color{0.12f, 0.12f, 0.15f, 1});
  // The page covers all of this once it has loaded; until then the player sees it coming.
  MakeLabel(container.gameObject(), "VideoGlyph", CenterRect(0, 120, 240, 240), "\u25B6", 160,
            Color{1, 1, 1, 0.85f});
  GameObject& videoRing =
      MakeRectObject(container.gameObject(), "VideoLoading", CenterRect(0, 120, 300, 300));
  MakeLoadingSpinner(videoRing, "VideoRing", 300, Color{1, 1, 1, 0.5f});
  Localize(MakeLabel(container.gameObject(), "VideoOpeningLabel", CenterRect(0, -120, 900, 80), "",
                     style::kBody, kWhite),
           "scanner_video_opening");
  Button& closeVideo = MakeLocalizedButton(videoScreen, "CloseVideoButton",
                                           BottomRect(130, 160, 300), "close", ButtonKind::Quiet);
  animator.BindScreen(ScannerState_PlayVideo, videoScreen);

  GameObject& audioScreen = MakeRectObject(ui, "AudioScreen", FullRect());
  // This screen holds just the veil and the close button. The card itself belongs to the audio
  // player, which is made later on the canvas and therefore lies over the veil.
  style::MakeVeil(audioScreen, "AudioDim", style::kScrim);
  Button& closeAudio = MakeLocalizedButton(audioScreen, "CloseAudioButton",
                                           BottomRect(130, 160, 300), "close", ButtonKind::Quiet);
  animator.BindScreen(ScannerState_PlayAudio, audioScreen);

  // A web sticker's page opens outside the scene and the scanner is back at the start a second
  // later: this says what happened, for a few seconds.
  GameObject& noticeHolder = MakeRectObject(ui, "WebOpenedNoticeHolder", FullRect());
  Image& webNotice = MakePanel(noticeHolder, "WebOpenedNotice", TopRect(260, 120, 90), kFound);
  Localize(
      MakeLabel(webNotice.gameObject(), "WebOpenedLabel", FullRect(), "", style::kBody, kWhite),
      "scanner_web_opened");
  webNotice.gameObject().SetActive(false);
  // The timer sits on the holder and not on the notice, because the notice is inactive between
  // showings. The holder is bound to no screen, so leaving PlayWeb does not cut the message short.
  auto& webOpened = noticeHolder.AddComponent<TimedNotice>();
  webOpened.target = &webNotice.gameObject();
  animator.onStateChanged.push_back(
      [notice = Ref<TimedNotice>(&webOpened),
       playWeb = AnimatorStateName(ScannerState_PlayWeb)](const std::string& state) {
        if (notice && state == playWeb) notice->Show();
      });

  // Outside the screens, so that their routines and per-frame checks never pause.
  AudioHandler& audio = MakeAudioPlayer(canvas);
  auto& viewer =
      MakeRectObject(canvas, "WebViewHandler", FullRect()).AddComponent<WebViewHandler>();
  // The viewer is given the video screen's container as the area for its page, although its own
  // object covers the whole canvas.
  viewer.container = container.gameObject().GetComponent<RectTransform>();

  GameObject& controllerObject = scene.CreateObject("ScannerSceneHandler");
  controllerObject.tag = "ScannerSceneHandler";
  auto& controller = controllerObject.AddComponent<ScannerSceneHandler>();
  controller.mWebcamTextureHandler = &camera;
  controller.mWebViewHandler = &viewer;
  controller.mAudioHandler = &audio;
  controller.mUIAnimator = &animator;
  // This component is on the scanning screen itself, so it works while that screen is active.
  // After one of three tries the bar is a third full.
  auto& scanProgress = scanningScreen.AddComponent<ScanProgress>();
  scanProgress.controller = &controller;
  scanProgress.bar = &scanBar;
  scanProgress.label = &scanTry;

  const Ref<ScannerSceneHandler> ref(&controller);
  scan.onClick.push_back([ref] {
    if (ref) ref->PerformScan();
  });
  closeVideo.onClick.push_back([ref] {
    if (ref) ref->CloseVideoPlayer();
  });
  // Close goes through the controller, while the play, pause, retry and share buttons call the
  // audio handler directly. The scanner therefore takes part when the player is closed, not just
  // the card.
  closeAudio.onClick.push_back([ref] {
    if (ref) ref->CloseAudioPlayer();
  });
  // The refused presses on Scan and Share show their messages through LocalizedNotice, so the
  // scene has to build it too.
  LocalizedNotice::Build(scene);
}

}  // namespace sp
