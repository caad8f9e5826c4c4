// The signals by which the session asks the program to end, noted for the program's loop.
#include "platform/os/ossignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace plat {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCount = sizeof kEndSignals / sizeof kEndSignals[0];

volatile std::sig_atomic_t gEndSignal = 0;
// Which of them carry our handler: one the program was started with ignored (nohup, a background
// job's SIGINT) stays ignored.
volatile std::sig_atomic_t gHandled[kCount] = {};
// The wake pipe: read end, write end (-1 until made).
int gWake[2] = {-1, -1};

void MakeWakePipe() {
  if (gWake[0] >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  gWake[1] = fds[1];
  gWake[0] = fds[0];
}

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
  // Only async-signal-safe calls here: sigaction and write are.
  if (gWake[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gWake[1], &byte, 1);
    errno = saved;
  }
  RestoreDefaults();
}

}  // namespace

void InstallEndSignals() {
  MakeWakePipe();
  for (int i = 0; i < kCount; ++i) {
    struct sigaction current = {};
    if (sigaction(kEndSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    gHandled[i] = 1;
    SetAction(kEndSignals[i], &OnEndSignal);
  }
}

int EndSignalReceived() { return gEndSignal; }

int EndSignalWakeFd() {
  MakeWakePipe();
  return gWake[0];
}

bool EndSignalWatch::Start(std::function<void()> onSignal) {
  const int signalFd = EndSignalWakeFd();
  if (signalFd < 0 || thread_.Joinable() || pipe2(stop_, O_CLOEXEC) != 0) return false;
  const int stopFd = stop_[0];
  const bool started = thread_.Start([signalFd, stopFd, onSignal = std::move(onSignal)] {
    for (;;) {
      pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        char bytes[16];
        while (read(signalFd, bytes, sizeof bytes) > 0) {
        }
        onSignal();
      }
    }
  });
  if (!started) Stop();
  return started;
}

void EndSignalWatch::Stop() {
  if (thread_.Joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stop_[1], &byte, 1);
    thread_.Join();
  }
  for (int& fd : stop_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void ResetEndSignals() {
  RestoreDefaults();
  gEndSignal = 0;
  char bytes[16];
  if (gWake[0] >= 0)
    while (read(gWake[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace plat
