/*
 * Tests HttpClient over plain HTTP and HTTPS against servers on the loopback address. The
 * parameterised tests run twice, once through libcurl and once through a transport that plays the
 * host's network, and expect the same results and error texts from both. A request is started by
 * Get, Post or GetToFile and completes inside Pump, so the tests pump until it is done and then
 * read its outcome. The fixtures own the server, its thread and a scratch directory, whose entries
 * show whether a download left a temporary file. UseDriver connects the client with the chosen
 * driver and returns a holder that must live as long as requests are to run.
 */
#include "engine/net/http.h"
#include "engine/core/log.h"
#include "loopback_transport.h"
#include "support/hostile_server.h"
#include "support/local_net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace sp {
namespace {

using testing::ClosedPort;
using testing::TestCertificate;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds a handler mid-body until the test lets it go (or the fixture tears down).
class Gate {
 public:
  // The gate stays open once opened, so later calls of Wait return at once.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    // The condition guards against early wake-ups and against an Open that came before the wait.
    // The limit of 30 s keeps a failed test from blocking the server's thread for good.
    cv_.wait_for(lock, 30s, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Checks the condition before each pump, so one that already holds costs no Pump. False means 20 s
// went by; the sleep lets the server and the transfers run in between.
bool PumpUntil(HttpClient& client, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.Pump();
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

bool PumpUntilDone(HttpClient& client, const HttpRequestPtr& request) {
  return PumpUntil(client, [&] { return request->isDone(); });
}

// A file that cannot be opened reads as an empty string, so tests for absence look at the
// directory instead.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Names of what lies directly in the directory. Comparing the whole set also catches a temporary
// file left beside the target.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Includes zero and the values above 127, which a body handled as text would cut short or change.
// The counter is an int because a byte would wrap to 0 and never reach 256.
std::vector<std::uint8_t> AllByteValues() {
  std::vector<std::uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Listens on 127.0.0.1 from a thread; returns the port, or 0. stop() is lost on a server that
// has not entered its accept loop yet, hence the wait.
int StartServer(httplib::Server& server, std::thread& thread) {
  // The system picks a free port, and it is bound before the thread starts, so the number is known
  // here.
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 0;
  // The thread uses the caller's server by reference: the caller has to stop the server and join
  // the thread before the server goes.
  thread = std::thread([&server] { server.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  return server.is_running() ? port : 0;
}

// The /held route keeps a reference to the gate, so the server's thread must have ended before the
// gate is destroyed.
void AddRoutes(httplib::Server& server, Gate& gate) {
  server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  server.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
    auto bytes = AllByteValues();
    res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
  });
  server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/octet-stream");
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such sticker", "text/plain");
  });
  server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("boom", "text/plain");
  });
  server.Get("/redirect",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
  server.Get("/redirect-loop", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/redirect-loop");
  });
  server.Get("/redirect-file", [](const httplib::Request&, httplib::Response& res) {
    // Names a file on this machine; the client has to refuse the scheme of a redirect just as it
    // does that of a first address.
    res.set_redirect("file:///etc/passwd");
  });
  // n bytes, announced with Content-Length.
  server.Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.get_param_value("n")), 'z'),
                    "application/octet-stream");
  });
  // n bytes in chunks of 100, length unknown up front.
  server.Get("/sized-chunked", [](const httplib::Request& req, httplib::Response& res) {
    const std::size_t n = std::stoul(req.get_param_value("n"));
    res.set_chunked_content_provider(
        "application/octet-stream", [n](std::size_t offset, httplib::DataSink& sink) {
          // offset counts the bytes sent so far. For n = 1001 there are ten chunks of 100, then
          // one of 1 at offset 1000, and the call at 1001 ends the body.
          if (offset >= n) {
            sink.done();
            return true;
          }
          std::string chunk(std::min<std::size_t>(100, n - offset), 'z');
          return sink.write(chunk.data(), chunk.size());
        });
  });
  // Ten bytes, one every 100 ms.
  server.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset >= 10) {
                                         sink.done();
                                         return true;
                                       }
                                       // The wait sits in the server, so the whole body takes
                                       // about a second however fast the client reads.
                                       std::this_thread::sleep_for(100ms);
                                       return sink.write("x", 1);
                                     });
  });
  // "part" at once, "rest" when the gate opens.
  server.Get("/held", [&gate](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [&gate](std::size_t offset, httplib::DataSink& sink) {
                                       // offset 0 sends the first half, 4 waits for the gate and
                                       // sends the second, 8 ends the body.
                                       if (offset == 0) return sink.write("part", 4);
                                       if (offset == 4) {
                                         gate.Wait();
                                         return sink.write("rest", 4);
                                       }
                                       sink.done();
                                       return true;
                                     });
  });
  server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    auto echo = [&](const char* name) {
      // "(none)" keeps a header that was not sent apart from one sent with an empty value.
      return req.has_header(name) ? req.get_header_value(name) : std::string("(none)");
    };
    res.set_header("X-Echo-Content-Type", echo("Content-Type"));
    res.set_header("X-Echo-User-Agent", echo("User-Agent"));
    res.set_header("X-Echo-Token", echo("X-Token"));
    res.set_content(req.body, "application/octet-stream");
  });
}

