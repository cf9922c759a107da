/*
 * Runs HTTP requests through the engine's HttpService against a local server and checks how they
 * fit with frames and routines. The fixture starts the server, then loads a scene whose Runner
 * starts the routines. A routine asks for an address, awaits the request and notes the frame in
 * which it went on. The tests need real time as well as frames, since the answers cross a real
 * socket.
 */
#include "engine/net/http_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/engine_fixture.h"
#include "support/local_net.h"

namespace sp {
namespace {

using namespace std::chrono_literals;
using testing::EngineTest;
using testing::LocalServer;

// Runs a routine given by the test.
class Runner : public Component {
 public:
  SP_COMPONENT(Runner)
};

class HttpServiceTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    server_.server().Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    server_.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no", "text/plain");
    });
    // Half a body at once, the rest when the test lets it go.
    server_.server().Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      // offset is the number of bytes sent so far, so it tells the steps apart: 0 sends "he", 2
      // waits and sends "llo", 5 ends the body.
      res.set_chunked_content_provider(
          "text/plain", [this](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write("he", 2);
            if (offset == 2) {
              std::unique_lock lock(mutex_);
              // Gives up after 30 s, so a test that never releases cannot block the server for
              // good.
              released_.wait_for(lock, 30s, [this] { return release_; });
              return sink.write("llo", 3);
            }
            sink.done();
            return true;
          });
    });
    port_ = server_.Start();
    ASSERT_GT(port_, 0);
    engine->scenes().Register(
        "S", [this](Scene& s) { runner = &s.CreateObject("Runner").AddComponent<Runner>(); });
    engine->scenes().LoadScene("S");
  }
  void TearDown() override {
    // Comes first: a handler still waiting in /held would otherwise hold up the server's stop.
    Release();
    EngineTest::TearDown();  // requests still running go with the engine
    server_.Stop();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }
  // Frames of real time until `done` holds; false after 10 s.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->Frame(1.0 / 60);
      // Frame's dt is only a number handed in; the sleep gives the network time to deliver.
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  Runner* runner = nullptr;
  LocalServer server_{std::make_unique<httplib::Server>()};
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

// The url is taken by value because the routine lives on after the call that started it; a
// reference to the caller's temporary would dangle at the first wait.
Routine Fetch(std::string url, HttpRequestPtr* out, uint64_t* resumedInFrame) {
  HttpRequestPtr request = Engine::Get().Service<HttpService>().Get(url);
  *out = request;
  co_await Await(request);
  *resumedInFrame = Engine::Get().frameCount();
}

TEST_F(HttpServiceTest, ARoutineResumesInTheFrameThatFinishedItsRequest) {
  struct Case {
    const char* path;
    long code;
    std::string error;
  };
  const Case cases[] = {{"/text", 200, ""}, {"/missing", 404, "HTTP/1.1 404 Not Found"}};
  for (const Case& c : cases) {
    HttpRequestPtr request;
    // 0 means not yet, for both.
    uint64_t resumed = 0, doneSeen = 0;
    runner->StartRoutine(Fetch(Url(c.path), &request, &resumed));
    // StartRoutine runs the routine up to its first wait, so the request is already set here.
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->isDone());  // nothing waits for the network in the call
    ASSERT_TRUE(FramesUntil([&] {
      // Checked between frames, so it notes the number of the frame that has just finished the
      // request.
      if (request->isDone() && !doneSeen) doneSeen = engine->frameCount();
      return resumed != 0;
    })) << c.path;
    // The pump runs before the frame's routines, so the routine sees the answer that frame.
    EXPECT_EQ(resumed, doneSeen) << c.path;
    EXPECT_EQ(request->responseCode(), c.code);
    EXPECT_EQ(request->error(), c.error);
  }
}

TEST_F(HttpServiceTest, FramesGoOnWhileABodyIsHeld) {
  HttpRequestPtr request;
  uint64_t resumed = 0;
  runner->StartRoutine(Fetch(Url("/held"), &request, &resumed));
  const uint64_t start = engine->frameCount();
  for (int i = 0; i < 30; ++i) {
    engine->Frame(1.0 / 60);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(engine->frameCount(), start + 30);
  EXPECT_EQ(resumed, 0u);
  Release();
  ASSERT_TRUE(FramesUntil([&] { return resumed != 0; }));
  EXPECT_EQ(request->text(), "hello");
}

// The request outlives the engine through its shared pointer and ends as aborted; the routine
// waiting for it is dropped, not resumed.
TEST_F(HttpServiceTest, AnEngineClosedMidRequestEndsCleanly) {
  HttpRequestPtr request;
  uint64_t resumed = 0;
  runner->StartRoutine(Fetch(Url("/held"), &request, &resumed));
  engine->Frame(1.0 / 60);
  EXPECT_EQ(engine->Service<HttpService>().Pending(), 1u);
  engine.reset();
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "Request aborted");
  EXPECT_EQ(resumed, 0u);
}

Routine AwaitNothing(bool* after) {
  // Reports the error and ends the routine here, so the line below is not reached.
  co_await Await(nullptr);
  *after = true;
}

TEST_F(HttpServiceTest, AwaitingNoRequestIsAnError) {
  bool after = false;
  runner->StartRoutine(AwaitNothing(&after));
  EXPECT_FALSE(after);
  EXPECT_EQ(ErrorsContaining("Await: no request"), 1);
}

}  // namespace
}  // namespace sp
