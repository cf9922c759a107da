// The HTTP client against a server that misbehaves in every way the tests can stage: each ends
// in a network error, or in the body the server's own header stands for, and a download to a
// file never leaves a partial file or a temporary behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/net/http.h"
#include "support/hostile_server.h"

namespace sp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
  std::string path;
  std::string error;  // "" for an answer that arrives
  std::size_t bodySize;
};

TEST(HostileServer, EveryMisbehaviourEndsAndNothingPartialIsLeft) {
  const std::string body(5000, 'p');
  testing::HostileServer server(body, std::size_t{4} << 20);
  ASSERT_GT(server.port(), 0);
  HttpSettings settings;
  settings.timeoutMs = 1500;
  settings.maxBodyBytes = std::size_t{1} << 20;
  HttpClient client(settings);
  const fs::path dir = fs::temp_directory_path() / ("sp_hostile_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  const Outcome outcomes[] = {
      {"/cut", "network", 0},
      {"/silent", "Request timeout", 0},
      {"/trickle", "Request timeout", 0},
      {"/huge", "response too large", 0},
      {"/gzip-bomb", "response too large", 0},
      {"/loop", "network", 0},
      {"/long-length", "network", 0},
      {"/short-length", "", body.size() - 100},
      {"/html", "", 61},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.path);
    const fs::path target = dir / "clip.bin";
    HttpRequestPtr get = client.Get(server.Url(o.path));
    HttpRequestPtr toFile = client.GetToFile(server.Url(o.path), target.string());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!(get->isDone() && toFile->isDone()) && std::chrono::steady_clock::now() < deadline) {
      client.Pump();
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(get->isDone() && toFile->isDone()) << "still running after 20 s";
    for (const HttpRequestPtr& request : {get, toFile}) {
      if (o.error.empty()) {
        EXPECT_TRUE(request->error().empty()) << request->error();
        continue;
      }
      EXPECT_TRUE(request->isNetworkError()) << request->error();
      EXPECT_TRUE(request->body().empty()) << "a cut body is no answer to keep";
      if (o.error != "network") {
        EXPECT_EQ(request->error(), o.error);
      }
    }
    if (o.error.empty()) {
      EXPECT_EQ(get->body().size(), o.bodySize);
      EXPECT_EQ(toFile->filePath(), target.string());
      EXPECT_EQ(fs::file_size(target), o.bodySize);
    } else {
      EXPECT_EQ(toFile->filePath(), std::nullopt);
      EXPECT_TRUE(fs::is_empty(dir)) << "a partial file or a temporary is left";
    }
    fs::remove(target);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sp
