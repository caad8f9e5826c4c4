// TZRByteReader: the bounded reader of the game's binary formats, and their integers' writer.
#include "game/shell/profiles/tzrbytereader.h"

namespace {

// Where an empty range points, so that taking 0 bytes from it is not mistaken for a failure.
constexpr uint8_t kNothing = 0;

}  // namespace

TZRByteReader::TZRByteReader(const void* data, size_t size)
    : data_(size > 0 ? static_cast<const uint8_t*>(data) : &kNothing), size_(size) {}

const uint8_t* TZRByteReader::Take(size_t n, const char* field) {
  if (!ok_) return nullptr;
  if (size_ - at_ < n) {
    Fail(field, nullptr);
    return nullptr;
  }
  const uint8_t* bytes = data_ + at_;
  at_ += n;
  return bytes;
}

uint8_t TZRByteReader::Byte(const char* field) {
  const uint8_t* b = Take(1, field);
  return b ? *b : 0;
}

uint32_t TZRByteReader::Le32(const char* field) {
  const uint8_t* b = Take(4, field);
  return b ? b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
}

void StoreLe32(uint32_t value, uint8_t* at) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool TZRByteReader::Fail(const char* field, const char* problem) {
  if (ok_) {
    ok_ = false;
    failedAt_ = at_;
    field_ = field;
    problem_ = problem;
  }
  return false;
}
