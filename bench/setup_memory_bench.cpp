// Memory over many setups of each experience, as a host repeats them through the public API
// (tests/support/setup_cycles.h): with the sample content served on 127.0.0.1 and offline, each
// setup alone or followed by a clearGame. Counters: the heap in use (mallinfo2) and the resident
// set after the first 100 setups and after the last, and the heap's growth between the two in
// percent. SP_SETUPS sets the count (default 300, 110 in a brief run); scripts/setup-memory.sh runs
// 10,000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "iterations.h"
#include "support/setup_cycles.h"

namespace {

using sp::testing::Network;

double ResidentMegabytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

int Setups() {
  const char* text = std::getenv("SP_SETUPS");
  if (const int n = text ? std::atoi(text) : 0; n > 100) return n;
  // A brief run only shows that it runs: ten past the hundred it warms up with.
  return int(std::max<benchmark::IterationCount>(110, sp::bench::FixedIterations(300)));
}

void BM_Setups(benchmark::State& state, const sp::testing::ExperienceSetup& experience,
               Network network, bool clear) {
  const int setups = Setups();
  const auto folder = std::filesystem::temp_directory_path() /
                      ("sp_setup_memory_bench_" + std::to_string(::getpid()));
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    sp::testing::SetupCycles cycles(experience, network, folder,
                                    std::filesystem::path(SP_SOURCE_DIR) / "samples");
    for (int i = 0; i < 100; ++i) cycles.Run(clear);
    const double warmHeap = double(cycles.SettledHeap()) / (1 << 20);
    const double warmResident = ResidentMegabytes();
    for (int i = 100; i < setups; ++i) cycles.Run(clear);
    const double heap = double(cycles.SettledHeap()) / (1 << 20);
    state.counters["setups"] = setups;
    state.counters["heap_MB_at_100"] = warmHeap;
    state.counters["heap_MB_at_end"] = heap;
    state.counters["heap_growth_pct"] = 100 * (heap - warmHeap) / warmHeap;
    state.counters["rss_MB_at_100"] = warmResident;
    state.counters["rss_MB_at_end"] = ResidentMegabytes();
  }
  std::filesystem::remove_all(folder);
}

const bool registered = [] {
  for (const auto& experience : sp::testing::kExperienceSetups)
    for (Network network : {Network::Served, Network::Offline})
      for (bool clear : {false, true}) {
        const std::string name = std::string("BM_Setups/") + experience.name +
                                 (network == Network::Offline ? "/offline" : "/served") +
                                 (clear ? "/then_clear" : "");
        benchmark::RegisterBenchmark(name.c_str(), BM_Setups, experience, network, clear)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
      }
  return true;
}();

}  // namespace
