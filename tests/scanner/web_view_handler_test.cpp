/*
 * Runs WebViewHandler against a page from a local HTTP server and checks where its view lies, when
 * it shows, which page messages ask to close it and how it is destroyed. The fixture starts the
 * server, builds a scene with a container and counts close requests; tests act through the
 * handler, or through WebViewService for page messages and the user's close. The last two groups
 * do without that server: one checks the rectangle arithmetic on a bare engine, the other the
 * logging and debugging settings per build type.
 */
#include "scanner/web_view_handler.h"

#include <gtest/gtest.h>

#include "engine/ui/ui_builder.h"
#include "scanner_fixture.h"

namespace sp {
namespace {

using testing::HostTest;
using testing::LocalServer;

// A page server and the viewer with its container, as the scanner scene lays them out.
class WebViewHandlerTest : public HostTest {
 protected:
  // The server has to be started before PageUrl is used, because the address contains the port it
  // listens on.
  void BeforeEngine() override {
    pages_.server().Get("/video.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>video</body></html>", "text/html");
    });
    ASSERT_GT(pages_.Start(), 0);
  }
  void SetUp() override {
    HostTest::SetUp();
    // This builder fills container and handler when the scene is loaded. Both pointers are of no
    // use once another scene has replaced this one.
    engine->scenes().Register("Viewer", [this](Scene& s) {
      GameObject& canvas = MakeCanvas(s, "Canvas");
      // Distance from the top, height and side margin: 1080 - 2 * 40 gives the 1000 px width of
      // kContainer, and FullRect makes the container as large as the panel.
      GameObject& panel = MakeRectObject(canvas, "Panel", TopRect(200, 1200, 40));
      container = MakeRectObject(panel, "VideoContainer", FullRect()).GetComponent<RectTransform>();
      handler = &s.CreateObject("WebViewHandler").AddComponent<WebViewHandler>();
      handler->container = container;
      handler->OnPlayerWantsClose = [this] { ++closeRequests; };
    });
    engine->scenes().LoadScene("Viewer");
    engine->Frame(1.0 / 30);
  }
  std::string PageUrl() const {
    return "http://127.0.0.1:" + std::to_string(pages_.port()) + "/video.html";
  }
  // Opens the page, waits for loading to end and runs one more frame so that the handler can
  // react. Returns null if no view was made; the pointer must not be used after the view is
  // closed.
  WebView* OpenAndLoad() {
    handler->ShowWebview(PageUrl());
    WebView* view = handler->webView.get();
    if (!view) return nullptr;
    RunUntil([&] { return !view->isLoading(); });
    Frames(1);
    return view;
  }
  WebViewService& views() { return engine->Service<WebViewService>(); }

  LocalServer pages_{std::make_unique<httplib::Server>()};
  RectTransform* container = nullptr;
  WebViewHandler* handler = nullptr;
  int closeRequests = 0;
};

// The container: 1000 x 1200 px, 200 px below the top edge, centred, on a 1080 x 1920 screen.
const ViewRect kContainer{40, 200, 1000, 1200};

TEST_F(WebViewHandlerTest, PageShowsOnceLoadedOverTheContainerWithAClearBackground) {
  EXPECT_TRUE(views().allowAutoPlay);
  EXPECT_EQ(WebViewHandler::ScreenRectOf(*container), kContainer);

  handler->ShowWebview(PageUrl());
  WebView* view = handler->webView.get();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->url(), PageUrl());
  EXPECT_FALSE(view->isVisible()) << "hidden until the page has loaded";
  EXPECT_EQ(view->frame(), kContainer);
  // A reference frame ties the view to the container; it is dropped while the view covers a
  // display turned sideways.
  EXPECT_TRUE(view->hasReferenceFrame());
  EXPECT_EQ(view->alpha, 1);
  EXPECT_EQ(view->backgroundColor, (Color{1, 1, 1, 0}));

  ASSERT_TRUE(RunUntil([&] { return view->isVisible(); }));
  EXPECT_EQ(view->transition(), 1) << "shown at once, not faded in";
  EXPECT_EQ(view->statusCode(), 200);
  EXPECT_EQ(views().Views().size(), 1u);
}