// The two drivers every request can go through: libcurl, and the host's network, played by a
// cpp-httplib transport to the loopback servers.
enum class Driver { Curl, HostTransport };

// Becomes the last part of the test's name, where GoogleTest allows no spaces or dashes.
std::string DriverName(const ::testing::TestParamInfo<Driver>& info) {
  return info.param == Driver::Curl ? "Curl" : "HostTransport";
}

// The host's network for `client`, until the holder goes; declared after the client, it goes
// first, and a cancel from the client's end finds nothing.
using Network = std::shared_ptr<host::LoopbackTransport>;

// Returns null for libcurl, which needs no setup. For the host's network it wires both directions:
// the client's transport starts and cancels requests in the LoopbackTransport, whose reports go
// back into the client by request id.
Network UseDriver(Driver driver, HttpClient& client, const std::string& caBundle = {}) {
  if (driver == Driver::Curl) return nullptr;
  host::LoopbackTransport::Reports reports;
  // The reports hold the client by reference, so the network must not report after the client is
  // gone; that is why the holder is declared after it.
  reports.response = [&client](std::uint64_t id, int status,
                               const host::LoopbackTransport::Headers& headers) {
    client.TransportResponse(id, status, headers);
  };
  reports.body = [&client](std::uint64_t id, const char* data, std::size_t size) {
    // Views the same bytes as unsigned without copying them, so the span is good just for the
    // duration of the call.
    client.TransportBody(id, std::span(reinterpret_cast<const std::uint8_t*>(data), size));
  };
  reports.finished = [&client](std::uint64_t id) { client.TransportFinished(id); };
  reports.failed = [&client](std::uint64_t id, bool tls, const std::string& message) {
    client.TransportFailed(id, tls, message);
  };
  auto network = std::make_shared<host::LoopbackTransport>(std::move(reports), caBundle);
  // Held weakly, so that the caller's holder alone decides how long the network lives. With a
  // shared pointer the client would keep it alive past the holder.
  std::weak_ptr<host::LoopbackTransport> weak = network;
  HttpTransport transport;
  transport.start = [weak](const HttpTransportRequest& r) {
    // Once the holder is gone a start does nothing, so a test that let it go early would wait for
    // an answer until its deadline.
    if (auto n = weak.lock())
      n->Start({r.id, r.method, r.url, r.headers, std::string(r.body.begin(), r.body.end()),
                r.connectTimeoutMs, r.timeoutMs});
  };
  transport.cancel = [weak](std::uint64_t id) {
    if (auto n = weak.lock()) n->Cancel(id);
  };
  client.SetTransport(std::move(transport));
  return network;
}

