/*
 * Tests web views end to end: parsing the messages a page sends, loading pages, raising events,
 * and placing, showing and closing a view. The view tests run against a real HTTP server on the
 * local machine, and their handlers write each page event as a line of text in a shared journal
 * that is compared with the expected lines. Events are raised from the frame loop, so a test
 * starts something, runs frames and then looks. Later fixtures hand the views to a host made of
 * callbacks, and a last parameterized suite runs the same expectations with and without a host.
 */
#include "engine/net/web_view.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/engine_fixture.h"
#include "support/local_net.h"

namespace sp {
namespace {

using testing::ClosedPort;

using namespace std::chrono_literals;
using testing::EngineTest;
using testing::LocalServer;

// ---- messages ----

struct MessageCase {
  const char* url;
  const char* scheme;
  const char* path;
  // Expected pairs in the order the URL gives them, with a repeated key appearing once.
  std::vector<std::pair<std::string, std::string>> args;
};

class MessageParse : public ::testing::TestWithParam<MessageCase> {};

// The parsed arguments are copied into a vector of pairs before comparing, so the check covers
// their order as well as their content.
TEST_P(MessageParse, SplitsSchemePathAndArguments) {
  const MessageCase& c = GetParam();
  std::optional<WebViewMessage> m = ParseWebViewMessage(c.url);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->rawMessage, c.url);
  EXPECT_EQ(m->scheme, c.scheme);
  EXPECT_EQ(m->path, c.path);
  std::vector<std::pair<std::string, std::string>> args(m->args.begin(), m->args.end());
  EXPECT_EQ(args, c.args);
}

// The cases fix the corner rules: the scheme is lowercased, a trailing slash and the #fragment are
// dropped, and "//" is optional, as in mailto. In the "say" query, "flag" without "=" gets an
// empty value, "=x" gets an empty key, the empty piece in "&&" is skipped, the second k replaces
// the decoded "=&" with "last", and the broken escape %zz is kept as written.
INSTANTIATE_TEST_SUITE_P(
    Urls, MessageParse,
    ::testing::Values(
        MessageCase{"uniwebview://video_ended", "uniwebview", "video_ended", {}},
        MessageCase{"uniwebview://video_ended?x=1", "uniwebview", "video_ended", {{"x", "1"}}},
        MessageCase{"UniWebView://video_ended/?", "uniwebview", "video_ended", {}},
        MessageCase{"https://example.com/a/b?q=1&r=two%20words&s=a+b#top",
                    "https",
                    "example.com/a/b",
                    {{"q", "1"}, {"r", "two words"}, {"s", "a b"}}},
        MessageCase{"uniwebview://say?flag&=x&&k=%3D%26&k=last&bad=%zz",
                    "uniwebview",
                    "say",
                    {{"flag", ""}, {"", "x"}, {"k", "last"}, {"bad", "%zz"}}},
        MessageCase{"mailto:someone@example.com", "mailto", "someone@example.com", {}},
        MessageCase{"uniwebview://p%2Fq%20r", "uniwebview", "p/q r", {}}));

TEST(WebViewMessageParse, RefusesTextWithoutAScheme) {
  // Three of these have no colon at all, "://x" has an empty scheme, "1abc" starts with a digit
  // and "a b" contains a space.
  for (const char* bad : {"", "video_ended", "://x", "1abc://x", "a b://x", "/path?x=1"})
    EXPECT_FALSE(ParseWebViewMessage(bad)) << bad;
}

TEST(WebViewMessageParse, ArgumentsAsText) {
  // The JSON keeps the order of the URL, so b comes before a. The value 2 stays a string, and the
  // quotes inside a value are escaped.
  EXPECT_EQ(ParseWebViewMessage("uniwebview://m?b=2&a=\"1\"")->ArgsText(),
            R"({"b":"2","a":"\"1\""})");
  EXPECT_EQ(ParseWebViewMessage("uniwebview://m")->ArgsText(), "{}");
}

// ---- views ----

