/*
 * Loads the scene made by BuildScannerScene into a test engine and checks its wiring: the
 * components on its objects, what the animator states switch on, where controls lie and what
 * buttons do. The first fixture loads the scene in SetUp and keeps the handler found by tag; its
 * tests set animator states or press buttons and look objects up by path. The second leaves
 * loading to the test body, so that the permission answer and device list are in place before the
 * scene starts.
 */
#include "scanner/scanner_scene.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera_driver.h"
#include "scanner/scanner_scene_handler.h"
#include "scanner/web_view_handler.h"
#include "shared_ui/rotated_node_fill_parent.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

class ScannerSceneTest : public EngineTest {
 protected:
  // GoogleTest skips the test body after a fatal failure here, so the tests use scanner without
  // checking it for null.
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Scanner", BuildScannerScene);
    engine->scenes().LoadScene("Scanner");
    Frames(1);
    GameObject* object = engine->scenes().FindWithTag("ScannerSceneHandler");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name, "ScannerSceneHandler");
    scanner = object->GetComponent<ScannerSceneHandler>();
    ASSERT_NE(scanner, nullptr);
  }
  // Throws on an unknown path instead of returning null, so callers can use the reference
  // directly; GoogleTest reports the exception as a failure of that test.
  GameObject& At(const char* path) {
    GameObject* o = engine->scenes().FindPath(path);
    if (!o) throw std::runtime_error(std::string("no object ") + path);
    return *o;
  }

  ScannerSceneHandler* scanner = nullptr;
};

TEST_F(ScannerSceneTest, ControllerHasEveryPartAndStartsClean) {
  // The message after << is evaluated on failure alone, so errors.front() is not reached while the
  // list is empty.
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(scanner->mWebcamTextureHandler);
  ASSERT_TRUE(scanner->mWebViewHandler);
  ASSERT_TRUE(scanner->mAudioHandler);
  ASSERT_TRUE(scanner->mUIAnimator);
  EXPECT_TRUE(scanner->mWebViewHandler->OnPlayerWantsClose);
  EXPECT_EQ(scanner->mUIAnimator->currentStateName(), "ScannerState_Init");

  // The camera view sits in the rectangle that turns, which fills the canvas either way round.
  GameObject& view = scanner->mWebcamTextureHandler->gameObject();
  EXPECT_NE(view.GetComponent<RawImage>(), nullptr);
  EXPECT_NE(view.GetComponent<AspectRatioFitter>(), nullptr);
  ASSERT_NE(view.parent(), nullptr);
  EXPECT_NE(view.parent()->GetComponent<RotatedNodeFillParent>(), nullptr);
  Frames(3);
  EXPECT_EQ(view.parent()->GetComponent<RectTransform>()->rectSize(), (Vec2{1080, 1920}));

  AudioHandler& audio = *scanner->mAudioHandler;
  EXPECT_TRUE(audio.audioSource);
  EXPECT_TRUE(audio.mAnimator);
  EXPECT_TRUE(audio.errorText);
  ASSERT_TRUE(audio.shareActivityIndicator);
  EXPECT_FALSE(audio.shareActivityIndicator->activeSelf());
  ASSERT_EQ(audio.downloadAndShareButtons.size(), 1u);
  EXPECT_NE(audio.downloadAndShareButtons[0]->GetComponent<Button>(), nullptr);
  EXPECT_EQ(WebViewHandler::ScreenRectOf(*scanner->mWebViewHandler->container),
            (ViewRect{30, 240, 1020, 1280}));
}

