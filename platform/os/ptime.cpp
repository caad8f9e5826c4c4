// Millisecond clock on the monotonic system clock, with a test offset for wrap checks.
#include "platform/os/ptime.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace plat {

namespace {
std::atomic<uint32_t> g_offset{0};

double CpuMs(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}
}  // namespace

uint32_t TimeMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Unsigned arithmetic keeps only the low 32 bits, which is the wrap we want.
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms) + g_offset.load(std::memory_order_relaxed);
}

void SetTimeOffset(uint32_t offset) { g_offset.store(offset, std::memory_order_relaxed); }

uint32_t GetTimeOffset() { return g_offset.load(std::memory_order_relaxed); }

double ThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }

double ProcessCpuMs() { return CpuMs(CLOCK_PROCESS_CPUTIME_ID); }

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace plat
