// A replacement of a file that readers never see half done: the bytes go to a file beside the
// target, which reaches the disk before it is moved over the target in one step.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace plat {

class DurableFile {
public:
  // The steps a replacement takes, as a fault hook sees them.
  enum class Step { Begin, Write, Commit };
  // Asked before each step with the target; an error number (ENOSPC, EACCES) makes the step fail
  // as the system would, 0 lets it go ahead. Tests stand in a full disk or a read-only folder
  // with it, which permissions alone cannot do for a process running as root.
  using FaultHook = std::function<int(Step step, const std::string& target)>;
  static void SetFaultHook(FaultHook hook);

  DurableFile() = default;
  // An uncommitted file is abandoned: the target keeps its previous contents.
  ~DurableFile() { Abandon(); }
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // The temporary file of this process for a target: each writer has its own, so two processes
  // replacing one file never write into each other's.
  static std::string TemporaryPathFor(const std::string& target);
  // What tells this version of the file at path from any other: it changes with every replacement
  // and every write in place. Empty when nothing is there.
  static std::string Stamp(const std::string& path);

  // Creates the temporary file afresh: whatever is at its name (a leftover of a crash, a link
  // planted there) is removed, never written through. False when the system refuses.
  bool Begin(const std::string& target);
  // False when not every byte was written (a full disk); the file is then abandoned.
  bool Write(const void* data, size_t size);
  // Flushes the bytes to the disk, closes and moves the file over the target, then flushes the
  // folder so the move itself survives a power cut. False leaves the target untouched.
  bool Commit();
  // Closes and removes the temporary file; nothing when none is open.
  void Abandon();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& TemporaryPath() const { return temporary_; }
  // The system's error number of the step that failed last; 0 while none has.
  int Error() const { return error_; }

private:
  bool Fail(int error);

  int fd_ = -1;
  int error_ = 0;
  std::string target_, temporary_;
};

} // namespace plat
