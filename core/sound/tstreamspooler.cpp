// Filling stream buffers from a data source, with wrap-around for looped sounds.
#include "core/sound/tstreamspooler.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/sound/soundmutex.h"

// Copies a source's PCM into caller buffers from a 32-bit byte position that advances with each
// Fill and that Seek sets.
TStreamSpooler::TStreamSpooler(std::shared_ptr<TSoundDataSource> source) : source_(std::move(source)) {}

bool TStreamSpooler::Fill(uint32_t size, void* buffer, uint32_t* written, bool loop) {
  TSoundMutexLock lock;
  if (buffer != nullptr) std::memset(buffer, 0, size);
  uint32_t dummy = 0;
  uint32_t& total = written != nullptr ? *written : dummy;
  total = 0;
  if (!source_ || size == 0 || buffer == nullptr) return true;
  auto* out = static_cast<unsigned char*>(buffer);
  const uint64_t sourceSize = source_->GetSize();
  const bool sized = sourceSize < (uint64_t{1} << 32);
  for (;;) {
    uint32_t n = size;
    bool end = false;
    // With 1000 bytes, position 900 and 400 wanted, this turn takes 100. A looped fill then reads
    // 300 from the start; otherwise 300 bytes stay silent and the result is false.
    if (sized && uint64_t{position_} + size > sourceSize) {
      n = sourceSize > position_ ? static_cast<uint32_t>(sourceSize - position_) : 0;
      end = true;
    }
    const uint32_t got = n > 0 ? source_->Read(out, position_, n) : 0;
    if (got < n) {
      n = got;
      end = true;
    }
    const bool fromStart = position_ == 0;
    position_ += n;
    total += n;
    out += n;
    if (end && loop) {
      if (n == 0 && fromStart) return false;  // nothing to loop over
      position_ = 0;
    }
    // Data ending exactly at the buffer's end still returns true; the next unlooped Fill writes 0
    // and returns false.
    if (n == size) return !(end && !loop);
    if (end && !loop) return false;
    size -= n;
  }
}

void TStreamSpooler::Seek(float seconds) {
  TSoundMutexLock lock;
  // The negated comparison also sends NaN to the start.
  if (!source_ || !(seconds > 0.0f)) {
    position_ = 0;
    return;
  }
  // 0.5 seconds at 22050 Hz stereo is 11025 frames, or byte 44100. Whole frames keep the channels
  // aligned.
  const double frames = std::floor(static_cast<double>(seconds) * source_->GetSampleRate());
  const double bytes = frames * source_->GetChannels() * 2.0;
  position_ = bytes >= 4294967295.0 ? 0xFFFFFFF0u : static_cast<uint32_t>(bytes);
}

float TStreamSpooler::GetLength() const { return source_ ? source_->GetLength() : 0.0f; }