class HttpClientTest : public ::testing::TestWithParam<Driver> {
 protected:
  void SetUp() override {
    AddRoutes(server_, gate_);
    port_ = StartServer(server_, thread_);
    ASSERT_GT(port_, 0);
    // The process id and test name keep parallel runs apart. The name of a parameterised test
    // contains a slash, as in GetToFileWritesAnEmptyBody/Curl, so this path is two levels deep and
    // needs create_directories, not create_directory.
    dir_ = fs::temp_directory_path() /
           ("sp_http_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Opened before the stop: a handler still waiting in /held would otherwise delay the join by
    // up to 30 s.
    gate_.Open();
    server_.stop();
    // The thread does not run if SetUp failed before starting it.
    if (thread_.joinable()) thread_.join();
    fs::remove_all(dir_);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  httplib::Server server_;
  Gate gate_;
  int port_ = 0;
  std::thread thread_;
  fs::path dir_;
};

TEST_P(HttpClientTest, GetDeliversTextBytesAndHeaders) {
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  auto text = client.Get(Url("/text"));
  auto bytes = client.Get(Url("/bytes"));
  auto empty = client.Get(Url("/empty"));
  // Get only starts a request. Completion belongs to Pump, so this holds even if the answer is
  // already there.
  EXPECT_FALSE(text->isDone());
  EXPECT_EQ(client.Pending(), 3u);
  ASSERT_TRUE(PumpUntil(client, [&] { return client.Pending() == 0; }));
  // Null when libcurl does the work; otherwise it proves that the requests did not go round the
  // transport.
  if (network) {
    EXPECT_EQ(network->started(), 3u) << "each request went to the host's network";
  }

  EXPECT_EQ(text->method(), "GET");
  EXPECT_EQ(text->url(), Url("/text"));
  EXPECT_TRUE(text->isDone());
  EXPECT_FALSE(text->isNetworkError());
  EXPECT_FALSE(text->isHttpError());
  EXPECT_EQ(text->responseCode(), 200);
  EXPECT_EQ(text->error(), "");
  EXPECT_EQ(text->text(), "hello");
  // Header names are looked up without regard to case.
  EXPECT_EQ(text->header("CONTENT-type"), "text/plain");
  // An absent header gives no value, which is different from an empty one.
  EXPECT_EQ(text->header("X-Not-Sent"), std::nullopt);
  EXPECT_EQ(text->filePath(), std::nullopt);

  EXPECT_EQ(bytes->body(), AllByteValues());
  EXPECT_EQ(empty->responseCode(), 200);
  EXPECT_TRUE(empty->body().empty());
  EXPECT_EQ(empty->error(), "");
}

TEST_P(HttpClientTest, ErrorStatusIsAnHttpErrorWithItsBody) {
  struct Case {
    const char* path;
    long code;
    const char* error;
    const char* body;
  };
  // UseDriver passes on a status number and headers but no reason phrase, yet both drivers must
  // give the full status line as the error.
  const Case cases[] = {
      {"/missing", 404, "HTTP/1.1 404 Not Found", "no such sticker"},
      {"/fail", 500, "HTTP/1.1 500 Internal Server Error", "boom"},
  };
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto request = client.Get(Url(c.path));
    ASSERT_TRUE(PumpUntilDone(client, request));
    // An error status is still an answer: code and body are kept, and the request does not count
    // as a network error.
    EXPECT_TRUE(request->isHttpError());
    EXPECT_FALSE(request->isNetworkError());
    EXPECT_EQ(request->responseCode(), c.code);
    EXPECT_EQ(request->error(), c.error);
    EXPECT_EQ(request->text(), c.body);
  }
}

TEST_P(HttpClientTest, RedirectIsFollowed) {
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  auto request = client.Get(Url("/redirect"));
  ASSERT_TRUE(PumpUntilDone(client, request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), "hello");
  // The request keeps the address it was asked for, not the one it ended at.
  EXPECT_EQ(request->url(), Url("/redirect"));
}

TEST_P(HttpClientTest, FailuresWithoutAnAnswerAreNetworkErrors) {
  struct Case {
    std::string name;
    std::string url;
    std::string error;
    long code;
  };
  const int closed = ClosedPort();
  ASSERT_GT(closed, 0);
  // The code is 0 where no answer came. The two redirect cases show 302, the status of the last
  // answer received before the client gave up.
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closed) + "/",
       "Cannot connect to destination host", 0},
      {"file scheme", "file:///etc/passwd", "Unsupported Protocol", 0},
      {"ftp scheme", "ftp://127.0.0.1:" + std::to_string(port_) + "/", "Unsupported Protocol", 0},
      {"redirect to a file", Url("/redirect-file"), "Unsupported Protocol", 302},
      {"redirect loop", Url("/redirect-loop"), "Redirect limit exceeded", 302},
      {"no host", "http://", "Malformed URL", 0},
      {"line break in the address", Url("/text\r\nX-Evil: 1"), "Malformed URL", 0},
      {"empty", "", "Malformed URL", 0},
  };
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = client.Get(c.url);
    ASSERT_TRUE(PumpUntilDone(client, request));
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_FALSE(request->isHttpError());
    // The short text must be the same for both drivers; for errorDetail it is enough that there is
    // some.
    EXPECT_EQ(request->error(), c.error);
    EXPECT_FALSE(request->errorDetail().empty());
    EXPECT_EQ(request->responseCode(), c.code);
    // Nothing of a redirect's own answer is passed off as the body.
    EXPECT_TRUE(request->body().empty());
  }
}

