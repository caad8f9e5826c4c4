// A replacement of a file that readers never see half done: written beside the target, flushed,
// then moved over it.
#include "platform/os/durablefile.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::mutex gFaultMutex;
DurableFile::FaultHook gFault;

int FaultAt(DurableFile::Step step, const std::string& target) {
  std::lock_guard<std::mutex> hold(gFaultMutex);
  return gFault ? gFault(step, target) : 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void DurableFile::SetFaultHook(FaultHook hook) {
  std::lock_guard<std::mutex> hold(gFaultMutex);
  gFault = std::move(hook);
}

std::string DurableFile::TemporaryPathFor(const std::string& target) {
  return target + ".tmp." + std::to_string(::getpid());
}

std::string DurableFile::Stamp(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::string();
  // A replacement is a new file (a new inode); a write in place changes the size or the time.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

bool DurableFile::Fail(int error) {
  error_ = error ? error : EIO;
  Abandon();
  return false;
}

bool DurableFile::Begin(const std::string& target) {
  Abandon();
  error_ = 0;
  if (target.empty()) return Fail(ENOENT);
  target_ = target;
  temporary_ = TemporaryPathFor(target);
  if (const int fault = FaultAt(Step::Begin, target)) {
    error_ = fault;
    return false;
  }
  // Only this process uses the name; what is there is a leftover, or something planted to be
  // written through. The new file must be ours alone.
  ::unlink(temporary_.c_str());
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) error_ = errno;
  return fd_ >= 0;
}

bool DurableFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  if (const int fault = FaultAt(Step::Write, target_)) return Fail(fault);
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool DurableFile::Commit() {
  if (fd_ < 0) return false;
  if (const int fault = FaultAt(Step::Commit, target_)) return Fail(fault);
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  if (!error && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error) {
    error_ = error;
    ::unlink(temporary_.c_str());
    return false;
  }
  const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void DurableFile::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
}

} // namespace plat
