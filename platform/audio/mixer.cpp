// The software mixer: linear resampling from each buffer's rate to the output rate, gain, clipping.
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pds {

// Mixes the registered channels into 16-bit stereo: each playing channel is resampled and added
// into one float accumulator, which is clamped and rounded once all are in. Mix and Advance share
// MixChannelInto, and Advance passes it no accumulator, so positions move by the same arithmetic
// whether or not anyone listens. The channel list holds plain pointers, so a channel has to be
// removed before its memory goes. Nothing here takes a lock; the caller holds the device's.
float VolumeToGain(int32_t volume) {
  if (volume <= DSBVOLUME_MIN)
    return 0.0f;
  if (volume >= DSBVOLUME_MAX)
    return 1.0f;
  // Twenty decibels down is a tenth of the amplitude: -2000 gives 10^-1 = 0.1.
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

void Mixer::Add(MixChannel* channel) {
  if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end())
    channels_.push_back(channel);
}

void Mixer::Remove(MixChannel* channel) {
  channels_.erase(std::remove(channels_.begin(), channels_.end(), channel), channels_.end());
}

namespace {

// The index counts samples, not bytes. The ring is a byte array, so the value is copied out rather
// than read through a cast pointer.
inline int16_t Sample16(const uint8_t* ring, uint32_t index) {
  int16_t value;
  std::memcpy(&value, ring + index * 2u, 2);
  return value;
}

// One frame's left and right value from the ring (8-bit samples are unsigned).
inline void FrameAt(const MixChannel& c, uint32_t frame, float* left, float* right) {
  const uint8_t* ring = c.ring.data();
  if (c.format.bitsPerSample == 16) {
    if (c.format.channels == 2) {
      *left = Sample16(ring, frame * 2u);
      *right = Sample16(ring, frame * 2u + 1u);
    } else {
      *left = *right = Sample16(ring, frame);
    }
  } else {
    if (c.format.channels == 2) {
      *left = (ring[frame * 2u] - 128) * 256.0f;
      *right = (ring[frame * 2u + 1u] - 128) * 256.0f;
    } else {
      *left = *right = (ring[frame] - 128) * 256.0f;
    }
  }
}

} // namespace

void Mixer::MixChannelInto(MixChannel& c, float* accum, uint32_t frames) {
  if (!c.playing || c.frames == 0 || c.format.samplesPerSec == 0)
    return;
  // Source frames per output frame in 32.32 fixed point: 22050 Hz into 44100 gives 0x80000000,
  // half a frame.
  const uint64_t step = (static_cast<uint64_t>(c.format.samplesPerSec) << 32) / outputRate_;
  const uint64_t end = static_cast<uint64_t>(c.frames) << 32;
  const float gain = c.gain;
  // A muted channel still moves on, so turning it up again finds it where it would have been.
  const bool silent = gain == 0.0f || accum == nullptr;
  const bool fast16 = c.format.bitsPerSample == 16 && c.format.channels == 2;
  if (silent) {
    // Frames are bounded by the callers' chunks, so the product cannot overflow.
    const uint64_t moved = c.position + step * frames;
    if (moved < end) {
      c.position = moved;
    } else if (c.looping) {
      c.position = moved % end;
    } else {
      c.playing = false;
      c.position = 0;
    }
    return;
  }
  const uint8_t* ring = c.ring.data();
  for (uint32_t i = 0; i < frames; ++i) {
    {
      const uint32_t frame = static_cast<uint32_t>(c.position >> 32);
      // The neighbour to blend with must stay inside the ring: a loop blends its last frame into
      // its first, a single play repeats the last.
      uint32_t next = frame + 1;
      if (next >= c.frames)
        next = c.looping ? 0 : frame;
      // The low 32 bits are the way to the next frame: at position 2.25, samples 100 and 200 give
      // 125.
      const float frac = static_cast<float>(static_cast<uint32_t>(c.position)) * (1.0f / 4294967296.0f);
      float l0, r0, l1, r1;
      if (fast16) {
        l0 = Sample16(ring, frame * 2u);
        r0 = Sample16(ring, frame * 2u + 1u);
        l1 = Sample16(ring, next * 2u);
        r1 = Sample16(ring, next * 2u + 1u);
      } else {
        FrameAt(c, frame, &l0, &r0);
        FrameAt(c, next, &l1, &r1);
      }
      accum[i * 2] += (l0 + (l1 - l0) * frac) * gain;
      accum[i * 2 + 1] += (r0 + (r1 - r0) * frac) * gain;
    }
    c.position += step;
    if (c.position >= end) {
      if (c.looping) {
        // A remainder, not one subtraction, because a step can be longer than a very short ring.
        c.position %= end;
      } else {
        c.playing = false;
        c.position = 0;
        return;
      }
    }
  }
}

void Mixer::Mix(int16_t* out, uint32_t frames) {
  accum_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (MixChannel* channel : channels_)
    MixChannelInto(*channel, accum_.data(), frames);
  for (size_t i = 0; i < accum_.size(); ++i) {
    // Clamped only after the sum, so loud channels that cancel each other out are not distorted.
    const float v = std::clamp(accum_[i], -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(std::lrint(v));
  }
}

void Mixer::Advance(uint32_t frames) {
  // Keeps step * frames within 64 bits: at 200000 Hz into 44100 a step is below 2^35, so a chunk
  // moves less than 2^51.
  constexpr uint32_t kChunk = 65536;
  while (frames > 0) {
    const uint32_t n = std::min(frames, kChunk);
    for (MixChannel* channel : channels_)
      MixChannelInto(*channel, nullptr, n);
    frames -= n;
  }
}

} // namespace pds
