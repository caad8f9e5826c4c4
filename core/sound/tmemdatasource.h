// A sound decoded once into memory.
#pragma once

#include <vector>

#include "core/sound/tsounddatasource.h"

class TMemDataSource : public TSoundDataSource {
 public:
  // Most bytes a memory source holds (about 25 minutes of 44100 Hz stereo).
  static constexpr uint32_t kMaxBytes = 256u << 20;

  // Decodes the whole source from position 0. The size is what the source delivered (never more
  // than kMaxBytes), not what its header claims, so a damaged or lying file cannot over-allocate.
  explicit TMemDataSource(TSoundDataSource& source);

  uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
  uint64_t GetSize() const override { return data_.size(); }
  int GetSampleRate() const override { return rate_; }
  int GetChannels() const override { return channels_; }
  float GetLength() const override { return length_; }

 private:
  std::vector<unsigned char> data_;
  int rate_;
  int channels_;
  float length_;
};
