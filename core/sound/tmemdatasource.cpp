// A sound decoded once into memory: bounded decoding at construction, plain copies when read.
#include "core/sound/tmemdatasource.h"

#include <algorithm>
#include <cstring>

#include "core/sound/soundmutex.h"

TMemDataSource::TMemDataSource(TSoundDataSource& source)
    : rate_(source.GetSampleRate()), channels_(source.GetChannels()), length_(source.GetLength()) {
  TSoundMutexLock lock;
  constexpr uint32_t kChunk = 64u << 10;
  // The header only sizes the first allocation; growth follows what decoding delivers.
  data_.reserve(static_cast<size_t>(std::min<uint64_t>(source.GetSize(), 16u << 20)));
  uint32_t filled = 0;
  while (filled < kMaxBytes) {
    const uint32_t want = std::min(kChunk, kMaxBytes - filled);
    data_.resize(filled + want);
    const uint32_t got = std::min(source.Read(data_.data() + filled, filled, want), want);
    filled += got;
    if (got < want) break;
  }
  data_.resize(filled);
  data_.shrink_to_fit();
  if (rate_ > 0 && channels_ > 0)
    length_ = static_cast<float>(static_cast<double>(filled) / (static_cast<double>(rate_) * channels_ * 2.0));
}

uint32_t TMemDataSource::Read(void* destination, uint32_t position, uint32_t count) {
  TSoundMutexLock lock;
  const uint32_t size = static_cast<uint32_t>(data_.size());
  if (destination == nullptr || position >= size) return 0;
  const uint32_t n = std::min(count, size - position);
  std::memcpy(destination, data_.data() + position, n);
  return n;
}
