/*
 * Checks a small HTTP server that hands out the files of one folder. The path rules are tested
 * first on their own through ResolveContentPath, then again over real connections, where a refusal
 * must arrive as a status. ContentFolder builds the folder on disk before each test and removes it
 * afterwards. Servers run for as long as their objects live, so scopes decide when one stops.
 */
#include "local_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>

namespace sp::host {
namespace {

namespace fs = std::filesystem;

// A served folder with a file, a subfolder, and a secret beside the folder.
class ContentFolder : public testing::Test {
 protected:
  ContentFolder() {
    // The fixture's address in the name keeps apart fixtures that exist at the same time in one
    // process.
    base = fs::temp_directory_path() /
           ("stickerhost-content-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    root = base / "samples";
    fs::create_directories(root / "sub");
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before a server reads them.
    std::ofstream(root / "config.json") << "{\"a\":1}";
    std::ofstream(root / "sub" / "page.html") << "<p>hi</p>";
    std::ofstream(base / "secret.txt") << "secret";
    fs::create_symlink(base / "secret.txt", root / "link.txt");
    // The temporary folder may itself be reached through a link. Resolving the root here lets the
    // tests compare resolved file paths with it directly.
    root = fs::canonical(root);
  }
  ~ContentFolder() override { fs::remove_all(base); }

  fs::path base, root;
};

TEST_F(ContentFolder, RequestPathsStayInsideTheRoot) {
  struct Case {
    const char* path;
    const char* file;  // relative to the root; nullptr: refused
  } cases[] = {
      {"/config.json", "config.json"},
      {"//sub//page.html", "sub/page.html"},
      {"/sub/./page.html", nullptr},
      {"/sub/../config.json", nullptr},
      {"/../secret.txt", nullptr},
      {"/link.txt", nullptr},
      {"/sub", nullptr},
      {"/", nullptr},
      {"", nullptr},
      {"config.json", nullptr},
      {"/missing.json", nullptr},
      {"/sub\\..\\config.json", nullptr},
  };
  // Repeated slashes are folded, but a dot segment is refused even where it would end inside the
  // root. The link is refused for where it leads, not for its name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto file = ResolveContentPath(root, c.path);
    if (c.file) {
      ASSERT_TRUE(file.has_value());
      EXPECT_EQ(*file, root / c.file);
    } else {
      EXPECT_EQ(file, std::nullopt);
    }
  }
}

TEST(ContentTypes, ByExtension) {
  // The extension is matched without regard to case, and an unknown or absent one falls back to
  // plain bytes.
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"a.json", "application/json"},    {"a.png", "image/png"},
      {"a.jpg", "image/jpeg"},           {"A.JPG", "image/jpeg"},
      {"a.mp3", "audio/mpeg"},           {"a.html", "text/html; charset=utf-8"},
      {"a", "application/octet-stream"}, {"a.bin", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeFor(c.file), c.type) << c.file;
}

TEST_F(ContentFolder, ServesFilesReadOnlyOnLoopback) {
  ContentServer server(base / "samples");
  const std::string prefix = "http://127.0.0.1:";
  ASSERT_EQ(server.BaseAddress().substr(0, prefix.size()), prefix);
  httplib::Client client(server.BaseAddress());

  auto json = client.Get("/config.json");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, 200);
  EXPECT_EQ(json->body, "{\"a\":1}");
  EXPECT_EQ(json->get_header_value("Content-Type"), "application/json");

  auto page = client.Get("/sub/page.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");

  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/link.txt", "/sub"}) {
    auto refused = client.Get(path);
    // A refusal is still a complete answer, not a dropped connection.
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 404) << path;
    EXPECT_EQ(refused->body.find("secret"), std::string::npos) << path;
  }

  auto post = client.Post("/config.json", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  auto head = client.Head("/config.json");
  ASSERT_TRUE(head);
  // HEAD is refused like POST, so GET is the one method seen to work here.
  EXPECT_EQ(head->status, 405);
}

TEST_F(ContentFolder, EachServerGetsItsOwnPortAndStopsCleanly) {
  std::string first;
  {
    ContentServer a(root), b(root);
    EXPECT_NE(a.BaseAddress(), b.BaseAddress());
    // The address is copied out because both servers end with this scope, and the connection below
    // is tried after that.
    first = a.BaseAddress();
  }
  httplib::Client client(first);
  client.set_connection_timeout(1);
  EXPECT_FALSE(client.Get("/config.json")) << "the server is gone";
}

TEST(ContentServer, RefusesAMissingFolder) {
  EXPECT_THROW(ContentServer(fs::temp_directory_path() / "stickerhost-no-such-folder"),
               std::runtime_error);
}

}  // namespace
}  // namespace sp::host