TEST_F(WebViewHandlerTest, TurningSidewaysCoversTheDisplayAndUprightTheContainerAgain) {
  WebView* view = OpenAndLoad();
  ASSERT_NE(view, nullptr);
  engine->SetScreenSize(1920, 1080);
  Frames(1);
  EXPECT_FALSE(view->hasReferenceFrame());
  EXPECT_EQ(view->frame(), (ViewRect{0, 0, 1920, 1080}));

  engine->SetScreenSize(1080, 1920);
  Frames(1);
  EXPECT_TRUE(view->hasReferenceFrame());
  EXPECT_EQ(view->frame(), kContainer);
}

TEST_F(WebViewHandlerTest, OpenedSidewaysCoversTheContainerUntilTheNextTurn) {
  engine->SetScreenSize(1920, 1080);
  Frames(1);
  WebView* view = OpenAndLoad();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->hasReferenceFrame());
  // The turn came before the view existed, so the view keeps to the container as fitted to this
  // screen: at scale 1080 / 1920 = 0.5625 that is {678.75, 112.5, 562.5, 675}.
  EXPECT_EQ(view->frame(), WebViewHandler::ScreenRectOf(*container));
  engine->SetScreenSize(1080, 1920);
  Frames(1);
  EXPECT_EQ(view->frame(), kContainer);
}

TEST_F(WebViewHandlerTest, OnlyTheOwnSchemesVideoEndedAsksToClose) {
  WebView* view = OpenAndLoad();
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* message;
    int closeRequests;
    const char* logged;
  };
  // The scheme is matched without regard to case and a trailing slash is ignored, so the last two
  // rows both count. The https message is refused with a log line that lists its arguments as
  // JSON; the http one and the unknown command are dropped without that line. The close counts are
  // running totals.
  const Case cases[] = {
      {"https://video_ended?at=12&why=end", 0,
       "WebViewHandler: Blocking: video_ended Args: {\"at\":\"12\",\"why\":\"end\"}"},
      {"uniwebview://video_paused", 0, nullptr},
      {"http://video_ended", 0, nullptr},
      {"UniWebView://video_ended/", 1, nullptr},
      {"uniwebview://video_ended", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Without this the blocking line of the first row would still be found in the later ones.
    logs.clear();
    ASSERT_TRUE(views().DeliverPageMessage(c.message));
    EXPECT_EQ(closeRequests, c.closeRequests);
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged));
    } else {
      EXPECT_FALSE(Logged("WebViewHandler: Blocking"));
    }
  }
  handler->OnPlayerWantsClose = nullptr;
  ASSERT_TRUE(views().DeliverPageMessage("uniwebview://video_ended"));
  EXPECT_EQ(closeRequests, 2) << "without a callback the message is dropped";
}

TEST_F(WebViewHandlerTest, UsersCloseForgetsTheViewAndALaterCloseDoesNothing) {
  WebView* view = OpenAndLoad();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(views().PressClose());
  // The user's close goes through the service, not the handler, which must still let go of its
  // view; otherwise CloseWebview below would act on a closed one.
  EXPECT_FALSE(handler->webView);
  EXPECT_TRUE(views().Views().empty());
  handler->CloseWebview();
  EXPECT_TRUE(errors.empty());
}

