// The SDL2 output: one device at 44100 Hz, signed 16-bit stereo, fed by the software mixer.
#pragma once

#include <memory>

#include "platform/audio/sounddevice.h"

namespace pds {

// DSERR_NODRIVER when SDL has no audio output, or only its dummy or disk driver. acceptDiskDriver
// lets tests hear the output through SDL's disk driver (a file, written in real time).
Result CreateSdlSoundDevice(std::unique_ptr<SoundDevice>* device, bool acceptDiskDriver = false);

} // namespace pds
