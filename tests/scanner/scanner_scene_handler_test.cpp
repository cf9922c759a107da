/*
 * Exercises the scanner from the host's configuration call to the media shown, against local
 * servers, and compares the messages the host gets, the requests the recognition server receives
 * and the log lines. A scan test scripts the server's answers, opens the scene through the bridge,
 * calls PerformScan and then runs frames until a state or message appears. The servers start
 * before the engine is set up, because its settings carry their port and certificate file. Setup
 * itself sends messages, so tests that compare the scan's calls clear the record first. The
 * address helpers and a controller without a scene around it are tested without the fixture.
 */
#include "scanner/scanner_scene_handler.h"

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera_driver.h"
#include "engine/core/worker.h"
#include "engine/net/http_service.h"
#include "engine/picture/image.h"
#include "engine/share/share.h"
#include "scanner/scanner_scene.h"
#include "scanner_fixture.h"
#include "support/hostile_server.h"
#include "support/worker_hold.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

using testing::HostTest;
using testing::LocalServer;
using testing::ReadFileBytes;
using testing::RecognitionServer;
using Answer = RecognitionServer::Answer;
using HostCall = std::pair<std::string, std::string>;

// The expected text comes from the same ToJSON the scanner's data type offers, so these
// comparisons fix the values and their order. The literal JSON is spelled out only in the last
// test. An absent sticker id is written there as null.
std::string State(const std::string& state, const std::optional<std::string>& stickerId = {},
                  const std::string& collection = "c1") {
  ScannerStateData data;
  data.currentState = state;
  data.stickerId = stickerId;
  data.collection = collection;
  return data.ToJSON();
}

// Leaves the collection at its default "c1", which has to match the collectionId in Config() and
// OneSticker(). The Init message precedes the configuration, so tests build that one with State
// and an empty collection.
HostCall OnState(const std::string& state, const std::optional<std::string>& stickerId = {}) {
  return {"SCANNER_onState", State(state, stickerId)};
}

// The scanner scene on a device, with the recognition service over HTTPS and the stickers'
// media on a content server.
class ScannerTest : public HostTest {
 protected:
  // Runs before EngineTest::SetUp, since the port and the CA file exist only once the servers have
  // started and Configure needs both.
  void BeforeEngine() override {
    ASSERT_TRUE(recognition_.Start(folder_));
    tone_ = ReadFileBytes(SP_SOURCE_DIR "/tests/data/tone_1s_stereo_22k.mp3");
    // Every path under /files/ returns the same tone, so tone.mp3, both.mp3 and x.mp3 in the
    // configuration differ only by name.
    content_.server().Get(R"(/files/(.+))",
                          [this](const httplib::Request&, httplib::Response& res) {
                            res.set_content(tone_, "audio/mpeg");
                          });
    content_.server().Get("/video.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>video</html>", "text/html");
    });
    ASSERT_GT(content_.Start(), 0);
  }
  // The base class sets the data folder and the development build first; this adds the recognition
  // address and the CA bundle that lets the engine accept the certificate made for the run.
  void Configure(ModuleSettings& settings) override {
    HostTest::Configure(settings);
    settings.recognitionEndpoint = recognition_.BaseAddress();
    settings.caBundle = recognition_.caBundle();
  }
  void SetUp() override {
    HostTest::SetUp();
    BeforeScene();
    engine->scenes().Register("Scanner", BuildScannerScene);
  }
  // A hook for the moment when the engine and its services exist but the scanner scene has not
  // been opened, for example to deny the camera before the scene asks for it.
  virtual void BeforeScene() {}

  std::string Content(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(content_.port()) + path;
  }
  // Seven stickers, one for each way a scan can go: audio, video, web, both audio and video, no
  // media record, an empty media record, and audio without a sticker number. The purchase id "a
  // b&c" is there to need escaping in the web link. Adding a sticker changes the "Scanner with 7
  // objects" line that the setup test expects.
  std::string Config() const {
    return R"({"collectionId":"c1","collectionName":"Test album","mediaDict":{)"
           R"("item-audio":{"sticker_nr":"11","purchase_id":"p11","media":{"audio":{"url":")" +
           Content("/files/tone.mp3") +
           R"("}}},)"
           R"("item-video":{"sticker_nr":"12","media":{"video":{"url":")" +
           Content("/video.html") +
           R"("}}},)"
           R"("item-web":{"sticker_nr":"13","purchase_id":"a b&c","media":{"web":{"url":"https://pages.example/sticker?from=app"}}},)"
           R"("item-both":{"sticker_nr":"14","media":{"video":{"url":"v"},"audio":{"url":")" +
           Content("/files/both.mp3") +
           R"("}}},)"
           R"("item-bare":{"sticker_nr":"15"},)"
           R"("item-empty-media":{"sticker_nr":"16","media":{}},)"
           R"("item-no-number":{"media":{"audio":{"url":")" +
           Content("/files/x.mp3") + R"("}}}}})";
  }

  // Opens the scene through the bridge, as the host does, and waits for the camera.
  void Open(const std::string& config, bool camera = true) {
    // The bridge call only starts the setup; its end is known from the log line. The assertions
    // here leave Open alone, not the calling test, so a failed Open lets the test body go on.
    Bridge::GetInstance()->SCANNER_SetupScene(config);
    ASSERT_TRUE(RunUntil([&] { return Logged("Bridge: SetupScannerSceneAsync: Completed"); }));
    GameObject* object = engine->scenes().FindWithTag("ScannerSceneHandler");
    ASSERT_NE(object, nullptr);
    scanner = object->GetComponent<ScannerSceneHandler>();
    ASSERT_NE(scanner, nullptr);
    // With the camera denied no texture starts to play, and the wait below would run into
    // RunUntil's 20 seconds and fail.
    if (!camera) return;
    // The handler and its texture may both still be null in the first frames, so each is tested
    // before the next is used. A scan started earlier could find no picture to post.
    ASSERT_TRUE(RunUntil([&] {
      auto* handler = scanner->mWebcamTextureHandler.get();
      return handler && handler->webcamTexture && handler->webcamTexture->isPlaying();
    }));
  }
  // Drops the setup's Init and Start messages and its log lines, so later comparisons and counts
  // begin with the scan. The recorded errors are kept, so a check that there are none covers the
  // setup too.
  void OpenAndClear() {
    Open(Config());
    hostCalls.clear();
    logs.clear();
  }
  // Counts state messages alone; web content and analytics calls are also in hostCalls and would
  // shift a plain size.
  size_t StateMessages() const { return CallsOf("SCANNER_onState").size(); }
  bool InState(ScannerState state) const { return scanner->mCurrentState == state; }

  RecognitionServer recognition_;
  // Plain HTTP, unlike the recognition server: media may come over HTTP, while pictures may not be
  // posted that way.
  LocalServer content_{std::make_unique<httplib::Server>()};
  std::string tone_;
  // Borrowed from the scene's object, null until Open has found it, and valid only while that
  // scene lives.
  ScannerSceneHandler* scanner = nullptr;
};

