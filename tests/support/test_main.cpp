// Every test process gets a temporary folder of its own: ctest runs many test processes at once,
// and fixtures name their folders below the temporary folder, some after addresses that repeat
// from one process to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sp-test-XXXXXX").string();
  const char* folder = mkdtemp(pattern.data());
  if (folder) {
    // Both the test framework's TempDir() and std::filesystem::temp_directory_path() follow.
    setenv("TEST_TMPDIR", folder, 1);
    setenv("TMPDIR", folder, 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  if (folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  return status;
}