class WebViewTest : public EngineTest {
 protected:
  // The base set-up comes first because the scene calls below need its engine. The routes are
  // registered before the server starts, and the scene must be loaded because NewView puts its
  // objects into the active one.
  void SetUp() override {
    EngineTest::SetUp();
    server_.server().Get("/video", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>video</html>", "text/html");
    });
    server_.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>not here</html>", "text/html");
    });
    port_ = server_.Start();
    ASSERT_GT(port_, 0);
    engine->scenes().Register("S", [](Scene&) {});
    engine->scenes().LoadScene("S");
  }
  // The engine side is torn down before the server stops, so the server is still there for a load
  // that a test left under way.
  void TearDown() override {
    EngineTest::TearDown();
    server_.Stop();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Adds a view to a new object and wires its page events to the journal. The object owns the
  // view, so the reference is good until that object is destroyed. The handlers capture the
  // fixture, which lets several views write to the same journal.
  WebView& NewView(const std::string& name = "WebView") {
    GameObject& o = engine->scenes().activeScene()->CreateObject(name);
    WebView& v = o.AddComponent<WebView>();
    v.onPageStarted.push_back(
        [this](const std::string& url) { journal.push_back("started " + url); });
    v.onPageFinished.push_back([this](long status, const std::string& url) {
      journal.push_back("finished " + std::to_string(status) + " " + url);
    });
    v.onPageErrorReceived.push_back([this](int code, const std::string& message) {
      journal.push_back("error " + std::to_string(code) + " " + message);
    });
    return v;
  }
  // Frames paced to real time (answers arrive in real time); false after 10 s.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      // The deadline uses the steady clock, so a change of the system time can't shorten or
      // stretch the wait.
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->Frame(1.0 / 60);
      // Yields for a moment so the local server can answer. Game time still moves by 1/60 s a
      // round, however long the round really takes.
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Matches the start of an entry, so "finished" finds a finished page with whatever status, while
  // "finished 404" finds just that one.
  bool Contains(const std::string& prefix) const {
    for (auto& j : journal)
      if (j.starts_with(prefix)) return true;
    return false;
  }

  LocalServer server_{std::make_unique<httplib::Server>()};
  int port_ = 0;
  // Page events in the order they were raised, shared by the views that NewView makes.
  std::vector<std::string> journal;
};

TEST_F(WebViewTest, PageFinishedFiresWhenThePageArrived) {
  WebView& v = NewView();
  v.Load(Url("/video"));
  EXPECT_TRUE(v.isLoading());
  EXPECT_TRUE(journal.empty());  // events come from the frame loop, after the handlers are set
  ASSERT_TRUE(FramesUntil([&] { return !v.isLoading(); }));
  EXPECT_EQ(journal, (std::vector<std::string>{"started " + Url("/video"),
                                               "finished 200 " + Url("/video")}));
  EXPECT_EQ(v.statusCode(), 200);
  EXPECT_EQ(v.pageText(), "<html>video</html>");
  EXPECT_FALSE(v.isVisible());  // showing is the owner's business
}

// An HTTP error status is still an answer: the page finishes with 404 and its body is kept. The
// error event is for loads that got no answer or were refused.
TEST_F(WebViewTest, NotFoundPageStillFinishes) {
  WebView& v = NewView();
  v.Load(Url("/gone"));
  ASSERT_TRUE(FramesUntil([&] { return !v.isLoading(); }));
  EXPECT_EQ(journal.back(), "finished 404 " + Url("/gone"));
  EXPECT_EQ(v.pageText(), "<html>not here</html>");
}

// Nothing listens on the port, so the load starts and then fails with -1. The status stays 0
// because no HTTP response ever came.
TEST_F(WebViewTest, RefusedConnectionReportsAnError) {
  WebView& v = NewView();
  std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/video";
  v.Load(url);
  ASSERT_TRUE(FramesUntil([&] { return !v.isLoading(); }));
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_TRUE(journal[1].starts_with("error -1 ")) << journal[1];
  EXPECT_FALSE(Contains("finished"));
  EXPECT_EQ(v.statusCode(), 0);
}

// A refused address never counts as loading and raises no "started". The error event with code -2
// comes in the next frame, and the engine's error log gets its own line. The empty address is
// refused the same way.
TEST_F(WebViewTest, OnlyHttpAndHttpsLoad) {
  WebView& v = NewView();
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x", "",
                          "intent://scan/#Intent;end"}) {
    // Both lists are emptied for each address, because the checks below expect exactly one entry
    // in each.
    journal.clear();
    errors.clear();
    v.Load(url);
    EXPECT_FALSE(v.isLoading());
    Frames(1);
    ASSERT_EQ(journal.size(), 1u) << url;
    EXPECT_EQ(journal[0], std::string("error -2 Unsupported URL: ") + url);
    EXPECT_EQ(errors,
              std::vector<std::string>{
                  std::string("WebView: not an http or https address, not loaded: ") + url});
  }
}

