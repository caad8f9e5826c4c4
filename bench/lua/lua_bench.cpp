// Benchmark driver: runs each script under mg-lua and the reference interpreter several times
// and reports the median times, their ratio and the worst ratio.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 7;

// Runs one interpreter on one script with its output discarded; returns the processor time
// it used (user + system, so other work on a shared machine disturbs it little), or a
// negative value when the run failed.
double time_run(const std::string &interpreter, const std::string &script) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv = {const_cast<char *>(interpreter.c_str()),
                              const_cast<char *>(script.c_str()), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, interpreter.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto seconds = [](const timeval &tv) { return tv.tv_sec + tv.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Medians of both interpreters, their runs taken in turn so that both meet the same load.
bool median_times(const std::string &ours, const std::string &reference, const std::string &script,
                  double *a, double *b, const char **failed) {
  std::vector<double> ta, tb;
  for (int i = 0; i < kRuns; i++) {
    double t = time_run(ours, script);
    if (t < 0) {
      *failed = "mg-lua";
      return false;
    }
    ta.push_back(t);
    t = time_run(reference, script);
    if (t < 0) {
      *failed = "lua5.1";
      return false;
    }
    tb.push_back(t);
  }
  *a = median(ta);
  *b = median(tb);
  return true;
}

std::string base_name(const std::string &path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s mg-lua reference script...\n", argv[0]);
    return 2;
  }
  std::string ours = argv[1], reference = argv[2];
  double worst = 0;
  std::string worst_name = "none";
  bool failed = false;
  std::printf("median processor seconds of %d runs\n", kRuns);
  std::printf("%-10s %12s %12s %8s\n", "benchmark", "mg-lua", "lua5.1", "ratio");
  for (int i = 3; i < argc; i++) {
    std::string name = base_name(argv[i]);
    double a = 0, b = 0;
    const char *who = "";
    if (!median_times(ours, reference, argv[i], &a, &b, &who) || b <= 0) {
      std::printf("%-10s failed (%s)\n", name.c_str(), who);
      failed = true;
      continue;
    }
    double ratio = a / b;
    std::printf("%-10s %12.3f %12.3f %8.2f\n", name.c_str(), a, b, ratio);
    if (ratio > worst) {
      worst = ratio;
      worst_name = name;
    }
  }
  std::fflush(stdout);
  std::printf("lua speed: worst ratio %.2f (%s)\n", worst, worst_name.c_str());
  return failed ? 1 : 0;
}
