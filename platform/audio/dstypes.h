// Result codes, flags and plain records of our DirectSound-style audio device layer.
#pragma once

#include <cstdint>

namespace pds {

// Results follow the COM convention: negative means failure.
using Result = int32_t;
constexpr Result MakeResult(uint32_t code) { return static_cast<Result>(code); }
constexpr bool Succeeded(Result r) { return r >= 0; }
constexpr bool Failed(Result r) { return r < 0; }

inline constexpr Result DS_OK = 0;
inline constexpr Result DSERR_GENERIC = MakeResult(0x80004005);
inline constexpr Result DSERR_OUTOFMEMORY = MakeResult(0x8007000E);
inline constexpr Result DSERR_INVALIDPARAM = MakeResult(0x80070057);
inline constexpr Result DSERR_ALLOCATED = MakeResult(0x8878000A);
inline constexpr Result DSERR_INVALIDCALL = MakeResult(0x88780032);
inline constexpr Result DSERR_PRIOLEVELNEEDED = MakeResult(0x88780046);
inline constexpr Result DSERR_BADFORMAT = MakeResult(0x88780064);
inline constexpr Result DSERR_NODRIVER = MakeResult(0x88780078);
inline constexpr Result DSERR_BUFFERLOST = MakeResult(0x88780096);
// Shared with the display layer: callers report it as out of video memory.
inline constexpr Result DSERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017C);

// Buffer description flags.
inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
inline constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
inline constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

// Play flags and status bits.
inline constexpr uint32_t DSBPLAY_LOOPING = 0x1;
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
inline constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x2;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

// Cooperative levels.
inline constexpr uint32_t DSSCL_NORMAL = 1;
inline constexpr uint32_t DSSCL_PRIORITY = 2;
inline constexpr uint32_t DSSCL_EXCLUSIVE = 3;
inline constexpr uint32_t DSSCL_WRITEPRIMARY = 4;

// Volumes in hundredths of a decibel.
inline constexpr int32_t DSBVOLUME_MIN = -10000;
inline constexpr int32_t DSBVOLUME_MAX = 0;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

// The device's capability record; size must be set to sizeof(Caps) (96) before GetCaps.
struct Caps {
  uint32_t size = 0;
  uint32_t flags = 0;
  uint32_t minSecondarySampleRate = 0;
  uint32_t maxSecondarySampleRate = 0;
  uint32_t primaryBuffers = 0;
  uint32_t maxHwMixingAllBuffers = 0;
  uint32_t reserved[18] = {};
};
static_assert(sizeof(Caps) == 96, "the capability record is 96 bytes");

inline constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x2;
inline constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x8;
inline constexpr uint32_t DSCAPS_SECONDARYSTEREO = 0x200;
inline constexpr uint32_t DSCAPS_SECONDARY16BIT = 0x800;

struct BufferDesc {
  uint32_t size = sizeof(BufferDesc);
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;
  const WaveFormat* format = nullptr;
};

// Limits of a secondary buffer's size in bytes.
inline constexpr uint32_t DSBSIZE_MIN = 4;
inline constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

} // namespace pds
