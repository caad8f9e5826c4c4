// Tests of the pausable clock and the platform timer's substitute source.
#include <gtest/gtest.h>

#include "core/base/tclock.h"
#include "faketimer.h"

TEST(ClockTest, FreshClockStandsAtZeroUntilFirstResume)
{
  TFakeTimer timer(5000);
  TClock clock;
  EXPECT_TRUE(clock.IsPaused());
  timer.Advance(300);
  EXPECT_EQ(clock.GetTime(), 0u);
  EXPECT_EQ(clock.Resume(), 0);
  EXPECT_EQ(clock.GetTime(), 0u);
  timer.Advance(25);
  EXPECT_EQ(clock.GetTime(), 25u);
  EXPECT_EQ(clock.Resume(), 0);  // already running
}

TEST(ClockTest, PauseFreezesAndResumeContinuesWhereItStood)
{
  TFakeTimer timer;
  TClock clock;
  clock.Resume();
  timer.Advance(1000);
  EXPECT_FALSE(clock.Pause());
  EXPECT_TRUE(clock.Pause());  // already paused: nothing changes
  timer.Advance(5000);
  EXPECT_EQ(clock.GetTime(), 1000u);
  EXPECT_EQ(clock.Resume(), 5000);
  EXPECT_EQ(clock.GetTime(), 1000u);
  timer.Advance(1);
  EXPECT_EQ(clock.GetTime(), 1001u);

  // A second pause adds to the first.
  clock.Pause();
  timer.Advance(700);
  EXPECT_EQ(clock.Resume(), 700);
  timer.Advance(9);
  EXPECT_EQ(clock.GetTime(), 1010u);
}

TEST(ClockTest, ResetAndSetTime)
{
  TFakeTimer timer;
  TClock clock;
  clock.Resume();
  timer.Advance(400);
  clock.Reset();
  EXPECT_TRUE(clock.IsPaused());
  EXPECT_EQ(clock.GetTime(), 0u);
  timer.Advance(250);
  // Reset then Resume restarts from 0, whatever time passed in between.
  EXPECT_EQ(clock.Resume(), 250);
  EXPECT_EQ(clock.GetTime(), 0u);
  timer.Advance(10);
  EXPECT_EQ(clock.GetTime(), 10u);

  clock.SetTime(7000);
  timer.Advance(3);
  EXPECT_EQ(clock.GetTime(), 7003u);
}

TEST(ClockTest, RunsAcrossTheTimerWrap)
{
  TFakeTimer timer(0xFFFFFF00u);
  TClock clock;
  clock.Resume();
  timer.Advance(0x200);  // wraps past 2^32
  EXPECT_EQ(clock.GetTime(), 0x200u);
  clock.Pause();
  timer.Advance(50);
  EXPECT_EQ(clock.Resume(), 50);
  EXPECT_EQ(clock.GetTime(), 0x200u);
}

TEST(PlatformTimerTest, TimeSourceReplacesTheOsClockUntilCleared)
{
  {
    TFakeTimer timer(123);
    EXPECT_EQ(TPlatform::GetTimer(), 123u);
    timer.Advance(1);
    EXPECT_EQ(TPlatform::GetTimer(), 124u);
  }
  TPlatform::StartTimer();
  // Back on the OS clock, counted from the new origin: far from the fake's values.
  EXPECT_LT(TPlatform::GetTimer(), 60000u);
}
