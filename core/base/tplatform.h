// The application facade every subsystem reaches without being handed it; for now its clock.
#pragma once

#include <cstdint>
#include <functional>

class TPlatform {
 public:
  // Milliseconds since the timer's origin; wraps modulo 2^32.
  static uint32_t GetTimer();
  // Makes the current OS time the timer's origin (platform start-up).
  static void StartTimer();

  // Replaces the OS clock as the timer (tests drive time by hand); the source's value is
  // returned as it stands. An empty function puts the OS clock back.
  using TTimeSource = std::function<uint32_t()>;
  static void SetTimeSource(TTimeSource source);
};
