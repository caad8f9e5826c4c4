// Small Ogg Vorbis files made by the encoder library for the tests, served as memory files.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/tstring.h"

// A sine of the given length at a low VBR quality; noise (0 to 1) mixes in white noise, which
// costs the decoder about what music does.
std::vector<unsigned char> EncodeOgg(float seconds, int rate, int channels, float frequency = 440.0f,
                                     float noise = 0.0f, float quality = 0.1f);

// Registers the bytes as a memory file under name for the object's lifetime.
class TMemoryOgg {
 public:
  TMemoryOgg(const TString& name, std::vector<unsigned char> bytes);
  ~TMemoryOgg();
  TMemoryOgg(const TMemoryOgg&) = delete;
  TMemoryOgg& operator=(const TMemoryOgg&) = delete;
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  TString name_;
  std::vector<unsigned char> bytes_;
};