TEST_F(ScannerSceneTest, EveryAudioScreenShowsItsControls) {
  Animator& animator = *scanner->mAudioHandler->mAnimator;
  auto shown = [&](const char* path) { return At(path).activeInHierarchy(); };
  struct Case {
    const char* state;
    bool card, downloading, play, pause, error;
  };
  // Idle shows nothing; each other state shows the card and exactly one more element. The button
  // offers the next action: playing shows pause, paused shows play.
  const Case cases[] = {
      {AudioHandler::kIdleState, false, false, false, false, false},
      {AudioHandler::kDownloadingState, true, true, false, false, false},
      {AudioHandler::kPlayingState, true, false, false, true, false},
      {AudioHandler::kPausedState, true, false, true, false, false},
      {AudioHandler::kErrorState, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // One animator runs through the rows without a reset, so each state must also switch off what
    // the row before showed, such as the downloading indicator on entering the playing state.
    animator.Play(c.state);
    EXPECT_EQ(shown("AudioCard"), c.card);
    EXPECT_EQ(shown("DownloadingIndicator"), c.downloading);
    EXPECT_EQ(shown("PlayButton"), c.play);
    EXPECT_EQ(shown("PauseButton"), c.pause);
    EXPECT_EQ(shown("ErrorText"), c.error);
  }
}

TEST_F(ScannerSceneTest, EachScanStateHasItsScreen) {
  Animator& animator = *scanner->mUIAnimator;
  struct Case {
    ScannerState state;
    const char* screen;
  };
  // Eleven states share seven screens: an error uses the not-found screen, and the three found
  // states and ScannerState_PlayWeb use the found screen. A new state needs a row here and an
  // animator state named as ScannerStateName returns it.
  const Case cases[] = {
      {ScannerState_Init, "InitScreen"},         {ScannerState_Start, "StartScreen"},
      {ScannerState_Scanning, "ScanningScreen"}, {ScannerState_NotFound, "NotFoundScreen"},
      {ScannerState_Error, "NotFoundScreen"},    {ScannerState_FoundVideo, "FoundScreen"},
      {ScannerState_FoundAudio, "FoundScreen"},  {ScannerState_FoundWeb, "FoundScreen"},
      {ScannerState_PlayVideo, "VideoScreen"},   {ScannerState_PlayAudio, "AudioScreen"},
      {ScannerState_PlayWeb, "FoundScreen"},
  };
  const char* screens[] = {"InitScreen",  "StartScreen", "ScanningScreen", "NotFoundScreen",
                           "FoundScreen", "VideoScreen", "AudioScreen"};
  for (const Case& c : cases) {
    SCOPED_TRACE(ScannerStateName(c.state));
    animator.SetInteger("scan_state", c.state);
    EXPECT_EQ(animator.currentStateName(), ScannerStateName(c.state));
    // Checks that the other six screens are off too. The std::string makes this a comparison of
    // text, where two char pointers would compare addresses.
    for (const char* screen : screens)
      EXPECT_EQ(At(screen).activeSelf(), std::string(screen) == c.screen) << screen;
  }
}

// Where each element lands on the 1080 x 1920 canvas: nothing a person should see or press
// hangs off the screen.
TEST_F(ScannerSceneTest, ControlsLieOnTheScreen) {
  // No state is set first, so elements that start switched off, such as ShareActivityIndicator,
  // are measured as well.
  for (const char* path :
       {"Title", "Hint", "ScanButton", "ScanningLabel", "NotFoundBadge", "FoundBadge",
        "VideoContainer", "CloseVideoButton", "CloseAudioButton", "AudioCard", "PlayButton",
        "PauseButton", "ShareButton", "ShareActivityIndicator", "ErrorText", "Viewfinder"}) {
    SCOPED_TRACE(path);
    const ViewRect r = WebViewHandler::ScreenRectOf(*At(path).GetComponent<RectTransform>());
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, 1080);
    EXPECT_LE(r.y + r.height, 1920);
  }
}

TEST_F(ScannerSceneTest, ButtonsReachTheirHandlers) {
  scanner->SetGameConfig(R"({"collectionId":"c"})");
  ASSERT_TRUE(At("ScanButton").GetComponent<Button>()->Press());
  EXPECT_EQ(scanner->mCurrentState, ScannerState_Scanning);
  EXPECT_FALSE(At("ScanButton").GetComponent<Button>()->Press()) << "hidden while scanning";
  // Brings up the audio screen through the animator, without a scan result, so that its close
  // button can be pressed.
  scanner->mUIAnimator->SetInteger("scan_state", ScannerState_PlayAudio);
  ASSERT_TRUE(At("CloseAudioButton").GetComponent<Button>()->Press());
  EXPECT_EQ(scanner->mCurrentState, ScannerState_Start);
}

// The camera as the start screen shows it: its picture once frames come, or, with no camera for
// good, Scan unavailable (greyed, the hint gone) and the way to the settings.
struct CameraCase {
  const char* name;
  bool granted;
  std::vector<CameraDevice> devices;
  bool available;
};

class CameraScreenTest : public EngineTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraScreenTest, StartScreenFollowsTheCamera) {
  const CameraCase& c = GetParam();
  Camera& camera = engine->Service<Camera>();
  camera.virtualCamera().SetPermissionAnswer(c.granted);
  camera.SetDevices(c.devices);
  engine->scenes().Register("Scanner", BuildScannerScene);
  engine->scenes().LoadScene("Scanner");
  Frames(1);
  GameObject* ui = engine->scenes().FindPath("ScannerUI");
  ASSERT_NE(ui, nullptr);
  ui->GetComponent<Animator>()->Play("ScannerState_Start");
  // A missing object counts as hidden here, where At would throw. A renamed object still fails the
  // suite, because each path passed to it is expected to be shown in at least one case.
  auto shown = [&](const char* path) {
    GameObject* o = engine->scenes().FindPath(path);
    return o && o->activeInHierarchy();
  };
  // Asked for, not yet answered: the camera is starting and its view stays clear.
  EXPECT_TRUE(shown("CameraStarting"));
  EXPECT_FALSE(shown("NoCamera"));
  auto* view = engine->scenes().FindPath("WebcamTextureHandler")->GetComponent<RawImage>();
  EXPECT_EQ(view->color.a, 0);
  Frames(5);
  EXPECT_FALSE(shown("CameraStarting"));
  EXPECT_EQ(shown("NoCamera"), !c.available);
  EXPECT_EQ(shown("Hint"), c.available);
  EXPECT_EQ(view->color.a, c.available ? 1 : 0);
  Button* scan = engine->scenes().FindPath("ScanButton")->GetComponent<Button>();
  // Pressed after the hint and the view have been checked, because a press that goes through
  // starts scanning and may leave the start screen.
  EXPECT_EQ(scan->Press(), c.available) << "Scan is refused without a camera";
  EXPECT_EQ(shown("SettingsButton"), !c.available);
}

// Refused has a device but no permission, NoDevice the permission but no device, so each cause is
// tested alone.
INSTANTIATE_TEST_SUITE_P(Scanner, CameraScreenTest,
                         ::testing::Values(CameraCase{"Granted", true, {{"back", false}}, true},
                                           CameraCase{"Refused", false, {{"back", false}}, false},
                                           CameraCase{"NoDevice", true, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
