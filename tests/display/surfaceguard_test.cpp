// Under the address sanitizer a write past a surface's pixels, or just before them, is reported where
// it happens: for a small surface and for one of 256 KB and more, whose pixels are pages of their own.
#include <gtest/gtest.h>

#include <cstddef>

#include "displaytest.h"
#include "tests/support/overrun.h"

namespace {

TEST(SurfaceGuardDeathTest, AWritePastEitherEndOfThePixelsIsReported) {
  MG_REQUIRE_ADDRESS_SANITIZER();
  for (uint32_t side : {16u, 256u, 1024u}) {
    pdxtest::Scene scene(side, side);
    ASSERT_NE(scene.target, nullptr);
    const auto bytes = static_cast<std::ptrdiff_t>(scene.target->pitch()) * side;
    for (std::ptrdiff_t offset : {bytes, bytes + scene.target->pitch() - 1, std::ptrdiff_t(-1)})
      MG_EXPECT_OVERRUN_CAUGHT(scene.target->bits(), offset) << " of a surface of " << side << " pixels a side";
  }
}

}  // namespace
