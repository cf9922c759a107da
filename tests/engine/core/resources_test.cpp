/*
 * Checks where a binary resource is read from when a folder and packaged data can both supply it.
 * Each source holds different text under the same name, so the bytes that LoadBytes returns tell
 * which one answered.
 */
#include "engine/core/resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace sp {
namespace {

const unsigned char kPackagedFont[] = {'p', 'a', 'c', 'k'};
// Both names share the same bytes; A also exists in the folder and B does not, which separates
// overriding from falling back.
const PackagedResource kPackaged[] = {{"fonts/A.ttf", kPackagedFont, sizeof kPackagedFont},
                                      {"fonts/B.ttf", kPackagedFont, sizeof kPackagedFont}};

// A resources folder holding fonts/A.ttf only.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side from sharing, or removing, one
    // another's folder.
    folder =
        std::filesystem::temp_directory_path() / ("sp_resources_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "fonts");
    std::ofstream(folder / "fonts" / "A.ttf", std::ios::binary) << "folder";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  static std::string Text(const std::optional<Resources::Bytes>& bytes) {
    // Makes a missing resource differ from an empty one, which would give an empty string.
    if (!bytes) return "<none>";
    return std::string(reinterpret_cast<const char*>(bytes->bytes.data()), bytes->bytes.size());
  }

  std::filesystem::path folder;
};

TEST_F(ResourcesTest, BinaryResourcesComeFromTheFolderFirstThenFromThePackage) {
  const Resources packagedOnly(kPackaged, "");
  const Resources withFolder(kPackaged, folder.string());
  struct Case {
    const Resources* resources;
    const char* name;
    const char* want;
  } cases[] = {
      {&packagedOnly, "fonts/A.ttf", "pack"},
      {&withFolder, "fonts/A.ttf", "folder"},
      {&withFolder, "fonts/B.ttf", "pack"},  // the folder has no B: the packaged one
      {&withFolder, "fonts/C.ttf", "<none>"},
      {&withFolder, "../fonts/A.ttf", "<none>"},  // names never leave the folder
      {&withFolder, "/etc/hostname", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.resources->LoadBytes(c.name)), c.want);
  }
}

}  // namespace
}  // namespace sp
