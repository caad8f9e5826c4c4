// A small seeded generator for tests that draw random scenes: the same seed gives the same
// sequence on every machine and standard library, which std's distributions do not promise.
#pragma once

#include <cstdint>

namespace testsupport {

struct TestRandom {
  uint32_t seed;
  uint32_t Next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
  float Float(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 100000) / 100000.0f; }
  bool Chance(int percent) { return Int(0, 99) < percent; }
};

}  // namespace testsupport
