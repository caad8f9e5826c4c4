// Clock wrap arithmetic and the test offset of the millisecond clock.
#include "platform/os/ptime.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatTime, ElapsedAndReachedAcrossTheWrap) {
  struct Case {
    uint32_t start, now;
    uint32_t elapsed;
    bool reached; // now has reached start used as a deadline
  };
  const Case cases[] = {
      {100, 250, 150, true},
      {250, 100, 0xFFFFFF6Au, false},        // now before the deadline
      {0xFFFFFFF0u, 0x00000010u, 0x20, true}, // wrapped between the two readings
      {0x00000010u, 0xFFFFFFF0u, 0xFFFFFFE0u, false},
      {0xFFFFFFFFu, 0x00000000u, 1, true},
      {7, 7, 0, true},
      {0, 0x7FFFFFFFu, 0x7FFFFFFFu, true},   // the furthest deadline still seen as passed
      {0, 0x80000000u, 0x80000000u, false},  // half the range away reads as the future
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " -> " << c.now);
    EXPECT_EQ(plat::TimeElapsed(c.start, c.now), c.elapsed);
    EXPECT_EQ(plat::TimeReached(c.now, c.start), c.reached);
  }
}

TEST(PlatTime, OffsetMovesTheClockToTheWrap) {
  plat::SetTimeOffset(0);
  const uint32_t real = plat::TimeMs();
  // Put the clock 5 ms before the wrap; a deadline 20 ms ahead wraps past zero.
  plat::SetTimeOffset(0xFFFFFFFBu - real);
  EXPECT_EQ(plat::GetTimeOffset(), 0xFFFFFFFBu - real);
  const uint32_t nearWrap = plat::TimeMs();
  plat::SetTimeOffset(0);
  EXPECT_LT(plat::TimeElapsed(0xFFFFFFFBu, nearWrap), 1000u); // only the time between two calls
  const uint32_t deadline = nearWrap + 20;
  EXPECT_LT(deadline, nearWrap); // numerically smaller after the wrap...
  EXPECT_FALSE(plat::TimeReached(nearWrap, deadline)); // ...yet still ahead
  EXPECT_TRUE(plat::TimeReached(deadline + 1, deadline));
  EXPECT_LT(plat::TimeElapsed(real, plat::TimeMs()), 1000u);
}

} // namespace
