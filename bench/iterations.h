#pragma once
// Fixed iteration counts, for benchmarks whose worst-case counters need that many samples. A brief
// run (BENCHMARK_MIN_TIME below 0.1 s, as CI's README check sets it) takes a hundredth of them:
// it only shows that each benchmark still runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace sp::bench {

inline benchmark::IterationCount FixedIterations(benchmark::IterationCount full) {
  const char* minTime = std::getenv("BENCHMARK_MIN_TIME");
  bool brief = minTime != nullptr && std::strtod(minTime, nullptr) < 0.1;
  return brief ? std::max<benchmark::IterationCount>(1, full / 100) : full;
}

}  // namespace sp::bench
