// The end signals, each case in a child process of its own: the first is noted and the process
// goes on; a second ends it as the signal's default does; one started ignored stays ignored.
#include "platform/os/ossignals.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>

namespace {

// Exit codes of the child's own checks.
constexpr int kSurvived = 0, kNotNoted = 3, kWrongSignal = 4;

// Runs body in a child and answers its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

TEST(PlatEndSignals, TheFirstIsNotedAndASecondEndsTheProcess) {
  for (int first : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(first);
    const int noted = InChild([first] {
      plat::InstallEndSignals();
      raise(first);
      return plat::EndSignalReceived() == first ? kSurvived : kNotNoted;
    });
    ASSERT_TRUE(WIFEXITED(noted));
    EXPECT_EQ(WEXITSTATUS(noted), kSurvived);
    // Any second one of the three, not only the same again.
    const int second = first == SIGTERM ? SIGINT : SIGTERM;
    const int ended = InChild([first, second] {
      plat::InstallEndSignals();
      raise(first);
      if (plat::EndSignalReceived() != first) return kWrongSignal;
      raise(second);
      return kSurvived;
    });
    ASSERT_TRUE(WIFSIGNALED(ended)) << "exit " << WEXITSTATUS(ended);
    EXPECT_EQ(WTERMSIG(ended), second);
  }
}

TEST(PlatEndSignals, ASignalIgnoredAtStartStaysIgnored) {
  // As under nohup: the hang-up does not end the program, nor is it taken as a request to.
  const int status = InChild([] {
    signal(SIGHUP, SIG_IGN);
    plat::InstallEndSignals();
    raise(SIGHUP);
    if (plat::EndSignalReceived() != 0) return kWrongSignal;
    raise(SIGTERM);
    return plat::EndSignalReceived() == SIGTERM ? kSurvived : kNotNoted;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kSurvived);
}

// A thread asleep in poll() on the wake descriptor is woken by the signal, whichever thread it
// reaches; nothing is to be read before it comes, and a reset takes back what it left.
TEST(PlatEndSignals, TheSignalMakesTheWakeDescriptorReadable) {
  const int status = InChild([] {
    plat::InstallEndSignals();
    const int fd = plat::EndSignalWakeFd();
    if (fd < 0) return kNotNoted;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 0) return kWrongSignal;
    raise(SIGTERM);
    if (poll(&p, 1, 1000) != 1 || !(p.revents & POLLIN)) return kNotNoted;
    plat::ResetEndSignals();
    p.revents = 0;
    return poll(&p, 1, 0) == 0 && plat::EndSignalWakeFd() == fd ? kSurvived : kWrongSignal;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kSurvived);
}

// The watch calls its function on its own thread when the signal comes, and stops when told.
TEST(PlatEndSignals, TheWatchCallsBackWhenTheSignalComes) {
  const int status = InChild([] {
    plat::InstallEndSignals();
    std::atomic<int> calls{0};
    plat::EndSignalWatch watch;
    if (!watch.Start([&calls] { ++calls; })) return kNotNoted;
    usleep(20000);
    if (calls.load() != 0) return kWrongSignal;
    raise(SIGTERM);
    for (int i = 0; i < 100 && calls.load() == 0; ++i) usleep(10000);
    watch.Stop();
    return calls.load() == 1 ? kSurvived : kNotNoted;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kSurvived);
}

TEST(PlatEndSignals, ResetForgetsTheSignalAndGivesTheDefaultBack) {
  plat::InstallEndSignals();
  raise(SIGTERM);
  EXPECT_EQ(plat::EndSignalReceived(), SIGTERM);
  plat::ResetEndSignals();
  EXPECT_EQ(plat::EndSignalReceived(), 0);
  struct sigaction now = {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
