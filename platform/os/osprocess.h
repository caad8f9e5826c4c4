// Process services: the single-instance lock, starting programs without a shell, opening web links.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace plat {

// The lock name the start-up code uses: the executable's path lower-cased, every "/" removed,
// then "_MUTEX".
std::string InstanceLockName(const std::string& executablePath);

// The folder lock files live in: $XDG_RUNTIME_DIR when set and a folder, else /tmp.
std::string LockFolder();

enum class LockResult { Acquired, HeldElsewhere, Failed };

// An exclusive lock on a file named after the lock, held until Release or destruction.
// A second holder fails with HeldElsewhere, in another process or in this one.
class InstanceLock {
public:
  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // folder "" means LockFolder(). Failed when the name is empty or the file cannot be opened.
  LockResult Acquire(const std::string& name, const std::string& folder = "");
  void Release();
  bool Held() const { return fd_ >= 0; }
  // The lock file's path (set by Acquire, whatever its result).
  const std::string& Path() const { return path_; }

private:
  int fd_ = -1;
  std::string path_;
};

// The lock file's path for a name: folder / name + ".lock". Names too long for one file
// name are shortened with a hash of the whole; "/" in a name becomes "_".
std::string LockFilePath(const std::string& name, const std::string& folder = "");

// Starts program with args as argv[1..], no shell involved: each argument arrives exactly as
// given. A program without "/" is looked up on PATH. The child's process id, or -1.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args);

// Waits for a program StartProgram started; its exit code, or -1 when it did not exit normally.
int WaitProgram(pid_t pid);

// Starts program as StartProgram does and reaps it in the background; false when it did not start.
bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args);

// True for an address OpenUrl passes on: it begins with "http://", "https://" or "mailto:"
// (any case) and holds no control characters.
bool IsOpenableUrl(const std::string& url);

// Hands url, as one argument, to opener (the desktop's "xdg-open" when empty); false when
// the address is refused (IsOpenableUrl) or the opener did not start.
bool OpenUrl(const std::string& url, const std::string& opener = "");

} // namespace plat
