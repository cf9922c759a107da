#pragma once
// Random numbers with a settable seed, so scripted runs repeat exactly.
#include <cstdint>
#include <random>

namespace sp {

class Random {
 public:
  explicit Random(uint64_t seed) : gen_(seed) {}
  void Seed(uint64_t seed) { gen_.seed(seed); }
  // [minInclusive, maxExclusive); min when the range is empty.
  int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(gen_);
  }
  // [min, max] for floats.
  float Range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(gen_);
  }
  float Value() { return Range(0.0f, 1.0f); }

 private:
  std::mt19937_64 gen_;
};

}  // namespace sp