TEST_P(HttpClientTest, TransferTimeoutIsANetworkError) {
  HttpSettings settings;
  // The server sends "part" at once and then holds, so the connection and the first bytes are in
  // time; the limit has to cover the whole transfer.
  settings.timeoutMs = 300;
  HttpClient client(settings);
  Network network = UseDriver(GetParam(), client);
  auto request = client.Get(Url("/held"));
  ASSERT_TRUE(PumpUntilDone(client, request));
  EXPECT_TRUE(request->isNetworkError());
  EXPECT_EQ(request->error(), "Request timeout");
}

TEST_P(HttpClientTest, BodyLimitHoldsWithAndWithoutContentLength) {
  struct Case {
    std::string path;
    bool fits;
  };
  // The limit itself still fits, one byte more does not. The chunked cases announce no length, so
  // the client has to count bytes as they arrive; with Content-Length the size is known up front.
  const Case cases[] = {
      {"/sized?n=1000", true},           {"/sized?n=1001", false},
      {"/sized-chunked?n=1000", true},   {"/sized-chunked?n=1001", false},
      {"/sized-chunked?n=50000", false},
  };
  HttpSettings settings;
  settings.maxBodyBytes = 1000;
  HttpClient client(settings);
  Network network = UseDriver(GetParam(), client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto request = client.Get(Url(c.path));
    // The limit applies to both kinds of request, so each case runs once into memory and once into
    // a file.
    auto toFile = client.GetToFile(Url(c.path), (dir_ / "out.bin").string());
    ASSERT_TRUE(PumpUntil(client, [&] { return client.Pending() == 0; }));
    if (c.fits) {
      EXPECT_EQ(request->error(), "");
      EXPECT_EQ(request->body().size(), 1000u);
      EXPECT_EQ(toFile->error(), "");
      EXPECT_EQ(fs::file_size(dir_ / "out.bin"), 1000u);
    } else {
      EXPECT_TRUE(request->isNetworkError());
      EXPECT_EQ(request->error(), "response too large");
      EXPECT_EQ(toFile->error(), "response too large");
      EXPECT_FALSE(fs::exists(dir_ / "out.bin"));
    }
    // Clears the finished download, so that whatever remains can only be a leftover and the next
    // case starts from an empty directory.
    fs::remove(dir_ / "out.bin");
    EXPECT_TRUE(Entries(dir_).empty());
  }
}

TEST_P(HttpClientTest, PumpNeverWaitsForASlowBody) {
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  auto request = client.Get(Url("/drip"));
  std::chrono::steady_clock::duration longest{};
  int pumps = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
    const auto start = std::chrono::steady_clock::now();
    client.Pump();
    // Times the Pump alone; the sleep that stands in for the rest of a frame is left out.
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    ++pumps;
    std::this_thread::sleep_for(16ms);
  }
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->text(), "xxxxxxxxxx");
  // The body takes about a second to arrive; a blocking pump would finish it in one call.
  EXPECT_GT(pumps, 10);
  EXPECT_LT(longest, 200ms);
}

TEST_P(HttpClientTest, PostSendsBodyContentTypeAndHeaders) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> body;
    std::string contentType;
    std::map<std::string, std::string> headers;
    // The last three fields are what the server reports having received, with "(none)" for a
    // header that was not sent.
    std::string seenContentType;
    std::string seenUserAgent;
    std::string seenToken;
  };
  // The jpeg bytes contain zeros, which would end a body handled as a C string. An empty content
  // type sends no header at all, and a "content-type" among the headers replaces the argument
  // whatever its case. The large body is 3 << 20 = 3145728 bytes, so it does not travel in one
  // piece.
  const Case cases[] = {
      {"jpeg for the recogniser",
       {0xff, 0xd8, 0x00, 0x10, 0x00, 0xff, 0xd9},
       "image/jpeg",
       {{"User-Agent", "ZB-Media-Scanner"}, {"X-Token", "abc"}},
       "image/jpeg",
       "ZB-Media-Scanner",
       "abc"},
      {"defaults", {'a', '=', '1'}, "text/plain", {}, "text/plain", "stickerplay/0.1", "(none)"},
      {"empty body, no content type", {}, "", {}, "(none)", "stickerplay/0.1", "(none)"},
      {"content type in the headers wins",
       {'{', '}'},
       "text/plain",
       {{"content-type", "application/json"}},
       "application/json",
       "stickerplay/0.1",
       "(none)"},
      {"large body",
       std::vector<std::uint8_t>(3 << 20, 7),
       "application/octet-stream",
       {},
       "application/octet-stream",
       "stickerplay/0.1",
       "(none)"},
  };
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = client.Post(Url("/echo"), c.body, c.contentType, c.headers);
    ASSERT_TRUE(PumpUntilDone(client, request));
    EXPECT_EQ(request->method(), "POST");
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->responseCode(), 200);
    // The server returns the body as it got it, so this compares both directions byte for byte.
    EXPECT_EQ(request->body(), c.body);
    EXPECT_EQ(request->header("X-Echo-Content-Type"), c.seenContentType);
    EXPECT_EQ(request->header("X-Echo-User-Agent"), c.seenUserAgent);
    EXPECT_EQ(request->header("X-Echo-Token"), c.seenToken);
  }
}