// The second Load comes before a frame has run. The first page's answer must not surface later,
// even though the server may still send it.
TEST_F(WebViewTest, NewLoadReplacesTheOneUnderWay) {
  WebView& v = NewView();
  v.Load(Url("/gone"));
  v.Load(Url("/video"));
  ASSERT_TRUE(FramesUntil([&] { return !v.isLoading(); }));
  EXPECT_EQ(journal.back(), "finished 200 " + Url("/video"));
  EXPECT_FALSE(Contains("finished 404"));
}

// The view is destroyed before its first frame, so even "started" is still pending and must be
// dropped. The 30 frames give a late answer the chance to show up.
TEST_F(WebViewTest, DestroyedWhileLoadingRaisesNothing) {
  WebView& v = NewView();
  v.Load(Url("/video"));
  engine->Destroy(v.gameObject());
  Frames(30);
  EXPECT_TRUE(journal.empty());
}

// The service sends a message to the view made last, while calling DeliverPageMessage on a view
// reaches that view whether or not it is on top. Text that doesn't parse is logged and reaches no
// handler.
TEST_F(WebViewTest, MessagesReachTheViewOnTop) {
  WebView& first = NewView("First");
  WebView& second = NewView("Second");
  std::vector<std::string> got;
  for (WebView* v : {&first, &second})
    v->onMessageReceived.push_back([&got, v](const WebViewMessage& m) {
      got.push_back(v->gameObject().name + " " + m.scheme + " " + m.path + " " + m.ArgsText());
    });
  auto& views = engine->Service<WebViewService>();
  EXPECT_EQ(views.Top(), &second);
  EXPECT_TRUE(views.DeliverPageMessage("uniwebview://video_ended?x=1"));
  first.DeliverPageMessage("https://example.com/next");
  first.DeliverPageMessage("no scheme here");
  EXPECT_EQ(got, (std::vector<std::string>{"Second uniwebview video_ended {\"x\":\"1\"}",
                                           "First https example.com/next {}"}));
  EXPECT_TRUE(Logged("WebView: not a message: no scheme here"));

  // Destroying the top view uncovers the one below at once, without a frame in between. With no
  // views left, the service answers false to both a message and a close.
  engine->Destroy(second.gameObject());
  EXPECT_EQ(views.Top(), &first);
  engine->Destroy(first.gameObject());
  EXPECT_FALSE(views.DeliverPageMessage("uniwebview://video_ended"));
  EXPECT_FALSE(views.PressClose());
}

// The first handler destroys the view while its handler list is being walked. The walk must stop
// there, so the second handler doesn't run and calls stays at 1.
TEST_F(WebViewTest, MessageHandlerMayDestroyTheView) {
  WebView& v = NewView();
  int calls = 0;
  v.onMessageReceived.push_back([&](const WebViewMessage&) {
    ++calls;
    engine->Destroy(v.gameObject());
  });
  v.onMessageReceived.push_back([&](const WebViewMessage&) { ++calls; });
  Ref<WebView> ref(&v);
  engine->Service<WebViewService>().DeliverPageMessage("uniwebview://video_ended");
  EXPECT_FALSE(ref);
  EXPECT_EQ(calls, 1);
  // Steps the engine once more to show that it keeps running after a view went away inside its own
  // event.
  Frames(1);
}

TEST_F(WebViewTest, CloseRequestClosesUnlessTheOwnerRefuses) {
  WebView& v = NewView();
  Ref<WebView> ref(&v);
  bool allow = false;
  int asked = 0;
  v.onShouldClose = [&] {
    ++asked;
    return allow;
  };
  // True means that a view took the press, not that it closed: the owner refused here and the view
  // is still alive.
  EXPECT_TRUE(engine->Service<WebViewService>().PressClose());
  EXPECT_TRUE(ref);
  allow = true;
  v.RequestClose();
  // The reference goes empty as soon as the owner agrees, while the service's list is checked
  // after a frame.
  EXPECT_FALSE(ref);
  EXPECT_EQ(asked, 2);
  Frames(1);
  EXPECT_TRUE(engine->Service<WebViewService>().Views().empty());
}

// The event compares shapes, not sizes. Going to 1080x1800 keeps the height above the width, so
// nothing is raised; 1920x1080 raises Landscape once although two frames run, and 1080x1920 raises
// Portrait.
TEST_F(WebViewTest, OrientationEventOnlyWhenTheShapeTurns) {
  WebView& v = NewView();
  std::vector<ScreenOrientation> turns;
  v.onOrientationChanged.push_back([&](ScreenOrientation o) { turns.push_back(o); });
  Frames(1);
  engine->SetScreenSize(1080, 1800);  // still upright
  Frames(1);
  engine->SetScreenSize(1920, 1080);
  Frames(2);
  engine->SetScreenSize(1080, 1920);
  Frames(1);
  EXPECT_EQ(turns, (std::vector<ScreenOrientation>{ScreenOrientation::Landscape,
                                                   ScreenOrientation::Portrait}));
}

