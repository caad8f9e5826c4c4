// The signals by which the session asks the program to end, noted for the program's loop.
#include "platform/os/ossignals.h"

#include <csignal>

namespace plat {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCount = sizeof kEndSignals / sizeof kEndSignals[0];

volatile std::sig_atomic_t gEndSignal = 0;
// Which of them carry our handler: one the program was started with ignored (nohup, a background
// job's SIGINT) stays ignored.
volatile std::sig_atomic_t gHandled[kCount] = {};

void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A second end signal waits while the first is noted, then meets the default action.
  for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
  sigaction(signal, &action, nullptr);
}

void RestoreDefaults() {
  for (int i = 0; i < kCount; ++i)
    if (gHandled[i]) {
      SetAction(kEndSignals[i], SIG_DFL);
      gHandled[i] = 0;
    }
}

void OnEndSignal(int signal) {
  gEndSignal = signal;
  // Only async-signal-safe calls here: sigaction is one.
  RestoreDefaults();
}

}  // namespace

void InstallEndSignals() {
  for (int i = 0; i < kCount; ++i) {
    struct sigaction current = {};
    if (sigaction(kEndSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    gHandled[i] = 1;
    SetAction(kEndSignals[i], &OnEndSignal);
  }
}

int EndSignalReceived() { return gEndSignal; }

void ResetEndSignals() {
  RestoreDefaults();
  gEndSignal = 0;
}

}  // namespace plat
