// The SDL2 output: one device at 44100 Hz, signed 16-bit stereo, fed by the software mixer.
#pragma once

#include <memory>

#include "platform/audio/sounddevice.h"

namespace pds {

// DSERR_NODRIVER when SDL has no audio output, or only its dummy driver, or its disk driver unless
// acceptDiskDriver (the output goes to a file, written in real time; SDL uses it only on request).
Result CreateSdlSoundDevice(std::unique_ptr<SoundDevice>* device, bool acceptDiskDriver = false);

} // namespace pds
