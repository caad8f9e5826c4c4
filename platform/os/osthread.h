// Threads, the recursive mutex with a timed wait, and process-local named mutexes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

enum class ThreadPriority { Normal, High, TimeCritical };

// A joinable thread. The destructor joins a thread that is still joinable.
class Thread {
public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts body on a new thread; false when a thread is already attached or cannot start.
  // The priority is a hint only (ordinary users cannot raise priorities on Linux).
  bool Start(std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
  // Waits for the body to return; nothing when no thread is attached.
  void Join();
  bool Joinable() const { return thread_.joinable(); }
  // True from Start until the body has returned (the polling form of waiting for a thread).
  bool Running() const { return running_.load(std::memory_order_acquire); }
  ThreadPriority Priority() const { return priority_; }

private:
  std::thread thread_;
  std::atomic<bool> running_{false};
  ThreadPriority priority_ = ThreadPriority::Normal;
};

// A mutex the owning thread may take again; each Lock needs its Unlock.
class RecursiveMutex {
public:
  void Lock() { mutex_.lock(); }
  bool TryLock() { return mutex_.try_lock(); }
  // Waits at most ms milliseconds; false when the mutex stayed taken by another thread.
  bool TryLockFor(uint32_t ms);
  void Unlock() { mutex_.unlock(); }

  // For std::lock_guard / std::unique_lock.
  void lock() { Lock(); }
  bool try_lock() { return TryLock(); }
  void unlock() { Unlock(); }

private:
  std::recursive_timed_mutex mutex_;
};

// Scoped hold of a RecursiveMutex; with a timeout it may fail, see Held().
class MutexLock {
public:
  explicit MutexLock(RecursiveMutex& mutex) : mutex_(&mutex), held_(true) { mutex.Lock(); }
  MutexLock(RecursiveMutex& mutex, uint32_t timeoutMs)
      : mutex_(&mutex), held_(mutex.TryLockFor(timeoutMs)) {}
  ~MutexLock() {
    if (held_)
      mutex_->Unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  bool Held() const { return held_; }

private:
  RecursiveMutex* mutex_;
  bool held_;
};

// The process-wide mutex of that name: while any holder keeps its pointer, every call with
// the same name (compared byte for byte) answers the same mutex. An empty name gives a new,
// unshared mutex.
std::shared_ptr<RecursiveMutex> NamedMutex(const std::string& name);

} // namespace plat
