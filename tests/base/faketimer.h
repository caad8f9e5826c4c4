// A hand-driven platform timer for tests: installed for the fixture's lifetime, then the OS clock returns.
#pragma once

#include <cstdint>

#include "core/base/tplatform.h"

class TFakeTimer {
 public:
  explicit TFakeTimer(uint32_t start = 10000) : now_(start)
  {
    TPlatform::SetTimeSource([this] { return now_; });
  }
  ~TFakeTimer() { TPlatform::SetTimeSource({}); }
  TFakeTimer(const TFakeTimer&) = delete;
  TFakeTimer& operator=(const TFakeTimer&) = delete;

  uint32_t Now() const { return now_; }
  void Set(uint32_t now) { now_ = now; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_;
};