// Init goes out before the configuration is read, hence its empty collection; Start follows with
// "c1". The controller already begins in Init, so the first change is logged as Init to Init and
// is still reported to the host.
TEST_F(ScannerTest, SetupReportsInitWithoutThenStartWithTheCollection) {
  Open(Config());
  const std::vector<HostCall> expected = {{"SCANNER_onState", State("ScannerState_Init", {}, "")},
                                          OnState("ScannerState_Start")};
  EXPECT_EQ(hostCalls, expected);
  EXPECT_TRUE(Logged("Setting state: ScannerState_Init from state: ScannerState_Init"));
  EXPECT_TRUE(Logged("Setting state: ScannerState_Start from state: ScannerState_Init"));
  EXPECT_TRUE(Logged("Scanner with 7 objects"));
  EXPECT_EQ(scanner->mUIAnimator->GetInteger("scan_state"), 0);
  EXPECT_EQ(scanner->mUIAnimator->currentStateName(), "ScannerState_Start");
  // The streamed errors.front() is evaluated only when the expectation fails, that is when the
  // list has an element, so it does not touch an empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ScannerTest, ConfigurationThatDoesNotDecodeLeavesTheScannerWaiting) {
  // The text stops after the colon, so it is not valid JSON. One error is logged, no configuration
  // is kept and the Start message does not come.
  Open("{\"collectionId\":", false);
  const std::vector<HostCall> expected = {{"SCANNER_onState", State("ScannerState_Init", {}, "")}};
  EXPECT_EQ(hostCalls, expected);
  EXPECT_EQ(ErrorsContaining("ScannerSceneHandler: SetGameConfig: "), 1);
  EXPECT_TRUE(InState(ScannerState_Init));
  EXPECT_FALSE(scanner->scannerConfig);
  RunSeconds(0.5);
  scanner->PerformScan();
  RunSeconds(2);
  EXPECT_EQ(recognition_.requests(), 0u) << "a scan starts only from ScannerState_Start";
}

TEST_F(ScannerTest, ConfigurationWithoutStickersFindsNothing) {
  // The server does recognise a sticker here, but the configuration has no mediaDict to look it up
  // in. Each of the three tries therefore ends without a description.
  recognition_.SetAnswers({{200, R"([{"id":"item-audio"}])"}});
  Open(R"({"collectionId":"c1"})");
  EXPECT_TRUE(Logged("Scanner with 0 objects"));
  hostCalls.clear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return LogsContaining("Sticker Found, with No Description") == 3; }));
  // Long enough for the scanner to be back in Start, and for a fourth request to show up in the
  // count below if the tries did not stop at three.
  RunSeconds(2.5);
  EXPECT_TRUE(InState(ScannerState_Start));
  EXPECT_EQ(recognition_.requests(), 3u);
}

struct OutcomeCase {
  const char* name;
  std::string answer;
  std::vector<HostCall> calls;  // after the scan, up to the media being shown
};

