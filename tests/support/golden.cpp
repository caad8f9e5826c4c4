// Golden-image comparison for every test folder: ARGB pictures against the committed tests/golden/<name>.png.
#include "tests/support/golden.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/display/pngio.h"

namespace testsupport {

namespace {

// Only the exact value 1 switches to writing; unset, empty or "true" all compare. The variable is
// read again on each call.
bool Updating() {
  const char* update = std::getenv("MG_UPDATE_GOLDEN");
  return update && std::strcmp(update, "1") == 0;
}

// The command that reruns the current test and takes its pictures as the goldens.
std::string UpdateHint() {
  // Outside a running test there is no test info, and the filter stays at all tests.
  std::string filter = "*";
  if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info())
    filter = std::string(info->test_suite_name()) + "." + info->name();
  std::string program = "<test executable>";
  const std::vector<std::string> arguments = testing::internal::GetArgvs();
  if (!arguments.empty()) program = arguments.front();
  return "MG_UPDATE_GOLDEN=1 " + program + " --gtest_filter='" + filter + "'";
}

// Gives the largest difference of a single channel, not the sum: 0xFF102030 against 0xFF102433
// differs by 4 in green and 3 in blue, so the result is 4.
int ChannelDifference(uint32_t a, uint32_t b, bool alpha) {
  int most = 0;
  // Alpha is the top byte, at shift 24, so a limit of 24 leaves it out.
  for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8) {
    // Both bytes become signed first, as an unsigned 3 - 5 would wrap to a huge number.
    const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    if (d > most) most = d;
  }
  return most;
}

// Writes the picture beside the test output; the path, or an empty text when that failed.
std::string WriteActual(const std::string& name, uint32_t width, uint32_t height, const uint32_t* argb) {
  const std::string path = GoldenActualPath(name);
  std::error_code error;
  // A name may contain folders. With the error code this call does not throw; a folder that could
  // not be made shows as a failed write below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  return pdx::WritePngArgb(path, width, height, argb) ? path : std::string();
}

// Saves the picture before composing the message, which names the saved file or says that it could
// not be written.
testing::AssertionResult Mismatch(const std::string& name, const std::string& what, uint32_t width, uint32_t height,
                                  const uint32_t* argb) {
  const std::string actual = WriteActual(name, width, height, argb);
  std::ostringstream text;
  text << "golden " << name << ": " << what << "\n  golden: " << GoldenPath(name) << "\n  actual: "
       << (actual.empty() ? "(could not be written to " + GoldenActualPath(name) + ")" : actual)
       << "\n  to accept the actual picture as the golden: " << UpdateHint();
  return testing::AssertionFailure() << text.str();
}

}  // namespace

std::string GoldenPath(const std::string& name) { return std::string(MG_GOLDEN_DIR) + "/" + name + ".png"; }

std::string GoldenActualPath(const std::string& name) {
  return std::string(MG_GOLDEN_ACTUAL_DIR) + "/" + name + ".png";
}

testing::AssertionResult MatchesGolden(const std::string& name, uint32_t width, uint32_t height, const uint32_t* argb,
                                       const GoldenTolerance& tolerance) {
  // Comes before the golden is read, so a missing one can be created this way. The tolerance plays
  // no part here.
  if (Updating()) {
    if (!pdx::WritePngArgb(GoldenPath(name), width, height, argb))
      return testing::AssertionFailure() << "cannot write the golden " << GoldenPath(name);
    return testing::AssertionSuccess() << "wrote " << GoldenPath(name);
  }
  uint32_t goldenWidth = 0, goldenHeight = 0;
  std::vector<uint32_t> golden;
  if (!pdx::ReadPngArgb(GoldenPath(name), &goldenWidth, &goldenHeight, &golden))
    return Mismatch(name, "the golden is missing or unreadable", width, height, argb);
  // Must precede the pixel loop: with other dimensions the same index means another place, and
  // golden may hold fewer pixels than count.
  if (goldenWidth != width || goldenHeight != height) {
    std::ostringstream what;
    what << "the picture is " << width << " x " << height << ", the golden " << goldenWidth << " x " << goldenHeight;
    return Mismatch(name, what.str(), width, height, argb);
  }
  // Widened before multiplying, so a large picture does not overflow 32 bits.
  const size_t count = static_cast<size_t>(width) * height;
  size_t differing = 0;
  // The value count means that no differing pixel has been found yet.
  size_t first = count;
  for (size_t i = 0; i < count; ++i)
    if (ChannelDifference(argb[i], golden[i], tolerance.alpha) > tolerance.channel) {
      if (first == count) first = i;
      ++differing;
    }
  // The fraction is cut off, and the small addition saves a whole number that came out just below
  // itself: 0.29 * 100 is slightly under 29 in floating point and would allow only 28. The default
  // share of 0 allows none.
  const auto allowed = static_cast<size_t>(tolerance.differingShare * static_cast<double>(count) + 1e-6);
  if (differing <= allowed) return testing::AssertionSuccess();
  std::ostringstream what;
  // Reached only with at least one differing pixel, so first is a valid index. In a picture 10
  // wide, index 23 is reported as (3, 2). The switch to hexadecimal comes after the counts and
  // affects just the two colours.
  what << differing << " of " << count << " pixels differ by more than " << tolerance.channel << " (" << allowed
       << " may); the first at (" << first % width << ", " << first / width << "): " << std::hex << argb[first]
       << " where the golden has " << golden[first];
  return Mismatch(name, what.str(), width, height, argb);
}

}  // namespace testsupport