TEST_P(HttpClientTest, PostRefusesHeadersThatWouldSplitTheRequest) {
  struct Case {
    std::string contentType;
    std::map<std::string, std::string> headers;
  };
  // Covers line breaks in a name, a value and the content type, a zero byte in a value, and names
  // that are empty or contain a space or a colon. The zero byte case gives its length, since the
  // literal would otherwise end at the zero and become the valid value "1".
  const Case cases[] = {
      {"text/plain", {{"X-A\r\nX-B", "1"}}},
      {"text/plain", {{"X-A", "1\r\nX-B: 2"}}},
      {"text/plain", {{"X-A", std::string("1\0X", 3)}}},
      {"text/plain", {{"", "1"}}},
      {"text/plain", {{"X A", "1"}}},
      {"text/plain", {{"X-A:", "1"}}},
      {"text/plain\r\nX-Evil: 1", {}},
  };
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  for (const Case& c : cases) {
    EXPECT_THROW(client.Post(Url("/echo"), {}, c.contentType, c.headers), std::invalid_argument);
  }
  // The throw comes before anything is queued, so a refused Post leaves no request behind.
  EXPECT_EQ(client.Pending(), 0u);
}

TEST_P(HttpClientTest, GetToFileReplacesTheTargetOnlyWhenComplete) {
  const fs::path target = dir_ / "song.mp3";
  WriteFile(target, "old");
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  auto request = client.GetToFile(Url("/held"), target.string());
  // The first half has arrived: it sits in a temporary file beside the target.
  ASSERT_TRUE(PumpUntil(client, [&] { return Entries(dir_).size() == 2; }));
  // The target keeps its old content for as long as the download runs; it is replaced on
  // completion.
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_FALSE(request->isDone());

  gate_.Open();
  ASSERT_TRUE(PumpUntilDone(client, request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->filePath(), target.string());
  // The data went to the file, so none of it is kept in memory as a body.
  EXPECT_TRUE(request->body().empty());
  EXPECT_EQ(ReadFile(target), "partrest");
  // The temporary file has become the target or gone; nothing else is left in the directory.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"song.mp3"});
}

// A frame that stalls stalls no libcurl transfer, and a body's work (inflating it, writing it)
// is never the frame's: without a single Pump the first half reaches its temporary file.
TEST_P(HttpClientTest, LibcurlTransfersMoveWithoutTheFrames) {
  if (GetParam() != Driver::Curl) GTEST_SKIP() << "the host's network reports into the frames";
  const fs::path target = dir_ / "song.mp3";
  HttpClient client;
  auto request = client.GetToFile(Url("/held"), target.string());
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Watches the directory instead of pumping, as a call of Pump here would defeat the test.
  while (Entries(dir_).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  ASSERT_EQ(Entries(dir_).size(), 1u) << "nothing arrived while no frame ran";
  // The transfer moves by itself, but the request's state changes only in a Pump, so code on the
  // frame's thread does not see it change between two pumps.
  EXPECT_FALSE(request->isDone()) << "completed outside a Pump";
  gate_.Open();
  ASSERT_TRUE(PumpUntilDone(client, request));
  EXPECT_EQ(ReadFile(target), "partrest");
}

// Many pictures from one server share a few connections: a small server's thread pool, held by
// idle kept-alive connections, otherwise leaves the rest waiting for its keep-alive to time out.
TEST_P(HttpClientTest, ManyRequestsToOneServerShareAFewConnections) {
  if (GetParam() != Driver::Curl) GTEST_SKIP() << "the host's network keeps its own connections";
  httplib::Server server;
  std::mutex mutex;
  // The client's port as the server sees it. Each open connection has its own, so the number of
  // different ports shows how many connections were used.
  std::set<int> ports;
  server.Get("/slow", [&](const httplib::Request& req, httplib::Response& res) {
    {
      // The server may run handlers on several threads at once.
      std::lock_guard lock(mutex);
      ports.insert(req.remote_port);
    }
    // Keeps requests overlapping; if each were answered at once, a single connection could serve
    // them all and the limit would not be tried.
    std::this_thread::sleep_for(20ms);
    res.set_content("ok", "text/plain");
  });
  std::thread thread;
  const int port = StartServer(server, thread);
  ASSERT_GT(port, 0);
  {
    // The inner scope ends the client before the server is stopped.
    HttpClient client;
    std::vector<HttpRequestPtr> requests;
    for (int i = 0; i < 24; ++i)
      requests.push_back(client.Get("http://127.0.0.1:" + std::to_string(port) + "/slow"));
    ASSERT_TRUE(PumpUntil(client, [&] {
      return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); });
    }));
    for (const auto& r : requests) EXPECT_EQ(r->error(), "");
  }
  server.stop();
  thread.join();
  // Read without the lock, as the server's thread has been joined. 24 requests on a connection
  // each would give 24 ports.
  EXPECT_LE(ports.size(), 6u);
}