class ScanOutcome : public ScannerTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ScanOutcome, HostHearsEachStepInOrder) {
  const OutcomeCase& c = GetParam();
  recognition_.SetAnswers({{200, c.answer}});
  OpenAndClear();
  scanner->PerformScan();
  // Waiting for the expected number of calls and then running on makes the comparison catch
  // surplus messages as well as missing ones.
  ASSERT_TRUE(RunUntil([&] { return hostCalls.size() >= c.calls.size(); }));
  RunSeconds(1.5);  // nothing more comes by itself
  EXPECT_EQ(hostCalls, c.calls);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The address already has a query, so parameters are joined with "&". The sticker parameter
// carries the purchase id "a b&c", escaped to "a+b%26c", and not the sticker number 13. Language
// en and country IT are what applies when a test sets neither.
const std::string kWebLink =
    "https://pages.example/sticker?from=app&sticker=a+b%26c&language=en&country=IT";

// Audio and video stay in their Play state until something closes them. Web goes back to Start by
// itself, and its link is sent between FoundWeb and PlayWeb. For "Nothing" the empty list is
// answered on each try, yet the host hears NotFound once, after the last of them.
INSTANTIATE_TEST_SUITE_P(Scanner, ScanOutcome,
                         ::testing::Values(OutcomeCase{"Audio",
                                                       R"([{"score":90,"id":"item-audio"}])",
                                                       {OnState("ScannerState_Scanning"),
                                                        OnState("ScannerState_FoundAudio", "11"),
                                                        OnState("ScannerState_PlayAudio")}},
                                           OutcomeCase{"Video",
                                                       R"([{"score":90,"id":"item-video"}])",
                                                       {OnState("ScannerState_Scanning"),
                                                        OnState("ScannerState_FoundVideo", "12"),
                                                        OnState("ScannerState_PlayVideo")}},
                                           OutcomeCase{"Web",
                                                       R"([{"score":90,"id":"item-web"}])",
                                                       {OnState("ScannerState_Scanning"),
                                                        OnState("ScannerState_FoundWeb", "13"),
                                                        {"SCANNER_onShowWebContent", kWebLink},
                                                        OnState("ScannerState_PlayWeb"),
                                                        OnState("ScannerState_Start")}},
                                           OutcomeCase{"Nothing",
                                                       "[]",
                                                       {OnState("ScannerState_Scanning"),
                                                        OnState("ScannerState_NotFound"),
                                                        OnState("ScannerState_Start")}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The share label is the collection and the sticker number joined by a comma. Closing takes effect
// within the call: no frame runs between CloseAudioPlayer and the checks that the message is out,
// the player idle and its clip released.
TEST_F(ScannerTest, AudioPlaysUntilTheUserClosesThePlayer) {
  recognition_.SetAnswers({{200, R"([{"id":"item-audio"}])"}});
  OpenAndClear();
  scanner->PerformScan();
  AudioHandler& audio = *scanner->mAudioHandler;
  ASSERT_TRUE(RunUntil([&] { return audio.mAnimator->IsInState(AudioHandler::kPlayingState); }));
  EXPECT_TRUE(InState(ScannerState_PlayAudio));
  EXPECT_EQ(audio.mShareAnalyticTag, "c1,11");
  EXPECT_EQ(audio.mCurrentURL, Content("/files/tone.mp3"));
  EXPECT_EQ(recognition_.requests(), 1u);

  scanner->CloseAudioPlayer();
  EXPECT_EQ(hostCalls.back(), OnState("ScannerState_Start"));
  EXPECT_TRUE(audio.mAnimator->IsInState(AudioHandler::kIdleState));
  EXPECT_FALSE(audio.audioSource->clip());
}

TEST_F(ScannerTest, VideoPageEndsTheVideoAndAnHttpsMessageIsOnlyLogged) {
  recognition_.SetAnswers({{200, R"([{"id":"item-video"}])"}});
  OpenAndClear();
  scanner->PerformScan();
  auto& views = engine->Service<WebViewService>();
  ASSERT_TRUE(RunUntil([&] { return views.Top() && views.Top()->isVisible(); }));
  EXPECT_EQ(views.Top()->url(), Content("/video.html"));
  EXPECT_TRUE(InState(ScannerState_PlayVideo));

  // The view accepts the message in both cases; the scheme decides what it does. Under https it is
  // logged as blocked and the video stays, under uniwebview the same name ends the video at once,
  // without another frame.
  ASSERT_TRUE(views.DeliverPageMessage("https://video_ended"));
  EXPECT_TRUE(Logged("WebViewHandler: Blocking: video_ended Args: {}"));
  EXPECT_TRUE(InState(ScannerState_PlayVideo));

  ASSERT_TRUE(views.DeliverPageMessage("uniwebview://video_ended"));
  EXPECT_TRUE(InState(ScannerState_Start));
  EXPECT_EQ(hostCalls.back(), OnState("ScannerState_Start"));
  EXPECT_FALSE(scanner->mWebViewHandler->webView);
  EXPECT_TRUE(views.Views().empty());
}

// The user's close of the view itself, whether the host's view reports it or the in-process
// model takes it: the view closes, the scanner stays in PlayVideo without a word to the host, and
// its own close button (CloseVideoPlayer) is what returns it to the start.
class ClosedWebView : public ScannerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosedWebView, LeavesTheScannerPlayingUntilTheUserClosesThePlayer) {
  const bool hostView = GetParam();
  auto& views = engine->Service<WebViewService>();
  std::vector<std::string> viewCalls;
  if (hostView) {
    // Only create and destroy are set, because the order and number of those two calls is what the
    // test checks.
    WebViewHost host;
    host.create = [&](int) { viewCalls.push_back("create"); };
    host.destroy = [&](int) { viewCalls.push_back("destroy"); };
    views.SetHost(std::move(host));
  }
  recognition_.SetAnswers({{200, R"([{"id":"item-video"}])"}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_PlayVideo); }));
  ASSERT_TRUE(views.Top());
  // Taken before the view closes, so the two seconds of frames that follow would reveal a state
  // message sent late as well as one sent at once.
  const size_t messages = StateMessages();
  if (hostView)
    views.ReportClosed(views.Top()->id());
  else
    ASSERT_TRUE(views.PressClose());
  RunSeconds(2);
  EXPECT_TRUE(views.Views().empty());
  EXPECT_FALSE(scanner->mWebViewHandler->webView);
  EXPECT_TRUE(InState(ScannerState_PlayVideo));
  EXPECT_EQ(StateMessages(), messages) << "no state until the user closes the player";

  scanner->CloseVideoPlayer();
  EXPECT_EQ(hostCalls.back(), OnState("ScannerState_Start"));
  if (hostView) {
    // The view is destroyed once in total: closing the player afterwards finds no view left and
    // does not ask the host to destroy it again.
    EXPECT_EQ(viewCalls, (std::vector<std::string>{"create", "destroy"}));
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(Scanner, ClosedWebView, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "HostsView" : "InProcessModel";
                         });

struct SelectionCase {
  const char* name;
  std::string answer;
  HostCall found;
};

class ScanSelection : public ScannerTest, public ::testing::WithParamInterface<SelectionCase> {};

// The first state message is Scanning, so waiting for two makes hostCalls[1] the found state. A
// single request shows that the first answer settled the scan.
TEST_P(ScanSelection, FirstKnownIdWinsAndAudioBeforeVideo) {
  recognition_.SetAnswers({{200, GetParam().answer}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return StateMessages() >= 2; }));
  EXPECT_EQ(hostCalls[1], GetParam().found);
  EXPECT_EQ(recognition_.requests(), 1u);
}

// Ids are matched with their case, so "ITEM-VIDEO" does not find "item-video" and the third entry
// wins. Between two known ids the order of the list decides: video comes first in the second case
// although audio is also listed. Audio goes before video only within one sticker's media. A
// sticker without a number is still shown, with a null id.
INSTANTIATE_TEST_SUITE_P(
    Scanner, ScanSelection,
    ::testing::Values(
        SelectionCase{
            "OnlyTheThirdKnown",
            R"([{"score":99,"id":"unknown"},{"score":80,"id":"ITEM-VIDEO"},{"score":70,"id":"item-web"}])",
            OnState("ScannerState_FoundWeb", "13")},
        SelectionCase{"NullEntrySkipped", R"([null,{"id":"item-video"},{"id":"item-audio"}])",
                      OnState("ScannerState_FoundVideo", "12")},
        SelectionCase{"AudioWinsOverVideo", R"([{"id":"item-both"}])",
                      OnState("ScannerState_FoundAudio", "14")},
        SelectionCase{"NoNumber", R"([{"id":"item-no-number"}])",
                      OnState("ScannerState_FoundAudio", std::nullopt)}),
    [](const auto& info) { return std::string(info.param.name); });

// The comma is written even when there is no number to follow it, so the label keeps the form of
// "c1,11" with its second part empty.
TEST_F(ScannerTest, StickerWithoutNumberLabelsTheShareWithATrailingComma) {
  recognition_.SetAnswers({{200, R"([{"id":"item-no-number"}])"}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_PlayAudio); }));
  EXPECT_EQ(scanner->mAudioHandler->mShareAnalyticTag, "c1,");
}

