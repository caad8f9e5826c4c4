// The software mixer behind every output: ring buffers played with linear resampling and gain into 16-bit stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/dstypes.h"

namespace pds {

// One secondary buffer as the mixer plays it. Changed only with the owning device's lock held.
struct MixChannel {
  WaveFormat format;
  std::vector<uint8_t> ring;
  uint32_t frames = 0;
  // Play position in source frames, 32.32 fixed point.
  uint64_t position = 0;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  int32_t volume = DSBVOLUME_MAX;
  float gain = 1.0f;

  // The play cursor in bytes.
  uint32_t PlayCursor() const { return static_cast<uint32_t>(position >> 32) * format.blockAlign; }
};

// 10^(volume / 2000): the amplitude factor of a volume in hundredths of a decibel; 0 at the minimum.
float VolumeToGain(int32_t volume);

class Mixer {
public:
  explicit Mixer(uint32_t outputRate = 44100) : outputRate_(outputRate) {}

  uint32_t GetOutputRate() const { return outputRate_; }
  void Add(MixChannel* channel);
  void Remove(MixChannel* channel);
  size_t GetChannelCount() const { return channels_.size(); }
  // The device lost its memory (another program took the output): every buffer reports lost.
  void LoseAll() {
    for (MixChannel* channel : channels_) {
      channel->lost = true;
      channel->playing = false;
    }
  }

  // Mixes frames of interleaved stereo into out (overwritten), moving every playing channel on.
  // A channel played once stops at its end with its position back at 0.
  void Mix(int16_t* out, uint32_t frames);
  // Moves the channels on without producing output (a device nobody listens to).
  void Advance(uint32_t frames);

private:
  void MixChannelInto(MixChannel& channel, float* accum, uint32_t frames);

  uint32_t outputRate_;
  std::vector<MixChannel*> channels_;
  std::vector<float> accum_;
};

} // namespace pds
