// Bounded little-endian reading of whole files, for the animation and mesh formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/tstring.h"

// Reads a file through the file layer into memory; false when it does not open.
bool ReadWholeFile(const TString& name, std::vector<uint8_t>& bytes);

// Every read checks the bytes that remain: a read past the end fails, reads nothing and leaves
// the reader failed, so a damaged file can never make a caller allocate or read beyond it.
class TByteReader {
 public:
  TByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Remaining() const { return size_ - position_; }
  bool Failed() const { return failed_; }

  bool ReadBytes(void* out, size_t count);
  bool ReadInt32(int32_t& value);
  bool ReadUInt16(uint16_t& value);
  bool ReadInt16(int16_t& value);
  bool ReadFloat(float& value);
  // True when the next four bytes are the tag; consumes them only then.
  bool TakeTag(const char* tag);
  // An int32 length, then that many bytes; a length of 0 or below is the empty string.
  bool ReadString(TString& value);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool failed_ = false;
};
