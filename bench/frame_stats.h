#pragma once
// Frame times in milliseconds as a benchmark's counters: "<name>_mean_ms", "<name>_p99_ms" and
// "<name>_max_ms", each on its own, since one slow frame hides in a mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sp::bench {

inline void ReportFrames(benchmark::State& state, std::vector<double> ms, const std::string& name) {
  if (ms.empty()) return;
  double sum = 0;
  for (double x : ms) sum += x;
  std::sort(ms.begin(), ms.end());
  state.counters[name + "_mean_ms"] = sum / double(ms.size());
  state.counters[name + "_p99_ms"] = ms[std::size_t(0.99 * double(ms.size() - 1))];
  state.counters[name + "_max_ms"] = ms.back();
}

}  // namespace sp::bench
