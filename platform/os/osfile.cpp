// Disk files on the C stream library, with the CR LF handling of text reads; whole-file mappings.
#include "platform/os/osfile.h"

#include "platform/os/durablefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {

namespace {

const char* StreamMode(FileMode mode) {
  // "e": the descriptor is not inherited by programs we start.
  switch (mode) {
  case FileMode::ReadBinary:
  case FileMode::ReadText:
    return "rbe";
  case FileMode::WriteBinary:
  case FileMode::WriteText:
    return "wbe";
  case FileMode::AppendBinary:
  case FileMode::AppendText:
    return "abe";
  case FileMode::Update:
    return "r+be";
  }
  return nullptr;
}

bool Writes(FileMode mode) { return mode != FileMode::ReadBinary && mode != FileMode::ReadText; }

} // namespace

File::File(File&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)), mode_(other.mode_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    stream_ = std::exchange(other.stream_, nullptr);
    mode_ = other.mode_;
  }
  return *this;
}

bool File::Open(const std::string& path, FileMode mode) {
  Close();
  const char* how = StreamMode(mode);
  if (path.empty() || how == nullptr)
    return false;
  std::FILE* f = std::fopen(path.c_str(), how);
  if (f == nullptr)
    return false;
  // The C library opens folders for reading; the callers mean files.
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  stream_ = f;
  mode_ = mode;
  return true;
}

void File::Close() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

size_t File::Read(void* buffer, size_t count) {
  if (stream_ == nullptr || buffer == nullptr || count == 0 || mode_ == FileMode::WriteBinary ||
      mode_ == FileMode::WriteText || mode_ == FileMode::AppendBinary || mode_ == FileMode::AppendText)
    return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  if (!IsTextMode(mode_))
    return std::fread(out, 1, count, stream_);

  // Text: every CR is dropped, as memory blocks and archive members read in text mode drop them, so
  // that a file reads the same wherever it lies.
  size_t stored = 0;
  while (stored < count) {
    const size_t got = std::fread(out + stored, 1, count - stored, stream_);
    if (got == 0)
      break;
    const size_t end = stored + got;
    size_t w = stored;
    for (size_t r = stored; r < end; ++r)
      if (out[r] != '\r')
        out[w++] = out[r];
    stored = w;
    if (std::feof(stream_) || std::ferror(stream_))
      break;
  }
  return stored;
}

size_t File::Write(const void* buffer, size_t count) {
  if (stream_ == nullptr || buffer == nullptr || count == 0 || !Writes(mode_))
    return 0;
  return std::fwrite(buffer, 1, count, stream_);
}

bool File::Unget(uint8_t byte) {
  if (stream_ == nullptr)
    return false;
  return std::ungetc(byte, stream_) != EOF;
}

bool File::Seek(int64_t offset, SeekOrigin origin) {
  if (stream_ == nullptr)
    return false;
  int whence = SEEK_SET;
  if (origin == SeekOrigin::Current)
    whence = SEEK_CUR;
  else if (origin == SeekOrigin::End)
    whence = SEEK_END;
  return fseeko(stream_, static_cast<off_t>(offset), whence) == 0;
}

int64_t File::Tell() const {
  if (stream_ == nullptr)
    return -1;
  return static_cast<int64_t>(ftello(stream_));
}

int64_t File::Length() {
  if (stream_ == nullptr)
    return -1;
  // fstat leaves the position and any pushed-back byte alone; pending writes go out first.
  if (Writes(mode_))
    std::fflush(stream_);
  struct stat st {};
  if (fstat(fileno(stream_), &st) != 0)
    return -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::Eof() const { return stream_ == nullptr || std::feof(stream_) != 0; }

bool File::Flush() { return stream_ != nullptr && std::fflush(stream_) == 0; }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      open_(std::exchange(other.open_, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Close();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

bool MappedFile::Open(const std::string& path) {
  Close();
  if (path.empty())
    return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return false;
  }
  size_ = static_cast<size_t>(st.st_size);
  if (size_ > 0) {
    void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      ::close(fd);
      size_ = 0;
      return false;
    }
    data_ = p;
  }
  ::close(fd); // the mapping keeps the file
  open_ = true;
  return true;
}

void MappedFile::Close() {
  if (data_ != nullptr)
    munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  open_ = false;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  File f;
  if (!f.Open(path, FileMode::ReadBinary))
    return false;
  char chunk[65536];
  for (;;) {
    const size_t got = f.Read(chunk, sizeof chunk);
    out.append(chunk, got);
    if (got < sizeof chunk)
      break;
  }
  return f.Eof(); // a short read that is not the end is a read error
}

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode))
    return "folder";
  if (S_ISFIFO(mode))
    return "named pipe";
  if (S_ISSOCK(mode))
    return "socket";
  if (S_ISLNK(mode))
    return "link to nothing";
  return "device";
}

} // namespace

ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string& out) {
  out.clear();
  ReadResult result;
  if (path.empty())
    return result;
  // O_NONBLOCK: a named pipe opens at once instead of waiting for a writer; it has no effect on
  // the regular files that are read below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    struct stat link {};
    if (result.error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
      result.outcome = ReadOutcome::NotAFile;
      result.kind = KindOf(link.st_mode);
    } else if (result.error == ENXIO) {
      result.outcome = ReadOutcome::NotAFile;
      result.kind = "socket";
    } else {
      result.outcome = result.error == ENOENT || result.error == ENOTDIR ? ReadOutcome::Missing
                                                                         : ReadOutcome::Unreadable;
    }
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
    result.outcome = ReadOutcome::Unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    result.outcome = ReadOutcome::NotAFile;
    result.kind = KindOf(st.st_mode);
  } else {
    result.outcome = ReadOutcome::Read;
    // One byte past the limit tells a file that is too large from one that fits exactly, also
    // when the file grows while it is read.
    const size_t want = limit + 1;
    out.resize(std::min<size_t>(want, st.st_size > 0 ? size_t(st.st_size) + 1 : 4096));
    size_t have = 0;
    while (have < want) {
      if (have == out.size())
        out.resize(std::min(want, out.size() * 2));
      const ssize_t got = ::read(fd, &out[have], out.size() - have);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0) {
        result.error = errno;
        result.outcome = ReadOutcome::Unreadable;
        break;
      }
      if (got == 0)
        break;
      have += size_t(got);
    }
    out.resize(std::min(have, limit));
    if (result.outcome == ReadOutcome::Read && have > limit)
      result.outcome = ReadOutcome::TooLarge;
  }
  ::close(fd);
  if (result.outcome == ReadOutcome::Unreadable || result.outcome == ReadOutcome::NotAFile)
    out.clear();
  return result;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  if (path.empty() || (data == nullptr && size > 0))
    return false;
  DurableFile file;
  return file.Begin(path) && file.Write(data, size) && file.Commit();
}

} // namespace plat