TEST_F(ScannerTest, ThreeFailedTriesEndInNotFound) {
  // Three different failures, each costing one try: an error status, a success whose body is not
  // JSON, and valid JSON that is not a list. None of them changes the state before the tries run
  // out.
  recognition_.SetAnswers({{500, "oops"}, {200, "<html>Bad gateway</html>"}, {200, "null"}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_NotFound); }));
  const std::vector<HostCall> expected = {OnState("ScannerState_Scanning"),
                                          OnState("ScannerState_NotFound")};
  EXPECT_EQ(hostCalls, expected);
  EXPECT_EQ(recognition_.requests(), 3u);
  EXPECT_TRUE(Logged("Post request error! Response Code: 500"));
  EXPECT_TRUE(Logged("HTTP/1.1 500 Internal Server Error"));
  // The host hears the failed request; an answer that is not a list is the service's own.
  const std::vector<std::string> failed = {"POST " + recognition_.BaseAddress() +
                                           "/search: HTTP/1.1 500 Internal Server Error"};
  EXPECT_EQ(Reported(ErrorCode::HttpStatus), failed);
  EXPECT_TRUE(Logged("ScannerSceneHandler: unreadable recognition answer: "));
  EXPECT_EQ(LogsContaining("No sticker found yet. Continue searching"), 1u);
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_Start); }));
  EXPECT_EQ(hostCalls.back(), OnState("ScannerState_Start"));

  // The content type is only a label, so the body is decoded as well to prove that each try posted
  // a real picture, of 640 by 480.
  for (const auto& request : recognition_.received()) {
    EXPECT_EQ(request.contentType, "image/jpeg");
    EXPECT_EQ(request.userAgent, "ZB-Media-Scanner");
    auto picture = DecodeImage(
        std::span(reinterpret_cast<const uint8_t*>(request.body.data()), request.body.size()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 480);
  }
}

