// ScopedMutexLock: the display's hold on the mouse mutex; a short wait when the caller must not block.
#pragma once

#include "platform/os/osthread.h"

class ScopedMutexLock {
 public:
  // wait: without limit; otherwise at most 5 ms. Released at the end only when it was taken.
  ScopedMutexLock(plat::RecursiveMutex& mutex, bool wait)
      : mutex_(mutex), held_(wait ? (mutex.Lock(), true) : mutex.TryLockFor(5)) {}
  ~ScopedMutexLock() {
    if (held_) mutex_.Unlock();
  }
  ScopedMutexLock(const ScopedMutexLock&) = delete;
  ScopedMutexLock& operator=(const ScopedMutexLock&) = delete;
  bool Held() const { return held_; }

 private:
  plat::RecursiveMutex& mutex_;
  bool held_;
};