TEST_F(WebViewTest, FrameFollowsItsReferenceUntilSetByHand) {
  WebView& v = NewView();
  ViewRect container{40, 200, 1000, 900};
  // The callback is asked right away, as the next check runs without a frame, and again in later
  // frames, which is how the height goes from 900 to 1200.
  v.SetReferenceFrame([&]() -> std::optional<ViewRect> { return container; });
  EXPECT_EQ(v.frame(), container);
  container.height = 1200;
  Frames(1);
  EXPECT_EQ(v.frame().height, 1200);

  engine->SetScreenSize(1920, 1080);
  // Setting a frame by hand drops the reference, so the container's new height of 10 has no effect
  // afterwards.
  v.SetFrame(v.FullDisplay());
  EXPECT_FALSE(v.hasReferenceFrame());
  container.height = 10;
  Frames(1);
  EXPECT_EQ(v.frame(), (ViewRect{0, 0, 1920, 1080}));

  // A reference that has no rectangle to give leaves the last frame in place instead of emptying
  // it.
  v.SetReferenceFrame([]() -> std::optional<ViewRect> { return std::nullopt; });
  EXPECT_EQ(v.frame(), (ViewRect{0, 0, 1920, 1080}));  // nothing to follow yet
}

// Either a true first argument or an edge makes the change animated; without both it happens at
// once. Show returns false when the view is already showing.
TEST_F(WebViewTest, ShowAtOnceOrAnimatedInGameTime) {
  WebView& v = NewView();
  EXPECT_TRUE(v.Show(false, WebViewTransitionEdge::None, 0.4f));
  EXPECT_TRUE(v.isVisible());
  EXPECT_EQ(v.transition(), 1);
  EXPECT_FALSE(v.Show());

  EXPECT_TRUE(v.Hide(true, WebViewTransitionEdge::None, 0.4f));
  // Half of the 0.4 s fade has passed, so the transition is 1 - 0.2/0.4 = 0.5. The view counts as
  // visible until the fade has ended.
  Frames(1, 0.2);
  EXPECT_TRUE(v.isVisible());
  EXPECT_NEAR(v.transition(), 0.5, 1e-6);
  Frames(1, 0.2);
  EXPECT_FALSE(v.isVisible());

  // The edge alone animates this one: the view is visible from the start with the transition at 0.
  // Three frames make 0.6 s, more than the 0.4 s asked for, and the value stops at 1.
  EXPECT_TRUE(v.Show(false, WebViewTransitionEdge::Bottom, 0.4f));
  EXPECT_TRUE(v.isVisible());
  EXPECT_EQ(v.transition(), 0);
  Frames(3, 0.2);
  EXPECT_EQ(v.transition(), 1);
}

// ---- the host's web views ----

class HostWebViewTest : public WebViewTest {
 protected:
  // Installs a host that does no real work and writes each call down as text. It is set before a
  // test makes its views, so they are created through it.
  void SetUp() override {
    WebViewTest::SetUp();
    WebViewHost host;
    // Each callback holds its own copy of this lambda, which is why it may be a local. It points
    // at the fixture, so calls must outlive the host.
    auto note = [this](std::string text) { calls.push_back(std::move(text)); };
    host.create = [note](int v) { note("create " + std::to_string(v)); };
    host.load = [note](int v, const std::string& url) {
      note("load " + std::to_string(v) + " " + url);
    };
    // Coordinates are cut to whole numbers to keep the recorded text plain.
    host.place = [note](int v, const ViewRect& r) {
      note("place " + std::to_string(v) + " " + std::to_string(int(r.x)) + " " +
           std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + " " +
           std::to_string(int(r.height)));
    };
    host.show = [note](int v) { note("show " + std::to_string(v)); };
    host.hide = [note](int v) { note("hide " + std::to_string(v)); };
    host.destroy = [note](int v) { note("destroy " + std::to_string(v)); };
    service().SetHost(std::move(host));
  }
  WebViewService& service() { return engine->Service<WebViewService>(); }
  // What the module asked of the host, in order. The journal, in contrast, holds what the views
  // told their owners.
  std::vector<std::string> calls;
};

