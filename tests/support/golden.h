// Golden-image comparison for every test folder: ARGB pictures against the committed tests/golden/<name>.png.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// How close counts as the same picture; the default is exact, alpha included.
struct GoldenTolerance {
  int channel = 0;            // the largest difference in one channel that still matches
  double differingShare = 0;  // the share of pixels that may differ by more than that
  bool alpha = true;          // whether alpha is compared at all
};

// Compares width x height ARGB words (rows packed) with tests/golden/<name>.png. On a mismatch the
// picture is written to the build's test output (Testing/golden/<name>.png beside ctest's logs) and the
// message names both files and how to take the new picture as the golden. With MG_UPDATE_GOLDEN=1 in the
// environment the golden itself is written and the comparison passes.
testing::AssertionResult MatchesGolden(const std::string& name, uint32_t width, uint32_t height, const uint32_t* argb,
                                       const GoldenTolerance& tolerance = {});
inline testing::AssertionResult MatchesGolden(const std::string& name, uint32_t width, uint32_t height,
                                              const std::vector<uint32_t>& argb, const GoldenTolerance& tolerance = {}) {
  if (argb.size() != static_cast<size_t>(width) * height)
    return testing::AssertionFailure() << name << ": " << argb.size() << " pixels for " << width << " x " << height;
  return MatchesGolden(name, width, height, argb.data(), tolerance);
}

// Where the golden and a mismatching picture live.
std::string GoldenPath(const std::string& name);
std::string GoldenActualPath(const std::string& name);

}  // namespace testsupport
