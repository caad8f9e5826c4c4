// The sound device and its buffers as the sound manager and streams use them, and the factory that makes the device.
#pragma once

#include <functional>
#include <memory>

#include "platform/audio/dstypes.h"

namespace pds {

// One primary or secondary buffer. A secondary buffer is a ring of PCM bytes that the device plays
// from its play cursor; bytes from the write cursor on may be changed while it plays. Destroying
// the object releases the buffer (it stops at once).
class SoundBuffer {
public:
  virtual ~SoundBuffer() = default;

  // Byte offsets into the ring; the write cursor runs a little ahead of the play cursor and, for
  // our device, never wraps past the ring's end. A stopped buffer reports both cursors equal.
  virtual Result GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  // Hands out the region [offset, offset + bytes) as up to two parts (the second when it wraps).
  // The parts hold the ring's current bytes; what is written there reaches the ring at Unlock.
  virtual Result Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                      uint32_t* bytes2) = 0;
  virtual Result Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
  // DSBPLAY_LOOPING plays on around the ring; without it the buffer stops at its end and both
  // cursors go back to 0. Playing a playing buffer only changes the looping flag.
  virtual Result Play(uint32_t flags) = 0;
  // Keeps the cursors; a later Play goes on from there.
  virtual Result Stop() = 0;
  virtual Result GetStatus(uint32_t* status) = 0;
  // Hundredths of a decibel, DSBVOLUME_MIN (silent) to DSBVOLUME_MAX.
  virtual Result SetVolume(int32_t volume) = 0;
  virtual Result GetVolume(int32_t* volume) = 0;
  // Primary buffer only: the device's output format.
  virtual Result SetFormat(const WaveFormat* format) = 0;
  // Gets a lost buffer back (its bytes are kept by our device).
  virtual Result Restore() = 0;
  // Offsets at which a notification would fire; kept for the caller, nothing waits on them.
  virtual Result SetNotificationPositions(uint32_t count, const uint32_t* offsets) = 0;
};

class SoundDevice {
public:
  virtual ~SoundDevice() = default;
  virtual Result GetCaps(Caps* caps) = 0;
  // The window is not used by our device; the level must be one of the DSSCL values.
  virtual Result SetCooperativeLevel(void* window, uint32_t level) = 0;
  // Secondary buffers: 16-bit or 8-bit PCM, one or two channels, DSBSIZE_MIN to DSBSIZE_MAX bytes.
  virtual Result CreateSoundBuffer(const BufferDesc& desc, std::unique_ptr<SoundBuffer>* buffer) = 0;
};

// Creates the default output device through the installed factory; the SDL2 output when none is
// installed. DSERR_NODRIVER when there is no usable output (SDL's dummy driver counts as none).
Result CreateSoundDevice(std::unique_ptr<SoundDevice>* device);

using DeviceFactory = std::function<Result(std::unique_ptr<SoundDevice>*)>;
// Tests install the null device here; an empty factory puts the SDL2 output back.
void SetSoundDeviceFactory(DeviceFactory factory);

} // namespace pds
