// TZRByteReader: the bounded reader of the game's binary formats (the profiles file, the settings
// file, the progress block): bytes and little-endian integers taken in order, never past the end;
// and StoreLe32, which writes those integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first failure stops the reader: every later read takes nothing and answers 0 (or null), so
// a format reads field after field and asks Ok once. Field names and problems are literals.
class TZRByteReader {
 public:
  TZRByteReader(const void* data, size_t size);
  explicit TZRByteReader(const std::string& bytes) : TZRByteReader(bytes.data(), bytes.size()) {}

  uint8_t Byte(const char* field = nullptr);
  uint32_t Le32(const char* field = nullptr);
  // The next n bytes where they lie; null when the range lacks them.
  const uint8_t* Take(size_t n, const char* field = nullptr);
  // Stops the reader for what the format finds wrong with a field just read (a wrong version, a
  // length out of range); answers false.
  bool Fail(const char* field, const char* problem);

  bool Ok() const { return ok_; }
  size_t Position() const { return at_; }
  // The first failure: where the reader stood, the field it was reading and the problem, which is
  // null when the range ended inside the field.
  size_t FailedAt() const { return failedAt_; }
  const char* FailedField() const { return field_ ? field_ : ""; }
  const char* Problem() const { return problem_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
  size_t failedAt_ = 0;
  const char* field_ = nullptr;
  const char* problem_ = nullptr;
};

// The value as Le32 reads it back: four bytes from at on, the lowest first.
void StoreLe32(uint32_t value, uint8_t* at);