TEST_P(HttpClientTest, GetToFileWritesAnEmptyBody) {
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  // An empty body brings no bytes whose arrival could create the file, yet the finished download
  // must still leave one.
  auto request = client.GetToFile(Url("/empty"), (dir_ / "empty.bin").string());
  ASSERT_TRUE(PumpUntilDone(client, request));
  EXPECT_EQ(request->error(), "");
  ASSERT_TRUE(fs::exists(dir_ / "empty.bin"));
  EXPECT_EQ(fs::file_size(dir_ / "empty.bin"), 0u);
}

TEST_P(HttpClientTest, FailedGetToFileLeavesTheTargetAsItWas) {
  struct Case {
    std::string name;
    std::string url;
    // What the target holds before the request; no value means there is no such file.
    std::optional<std::string> before;
    std::string error;
    std::string body;
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  const Case cases[] = {
      {"404, no file", Url("/missing"), std::nullopt, "HTTP/1.1 404 Not Found", "no such sticker"},
      {"404, old file", Url("/missing"), "old", "HTTP/1.1 404 Not Found", "no such sticker"},
      {"refused, no file", refused, std::nullopt, "Cannot connect to destination host", ""},
      {"refused, old file", refused, "old", "Cannot connect to destination host", ""},
  };
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  const fs::path target = dir_ / "clip.mp3";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one target, so each sets its own starting state.
    fs::remove(target);
    if (c.before) WriteFile(target, *c.before);
    auto request = client.GetToFile(c.url, target.string());
    ASSERT_TRUE(PumpUntilDone(client, request));
    EXPECT_EQ(request->error(), c.error);
    // The body of an error answer is kept in the request, where it can be read, and does not go to
    // the file.
    EXPECT_EQ(request->text(), c.body);
    // No path is given unless the download is complete, even when an older file lies at the
    // target.
    EXPECT_EQ(request->filePath(), std::nullopt);
    if (c.before) {
      EXPECT_EQ(ReadFile(target), *c.before);
      EXPECT_EQ(Entries(dir_), std::set<std::string>{"clip.mp3"});
    } else {
      EXPECT_TRUE(Entries(dir_).empty());
    }
  }
}

TEST_P(HttpClientTest, GetToFileIntoAMissingFolderFails) {
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  // The client does not create folders: "absent" must still not exist afterwards, which the last
  // check confirms.
  auto request = client.GetToFile(Url("/text"), (dir_ / "absent" / "x.txt").string());
  ASSERT_TRUE(PumpUntilDone(client, request));
  // A failure on this side counts as a network error too, though the server could be reached.
  EXPECT_TRUE(request->isNetworkError());
  EXPECT_EQ(request->error(), "Cannot write file");
  EXPECT_TRUE(Entries(dir_).empty());
}