// An answer with an id the configuration lacks is reported as NotFound at once, yet the tries go
// on. The first answer gives NotFound and the return to Start, the two empty lists after it give
// the second NotFound and Start. With Scanning in front that makes five messages from three
// requests.
TEST_F(ScannerTest, IdsWithoutDescriptionReportNotFoundAndKeepTrying) {
  recognition_.SetAnswers({{200, R"([{"id":"nobody"}])"}, {200, "[]"}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return StateMessages() >= 5; }));
  RunSeconds(1.5);
  const std::vector<HostCall> expected = {
      OnState("ScannerState_Scanning"), OnState("ScannerState_NotFound"),
      OnState("ScannerState_Start"), OnState("ScannerState_NotFound"),
      OnState("ScannerState_Start")};
  EXPECT_EQ(hostCalls, expected);
  EXPECT_EQ(recognition_.requests(), 3u);
  EXPECT_TRUE(Logged("Sticker Found, with No Description"));
}

// An answer may be as long as the body limit: it is read on the engine's worker, never in a
// frame, so while that worker is busy the frames go on and the scan waits for it.
TEST_F(ScannerTest, TheAnswerIsReadOffTheFrames) {
  recognition_.SetAnswers({{200, R"([{"id":"item-audio"}])"}});
  OpenAndClear();
  // Open at the latest when the test ends, before the engine waits for its worker.
  testing::WorkerHold hold(engine->Service<EngineWorker>());
  scanner->PerformScan();
  HttpService& http = engine->Service<HttpService>();
  // The server has been asked and no request is pending, so the response has arrived and only its
  // reading, held back on the worker, is left.
  ASSERT_TRUE(RunUntil([&] { return recognition_.requests() == 1 && http.Pending() == 0; }));
  for (int i = 0; i < 10; ++i) engine->Frame(1.0 / 30);
  EXPECT_TRUE(InState(ScannerState_Scanning)) << "the answer was taken in a frame";
  hold.Open();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_PlayAudio); }));
}

// A known sticker with no media record ends the scan on the first try, unlike an unknown id or an
// empty record. The extra 2.5 seconds would let further tries reach the server if there were any.
TEST_F(ScannerTest, StickerWithoutMediaEndsTheScan) {
  recognition_.SetAnswers({{200, R"([{"id":"item-bare"}])"}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_NotFound); }));
  RunSeconds(2.5);
  const std::vector<HostCall> expected = {OnState("ScannerState_Scanning"),
                                          OnState("ScannerState_NotFound"),
                                          OnState("ScannerState_Start")};
  EXPECT_EQ(hostCalls, expected);
  EXPECT_EQ(recognition_.requests(), 1u);
  EXPECT_TRUE(Logged("Sticker Found, with No Media"));
}

// The media record exists but is empty, so this counts as a try like an empty list: nothing is
// reported for it, and two more requests follow before NotFound.
TEST_F(ScannerTest, MediaWithNothingToShowCostsATryWithoutAStateChange) {
  recognition_.SetAnswers({{200, R"([{"id":"item-empty-media"}])"}, {200, "[]"}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_NotFound); }));
  const std::vector<HostCall> expected = {OnState("ScannerState_Scanning"),
                                          OnState("ScannerState_NotFound")};
  EXPECT_EQ(hostCalls, expected);
  EXPECT_EQ(recognition_.requests(), 3u);
}

// The second call sets Scanning again and the host hears it twice, which makes four messages:
// Scanning, Scanning, NotFound, Start. A second routine would show as more than the three requests
// of one scan.
TEST_F(ScannerTest, ScanAskedOutsideStartStartsNoSecondRoutine) {
  recognition_.SetAnswers({{200, "[]"}});
  OpenAndClear();
  scanner->PerformScan();
  scanner->PerformScan();
  EXPECT_TRUE(Logged("Setting state: ScannerState_Scanning from state: ScannerState_Scanning"));
  EXPECT_EQ(scanner->mUIAnimator->GetInteger("scan_state"), 1);
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_Start) && StateMessages() == 4; }));
  RunSeconds(2);
  EXPECT_EQ(recognition_.requests(), 3u);
  EXPECT_EQ(StateMessages(), 4u);
}