TEST_F(HostWebViewTest, TheHostDoesTheViewAndItsReportsRaiseTheEvents) {
  WebView& view = NewView();
  const int id = view.id();
  std::vector<std::string> messages;
  view.onMessageReceived.push_back(
      [&](const WebViewMessage& m) { messages.push_back(m.scheme + " " + m.path); });
  view.SetFrame({10, 20, 300, 400});
  view.Load("https://pages.example/video.html");  // the host loads it, not the module
  engine->Frame(1.0 / 60);
  EXPECT_TRUE(view.isVisible() == false);
  EXPECT_EQ(journal, std::vector<std::string>{"started https://pages.example/video.html"});

  // Reports come from the host's threads and are handled in the view's update.
  std::thread([&] {
    // These reports only queue up. The thread is joined before the journal is counted, so the
    // unchanged size of 1 proves that nothing is raised until the next frame. The id + 7 report
    // matches no view and is dropped.
    service().ReportPageFinished(id, 200, "https://pages.example/video.html");
    service().ReportMessage(id, "uniwebview://video_ended");
    service().ReportMessage(id + 7, "uniwebview://not_for_this_view");
  }).join();
  EXPECT_EQ(journal.size(), 1u);
  engine->Frame(1.0 / 60);
  EXPECT_EQ(journal.back(), "finished 200 https://pages.example/video.html");
  EXPECT_EQ(view.statusCode(), 200);
  EXPECT_EQ(messages, std::vector<std::string>{"uniwebview video_ended"});
  view.Show();
  engine->Frame(1.0 / 60);  // the same rectangle is not sent again
  view.Hide();
  // A failure reported after the page finished, on a hidden view, still raises the error event.
  service().ReportPageFailed(id, -1, "offline");
  engine->Frame(1.0 / 60);
  EXPECT_EQ(journal.back(), "error -1 offline");
  const std::string n = std::to_string(id);
  // The rectangle was set before the load but is placed after it, in the frame update. It is
  // placed once although several frames ran, and hiding the view doesn't destroy it.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "create " + n, "load " + n + " https://pages.example/video.html",
                       "place " + n + " 10 20 300 400", "show " + n, "hide " + n}));
}

TEST_F(HostWebViewTest, TiedViewIsPlacedAgainWhenItsReferenceMovesAndClosesOnTheUsersClose) {
  WebView& view = NewView();
  const int id = view.id();
  ViewRect where{0, 0, 100, 100};
  // The callback reads the local by reference, so changing the rectangle below moves the view.
  // Three frames run, but the host gets two placements because the third finds nothing changed.
  view.SetReferenceFrame([&] { return std::optional<ViewRect>(where); });
  engine->Frame(1.0 / 60);
  where = {0, 0, 1920, 1080};  // turned to landscape, say
  engine->Frame(1.0 / 60);
  engine->Frame(1.0 / 60);
  bool asked = false;
  view.onShouldClose = [&] {
    asked = true;
    return true;
  };
  // A close made on the host's side goes through onShouldClose like one asked for in the game. As
  // the owner agrees, the view is removed and the host is told to destroy its own.
  service().ReportClosed(id);
  engine->Frame(1.0 / 60);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(service().Views().empty());
  service().ReportMessage(id, "uniwebview://late");  // for a view that is gone: dropped
  engine->Frame(1.0 / 60);
  const std::string n = std::to_string(id);
  EXPECT_EQ(calls, (std::vector<std::string>{"create " + n, "place " + n + " 0 0 100 100",
                                             "place " + n + " 0 0 1920 1080", "destroy " + n}));
}

TEST_F(HostWebViewTest, ClearingTheHostDestroysItsViewsAndNewOnesAreModelsAgain) {
  WebView& hosted = NewView();
  // The host hears "destroy" during this call, while the service's list is checked after a frame.
  // Views made afterwards load pages through the module itself, so calls stays at the one create
  // and the one destroy.
  service().ClearHost();
  EXPECT_EQ(calls.back(), "destroy " + std::to_string(hosted.id()));
  engine->Frame(1.0 / 60);
  EXPECT_TRUE(service().Views().empty());
  WebView& model = NewView("Model");
  model.Load(Url("/video"));
  ASSERT_TRUE(FramesUntil([&] { return Contains("finished"); }));
  EXPECT_EQ(calls.size(), 2u);  // nothing more reached the host
}

// ---- what every driver does alike ----

