// A pausable millisecond clock on the platform timer.
#include "core/base/tclock.h"

#include "core/base/tplatform.h"

// All arithmetic is modulo 2^32 so the clock keeps working across a timer wrap.
uint32_t TClock::GetTime() const
{
  if (paused_)
    return static_cast<uint32_t>(pausedValue_);
  return static_cast<uint32_t>(offset_) + TPlatform::GetTimer() - static_cast<uint32_t>(accumulatedPause_) -
    startTime_;
}

void TClock::SetTime(int32_t time)
{
  startTime_ = TPlatform::GetTimer();
  offset_ = time;
  pausedValue_ = time;
  accumulatedPause_ = 0;
}

bool TClock::Pause()
{
  if (paused_)
    return true;
  pausedValue_ = static_cast<int32_t>(GetTime());
  paused_ = true;
  return false;
}

int TClock::Resume()
{
  if (!paused_)
    return 0;
  paused_ = false;
  if (!started_) {
    started_ = true;
    SetTime(0);
    return 0;
  }
  const int32_t span = static_cast<int32_t>(GetTime() - static_cast<uint32_t>(pausedValue_));
  accumulatedPause_ = static_cast<int32_t>(static_cast<uint32_t>(accumulatedPause_) + static_cast<uint32_t>(span));
  return span;
}

void TClock::Reset()
{
  SetTime(0);
  paused_ = true;
}
