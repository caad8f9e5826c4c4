// The single-instance lock on flock, programs started with posix_spawn, web links through an opener.
#include "platform/os/osprocess.h"

#include "platform/os/ospath.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat {

std::string InstanceLockName(const std::string& executablePath) {
  std::string name;
  name.reserve(executablePath.size() + 6);
  for (const char c : executablePath) {
    if (c == '/')
      continue;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name + "_MUTEX";
}

namespace {

std::string RuntimeDir() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  if (v != nullptr && v[0] == '/' && IsFolder(v))
    return v;
  return "";
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

} // namespace

std::string LockFolder() {
  const std::string runtime = RuntimeDir();
  return runtime.empty() ? "/tmp" : runtime;
}

std::string LockFilePath(const std::string& name, const std::string& folder) {
  std::string file;
  for (const char c : name)
    file += c == '/' || c == '\0' ? '_' : c;
  std::string dir = folder;
  if (dir.empty()) {
    dir = RuntimeDir();
    if (dir.empty()) {
      // /tmp is shared by every user: keep users apart so one cannot lock out another.
      dir = "/tmp";
      file += '.';
      file += std::to_string(static_cast<unsigned long>(getuid()));
    }
  }
  const size_t maxName = 250; // room for ".lock" within one file name
  if (file.size() > maxName) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(Fnv1a(file)));
    file = file.substr(0, maxName - 17) + hash;
  }
  return JoinPath(dir, file + ".lock");
}

LockResult InstanceLock::Acquire(const std::string& name, const std::string& folder) {
  Release();
  path_.clear();
  if (name.empty())
    return LockResult::Failed;
  path_ = LockFilePath(name, folder);
  // The file is never written, only locked; O_NOFOLLOW keeps a planted link from redirecting it.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return LockResult::Failed;
  // flock belongs to this open file: a second Acquire, in this process or another, fails.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? LockResult::HeldElsewhere : LockResult::Failed;
  }
  fd_ = fd;
  return LockResult::Acquired;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    // The file stays: removing it would let a third process lock a fresh file while a
    // second one still waits on the old one.
    ::close(fd_);
    fd_ = -1;
  }
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty() || program.find('\0') != std::string::npos)
    return -1;
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) {
    if (a.find('\0') != std::string::npos)
      return -1; // the argument would arrive cut short
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0)
    return -1;
  // The child starts with no blocked signals and the default SIGPIPE action, whatever ours are.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const bool hasSlash = program.find('/') != std::string::npos;
  const int rc = hasSlash ? posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                          : posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

int WaitProgram(pid_t pid) {
  if (pid <= 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args) {
  const pid_t pid = StartProgram(program, args);
  if (pid < 0)
    return false;
  try {
    std::thread([pid]() { WaitProgram(pid); }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the child stays a zombie until we exit; it still runs.
  }
  return true;
}

bool IsOpenableUrl(const std::string& url) {
  auto startsWith = [&](const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
      if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
        return false;
    }
    return url.size() > i;
  };
  if (!startsWith("http://") && !startsWith("https://") && !startsWith("mailto:"))
    return false;
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return false;
  }
  return true;
}

bool OpenUrl(const std::string& url, const std::string& opener) {
  if (!IsOpenableUrl(url))
    return false;
  return StartProgramDetached(opener.empty() ? "xdg-open" : opener, {url});
}

} // namespace plat
