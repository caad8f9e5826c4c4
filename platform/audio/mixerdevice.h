// The device and buffer objects shared by the SDL2 and null outputs: DirectSound-style calls on a software mixer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/audio/mixer.h"
#include "platform/audio/sounddevice.h"

namespace pds {

// The calls of the device layer, for failure injection.
enum class Op {
  CreateDevice,
  GetCaps,
  SetCooperativeLevel,
  CreateBuffer,
  GetPosition,
  Lock,
  Unlock,
  Play,
  Stop,
  GetStatus,
  SetVolume,
  SetFormat,
  Restore,
  SetNotify,
  Count
};

// What differs between outputs. Both run with the device lock held.
class MixerHooks {
public:
  virtual ~MixerHooks() = default;
  // Brings the channels up to the output's present moment before a call looks at them.
  virtual void CatchUp(Mixer& mixer) { (void)mixer; }
  // A failure to report for this call instead of doing it, or DS_OK.
  virtual Result Check(Op op) {
    (void)op;
    return DS_OK;
  }
};

// The mixer with the device lock; shared by the device and its buffers, so a buffer that outlives
// its device stays valid. The SDL2 callback mixes under the same lock.
struct MixerCore {
  explicit MixerCore(std::shared_ptr<MixerHooks> hooks) : hooks(std::move(hooks)) {}
  std::mutex mutex;
  Mixer mixer;
  std::shared_ptr<MixerHooks> hooks;
};

// onClose runs (without the lock) when the device object is destroyed: the output stops there.
std::unique_ptr<SoundDevice> MakeMixerDevice(std::shared_ptr<MixerCore> core, std::function<void()> onClose = {});

// Bytes by which the write cursor leads the play cursor: 10 ms of the format, whole frames.
uint32_t WriteCursorLead(const WaveFormat& format);

} // namespace pds
