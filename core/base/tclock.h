// A pausable millisecond clock on the platform timer; each modal layer keeps its own.
#pragma once

#include <cstdint>

class TClock {
 public:
  TClock() = default;
  virtual ~TClock() = default;

  uint32_t GetTime() const;
  void SetTime(int32_t time);
  // Returns whether the clock was already paused.
  bool Pause();
  // Returns the span the clock stood paused (0 when it was running or never started).
  int Resume();
  // Back to 0, paused.
  void Reset();

  bool IsPaused() const { return paused_; }

 private:
  bool paused_ = true;
  bool started_ = false;
  uint32_t startTime_ = 0;
  int32_t offset_ = 0;
  int32_t pausedValue_ = 0;
  int32_t accumulatedPause_ = 0;
};
