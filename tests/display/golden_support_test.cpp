// The shared golden comparison: tolerances, and what a failure leaves for the developer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/pngio.h"
#include "tests/support/golden.h"

namespace {

using testsupport::GoldenTolerance;
using testsupport::MatchesGolden;

// These tests feed wrong pictures on purpose: an update run must never store them as goldens.
class GoldenSupport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into saved_ before unsetenv, because the pointer from getenv need not
    // stay valid afterwards. The optional keeps "set but empty" apart from "not set", so TearDown
    // puts back only what was really there.
    if (const char* update = std::getenv("MG_UPDATE_GOLDEN")) saved_ = update;
    unsetenv("MG_UPDATE_GOLDEN");
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pdx::ReadPngArgb(testsupport::GoldenPath(kName), &w, &h, &golden_));
    width_ = w;
    height_ = h;
  }
  void TearDown() override {
    if (saved_) setenv("MG_UPDATE_GOLDEN", saved_->c_str(), 1);
  }

  static constexpr const char* kName = "line_rule";  // any committed golden
  std::vector<uint32_t> golden_;
  uint32_t width_ = 0, height_ = 0;
  std::optional<std::string> saved_;
};

TEST_F(GoldenSupport, TolerancesAllowSmallDifferencesOnAFewPixels) {
  EXPECT_TRUE(MatchesGolden(kName, width_, height_, golden_));
  std::vector<uint32_t> near = golden_;
  // The stride of 7 touches pixels 0, 7, up to 63, so pixel 1 stays clean for the eleventh
  // difference below. Flipping bit 4 moves blue by exactly 16 whichever way it goes.
  for (size_t i = 0; i < 10; ++i) near[i * 7] ^= 0x10;  // blue moves by 16
  EXPECT_FALSE(MatchesGolden(kName, width_, height_, near)) << "exact by default";
  GoldenTolerance loose;
  // The limit is inclusive: a difference of 16 still passes with channel at 16.
  loose.channel = 16;
  EXPECT_TRUE(MatchesGolden(kName, width_, height_, near, loose));
  GoldenTolerance few;
  // The share is a fraction of the whole picture, so ten pixels are written as 10 / (width *
  // height). The channel limit stays at its default here, so each changed pixel counts.
  few.differingShare = 10.0 / (double(width_) * height_);
  EXPECT_TRUE(MatchesGolden(kName, width_, height_, near, few));
  near[1] ^= 0x80;
  EXPECT_FALSE(MatchesGolden(kName, width_, height_, near, few)) << "eleven pixels are one too many";
  std::vector<uint32_t> alpha = golden_;
  // Flips alpha alone and leaves colour untouched, so the two results below differ only by the
  // alpha switch.
  alpha[0] ^= 0xFF000000u;
  GoldenTolerance colourOnly;
  colourOnly.alpha = false;
  EXPECT_TRUE(MatchesGolden(kName, width_, height_, alpha, colourOnly));
  EXPECT_FALSE(MatchesGolden(kName, width_, height_, alpha));
}

TEST_F(GoldenSupport, AFailureWritesTheActualPictureAndSaysHowToUpdate) {
  const std::string actual = testsupport::GoldenActualPath(kName);
  // A picture left by an earlier run would satisfy the read below, so it goes first.
  std::filesystem::remove(actual);
  std::vector<uint32_t> wrong = golden_;
  // No byte equals its own complement, so every pixel differs in all three colour channels. Alpha
  // is forced opaque.
  for (uint32_t& p : wrong) p = ~p | 0xFF000000u;
  const testing::AssertionResult result = MatchesGolden(kName, width_, height_, wrong);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find(testsupport::GoldenPath(kName)), std::string::npos) << message;
  EXPECT_NE(message.find(actual), std::string::npos) << message;
  EXPECT_NE(message.find("MG_UPDATE_GOLDEN=1"), std::string::npos) << message;
  EXPECT_NE(message.find("GoldenSupport.AFailureWritesTheActualPictureAndSaysHowToUpdate"), std::string::npos);
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> written;
  ASSERT_TRUE(pdx::ReadPngArgb(actual, &w, &h, &written)) << actual;
  EXPECT_EQ(w, width_);
  EXPECT_EQ(h, height_);
  EXPECT_EQ(written, wrong);

  // A wrong size and a missing golden fail the same way, with the picture written.
  EXPECT_FALSE(MatchesGolden(kName, 2, 1, std::vector<uint32_t>{1, 2}));
  std::filesystem::remove(testsupport::GoldenActualPath("no_such_golden"));
  const testing::AssertionResult missing = MatchesGolden("no_such_golden", 2, 1, std::vector<uint32_t>{1, 2});
  EXPECT_FALSE(missing);
  EXPECT_NE(std::string(missing.message()).find("missing"), std::string::npos) << missing.message();
  EXPECT_TRUE(std::filesystem::exists(testsupport::GoldenActualPath("no_such_golden")));
  // With the update variable unset, a comparison may write the actual picture but must not create
  // the golden.
  EXPECT_FALSE(std::filesystem::exists(testsupport::GoldenPath("no_such_golden")));
}

}  // namespace