// The page and the user, as each driver has them: the model GETs its page from the local server
// and hears the host simulator's message and close on the view; the host's views hear the host's
// reports.
struct WebViewDriverCase {
  // Also becomes the last part of the test's name, so it has to be unique and made of letters and
  // digits.
  const char* name;
  // Runs before a view is made. The entries are plain function pointers, so the lambdas in the
  // table can't capture and get what they need as arguments.
  void (*install)(WebViewService&);
  // A page that loads, and one whose load gets no answer; `port` is the local server's.
  std::string (*page)(int port, bool answers);
  // What the page (or the user) does; the load is under way.
  void (*loaded)(WebViewService&, WebView&, bool answers);
  void (*message)(WebViewService&, WebView&, const std::string& url);
  void (*close)(WebViewService&, WebView&);
};

// WebViewTest is already a gtest fixture, so the parameter is mixed in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class WebViewDriverContract : public WebViewTest,
                              public ::testing::WithParamInterface<WebViewDriverCase> {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    GetParam().install(service());
  }
  WebViewService& service() { return engine->Service<WebViewService>(); }
};

// The model needs no step for the load's outcome, because the local server or the closed port
// supplies it. The host entry installs a host with no callbacks set, so nothing happens by itself
// and the table reports each outcome in its place.
const WebViewDriverCase kWebViewDrivers[] = {
    {"Model", [](WebViewService&) {},
     [](int port, bool answers) {
       return "http://127.0.0.1:" + std::to_string(answers ? port : ClosedPort()) + "/video";
     },
     [](WebViewService&, WebView&, bool) {},
     [](WebViewService&, WebView& v, const std::string& url) { v.DeliverPageMessage(url); },
     [](WebViewService&, WebView& v) { v.RequestClose(); }},
    {"Host", [](WebViewService& s) { s.SetHost({}); },
     [](int, bool answers) {
       return std::string(answers ? "https://pages.example/video" : "https://offline.example/");
     },
     [](WebViewService& s, WebView& v, bool answers) {
       if (answers) {
         s.ReportPageFinished(v.id(), 200, v.url());
       } else {
         // This code has to come out as -1, since the shared test expects the same error text
         // start from both drivers.
         s.ReportPageFailed(v.id(), kWebViewErrorNetwork, "offline");
       }
     },
     [](WebViewService& s, WebView& v, const std::string& url) { s.ReportMessage(v.id(), url); },
     [](WebViewService& s, WebView& v) { s.ReportClosed(v.id()); }},
};

TEST_P(WebViewDriverContract, ALoadStartsThenFinishesOrFails) {
  for (bool answers : {true, false}) {
    journal.clear();
    // Each round makes its own view and the earlier one stays in the scene. The journal is shared,
    // so it is cleared first.
    WebView& v = NewView();
    const std::string url = GetParam().page(port_, answers);
    v.Load(url);
    EXPECT_TRUE(v.isLoading());
    // Lets "started" be raised before the outcome is reported, which fixes the order of the two
    // journal entries.
    Frames(1);
    GetParam().loaded(service(), v, answers);
    ASSERT_TRUE(FramesUntil([&] { return !v.isLoading(); }));
    ASSERT_EQ(journal.size(), 2u) << url;
    EXPECT_EQ(journal[0], "started " + url);
    if (answers) {
      EXPECT_EQ(journal[1], "finished 200 " + url);
      EXPECT_EQ(v.statusCode(), 200);
    } else {
      EXPECT_TRUE(journal[1].starts_with("error -1 ")) << journal[1];
    }
  }
}

TEST_P(WebViewDriverContract, ThePagesMessageAndTheUsersCloseReachTheView) {
  WebView& v = NewView();
  Ref<WebView> ref(&v);
  std::vector<std::string> messages;
  v.onMessageReceived.push_back(
      [&](const WebViewMessage& m) { messages.push_back(m.scheme + " " + m.path); });
  bool asked = false;
  v.onShouldClose = [&] {
    asked = true;
    return true;
  };
  GetParam().message(service(), v, "uniwebview://video_ended");
  // The model delivers the message at once, but a host's report waits for the view's update. The
  // frame here and the one after the close let both drivers pass the same checks.
  Frames(1);
  EXPECT_EQ(messages, std::vector<std::string>{"uniwebview video_ended"});
  GetParam().close(service(), v);
  Frames(1);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(service().Views().empty());
}

// Names the runs after their driver instead of a number, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Drivers, WebViewDriverContract, ::testing::ValuesIn(kWebViewDrivers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
