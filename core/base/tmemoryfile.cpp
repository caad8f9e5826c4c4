// The body of an open memory block ("&address,length"): read-only, with a text mode that drops carriage returns.
#include "core/base/tmemoryfile.h"

#include <cstdlib>
#include <cstring>

// Serves a caller's memory block through the file interface without copying or owning it, so the
// block must outlive the open file. Open turns the location text into address and length; Read and
// Seek then move m_position, which stays between 0 and m_length. An address of 0 marks the closed
// state, in which Read gives 0 bytes and Eof is true.
bool ParseMemoryLocation(const TString& location, uintptr_t& address, uint32_t& length) {
  const char* text = location.CStr();
  if (text[0] != '&') return false;
  char* end = nullptr;
  unsigned long long value = strtoull(text + 1, &end, 10);
  if (end == text + 1 || *end != ',') return false;
  const char* lengthText = end + 1;
  unsigned long long size = strtoull(lengthText, &end, 10);
  // The outputs are written only once the whole text has passed: "&4096,16" gives 4096 and 16,
  // while "&4096,16x" leaves both untouched.
  if (end == lengthText || *end != 0 || size > UINT32_MAX || value > UINTPTR_MAX) return false;
  address = uintptr_t(value);
  length = uint32_t(size);
  return true;
}

uint32_t ReadFromBlock(const uint8_t* block, uint32_t length, uint32_t& position, void* buffer, uint32_t wanted,
                       bool text) {
  uint8_t* target = static_cast<uint8_t*>(buffer);
  if (!text) {
    // Nothing is clipped here: the caller must already have limited wanted to what is left, as
    // TMemoryFile::Read does.
    std::memcpy(target, block + position, wanted);
    position += wanted;
    return wanted;
  }
  uint32_t stored = 0;
  while (stored < wanted && position < length) {
    uint8_t byte = block[position++];
    // A dropped byte advances position but not stored: asking for 2 bytes of "a\r\nb" stores "a\n"
    // and leaves position at 3.
    if (byte != '\r') target[stored++] = byte;
  }
  return stored;
}

bool SeekInBlock(uint32_t position, uint32_t length, int offset, int origin, uint32_t& target) {
  if (origin == kSeekCurrent)
    target = position + uint32_t(offset);
  else if (origin == kSeekStart)
    target = uint32_t(offset);
  else if (origin == kSeekEnd)
    target = length + uint32_t(offset);
  else
    return false;
  return true;
}

bool TMemoryFile::Open(const TString& location, int mode) {
  Close();
  m_mode = mode;
  // Relies on the write and append modes being numbered from kFileWriteBinary upwards. Close has
  // already run, so a refused Open leaves the file closed.
  if (mode >= kFileWriteBinary) return false;
  uintptr_t address = 0;
  uint32_t length = 0;
  if (!ParseMemoryLocation(location, address, length) || address == 0) return false;
  m_address = address;
  m_length = length;
  m_position = 0;
  return true;
}

void TMemoryFile::Close() {
  m_address = 0;
  m_position = 0;
  m_length = 0;
}

void TMemoryFile::Unget() { Seek(-1, kSeekCurrent); }

void TMemoryFile::Seek(int offset, int origin) {
  // Starting from the current position makes an unknown origin a move to where the file already
  // stands.
  uint32_t target = m_position;
  SeekInBlock(m_position, m_length, offset, origin, target);
  m_position = target > m_length ? m_length : target;
}

int TMemoryFile::Length() { return int(m_length); }

int TMemoryFile::Tell() { return int(m_position); }

int TMemoryFile::Read(void* buffer, int count) {
  if (!buffer || count <= 0 || m_address == 0) return 0;
  uint32_t left = m_length - m_position;
  uint32_t wanted = uint32_t(count) > left ? left : uint32_t(count);
  return int(ReadFromBlock(reinterpret_cast<const uint8_t*>(m_address), m_length, m_position, buffer, wanted,
                           m_mode == kFileReadText));
}

int TMemoryFile::Write(const void*, int) { return 0; }

bool TMemoryFile::Eof() { return m_position == m_length; }
