// TZRGameSound: the game's sound channels with their fades, over the framework's sound system.
#include "game/shell/sound/tzrgamesound.h"

#include <cmath>

#include "core/sound/tsoundmanager.h"
#include "game/shell/profiles/tzrgamesettings.h"

namespace {

class TFrameworkSoundBackend : public TZRSoundBackend {
 public:
  std::shared_ptr<TSound> Get(const TString& name, int group) override { return TSound::Get(name, true, group); }
  TString GetName(const TSound& sound) override { return sound.GetName(); }
  std::shared_ptr<TSoundInstance> Play(const std::shared_ptr<TSound>& sound, bool loop,
                                       TSoundCallBack* callback) override {
    std::shared_ptr<TSoundInstance> instance = sound->Play(loop);
    if (instance) instance->SetCallBack(callback, nullptr);
    return instance;
  }
  void Stop(const std::shared_ptr<TSoundInstance>& instance) override { instance->Stop(); }
  void SetGroupVolume(int group, float volume) override {
    if (TSoundManager* manager = GetSoundManager()) manager->SetGroupVolume(group, volume);
  }
  void SetMasterVolume(float volume) override {
    if (TSoundManager* manager = GetSoundManager()) manager->SetMasterVolume(volume);
  }
};

float Clamp01(float v) { return std::isnan(v) ? 0.0f : (v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)); }

}  // namespace

TZRSoundBackend& GetFrameworkSoundBackend() {
  static TFrameworkSoundBackend backend;
  return backend;
}

TZRGameSound& GetGameSound() {
  static TZRGameSound sound;
  return sound;
}

TZRGameSound::TZRGameSound(TZRSoundBackend* backend) : backend_(backend ? backend : &GetFrameworkSoundBackend()) {
  for (int i = 0; i < kChannels; ++i) {
    callbacks_[size_t(i)].owner = this;
    callbacks_[size_t(i)].channel = i;
  }
}

TZRGameSound::~TZRGameSound() { ReleaseAll(); }

void TZRGameSound::TChannelCallBack::OnSoundDone(const std::shared_ptr<TSoundInstance>& instance,
                                                 const std::shared_ptr<TSound>&) {
  owner->OnSoundDone(channel, instance);
}

void TZRGameSound::OnSoundDone(int channel, const std::shared_ptr<TSoundInstance>& instance) {
  if (!Valid(channel)) return;
  TChannel& c = channels_[size_t(channel)];
  // A late notice of an instance the channel has since replaced leaves the new sound alone.
  if (instance && c.instance && instance != c.instance) return;
  ReleaseChannel(channel);
}

void TZRGameSound::ReleaseChannel(int channel) {
  TChannel& c = channels_[size_t(channel)];
  if (c.sound) ended_.push_back(std::move(c.sound));
  if (c.instance) endedInstances_.push_back(std::move(c.instance));
  c.sound.reset();
  c.instance.reset();
}

void TZRGameSound::StartChannel(int channel, bool loop) {
  TChannel& c = channels_[size_t(channel)];
  if (!c.sound) return;
  c.instance = backend_->Play(c.sound, loop, &callbacks_[size_t(channel)]);
  if (c.instance) ++c.starts;
  c.target = c.base;
  backend_->SetGroupVolume(channel, c.current);
}

int TZRGameSound::PlayEffect(const TString& name) {
  ended_.clear();
  endedInstances_.clear();
  for (int channel = kFirstEffect; channel < kFirstEffect + kEffectCount; ++channel) {
    TChannel& c = channels_[size_t(channel)];
    if (c.sound) continue;
    c.sound = backend_->Get(name, channel);
    if (!c.sound) return -1;
    c.current = c.base;
    StartChannel(channel, false);
    if (!c.instance) {
      c.sound.reset();
      return -1;
    }
    return channel;
  }
  return -1;
}

bool TZRGameSound::StopIfSilent(int channel) {
  TChannel& c = channels_[size_t(channel)];
  if (c.base != 0.0f || !c.instance) return false;
  c.current = 0.0f;
  backend_->Stop(c.instance);
  backend_->SetGroupVolume(channel, 0.0f);
  return true;
}