// The screens change inside PerformScan itself, so the checks right after it need no frame.
// FindPath has to find inactive objects too, since the hidden screens are looked up by the same
// helper.
TEST_F(ScannerTest, ScreensFollowTheState) {
  recognition_.SetAnswers({{200, R"([{"id":"item-web"}])"}});
  OpenAndClear();
  auto active = [&](const char* path) {
    return engine->scenes().FindPath(path)->activeInHierarchy();
  };
  EXPECT_TRUE(active("ScanButton"));
  EXPECT_FALSE(active("FoundScreen"));
  scanner->PerformScan();
  EXPECT_FALSE(active("ScanButton"));
  EXPECT_TRUE(active("ScanningScreen"));
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_FoundWeb); }));
  EXPECT_TRUE(active("FoundScreen"));
  EXPECT_FALSE(active("ScanningScreen"));
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_Start); }));
  EXPECT_TRUE(active("ScanButton"));
  // Reads the card's own flag, because an inactive parent would make activeInHierarchy false even
  // if the card had been left switched on.
  EXPECT_FALSE(engine->scenes().FindPath("AudioHandler/AudioCard")->activeSelf());
  EXPECT_TRUE(engine->Service<WebViewService>().Views().empty());
}

TEST_F(ScannerTest, ShareFromTheScannedStickerSendsItsEvent) {
  std::vector<std::string> shared;
  engine->Service<ShareSheet>().SetHandler(
      [&](const ShareRequest& r) { shared.push_back(r.path); });
  recognition_.SetAnswers({{200, R"([{"id":"item-audio"}])"}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_PlayAudio); }));
  GameObject* button = engine->scenes().FindPath("ShareButton");
  ASSERT_TRUE(button && button->activeInHierarchy());
  ASSERT_TRUE(button->GetComponent<Button>()->Press());
  // The analytics message is sent during the press, whereas the file reaches the share sheet some
  // frames later and has to be waited for.
  EXPECT_EQ(
      CallsOf("onAnalytics"),
      (std::vector<std::string>{
          R"({"category":"media_scanner","action":"share_audio","label":"c1,11","value":0})"}));
  ASSERT_TRUE(RunUntil([&] { return !shared.empty(); }));
  // Only the file name is compared; it comes from the end of the media's address.
  EXPECT_EQ(fs::path(shared[0]).filename(), "tone.mp3");
}

// ---- settings and camera ----

class DeniedCameraScan : public ScannerTest {
 protected:
  // The answer has to be in place before the scene opens and asks for the camera.
  void BeforeScene() override {
    engine->Service<Camera>().virtualCamera().SetPermissionAnswer(false);
  }
};

// The server would name a playable sticker if it were asked, so ending in NotFound with no request
// shows that nothing was posted. Each of the three tries without a picture is still used up.
TEST_F(DeniedCameraScan, ScanWithoutCameraPostsNothingAndUsesItsTries) {
  recognition_.SetAnswers({{200, R"([{"id":"item-audio"}])"}});
  Open(Config(), false);
  RunSeconds(0.5);
  hostCalls.clear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_NotFound); }));
  EXPECT_EQ(recognition_.requests(), 0u);
  EXPECT_EQ(LogsContaining("ScannerSceneHandler: no camera image, nothing posted"), 3u);
  const std::vector<HostCall> expected = {OnState("ScannerState_Scanning"),
                                          OnState("ScannerState_NotFound")};
  EXPECT_EQ(hostCalls, expected);
}

// One of the two texts may be null: a case expects either a plain log line or an error line, and
// the test skips the check for the null one.
struct EndpointCase {
  const char* name;
  bool plainHttp;       // the endpoint's scheme
  bool trustTheServer;  // the CA bundle of the settings
  const char* logged;
  const char* errorLogged;
  ErrorCode reported;  // what the host hears, once a try
};

class RecognitionEndpoint : public ScannerTest, public ::testing::WithParamInterface<EndpointCase> {
 protected:
  void Configure(ModuleSettings& settings) override {
    ScannerTest::Configure(settings);
    if (GetParam().plainHttp)
      settings.recognitionEndpoint = "http" + settings.recognitionEndpoint.substr(5);
    // Without the bundle nothing vouches for the certificate made for the run, so the TLS
    // handshake fails before a request is sent.
    if (!GetParam().trustTheServer) settings.caBundle.clear();
  }
};

TEST_P(RecognitionEndpoint, PicturesGoOnlyToAVerifiedHttpsService) {
  recognition_.SetAnswers({{200, R"([{"id":"item-audio"}])"}});
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_NotFound); }));
  EXPECT_EQ(recognition_.requests(), 0u);
  if (GetParam().logged) {
    EXPECT_EQ(LogsContaining(GetParam().logged), 3u);
  }
  if (GetParam().errorLogged) {
    EXPECT_EQ(ErrorsContaining(GetParam().errorLogged), 3);
  }
  // Three of the expected code and three in all: each try is reported once, and no other kind of
  // error comes with it.
  EXPECT_EQ(Reported(GetParam().reported).size(), 3u);
  EXPECT_EQ(reported.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Scanner, RecognitionEndpoint,
    ::testing::Values(EndpointCase{"UntrustedCertificate", false, false,
                                   "Post request error! Response Code: 0", nullptr, ErrorCode::Tls},
                      EndpointCase{
                          "PlainHttp", true, true, nullptr,
                          "ScannerSceneHandler: the recognition endpoint is not an HTTPS address",
                          ErrorCode::BadArgument}),
    [](const auto& info) { return std::string(info.param.name); });

