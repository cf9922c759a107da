// Every test process gets a temporary folder of its own: ctest runs many test processes at once,
// and fixtures name their folders below the temporary folder, some after addresses that repeat
// from one process to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  // A death test's child runs this main again and dies before the end: it keeps its parent's
  // folder, which the parent removes.
  bool deathTestChild = false;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test"))
      deathTestChild = true;
  std::string pattern = (std::filesystem::temp_directory_path() / "sp-test-XXXXXX").string();
  const char* folder = deathTestChild ? nullptr : mkdtemp(pattern.data());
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
