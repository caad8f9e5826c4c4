// Files by logical name: the abstract body of an open file, the file handle and the plain handle functions.
#pragma once

#include <memory>

#include "core/base/tstring.h"

// Open modes; 0 and 1 read, 2 to 5 create or extend a file.
enum : int {
  kFileReadBinary = 0,
  kFileReadText = 1,
  kFileWriteBinary = 2,
  kFileWriteText = 3,
  kFileAppendBinary = 4,
  kFileAppendText = 5,
};

// Seek origins (not the standard library's numbering).
enum : int { kSeekCurrent = 0, kSeekStart = 1, kSeekEnd = 2 };

// An open file's body: a disk file, an archive member or a memory block.
class TFileData {
 public:
  virtual ~TFileData() = default;
  virtual bool Open(const TString& location, int mode) = 0;
  virtual void Close() = 0;
  // Steps back over the last byte read.
  virtual void Unget() = 0;
  virtual void Seek(int offset, int origin) = 0;
  virtual int Length() = 0;
  virtual int Tell() = 0;
  virtual int Read(void* buffer, int count) = 0;
  virtual int Write(const void* buffer, int count) = 0;
  virtual bool Eof() = 0;
};

// The only owner of its body; closed until Open succeeds.
class TFile {
 public:
  TFile();
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Resolves the name (read modes honour the exclusion list) and opens the location.
  bool Open(const TString& name, int mode);
  void Close();
  bool IsOpen() const { return m_data != nullptr; }

  // While closed: nothing, 0, -1, 0, 0, nothing, true.
  void Seek(int offset, int origin);
  int Length();
  int Tell();
  int Read(void* buffer, int count);
  int Write(const void* buffer, int count);
  void Unget();
  bool Eof();

 private:
  std::unique_ptr<TFileData> m_data;
};

// Plain handles (a heap TFile) for code that keeps a file as a pointer. A null handle is
// accepted everywhere and behaves as a closed file.
TFile* FileOpen(const char* name, int mode);  // null when the open fails
void FileClose(TFile* file);
void FileSeek(TFile* file, int offset, int origin);
int FileTell(TFile* file);
int FileRead(TFile* file, void* buffer, int count);
int FileWrite(TFile* file, const void* buffer, int count);
int FileEof(TFile* file);       // 1 or 0
int FileGetChar(TFile* file);   // 0..255, -1 at the end
void FileUngetChar(TFile* file);
int FileError(TFile* file);     // 1 when the handle holds no body
// Reads up to size - 1 bytes, stopping after a stored line feed or carriage return (kept);
// always terminates. Returns the terminator's address, or null when nothing was read
// because the file is at its end. A last line without a line break is returned like any other.
char* FileReadLine(TFile* file, char* buffer, int size);