TEST_P(HttpClientTest, AbortEndsOnlyThatRequest) {
  HttpClient client;
  Network network = UseDriver(GetParam(), client);
  auto held = client.Get(Url("/held"));
  auto text = client.Get(Url("/text"));
  // Takes effect within the call: the request is done and no longer pending without a Pump.
  client.Abort(held);
  EXPECT_EQ(client.Pending(), 1u);
  EXPECT_TRUE(held->isDone());
  EXPECT_TRUE(held->isNetworkError());
  EXPECT_EQ(held->error(), "Request aborted");

  ASSERT_TRUE(PumpUntilDone(client, text));
  EXPECT_EQ(text->text(), "hello");
  client.Abort(text);  // already finished: unchanged
  client.Abort(nullptr);
  EXPECT_EQ(text->error(), "");
  EXPECT_EQ(held->error(), "Request aborted");
}

TEST_P(HttpClientTest, DestroyingTheClientAbortsWhatIsInFlight) {
  // Declared outside the block, so the requests can be read after the client is gone.
  HttpRequestPtr get, toFile, queued;
  {
    HttpClient client;
    Network network = UseDriver(GetParam(), client);
    get = client.Get(Url("/held"));
    toFile = client.GetToFile(Url("/held"), (dir_ / "clip.mp3").string());
    // Waits until the download has its temporary file, so that the destructor has one to remove.
    ASSERT_TRUE(PumpUntil(client, [&] { return !Entries(dir_).empty(); }));
    queued = client.Get(Url("/text"));  // never pumped
    EXPECT_EQ(client.Pending(), 3u);
  }
  // One request in mid-body, one writing to a file and one just queued must all end the same way;
  // none may stay unfinished, or whoever waits for it would wait forever.
  for (const auto& request : {get, toFile, queued}) {
    EXPECT_TRUE(request->isDone());
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->error(), "Request aborted");
  }
  EXPECT_TRUE(Entries(dir_).empty());
}

class HttpsClientTest : public ::testing::TestWithParam<Driver> {
 protected:
  // Starts a TLS server with its own certificate and writes that certificate and an unrelated one
  // as PEM files, which the tests use as bundles.
  void SetUp() override {
    ASSERT_NE(serverCert_.cert, nullptr);
    ASSERT_NE(serverCert_.key, nullptr);
    server_ = std::make_unique<httplib::SSLServer>(serverCert_.cert, serverCert_.key);
    ASSERT_TRUE(server_->is_valid());
    server_->Get("/secure", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure", "text/plain");
    });
    // A 307 to ?url=..., which keeps the method and the body.
    auto redirect = [](const httplib::Request& req, httplib::Response& res) {
      // The target comes from the query, so a test picks the scheme to redirect to. 307 matters
      // for the POST case: a 302 may turn a POST into a GET, and the body would not be at stake.
      res.set_redirect(req.get_param_value("url"), 307);
    };
    server_->Get("/to", redirect);
    server_->Post("/to", redirect);
    port_ = StartServer(*server_, thread_);
    ASSERT_GT(port_, 0);
    dir_ = fs::temp_directory_path() / ("sp_https_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_TRUE(serverCert_.WritePem(dir_ / "server.pem"));
    ASSERT_TRUE(otherCert_.WritePem(dir_ / "other.pem"));
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so the server may not exist yet.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    fs::remove_all(dir_);
  }

  TestCertificate serverCert_;
  TestCertificate otherCert_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  fs::path dir_;
};

TEST_P(HttpsClientTest, CertificateIsVerifiedAgainstTheBundle) {
  struct Case {
    std::string name;
    std::string caBundle;
    bool trusted;
  };
  // Only the bundle holding the server's own certificate lets the request through. The unrelated
  // one shows that having some bundle is not enough.
  const Case cases[] = {
      {"system store", "", false},
      {"bundle of another certificate", (dir_ / "other.pem").string(), false},
      {"bundle of the server's certificate", (dir_ / "server.pem").string(), true},
  };
  const std::string url = "https://127.0.0.1:" + std::to_string(port_) + "/secure";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpSettings settings;
    settings.caBundle = c.caBundle;
    HttpClient client(settings);
    // The host's network makes its own TLS connection and does not see the client's settings, so
    // it is given the bundle separately.
    Network network = UseDriver(GetParam(), client, settings.caBundle);
    auto request = client.Get(url);
    ASSERT_TRUE(PumpUntilDone(client, request));
    if (c.trusted) {
      EXPECT_EQ(request->error(), "") << request->errorDetail();
      EXPECT_EQ(request->text(), "secure");
    } else {
      EXPECT_TRUE(request->isNetworkError());
      EXPECT_EQ(request->error(), "Unable to complete SSL connection");
      // The handshake failed before any HTTP was exchanged, so there is neither a status nor a
      // body.
      EXPECT_EQ(request->responseCode(), 0);
      EXPECT_TRUE(request->body().empty());
    }
  }
}

