// Bounded little-endian reading of whole files, for the animation and mesh formats.
#include "core/sprite/tbytereader.h"

#include <cstring>

#include "core/base/tfile.h"

bool ReadWholeFile(const TString& name, std::vector<uint8_t>& bytes)
{
  bytes.clear();
  TFile* file = FileOpen(name.CStr(), kFileReadBinary);
  if (!file)
    return false;
  uint8_t chunk[4096];
  for (;;) {
    // A result of 0 or below ends the loop, and the bytes gathered so far are the result; an empty
    // file gives true and no bytes.
    const int got = FileRead(file, chunk, static_cast<int>(sizeof chunk));
    if (got <= 0)
      break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  FileClose(file);
  return true;
}

bool TByteReader::ReadBytes(void* out, size_t count)
{
  // Failure is lasting: after one read too far, later reads fail even if they would fit. position_
  // never passes size_, so Remaining cannot wrap.
  if (failed_ || count > Remaining()) {
    failed_ = true;
    return false;
  }
  // Skipped for a count of 0, when data_ may be null.
  if (count > 0)
    std::memcpy(out, data_ + position_, count);
  position_ += count;
  return true;
}

bool TByteReader::ReadInt32(int32_t& value)
{
  uint8_t b[4];
  if (!ReadBytes(b, 4))
    return false;
  // Bytes 10 02 00 00 (hex) give 0x210, or 528. Widening to uint32_t first keeps the shift by 24
  // out of a sign bit.
  value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

bool TByteReader::ReadUInt16(uint16_t& value)
{
  uint8_t b[2];
  if (!ReadBytes(b, 2))
    return false;
  value = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool TByteReader::ReadInt16(int16_t& value)
{
  uint16_t raw = 0;
  if (!ReadUInt16(raw))
    return false;
  value = static_cast<int16_t>(raw);
  return true;
}

bool TByteReader::ReadFloat(float& value)
{
  int32_t raw = 0;
  if (!ReadInt32(raw))
    return false;
  std::memcpy(&value, &raw, sizeof value);
  return true;
}

bool TByteReader::TakeTag(const char* tag)
{
  // A different tag does not set failed_, so a caller can test for an optional block and read on.
  if (failed_ || Remaining() < 4 || std::memcmp(data_ + position_, tag, 4) != 0)
    return false;
  position_ += 4;
  return true;
}

bool TByteReader::ReadString(TString& value)
{
  int32_t length = 0;
  if (!ReadInt32(length))
    return false;
  if (length <= 0) {
    value = TString();
    return true;
  }
  // Checked before the string is built, so a false length allocates nothing.
  if (static_cast<size_t>(length) > Remaining()) {
    failed_ = true;
    return false;
  }
  value = TString(reinterpret_cast<const char*>(data_ + position_), length);
  position_ += static_cast<size_t>(length);
  return true;
}
