// A replacement of a file that readers never see half done: the bytes go to a file beside the
// target, which reaches the disk before it is moved over the target in one step.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

class DurableFile {
public:
  DurableFile() = default;
  // An uncommitted file is abandoned: the target keeps its previous contents.
  ~DurableFile() { Abandon(); }
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // Creates target + ".tmp" (replacing a leftover one); false when the system refuses.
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

private:
  int fd_ = -1;
  std::string target_, temporary_;
};

} // namespace plat
