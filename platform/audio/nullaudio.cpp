// The null output: clock-driven mixing without sound, failure injection, and a no-device mode.
#include "platform/audio/nullaudio.h"

#include <array>
#include <mutex>
#include <utility>

namespace pds {

struct NullAudio::Config {
  std::mutex mutex;
  Clock clock;
  bool noDevice = false;
  std::array<std::pair<Result, int>, static_cast<size_t>(Op::Count)> failures{};
  std::weak_ptr<MixerCore> newest;
  int devicesCreated = 0;

  uint32_t Now() {
    std::lock_guard<std::mutex> hold(mutex);
    return clock ? clock() : 0;
  }

  Result Take(Op op) {
    std::lock_guard<std::mutex> hold(mutex);
    auto& [result, times] = failures[static_cast<size_t>(op)];
    if (times == 0)
      return DS_OK;
    if (times > 0)
      --times;
    return result;
  }
};

namespace {

class NullHooks : public MixerHooks {
public:
  NullHooks(std::shared_ptr<NullAudio::Config> config, uint32_t now) : config_(std::move(config)), last_(now) {}

  void CatchUp(Mixer& mixer) override {
    const uint32_t now = config_->Now();
    elapsedMs_ += static_cast<uint32_t>(now - last_);
    last_ = now;
    const uint64_t target = elapsedMs_ * mixer.GetOutputRate() / 1000u;
    const uint64_t frames = target - framesDone_;
    framesDone_ = target;
    mixer.Advance(static_cast<uint32_t>(frames));
  }

  Result Check(Op op) override { return config_->Take(op); }

private:
  std::shared_ptr<NullAudio::Config> config_;
  uint32_t last_;
  uint64_t elapsedMs_ = 0;
  uint64_t framesDone_ = 0;
};

} // namespace

NullAudio::NullAudio(Clock clock) : config_(std::make_shared<Config>()) {
  config_->clock = std::move(clock);
  std::weak_ptr<Config> weak = config_;
  SetSoundDeviceFactory([weak](std::unique_ptr<SoundDevice>* device) -> Result {
    std::shared_ptr<Config> config = weak.lock();
    if (!config)
      return DSERR_NODRIVER;
    if (Result r = config->Take(Op::CreateDevice); Failed(r))
      return r;
    {
      std::lock_guard<std::mutex> hold(config->mutex);
      if (config->noDevice)
        return DSERR_NODRIVER;
    }
    auto core = std::make_shared<MixerCore>(std::make_shared<NullHooks>(config, config->Now()));
    {
      std::lock_guard<std::mutex> hold(config->mutex);
      config->newest = core;
      ++config->devicesCreated;
    }
    *device = MakeMixerDevice(core);
    return DS_OK;
  });
}

NullAudio::~NullAudio() { SetSoundDeviceFactory({}); }

void NullAudio::SetNoDevice(bool noDevice) {
  std::lock_guard<std::mutex> hold(config_->mutex);
  config_->noDevice = noDevice;
}

void NullAudio::FailNext(Op op, Result result, int times) {
  std::lock_guard<std::mutex> hold(config_->mutex);
  config_->failures[static_cast<size_t>(op)] = {result, times};
}

void NullAudio::ClearFailures() {
  std::lock_guard<std::mutex> hold(config_->mutex);
  config_->failures.fill({DS_OK, 0});
}

// Runs fn on the newest device's mixer, caught up to the clock, under its device lock.
template <class Fn>
void WithNewest(NullAudio::Config& config, Fn fn) {
  std::shared_ptr<MixerCore> core;
  {
    std::lock_guard<std::mutex> hold(config.mutex);
    core = config.newest.lock();
  }
  if (!core)
    return;
  std::lock_guard<std::mutex> hold(core->mutex);
  core->hooks->CatchUp(core->mixer);
  fn(core->mixer);
}

void NullAudio::LoseBuffers() {
  WithNewest(*config_, [](Mixer& mixer) { mixer.LoseAll(); });
}

void NullAudio::Pump() {
  WithNewest(*config_, [](Mixer&) {});
}

int NullAudio::GetDevicesCreated() const {
  std::lock_guard<std::mutex> hold(config_->mutex);
  return config_->devicesCreated;
}

} // namespace pds
