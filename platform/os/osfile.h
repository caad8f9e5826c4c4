// Files on disk with UTF-8 names, and read-only memory mappings of whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace plat {

// The framework's open modes keep their numbers (0..5); Update is ours: read and write an
// existing file without truncating it.
enum class FileMode : int {
  ReadBinary = 0,
  ReadText = 1,
  WriteBinary = 2,
  WriteText = 3,
  AppendBinary = 4,
  AppendText = 5,
  Update = 6,
};

// The framework's seek origins keep their numbers: 0 current, 1 start, 2 end.
enum class SeekOrigin : int { Current = 0, Start = 1, End = 2 };

inline bool IsTextMode(FileMode m) {
  return m == FileMode::ReadText || m == FileMode::WriteText || m == FileMode::AppendText;
}

// A buffered disk file. Text reading drops every CR, as the framework's memory blocks and archive
// members do, so CR LF becomes LF and a lone CR goes too; text writing stores bytes unchanged.
class File {
public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Closes any open file first. Write modes create or truncate, append modes create or
  // extend, Update needs an existing file. False when the system refuses.
  bool Open(const std::string& path, FileMode mode);
  void Close();
  bool IsOpen() const { return stream_ != nullptr; }
  FileMode Mode() const { return mode_; }

  // Bytes stored into buffer (fewer at the end of the file; 0 when closed).
  size_t Read(void* buffer, size_t count);
  // Bytes written (0 when closed or for a read-only mode).
  size_t Write(const void* buffer, size_t count);
  // Pushes one byte back so the next Read returns it first; one byte is guaranteed.
  bool Unget(uint8_t byte);
  bool Seek(int64_t offset, SeekOrigin origin);
  // Position in bytes from the start of the file, -1 when closed.
  int64_t Tell() const;
  // Size in bytes (pending writes included), -1 when closed.
  int64_t Length();
  // True once a read has hit the end of the file (the stream's end indicator); true when closed.
  bool Eof() const;
  bool Flush();

private:
  std::FILE* stream_ = nullptr;
  FileMode mode_ = FileMode::ReadBinary;
};

// A whole file mapped read-only into memory. An empty file opens with Size() 0 and Data() null.
class MappedFile {
public:
  MappedFile() = default;
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;

  // Closes any mapping first; false when the file cannot be opened or mapped (or is a folder).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }
  const uint8_t* Data() const { return static_cast<const uint8_t*>(data_); }
  size_t Size() const { return size_; }

private:
  void* data_ = nullptr;
  size_t size_ = 0;
  bool open_ = false;
};

// What ReadRegularFile found under a name.
enum class ReadOutcome : int {
  Read,       // the whole file is in out
  Missing,    // nothing is there
  NotAFile,   // a folder, a named pipe, a device, a socket or a link to nothing: never read
  Unreadable, // a file that exists but cannot be read (its permissions, an I/O error)
  TooLarge,   // larger than the limit: out holds its first limit bytes
};

struct ReadResult {
  ReadOutcome outcome = ReadOutcome::Missing;
  int error = 0;          // the system's error number, where there was one
  const char* kind = "";  // for NotAFile: "folder", "named pipe", "device", "socket", "link to nothing"
};

// Reads a regular file of at most limit bytes. Opening never waits (a named pipe with no writer,
// a device), and nothing is read from what is not a regular file, so neither /dev/zero nor a pipe
// can hold the caller or grow its buffer without end.
ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string& out);

// Whole-file helpers for small files: false when the file cannot be read or written whole.
bool ReadWholeFile(const std::string& path, std::string& out);
// Writes a temporary file beside path and moves it over path (DurableFile), so readers see the
// old or the new file.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);

} // namespace plat
