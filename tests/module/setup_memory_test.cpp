// Setups repeated as a host repeats them keep nothing of the ones before: the heap in use after
// the 300th is within 5 % of that after the 100th (the first ones fill the picture cache and the
// allocator's pools), for each experience, with the content served and offline, with and
// without a clearGame after each setup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>

#include "support/setup_cycles.h"

namespace sp::testing {

// Names for the test list, found next to the types.
void PrintTo(const ExperienceSetup& experience, std::ostream* out) {
  *out << experience.name;
}
void PrintTo(Network network, std::ostream* out) {
  *out << (network == Network::Offline ? "offline" : "served");
}

namespace {

using Case = std::tuple<ExperienceSetup, Network, bool>;

class SetupMemory : public ::testing::TestWithParam<Case> {};

TEST_P(SetupMemory, StaysFlatOverRepeatedSetups) {
  const auto& [experience, network, clear] = GetParam();
  const auto folder =
      std::filesystem::temp_directory_path() / ("sp_setup_memory_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  {
    SetupCycles cycles(experience, network, folder,
                       std::filesystem::path(SP_SOURCE_DIR) / "samples");
    for (int i = 0; i < 100; ++i) cycles.Run(clear);
    const std::size_t warm = cycles.SettledHeap();
    for (int i = 0; i < 200; ++i) cycles.Run(clear);
    const std::size_t after = cycles.SettledHeap();
    EXPECT_LT(double(after), double(warm) * 1.05)
        << warm << " bytes in use after 100 setups, " << after << " after 300";
  }
  std::filesystem::remove_all(folder);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  const auto& [experience, network, clear] = info.param;
  return std::string(experience.name) + (network == Network::Offline ? "Offline" : "") +
         (clear ? "ThenClear" : "");
}

INSTANTIATE_TEST_SUITE_P(Experiences, SetupMemory,
                         ::testing::Combine(::testing::ValuesIn(kExperienceSetups),
                                            ::testing::Values(Network::Served, Network::Offline),
                                            ::testing::Bool()),
                         CaseName);

}  // namespace
}  // namespace sp::testing
