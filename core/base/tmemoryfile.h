// The body of an open memory block ("&address,length"): read-only, with a text mode that drops carriage returns.
#pragma once

#include <cstdint>

#include "core/base/tfile.h"

class TMemoryFile : public TFileData {
 public:
  // Refuses the write and append modes, an address of 0 and a location without ",".
  bool Open(const TString& location, int mode) override;
  void Close() override;
  void Unget() override;
  // A position beyond the length (a move before the start too) becomes the length.
  void Seek(int offset, int origin) override;
  int Length() override;
  int Tell() override;
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  bool Eof() override;

 private:
  uintptr_t m_address = 0;
  uint32_t m_position = 0;
  uint32_t m_length = 0;
  int m_mode = 0;
};

// Copies up to wanted bytes of a block from position on and advances it; in text mode every
// carriage return is dropped and copying goes on until wanted bytes are stored or the block
// ends. Returns the bytes stored. Shared by the memory and archive-member bodies.
uint32_t ReadFromBlock(const uint8_t* block, uint32_t length, uint32_t& position, void* buffer, uint32_t wanted,
                       bool text);

// The position a seek asks for in a block, before it is clamped to the length; false for an
// unknown origin (no move). Positions are unsigned, so a move before the start lands beyond.
bool SeekInBlock(uint32_t position, uint32_t length, int offset, int origin, uint32_t& target);

// Reads "&address,length"; false when the text is not of that form.
bool ParseMemoryLocation(const TString& location, uintptr_t& address, uint32_t& length);