TEST_F(WebViewHandlerTest, CloseAndSceneUnloadDestroyTheView) {
  WebView* view = OpenAndLoad();
  ASSERT_NE(view, nullptr);
  handler->CloseWebview();
  EXPECT_FALSE(handler->webView);
  EXPECT_TRUE(views().Views().empty());

  handler->ShowWebview(PageUrl());
  ASSERT_TRUE(handler->webView);
  // No frame has run since ShowWebview, so the view must go even while it is still opening. The
  // handler goes with its scene, so from here on the checks ask the service alone.
  engine->scenes().LoadScene("HostStart");
  EXPECT_TRUE(Logged("WebViewHandler: OnDestroy"));
  EXPECT_TRUE(views().Views().empty());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(WebViewHandlerTest, ASecondPageReplacesTheFirst) {
  handler->ShowWebview(PageUrl());
  handler->ShowWebview(PageUrl());
  EXPECT_EQ(views().Views().size(), 1u);
}

TEST(ScreenRectOf, FollowsAnchorsPivotsAndTheScreenSize) {
  ModuleSettings settings;
  Engine engine(settings);
  engine.scenes().Register("R", [](Scene&) {});
  engine.scenes().LoadScene("R");
  Scene& scene = *engine.scenes().activeScene();
  GameObject& canvas = MakeCanvas(scene, "Canvas");
  GameObject& band = MakeRectObject(canvas, "Band", BottomRect(100, 400, 40));
  GameObject& box = MakeRectObject(band, "Box", {{1, 0}, {1, 0}, {-10, 20}, {200, 100}});
  box.GetComponent<RectTransform>()->pivot = {1, 0};
  // The band spans x 40..1040 and, from the bottom, 100..500; the box's bottom right corner sits
  // 10 px left of and 20 px above the band's bottom right corner.
  EXPECT_EQ(WebViewHandler::ScreenRectOf(*band.GetComponent<RectTransform>()),
            (ViewRect{40, 1420, 1000, 400}));
  // Right edge 1040 - 10 = 1030, so x is 1030 - 200 = 830; the bottom is 100 + 20 = 120 px up, so
  // y is 1920 - 120 - 100 = 1700.
  EXPECT_EQ(WebViewHandler::ScreenRectOf(*box.GetComponent<RectTransform>()),
            (ViewRect{830, 1700, 200, 100}));
  engine.SetScreenSize(540, 960);
  EXPECT_EQ(WebViewHandler::ScreenRectOf(*band.GetComponent<RectTransform>()),
            (ViewRect{20, 710, 500, 200}));
  // Away from 9:16 the canvas is fitted, not stretched: on 1920 x 1080 it is 607.5 px wide,
  // centred; a safe-area inset moves it with the interface.
  engine.SetScreenSize(1920, 1080);
  // Scale 0.5625 applies to the upright numbers: 40 becomes 22.5, 1420 becomes 798.75, 1000
  // becomes 562.5 and 400 becomes 225. The free width is split evenly: (1920 - 607.5) / 2 =
  // 656.25.
  EXPECT_EQ(WebViewHandler::ScreenRectOf(*band.GetComponent<RectTransform>()),
            (ViewRect{656.25f + 22.5f, 798.75f, 562.5f, 225}));
  engine.SetScreenSize(1080, 1920);
  engine.SetSafeAreaInsets({0, 120, 0, 0});
  const ViewRect inset = WebViewHandler::ScreenRectOf(*band.GetComponent<RectTransform>());
  EXPECT_GT(inset.y, 1420);
  EXPECT_LT(inset.width, 1000);
}

struct BuildCase {
  const char* name;
  bool development;
  WebViewLogLevel logLevel;
  bool debugging;
};

class WebViewBuild : public testing::EngineTest, public ::testing::WithParamInterface<BuildCase> {
 protected:
  void Configure(ModuleSettings& s) override { s.developmentBuild = GetParam().development; }
};

TEST_P(WebViewBuild, OnlyADebugBuildLogsVerboselyAndAllowsRemoteDebugging) {
  engine->scenes().Register("V",
                            [](Scene& s) { s.CreateObject("W").AddComponent<WebViewHandler>(); });
  engine->scenes().LoadScene("V");
  Frames(1);
  auto* handler = engine->scenes().FindPath("W")->GetComponent<WebViewHandler>();
  // Whether this page loads does not matter: the settings are read straight after opening.
  handler->ShowWebview("http://127.0.0.1:1/none");
  auto& service = engine->Service<WebViewService>();
  EXPECT_EQ(service.logLevel, GetParam().logLevel);
  EXPECT_EQ(service.webContentsDebugging, GetParam().debugging);
}

INSTANTIATE_TEST_SUITE_P(Scanner, WebViewBuild,
                         ::testing::Values(BuildCase{"Debug", true, WebViewLogLevel::Verbose, true},
                                           BuildCase{"Release", false, WebViewLogLevel::Critical,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
