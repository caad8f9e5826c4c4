// The device factory: the SDL2 output unless another factory is installed.
#include "platform/audio/sounddevice.h"

#include <mutex>
#include <utility>

#include "platform/audio/sdlaudio.h"

namespace pds {

namespace {

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

DeviceFactory& Factory() {
  static DeviceFactory factory;
  return factory;
}

} // namespace

Result CreateSoundDevice(std::unique_ptr<SoundDevice>* device) {
  if (device == nullptr)
    return DSERR_INVALIDPARAM;
  device->reset();
  DeviceFactory factory;
  {
    std::lock_guard<std::mutex> hold(FactoryMutex());
    factory = Factory();
  }
  // SDL picks its disk driver only when SDL_AUDIODRIVER names it, so that is a request to honour:
  // the scripted play-through runs with it as its null device.
  return factory ? factory(device) : CreateSdlSoundDevice(device, true);
}

void SetSoundDeviceFactory(DeviceFactory factory) {
  std::lock_guard<std::mutex> hold(FactoryMutex());
  Factory() = std::move(factory);
}

} // namespace pds
