// Threads, the recursive timed mutex and named mutexes.
#include "platform/os/osthread.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatThread, RunsJoinsAndRefusesASecondStart) {
  plat::Thread t;
  int value = 0;
  EXPECT_FALSE(t.Running());
  ASSERT_TRUE(t.Start([&] { value = 42; }, plat::ThreadPriority::TimeCritical));
  EXPECT_FALSE(t.Start([] {}));
  t.Join();
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(t.Running());
  EXPECT_FALSE(t.Joinable());
  EXPECT_EQ(t.Priority(), plat::ThreadPriority::TimeCritical);
  EXPECT_FALSE(t.Start(nullptr));
  ASSERT_TRUE(t.Start([&] { value = 7; })); // reusable once joined
  t.Join();
  EXPECT_EQ(value, 7);
}

TEST(PlatThread, RecursiveMutexNestsAndTimesOutForOtherThreads) {
  plat::RecursiveMutex m;
  m.Lock();
  EXPECT_TRUE(m.TryLock()); // the owner may take it again
  EXPECT_TRUE(m.TryLockFor(1));
  bool otherGotIt = true, otherTimed = true;
  plat::Thread t;
  t.Start([&] {
    otherGotIt = m.TryLock();
    otherTimed = m.TryLockFor(2);
  });
  t.Join();
  EXPECT_FALSE(otherGotIt);
  EXPECT_FALSE(otherTimed);
  m.Unlock();
  m.Unlock();
  // Still held once: other threads stay out until the last Unlock.
  t.Start([&] { otherGotIt = m.TryLock(); });
  t.Join();
  EXPECT_FALSE(otherGotIt);
  m.Unlock();
  t.Start([&] {
    plat::MutexLock hold(m, 0);
    otherGotIt = hold.Held();
  });
  t.Join();
  EXPECT_TRUE(otherGotIt);
}

TEST(PlatThread, NamedMutexesShareByName) {
  auto a = plat::NamedMutex("TSoundManagerMutex");
  auto b = plat::NamedMutex("TSoundManagerMutex");
  auto c = plat::NamedMutex("tsoundmanagermutex");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get()); // names compare exactly
  EXPECT_NE(plat::NamedMutex("").get(), plat::NamedMutex("").get());
  a->Lock();
  bool other = true;
  plat::Thread t;
  t.Start([&] { other = plat::NamedMutex("TSoundManagerMutex")->TryLock(); });
  t.Join();
  EXPECT_FALSE(other);
  a->Unlock();
}

} // namespace
