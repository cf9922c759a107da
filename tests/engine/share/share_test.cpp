/*
 * Checks that a share request reaches the installed handler with its details filled in, and that a
 * failure comes back as a false result with a message instead of an exception. The fixture puts a
 * small file in the engine's data folder for the requests to name. The last test checks how a path
 * is turned into a MIME type.
 */
#include "engine/share/share.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/base/files.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

class ShareTest : public EngineTest {
 protected:
  // The base set-up has to come first, since the data folder is read from the engine's settings.
  void SetUp() override {
    EngineTest::SetUp();
    CreateDirectories(engine->settings().dataFolder + "/audio_files");
    file = engine->settings().dataFolder + "/audio_files/clip one.mp3";
    WriteFileAtomic(file, "ID3");
  }
  ShareSheet& sheet() { return engine->Service<ShareSheet>(); }
  std::string file;
};

TEST_F(ShareTest, WithoutAHandlerSharingIsNotAvailable) {
  EXPECT_FALSE(sheet().available());
  ShareResult r = sheet().Share({file});
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error, "Sharing is not available");
  EXPECT_TRUE(Logged("ShareSheet: sharing is not available"));
}

TEST_F(ShareTest, HandlerReceivesTheFileWithItsType) {
  std::vector<ShareRequest> got;
  sheet().SetHandler([&](const ShareRequest& r) { got.push_back(r); });
  ASSERT_TRUE(sheet().Share({file}));
  ASSERT_TRUE(sheet().Share({file, "audio/x-custom", "Subject", "Listen"}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].path, file);
  EXPECT_EQ(got[0].mimeType, "audio/mpeg");
  // Details left out of the request stay unset for the handler.
  EXPECT_FALSE(got[0].subject);
  EXPECT_FALSE(got[0].text);
  EXPECT_EQ(got[1].mimeType, "audio/x-custom");
  EXPECT_EQ(got[1].subject, "Subject");
  EXPECT_EQ(got[1].text, "Listen");
}

TEST_F(ShareTest, FailuresCarryAMessageForTheUser) {
  int calls = 0;
  sheet().SetHandler([&](const ShareRequest&) {
    ++calls;
    throw std::runtime_error("No application can share this file");
  });
  ShareResult thrown = sheet().Share({file});
  EXPECT_FALSE(thrown);
  EXPECT_EQ(thrown.error, "No application can share this file");

  // A missing file and an empty path are refused before the handler is called, so the count stays
  // at the one call that threw.
  ShareResult missing = sheet().Share({file + ".gone"});
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error, "File not found: " + file + ".gone");
  EXPECT_FALSE(sheet().Share({""}));
  EXPECT_EQ(calls, 1);
}

// Case does not matter, and a dot in a folder name is not an extension: "dir.v2/noext" gets the
// fallback type.
TEST(GuessMimeType, ByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"a/b/clip.mp3", "audio/mpeg"},
      {"CLIP.MP3", "audio/mpeg"},
      {"photo.jpeg", "image/jpeg"},
      {"x.png", "image/png"},
      {"noext", "application/octet-stream"},
      {"dir.v2/noext", "application/octet-stream"},
      {"x.unknown", "application/octet-stream"},
  };
  for (auto& c : cases) EXPECT_EQ(GuessMimeType(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace sp
