// Sources of 16-bit PCM by byte position, the decoder builders registered by file extension, and OpenSoundData.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/tstring.h"

class TSoundDataSource {
 public:
  virtual ~TSoundDataSource() = default;
  // Up to count bytes of signed 16-bit little-endian PCM from the byte position; fewer at the end.
  virtual uint32_t Read(void* destination, uint32_t position, uint32_t count) = 0;
  // Total bytes of decoded PCM.
  virtual uint64_t GetSize() const = 0;
  virtual int GetSampleRate() const = 0;
  virtual int GetChannels() const = 0;
  // Seconds.
  virtual float GetLength() const = 0;
};

class TSoundDataSourceBuilder {
 public:
  virtual ~TSoundDataSourceBuilder() = default;
  // streamed: read from the open file while playing; otherwise the file is held in memory.
  virtual std::shared_ptr<TSoundDataSource> Build(const TString& name, bool streamed) = 0;
};

// The extension is without its dot; the builder is not owned and must outlive the registry's use.
void RegisterSoundDecoder(const TString& extension, TSoundDataSourceBuilder* builder);
// Empties the registry (shut-down and tests).
void ClearSoundDecoders();

// The source for a file name: by its extension when registered, else the first registered
// extension whose file exists (name + "." + extension); empty when none.
std::shared_ptr<TSoundDataSource> OpenSoundData(const TString& name, bool streamed);