// The service's answer sends the picture on to plain HTTP: it goes nowhere, every try.
TEST_F(ScannerTest, ARedirectToPlainHttpCarriesNoPicture) {
  // This server would answer with a playable sticker, so following the redirect would end in
  // FoundAudio instead of NotFound. Status 307 keeps the method and body, which means a client
  // that followed it would post the picture again in the clear. The recognition service itself
  // still gets its three requests.
  testing::HostileServer plain(R"([{"id":"item-audio"}])");
  ASSERT_GT(plain.port(), 0);
  recognition_.SetRedirect(plain.Url("/search"));
  OpenAndClear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_NotFound); }));
  EXPECT_EQ(plain.requests(), 0);
  EXPECT_EQ(recognition_.requests(), 3u);
  EXPECT_EQ(LogsContaining("Redirect to plain HTTP refused"), 3u);
  EXPECT_EQ(ErrorsContaining("redirects to plain HTTP; refused"), 3);
  EXPECT_EQ(Reported(ErrorCode::Network).size(), 3u);
}

// A slash already at the end of the endpoint is not doubled, so both ways of writing it in the
// settings work.
TEST(SearchAddress, AddsTheSearchPath) {
  EXPECT_EQ(ScannerSceneHandler::SearchAddress("https://r.example"), "https://r.example/search");
  EXPECT_EQ(ScannerSceneHandler::SearchAddress("https://r.example/v1/"),
            "https://r.example/v1/search");
}

// ---- web links ----

TEST(AppendQueryStringToURL, AddsOneEscapedParameter) {
  struct Case {
    std::string url, param;
    std::optional<std::string> value;
    std::string expected;
  };
  // The separator depends on the address: "?" when it has none, nothing when it ends in "?" or
  // "&", otherwise "&". A parameter already present is kept and the new one added after it. A
  // missing value and an empty one both give "country=". Escaping works on UTF-8 bytes with
  // lowercase hex, so the two bytes of the accented letter become "%c3%a9"; a space becomes "+",
  // and ~-_.()* stay as they are.
  const Case cases[] = {
      {"https://p.example/page", "sticker", "p1", "https://p.example/page?sticker=p1"},
      {"https://p.example/page?", "sticker", "p1", "https://p.example/page?sticker=p1"},
      {"https://p.example/page?a=1", "language", "it", "https://p.example/page?a=1&language=it"},
      {"https://p.example/page?a=1&", "language", "it", "https://p.example/page?a=1&language=it"},
      {"https://p.example/page?sticker=old", "sticker", "new",
       "https://p.example/page?sticker=old&sticker=new"},
      {"https://p.example/p", "sticker", "a b&c", "https://p.example/p?sticker=a+b%26c"},
      {"https://p.example/p", "country", std::nullopt, "https://p.example/p?country="},
      {"https://p.example/p", "country", "", "https://p.example/p?country="},
      {"", "language", "he", "?language=he"},
      {"https://p.example/p", "k y", "caf\xc3\xa9\x01\x7f~-_.()*",
       "https://p.example/p?k+y=caf%c3%a9%01%7f~-_.()*"},
      {"https://p.example/p", "all", "@&;:<>=?\"'/\\!#%+$,{}|^[]`",
       "https://p.example/"
       "p?all=%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ScannerSceneHandler::AppendQueryStringToURL(c.url, c.param, c.value), c.expected);
  }
}

class WebLinkTest : public ScannerTest {};

// Country and language are changed after the scene has opened and before the scan, which shows
// that the link takes the values current when it is built. The logged address ends with the
// sticker, before language and country are added.
TEST_F(WebLinkTest, CarriesTheStickerLanguageAndCountry) {
  recognition_.SetAnswers({{200, R"([{"id":"item-web"}])"}});
  OpenAndClear();
  Bridge::GetInstance()->setCountry("DE");
  LocalizationManager::instance->LoadLocalizedText("he");
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return !CallsOf("SCANNER_onShowWebContent").empty(); }));
  EXPECT_EQ(CallsOf("SCANNER_onShowWebContent")[0],
            "https://pages.example/sticker?from=app&sticker=a+b%26c&language=he&country=DE");
  EXPECT_TRUE(Logged("Web Content: https://pages.example/sticker?from=app&sticker=a+b%26c"));
}

// A sticker of one media record, found by the next scan.
std::string OneSticker(const std::string& media) {
  // The media text must be a complete JSON object; the three closing braces end the sticker, the
  // mediaDict and the configuration.
  return R"({"collectionId":"c1","mediaDict":{"item-one":{"sticker_nr":"17","media":)" + media +
         "}}}";
}

struct RefusedLinkCase {
  const char* name;
  std::string web;  // the sticker's web record
};

class RefusedWebLink : public WebLinkTest, public ::testing::WithParamInterface<RefusedLinkCase> {};

