// The body of an open disk file: a buffered stream that remembers the last byte read.
#pragma once

#include "core/base/tfile.h"
#include "platform/os/osfile.h"

class TDiskFileData : public TFileData {
 public:
  ~TDiskFileData() override;
  bool Open(const TString& location, int mode) override;
  void Close() override;
  // Pushes the last byte read back once; a second Unget pushes nothing.
  void Unget() override;
  void Seek(int offset, int origin) override;
  int Length() override;
  int Tell() override;
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  bool Eof() override;

 private:
  plat::File m_stream;
  int m_lastByte = -1;
};