// A redirect may raise a request to https, never lower it to plain http: nothing is sent there,
// the camera picture of a recognition POST least of all.
TEST_P(HttpsClientTest, RedirectsNeverLowerTheScheme) {
  // Counts the requests that reach it, which shows whether anything was sent over plain HTTP,
  // whatever the client reports.
  testing::HostileServer plain("plain answer");
  ASSERT_GT(plain.port(), 0);
  auto secure = [&](const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  };
  struct Case {
    std::string name;
    std::string url;
    bool post;
    std::string error;
    std::string text;
    // How many requests may reach the plain server: none when the redirect is refused, one when it
    // sends the client on to https, two when it is both start and target.
    int plainRequests;
  };
  const std::string refused = "Redirect to plain HTTP refused";
  // For the capitals case, substr(4) cuts "http" off the address and "HTTP" is put in its place,
  // so the scheme has to be compared without regard to case. The plain server's /to route takes
  // the target straight after the question mark.
  const Case cases[] = {
      {"https to http", secure("/to?url=" + plain.Url("/picture")), false, refused, "", 0},
      {"https to http, a POST", secure("/to?url=" + plain.Url("/search")), true, refused, "", 0},
      {"https to HTTP in capitals", secure("/to?url=HTTP" + plain.Url("/x").substr(4)), false,
       refused, "", 0},
      {"https to https", secure("/to?url=" + secure("/secure")), false, "", "secure", 0},
      {"http to https", plain.Url("/to?" + secure("/secure")), false, "", "secure", 1},
      {"http to http", plain.Url("/to?" + plain.Url("/picture")), false, "", "plain answer", 2},
  };
  HttpSettings settings;
  // The secure server is trusted here, so that a failure can come from the redirect and not from
  // the certificate.
  settings.caBundle = (dir_ / "server.pem").string();
  std::vector<std::string> errors;
  // The sink writes into the local vector by reference, so it has to be taken out again before the
  // test returns.
  Logger::SetSink([&](LogLevel level, const std::string& text) {
    if (level == LogLevel::Error) errors.push_back(text);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    // The server counts over the whole test, so each case looks at the difference.
    const int before = plain.requests();
    HttpClient client(settings);
    Network network = UseDriver(GetParam(), client, settings.caBundle);
    auto request =
        c.post ? client.Post(c.url, {0xFF, 0xD8, 0xFF}, "image/jpeg") : client.Get(c.url);
    ASSERT_TRUE(PumpUntilDone(client, request));
    EXPECT_EQ(request->error(), c.error) << request->errorDetail();
    EXPECT_EQ(request->isNetworkError(), !c.error.empty());
    EXPECT_EQ(request->text(), c.text);
    EXPECT_EQ(plain.requests() - before, c.plainRequests);
    if (c.error.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      // The log names the address first asked for, not the target of the redirect.
      EXPECT_EQ(errors[0], "HttpClient: " + c.url + " redirects to plain HTTP; refused");
    }
  }
  Logger::SetSink(nullptr);
}

// Each test of the fixture runs once per driver, with names such as
// Drivers/HttpClientTest.RedirectIsFollowed/Curl.
INSTANTIATE_TEST_SUITE_P(Drivers, HttpClientTest,
                         ::testing::Values(Driver::Curl, Driver::HostTransport), DriverName);
INSTANTIATE_TEST_SUITE_P(Drivers, HttpsClientTest,
                         ::testing::Values(Driver::Curl, Driver::HostTransport), DriverName);

TEST(WebAddress, OnlyHttpAndHttpsInAnyCase) {
  for (const char* url :
       {"http://a.example/", "https://a.example/", "HTTPS://a.example", "hTTp://"})
    EXPECT_TRUE(IsWebAddress(url)) << url;
  for (const char* url : {"javascript:alert(1)", "intent://scan#Intent;end", "file:///etc/passwd",
                          "ftp://a.example/", " https://a.example/", "https:a.example", "http:/x",
                          "?sticker=p1", "", "data:text/html,hi", "httpx://a.example"})
    EXPECT_FALSE(IsWebAddress(url)) << url;
  // The narrower check accepts https alone, again in any case.
  EXPECT_TRUE(IsSecureAddress("HTTPS://r.example"));
  EXPECT_FALSE(IsSecureAddress("http://r.example"));
}

}  // namespace
}  // namespace sp
