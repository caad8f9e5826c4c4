// TZRGameSound: the game's 30 sound channels (effects, music, ambience) over the framework's sound
// system, each in the volume group of its number, with volumes that fade toward a target.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/tstring.h"
#include "core/sound/tsound.h"

// What the channels ask of the sound system; the game's one goes to the framework's sounds and
// sound manager, tests hand in a recorder.
class TZRSoundBackend {
 public:
  virtual ~TZRSoundBackend() = default;
  // The sound of that name fetched into the volume group; null when there is none.
  virtual std::shared_ptr<TSound> Get(const TString& name, int group) = 0;
  virtual TString GetName(const TSound& sound) = 0;
  // Starts it; the callback hears of its end. Null when nothing started.
  virtual std::shared_ptr<TSoundInstance> Play(const std::shared_ptr<TSound>& sound, bool loop,
                                               TSoundCallBack* callback) = 0;
  virtual void Stop(const std::shared_ptr<TSoundInstance>& instance) = 0;
  virtual void SetGroupVolume(int group, float volume) = 0;
  virtual void SetMasterVolume(float volume) = 0;
};

TZRSoundBackend& GetFrameworkSoundBackend();

class TZRGameSound {
 public:
  static constexpr int kChannels = 30;
  static constexpr int kFirstEffect = 0, kEffectCount = 20;
  static constexpr int kFirstMusic = 20, kMusicCount = 5;
  static constexpr int kFirstAmbience = 25, kAmbienceCount = 5;
  static constexpr float kMaxStep = 0.1f;  // seconds one update may advance the fades
  static constexpr float kFadeRate = 2.0f; // base volumes per second

  // backend: null for the framework's sound system.
  explicit TZRGameSound(TZRSoundBackend* backend = nullptr);
  ~TZRGameSound();
  TZRGameSound(const TZRGameSound&) = delete;
  TZRGameSound& operator=(const TZRGameSound&) = delete;

  // A one-shot effect on the first free effect channel: that channel, or -1 when nothing plays
  // (every effect channel busy, or no such sound).
  int PlayEffect(const TString& name);
  // Music or ambience, each on its band of channels: the new piece fades in while the band's others
  // fade out; nothing when the piece plays already or every channel of the band is busy.
  void PlayMusic(const TString& name, bool loop);
  void PlayAmbience(const TString& name, bool loop);
  void StopChannel(int channel);
  void StopMusic();
  void StopAmbience();
  // Advances the fades to the time (milliseconds, wrapping).
  void Update(uint32_t time);
  // A channel is still fading: Update wants calling at a steady pace until it is not.
  bool IsFading() const;
  void SetSfxVolume(float volume);
  void SetMusicVolume(float volume);
  void SetMute(bool mute);
  // Volumes and mute from the game settings (0..100 each), every channel cleared.
  void ApplySettings();
  void ApplySettings(int sfxVolume, int musicVolume, bool mute);
  // Opens the sound now, while a level loads, and holds it: a channel that plays it later shares its
  // data instead of opening the file on that frame. Held until ForgetReadAhead or ReleaseAll.
  void ReadAhead(const TString& name);
  void ForgetReadAhead();
  size_t ReadAheadCount() const { return readAhead_.size(); }
  // Drops every sound and instance: the end of the game, before the sound system goes.
  void ReleaseAll();

  // An ended sound frees its channel (the end-of-sound notice of that channel's instance).
  void OnSoundDone(int channel, const std::shared_ptr<TSoundInstance>& instance);

  bool IsMuted() const { return mute_; }
  bool IsBusy(int channel) const { return Valid(channel) && channels_[size_t(channel)].sound != nullptr; }
  float GetBaseVolume(int channel) const { return Valid(channel) ? channels_[size_t(channel)].base : 0.0f; }
  float GetCurrentVolume(int channel) const { return Valid(channel) ? channels_[size_t(channel)].current : 0.0f; }
  float GetTargetVolume(int channel) const { return Valid(channel) ? channels_[size_t(channel)].target : 0.0f; }
  // How many sounds the channel has started so far; tells a sound from a later one on the same
  // channel, so stopping an old sound never cuts the newer one.
  uint32_t GetStartCount(int channel) const { return Valid(channel) ? channels_[size_t(channel)].starts : 0u; }

 private:
  class TChannelCallBack : public TSoundCallBack {
   public:
    void OnSoundDone(const std::shared_ptr<TSoundInstance>& instance, const std::shared_ptr<TSound>& next) override;
    TZRGameSound* owner = nullptr;
    int channel = 0;
  };
  struct TChannel {
    float base = 1.0f, current = 0.0f, target = 0.0f;
    uint32_t starts = 0;
    std::shared_ptr<TSound> sound;
    std::shared_ptr<TSoundInstance> instance;
  };

  static bool Valid(int channel) { return channel >= 0 && channel < kChannels; }
  void StartChannel(int channel, bool loop);
  void PlayInBand(int first, int count, const TString& name, bool loop);
  // Stops at once a channel whose band is silent; true when it did.
  bool StopIfSilent(int channel);
  void ReleaseChannel(int channel);
  void SetBandVolume(int first, int count, float volume);

  TZRSoundBackend* backend_;
  uint32_t lastUpdate_ = 0;
  bool mute_ = false;
  std::array<TChannel, kChannels> channels_;
  std::array<TChannelCallBack, kChannels> callbacks_;
  // Sounds whose end was just told: released at the next call from outside the notice, since the
  // notice runs inside the sound's own delivery.
  std::vector<std::shared_ptr<TSound>> ended_;
  std::vector<std::shared_ptr<TSoundInstance>> endedInstances_;
  std::vector<std::shared_ptr<TSound>> readAhead_;
};

// The game's channels, made before the entry point.
TZRGameSound& GetGameSound();
