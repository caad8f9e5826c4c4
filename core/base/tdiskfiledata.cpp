// The body of an open disk file: a buffered stream that remembers the last byte read.
#include "core/base/tdiskfiledata.h"

// Adapts the platform's file stream to the TFileData interface, translating modes, seek origins
// and sizes on the way through. Read records the last byte it delivered so that Unget can push
// that one byte back, and Open and Close clear the record so that a byte from one file is not
// pushed into the next.
TDiskFileData::~TDiskFileData() { Close(); }

bool TDiskFileData::Open(const TString& location, int mode) {
  if (location.Length() == 0) return false;
  // A mode outside 0 to 5 falls back to reading text rather than to a writing mode. The cast needs
  // plat::FileMode to number its values like the kFile constants.
  plat::FileMode fileMode = (mode >= kFileReadBinary && mode <= kFileAppendText) ? plat::FileMode(mode)
                                                                                : plat::FileMode::ReadText;
  m_lastByte = -1;
  return m_stream.Open(location.CStr(), fileMode);
}

void TDiskFileData::Close() {
  m_stream.Close();
  m_lastByte = -1;
}

void TDiskFileData::Unget() {
  if (m_lastByte < 0) return;
  m_stream.Unget(uint8_t(m_lastByte));
  m_lastByte = -1;
}

void TDiskFileData::Seek(int offset, int origin) {
  plat::SeekOrigin from = origin == kSeekCurrent ? plat::SeekOrigin::Current
                          : origin == kSeekEnd   ? plat::SeekOrigin::End
                                                 : plat::SeekOrigin::Start;
  m_stream.Seek(offset, from);
}

int TDiskFileData::Length() {
  int64_t length = m_stream.Length();
  return length < 0 ? 0 : int(length);
}

int TDiskFileData::Tell() { return int(m_stream.Tell()); }

int TDiskFileData::Read(void* buffer, int count) {
  if (!buffer || count <= 0) return 0;
  int got = int(m_stream.Read(buffer, size_t(count)));
  if (got > 0) m_lastByte = static_cast<const uint8_t*>(buffer)[got - 1];
  return got;
}

int TDiskFileData::Write(const void* buffer, int count) {
  if (!buffer || count <= 0) return 0;
  return int(m_stream.Write(buffer, size_t(count)));
}

bool TDiskFileData::Eof() { return m_stream.Eof(); }
