// The null output for headless runs and tests: the mixer model moved on by an injectable clock, with failure injection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/mixerdevice.h"

namespace pds {

// While it exists it is the device factory (CreateSoundDevice makes null devices). The devices it
// makes play in time with its clock: before every buffer call the mixer moves on by the clock's
// milliseconds since the last call, so cursors and once-played ends follow the clock exactly.
class NullAudio {
public:
  using Clock = std::function<uint32_t()>;

  explicit NullAudio(Clock clock);
  ~NullAudio();
  NullAudio(const NullAudio&) = delete;
  NullAudio& operator=(const NullAudio&) = delete;

  // No output at all: device creation fails with DSERR_NODRIVER.
  void SetNoDevice(bool noDevice);
  // The next `times` calls of that kind fail with the result (times < 0: every call).
  void FailNext(Op op, Result result, int times = 1);
  void ClearFailures();
  // Marks every buffer of the newest device lost (it stops; Restore brings it back).
  void LoseBuffers();
  // Moves the newest device's mixer up to the clock now, as a real output's mixing thread would.
  void Pump();
  int GetDevicesCreated() const;

  // Shared with the devices it made, so a device may outlive its host.
  struct Config;

private:
  std::shared_ptr<Config> config_;
};

} // namespace pds
