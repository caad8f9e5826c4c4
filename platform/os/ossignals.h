// The signals by which the session asks the program to end (SIGTERM, SIGINT, SIGHUP): the first is
// kept for the program to act on at its next turn; a second ends the process at once.
#pragma once

#include <functional>

#include "platform/os/osthread.h"

namespace plat {

// Installs the handlers. The first of these signals is noted and the three go back to their
// default action, so a second one ends the process as if no handler had been there.
void InstallEndSignals();

// The signal that asked the program to end, 0 while none came.
int EndSignalReceived();

// Forgets a signal that came and removes the handlers (tests that raise one in their own process).
void ResetEndSignals();

// A descriptor that becomes readable when one of these signals comes (the handler writes a byte
// to it), so that a thread sleeping in poll() can wake the program's loop; -1 when no pipe could
// be made. The same descriptor for the life of the process; never closed.
int EndSignalWakeFd();

// Calls onSignal on a thread of its own each time the wake descriptor turns readable (an end signal
// came), until Stop or destruction. False when no descriptor, pipe or thread could be had.
class EndSignalWatch {
 public:
  EndSignalWatch() = default;
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;
  ~EndSignalWatch() { Stop(); }
  bool Start(std::function<void()> onSignal);
  void Stop();

 private:
  Thread thread_;
  int stop_[2] = {-1, -1};  // written to by Stop
};

}  // namespace plat