// A page the host's browser would run as script or hand to another app: the host hears the scan
// as for a sticker without a link, and nothing to show.
TEST_P(RefusedWebLink, NeverReachesTheHostAndTheScanGoesOnAsWithoutALink) {
  recognition_.SetAnswers({{200, R"([{"id":"item-one"}])"}});
  Open(OneSticker(R"({"web":)" + GetParam().web + "}"));
  hostCalls.clear();
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return StateMessages() >= 4; }));
  RunSeconds(1.5);
  const std::vector<HostCall> expected = {
      OnState("ScannerState_Scanning"), OnState("ScannerState_FoundWeb", "17"),
      OnState("ScannerState_PlayWeb"), OnState("ScannerState_Start")};
  EXPECT_EQ(hostCalls, expected);
  EXPECT_EQ(ErrorsContaining("ScannerSceneHandler: the web link is not an http or https address"),
            1);
}

// The raw strings use the delimiter j because texts such as alert(1)" contain the characters that
// would end a plain one. The cases include a scheme in mixed case, a leading space and a record
// with no address at all; each gives the same error.
INSTANTIATE_TEST_SUITE_P(
    Scanner, RefusedWebLink,
    ::testing::Values(
        RefusedLinkCase{"Script", R"j({"url":"javascript:alert(document.cookie)"})j"},
        RefusedLinkCase{"ScriptInCapitals", R"j({"url":"JavaScript:alert(1)"})j"},
        RefusedLinkCase{"AppIntent", R"j({"url":"intent://scan/#Intent;scheme=zxing;end"})j"},
        RefusedLinkCase{"LocalFile", R"j({"url":"file:///data/data/app/prefs.xml"})j"},
        RefusedLinkCase{"InlinePage", R"j({"url":"data:text/html,<script>x()</script>"})j"},
        RefusedLinkCase{"SpaceInFront", R"j({"url":" javascript:alert(1)"})j"},
        RefusedLinkCase{"NoAddress", "{}"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same rule for the video page: the host's view is made but never given the address.
TEST_F(ScannerTest, AVideoAddressOtherThanHttpNeverReachesTheHostsView) {
  std::vector<std::string> viewCalls;
  WebViewHost host;
  host.create = [&](int) { viewCalls.push_back("create"); };
  host.load = [&](int, const std::string& url) { viewCalls.push_back("load " + url); };
  engine->Service<WebViewService>().SetHost(std::move(host));
  recognition_.SetAnswers({{200, R"([{"id":"item-one"}])"}});
  Open(OneSticker(R"j({"video":{"url":"javascript:alert(1)"}})j"));
  scanner->PerformScan();
  ASSERT_TRUE(RunUntil([&] { return InState(ScannerState_PlayVideo); }));
  // Gives a load call two frames in which to appear before the host's calls are compared.
  Frames(2);
  EXPECT_EQ(viewCalls, std::vector<std::string>{"create"});
  EXPECT_EQ(ErrorsContaining("WebView: not an http or https address, not loaded: javascript:"), 1);
  EXPECT_TRUE(InState(ScannerState_PlayVideo)) << "the user closes it, as a page that never loads";
}

// ---- the controller on its own ----

TEST(ScannerSceneHandlerAlone, ReportsMissingReferencesAndStillKeepsItsState) {
  ModuleSettings settings;
  std::vector<std::string> errors;
  Logger::SetEnabled(true);
  Logger::SetSink([&](LogLevel level, const std::string& text) {
    if (level == LogLevel::Error) errors.push_back(text);
  });
  {
    // The inner block destroys the engine while the sink and the error list still exist, so errors
    // logged during shutdown are recorded too.
    Engine engine(settings);
    ScannerSceneHandler* handler = nullptr;
    engine.scenes().Register("S", [&](Scene& s) {
      handler = &s.CreateObject("ScannerSceneHandler").AddComponent<ScannerSceneHandler>();
    });
    engine.scenes().LoadScene("S");
    engine.Frame(1.0 / 30);
    // The literal text fixes the JSON form the host reads, including null for no sticker and an
    // empty collection before the configuration. The other tests build their expectations with
    // ToJSON and would not notice a changed key.
    EXPECT_EQ(handler->getCurrentGameState(),
              R"({"currentState":"ScannerState_Init","stickerId":null,"collection":""})");
    handler->SetGameConfig(R"({"collectionId":"solo"})");
    EXPECT_EQ(handler->getCurrentGameState(),
              R"({"currentState":"ScannerState_Start","stickerId":null,"collection":"solo"})");
    handler->PerformScan();  // no camera: three empty tries
    // 120 frames of 1/30 s are four seconds of game time, enough for the three tries and the
    // return from NotFound to Start.
    for (int i = 0; i < 120; ++i) engine.Frame(1.0 / 30);
    EXPECT_EQ(handler->mCurrentState, ScannerState_Start);
  }
  // The sink holds a reference to the local error list, so it has to be removed before the test
  // returns.
  Logger::SetSink(nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"No mWebcamTextureHandler", "No mWebViewHandler",
                                              "No mAudioHandler", "No mUIAnimator"}));
}

}  // namespace
}  // namespace sp
