// The SDL2 output: the audio callback mixes the playing buffers under the device lock and takes no other lock.
#include "platform/audio/sdlaudio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/audio/mixerdevice.h"

namespace pds {

namespace {

void MixCallback(void* userdata, Uint8* stream, int length) {
  auto* core = static_cast<MixerCore*>(userdata);
  const uint32_t frames = static_cast<uint32_t>(length) / 4u;
  std::lock_guard<std::mutex> hold(core->mutex);
  core->mixer.Mix(reinterpret_cast<int16_t*>(stream), frames);
}

// The sound library SDL talks to on Linux prints its own errors on standard error (nine lines at
// every start on a machine without a sound card) unless it is handed an error handler. It is the
// same loaded library SDL opens later, so the handler holds for SDL's calls; it stays loaded.
void DiscardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(&DiscardAlsaMessage);
}

bool IsSilentDriver(const char* name, bool acceptDisk) {
  return name == nullptr || std::strcmp(name, "dummy") == 0 || (!acceptDisk && std::strcmp(name, "disk") == 0);
}

} // namespace

Result CreateSdlSoundDevice(std::unique_ptr<SoundDevice>* device, bool acceptDiskDriver) {
  if (device == nullptr)
    return DSERR_INVALIDPARAM;
  device->reset();
  QuietAlsaLibrary();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return DSERR_NODRIVER;
  if (IsSilentDriver(SDL_GetCurrentAudioDriver(), acceptDiskDriver)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return DSERR_NODRIVER;
  }
  auto core = std::make_shared<MixerCore>(std::make_shared<MixerHooks>());
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = MixCallback;
  want.userdata = core.get();
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to whatever the hardware takes.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return DSERR_NODRIVER;
  }
  // Closing waits for a running callback, so the core (held by the closure) outlives the last mix.
  *device = MakeMixerDevice(core, [id, core] {
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  });
  SDL_PauseAudioDevice(id, 0);
  return DS_OK;
}

} // namespace pds
