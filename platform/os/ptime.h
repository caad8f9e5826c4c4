// Millisecond clock and sleep: a 32-bit counter that wraps like the system timer the framework was written for.
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start, as an unsigned 32-bit value that wraps after about
// 49.7 days. Callers compare times only through differences (TimeElapsed, TimeReached).
uint32_t TimeMs();

// Shifts every later TimeMs() by offset (wrapping). Lets a test put the clock just before
// the wrap; 0 restores the real clock.
void SetTimeOffset(uint32_t offset);
uint32_t GetTimeOffset();

// Milliseconds from start to now, correct across one wrap.
inline uint32_t TimeElapsed(uint32_t start, uint32_t now) { return now - start; }

// True once now has reached deadline; correct while the two lie less than 2^31 ms apart.
inline bool TimeReached(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}

// Processor time the calling thread has used, in milliseconds (what it cost, whatever else runs).
double ThreadCpuMs();
// Processor time the whole process has used (every thread), in milliseconds.
double ProcessCpuMs();

// Blocks the calling thread for at least ms milliseconds (0 yields).
void SleepMs(uint32_t ms);

} // namespace plat
