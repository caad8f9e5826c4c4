// Sounds (cached sound assets in a volume group), their playing instances and end-of-sound callbacks.
//
// Playing a file once, for example a button's click:
//   std::shared_ptr<TSound> click = TSound::Get("audio/sfx/click.ogg", true, 0);  // keep it
//   if (click) click->Play(false);
// The sound keeps its playing instances, so the returned instance may be dropped; destroying the
// sound stops them, so the caller keeps the sound for as long as it may be heard.
#pragma once

#include <memory>
#include <set>

#include "core/base/tasset.h"
#include "core/sound/tsoundstream.h"

class TSound;
class TSoundCallBack;
class TSoundDataSource;
class TSoundInstance;

// The data side of a sound: its decoded source, group, name and the instances still playing it.
class TSoundData : public TStreamNotify {
 public:
  // On the main thread, from the manager's delivery or from a stop, mutex held.
  void OnStreamDone(TSoundStream* stream) override;

  std::set<std::shared_ptr<TSoundInstance>> instances;
  std::shared_ptr<TSoundDataSource> source;
  int group = 0;
  TString name;
  TSound* owner = nullptr;  // cleared when the sound is destroyed
};

// One playback of a sound. The fields the worker changes are read and written under the mutex.
class TSoundInstance : public std::enable_shared_from_this<TSoundInstance> {
 public:
  virtual ~TSoundInstance() = default;
  void Stop();
  // (null, null) detaches.
  void SetCallBack(TSoundCallBack* callback, const std::shared_ptr<TSound>& next);
  std::shared_ptr<TSound> GetSound() const;
  bool IsPlaying() const;

 private:
  friend class TSound;
  friend class TSoundData;
  friend class TSoundStream;
  friend class TSoundCallBack;

  TSoundStream* stream_ = nullptr;  // cleared by the stream when it is destroyed
  std::weak_ptr<TSound> sound_;
  std::weak_ptr<TSound> nextSound_;
  TSoundCallBack* callback_ = nullptr;
};

// Told on the main thread, mutex held, that an instance's sound has ended. Destroying it detaches
// it from every instance it is still attached to.
class TSoundCallBack {
 public:
  TSoundCallBack() = default;
  virtual ~TSoundCallBack();
  TSoundCallBack(const TSoundCallBack&) = delete;
  TSoundCallBack& operator=(const TSoundCallBack&) = delete;

  virtual void OnSoundDone(const std::shared_ptr<TSoundInstance>& instance, const std::shared_ptr<TSound>& next) = 0;

  void AddInstance(const std::shared_ptr<TSoundInstance>& instance);
  void RemoveInstance(const std::shared_ptr<TSoundInstance>& instance);
  size_t GetInstanceCount() const { return instances_.size(); }

 private:
  std::set<std::weak_ptr<TSoundInstance>, std::owner_less<std::weak_ptr<TSoundInstance>>> instances_;
};

class TSound : public TAsset {
 public:
  MG_CLASS_IDENTITY(TSound, TAsset)

  // The asset preloader's group: sounds read ahead, held but not played.
  static constexpr int kPreloadGroup = -1;

  // name may end in "?group=N" (else defaultGroup). Cached under "name;preload;group"; a miss
  // opens the data (streamed unless preload), or shares the data of the same sound held in
  // kPreloadGroup. Empty for an empty name or when no file is found.
  static std::shared_ptr<TSound> Get(const TString& name, bool preload, int defaultGroup);
  // A new sound registered under the key, without data.
  static std::shared_ptr<TSound> Create(const TString& key);
  static TString MakeKey(const TString& name, bool preload, int group);
  // Splits "name?...group=N..." into the name and the group (defaultGroup without "group=").
  static void SplitName(const TString& fullName, int defaultGroup, TString* name, int* group);
  // The asset map loads ".ogg" files as sounds of group -1 (unless the name chooses one), preloaded.
  static void RegisterAssetLoader();

  TSound();
  ~TSound() override;

  // Empty without data or without a sound manager (both logged).
  std::shared_ptr<TSoundInstance> Play(bool loop);
  bool StopInstance(const std::shared_ptr<TSoundInstance>& instance);
  void AttachCallBack(const std::shared_ptr<TSoundInstance>& instance, TSoundCallBack* callback,
                      const std::shared_ptr<TSound>& next);
  TString GetName() const;
  int GetGroup() const;
  const std::shared_ptr<TSoundData>& GetData() const { return data_; }
  size_t GetInstanceCount() const;

 private:
  std::shared_ptr<TSoundData> data_;
};