void TZRGameSound::PlayInBand(int first, int count, const TString& name, bool loop) {
  ended_.clear();
  endedInstances_.clear();
  int free = -1;
  for (int channel = first; channel < first + count; ++channel) {
    const TChannel& c = channels_[size_t(channel)];
    if (c.sound && c.target != 0.0f && backend_->GetName(*c.sound).Equals(name)) return;
  }
  for (int channel = first; channel < first + count && free < 0; ++channel)
    if (!channels_[size_t(channel)].sound) free = channel;
  if (free < 0) return;
  std::shared_ptr<TSound> sound = backend_->Get(name, free);
  if (!sound) return;
  channels_[size_t(free)].sound = std::move(sound);
  for (int channel = first; channel < first + count; ++channel) {
    channels_[size_t(channel)].target = 0.0f;
    StopIfSilent(channel);
  }
  StartChannel(free, loop);
}

void TZRGameSound::PlayMusic(const TString& name, bool loop) { PlayInBand(kFirstMusic, kMusicCount, name, loop); }
void TZRGameSound::PlayAmbience(const TString& name, bool loop) {
  PlayInBand(kFirstAmbience, kAmbienceCount, name, loop);
}

void TZRGameSound::StopChannel(int channel) {
  if (!Valid(channel)) return;
  channels_[size_t(channel)].target = 0.0f;
  StopIfSilent(channel);
}

void TZRGameSound::StopMusic() {
  for (int channel = kFirstMusic; channel < kFirstMusic + kMusicCount; ++channel) StopChannel(channel);
}

void TZRGameSound::StopAmbience() {
  for (int channel = kFirstAmbience; channel < kFirstAmbience + kAmbienceCount; ++channel) StopChannel(channel);
}

void TZRGameSound::Update(uint32_t time) {
  ended_.clear();
  endedInstances_.clear();
  float step = static_cast<float>(static_cast<uint32_t>(time - lastUpdate_) / 1000.0);
  lastUpdate_ = time;
  if (step > kMaxStep) step = kMaxStep;
  for (int channel = 0; channel < kChannels; ++channel) {
    TChannel& c = channels_[size_t(channel)];
    if (c.current == c.target) continue;
    const float d = c.current - c.target;
    const float move = c.base * step * kFadeRate;
    if (move < std::fabs(d)) {
      c.current += d > 0 ? -move : move;
    } else {
      c.current = c.target;
      if (c.target == 0.0f && c.instance) backend_->Stop(c.instance);
    }
    backend_->SetGroupVolume(channel, c.current);
  }
}

bool TZRGameSound::IsFading() const {
  for (const TChannel& c : channels_)
    if (c.current != c.target) return true;
  return false;
}

void TZRGameSound::SetBandVolume(int first, int count, float volume) {
  volume = Clamp01(volume);
  for (int channel = first; channel < first + count; ++channel) {
    TChannel& c = channels_[size_t(channel)];
    c.base = c.current = c.target = volume;
    backend_->SetGroupVolume(channel, volume);
  }
}

void TZRGameSound::SetSfxVolume(float volume) { SetBandVolume(kFirstEffect, kEffectCount, volume); }
void TZRGameSound::SetMusicVolume(float volume) {
  SetBandVolume(kFirstMusic, kMusicCount + kAmbienceCount, volume);
}

void TZRGameSound::SetMute(bool mute) {
  mute_ = mute;
  backend_->SetMasterVolume(mute ? 0.0f : 1.0f);
}

void TZRGameSound::ApplySettings() {
  const TZRGameSettings* settings = TZRGameSettings::Get();
  if (settings)
    ApplySettings(settings->GetSfxVolume(), settings->GetMusicVolume(), settings->IsMuted());
  else
    ApplySettings(TZRGameSettings::kDefaultVolume, TZRGameSettings::kDefaultVolume, false);
}

void TZRGameSound::ApplySettings(int sfxVolume, int musicVolume, bool mute) {
  SetMusicVolume(static_cast<float>(musicVolume / 100.0));
  SetSfxVolume(static_cast<float>(sfxVolume / 100.0));
  SetMute(mute);
  ReleaseAll();
}

void TZRGameSound::ReadAhead(const TString& name) {
  if (name.Length() == 0) return;
  for (const std::shared_ptr<TSound>& held : readAhead_)
    if (backend_->GetName(*held).Equals(name)) return;
  if (std::shared_ptr<TSound> sound = backend_->Get(name, TSound::kPreloadGroup)) readAhead_.push_back(std::move(sound));
}

void TZRGameSound::ForgetReadAhead() { readAhead_.clear(); }

void TZRGameSound::ReleaseAll() {
  readAhead_.clear();
  for (int channel = 0; channel < kChannels; ++channel) {
    TChannel& c = channels_[size_t(channel)];
    c.sound.reset();
    c.instance.reset();
    c.current = c.target = 0.0f;
  }
  ended_.clear();
  endedInstances_.clear();
}
