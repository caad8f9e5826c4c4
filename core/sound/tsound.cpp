// Sounds and sound instances: the cache key, playing, stopping, callbacks and the delivery of ended streams.
#include "core/sound/tsound.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/base/debuglog.h"
#include "core/sound/soundmutex.h"
#include "core/sound/tsounddatasource.h"
#include "core/sound/tsoundmanager.h"
#include "core/sound/tstreamspooler.h"

namespace {

// Turns file names into cached sounds, plays them and reports when a playback ends. A sound owns a
// data block with its source and its running instances; Play names that block as the stream's
// owner, and OnStreamDone later uses the stream to find the instance, tell its callback and drop
// it. Links from instances and data back to a sound are weak or cleared by hand, so data still
// held by a stream can outlive its sound. Methods here call one another with the sound mutex held,
// so one thread must be able to lock it repeatedly.
std::shared_ptr<TSound> SharedOf(TSound* sound) {
  if (sound == nullptr) return nullptr;
  return std::static_pointer_cast<TSound>(sound->weak_from_this().lock());
}

}  // namespace

std::shared_ptr<TSound> AssetAsSound(TAsset* asset) { return AssetAs<TSound>(asset); }

// ---- TSoundData

void TSoundData::OnStreamDone(TSoundStream* stream) {
  TSoundMutexLock lock;
  stream->ClearDoneOwner();
  const std::shared_ptr<TSound> keep = SharedOf(owner);
  // Also keeps this data alive while callbacks run (the sound may be dropped inside one).
  const std::shared_ptr<TSoundData> self = keep ? keep->GetData() : nullptr;
  TSoundManager* manager = GetSoundManager();
  // During the manager's shutdown the instance is still detached and dropped, but OnSoundDone is
  // not called.
  const bool notify = manager == nullptr || !manager->IsShuttingDown();
  std::shared_ptr<TSoundInstance> instance = stream->GetInstance().lock();
  if (!instance) return;
  std::shared_ptr<TSound> next = instance->nextSound_.lock();
  instance->nextSound_.reset();
  // Detaching comes before the call, so OnSoundDone may attach a callback to this instance again
  // without it being wiped afterwards.
  if (TSoundCallBack* callback = instance->callback_) {
    callback->RemoveInstance(instance);
    // Detached for good: a callback destroyed later is never reached through this instance.
    instance->callback_ = nullptr;
    if (notify) callback->OnSoundDone(instance, next);
  }
  // With a live next sound the instance stays in the set, because its stream was given that sound
  // to go on with. If the next sound was destroyed meanwhile, the weak pointer gives null and the
  // instance is dropped as at a plain end.
  if (!next) instances.erase(instance);
}

// ---- TSoundInstance

void TSoundInstance::Stop() {
  TSoundMutexLock lock;
  if (std::shared_ptr<TSound> sound = sound_.lock()) sound->StopInstance(shared_from_this());
}

void TSoundInstance::SetCallBack(TSoundCallBack* callback, const std::shared_ptr<TSound>& next) {
  TSoundMutexLock lock;
  if (std::shared_ptr<TSound> sound = sound_.lock()) sound->AttachCallBack(shared_from_this(), callback, next);
}

std::shared_ptr<TSound> TSoundInstance::GetSound() const {
  TSoundMutexLock lock;
  return sound_.lock();
}

// Tests whether the stream object still exists, so a stream that has run out counts as playing
// until the manager's delivery destroys it.
bool TSoundInstance::IsPlaying() const {
  TSoundMutexLock lock;
  return stream_ != nullptr;
}

// ---- TSoundCallBack

TSoundCallBack::~TSoundCallBack() {
  TSoundMutexLock lock;
  // A copy: detaching edits the set.
  const auto attached = instances_;
  for (const auto& weak : attached) {
    std::shared_ptr<TSoundInstance> instance = weak.lock();
    if (!instance) continue;
    if (instance->callback_ == this) instance->SetCallBack(nullptr, nullptr);
    // Its sound may be gone, which leaves SetCallBack nothing to do.
    if (instance->callback_ == this) instance->callback_ = nullptr;
  }
  instances_.clear();
}

// Takes no lock itself: AttachCallBack calls it with the mutex held. Adding an instance twice
// leaves one entry.
void TSoundCallBack::AddInstance(const std::shared_ptr<TSoundInstance>& instance) {
  if (instance) instances_.insert(instance);
}

void TSoundCallBack::RemoveInstance(const std::shared_ptr<TSoundInstance>& instance) {
  if (instance) instances_.erase(instance);
}

// ---- TSound

TSound::TSound() : data_(std::make_shared<TSoundData>()) { data_->owner = this; }

// Callbacks are detached before the streams are stopped, so no callback hears of a sound that is
// being destroyed. The loops run over a copy because StopInstance erases from the set, and data_
// is released last because StopInstance still uses it.
TSound::~TSound() {
  TSoundMutexLock lock;
  const std::vector<std::shared_ptr<TSoundInstance>> playing(data_->instances.begin(), data_->instances.end());
  for (const auto& instance : playing) {
    if (instance->callback_ != nullptr) instance->callback_->RemoveInstance(instance);
    instance->callback_ = nullptr;
  }
  data_->owner = nullptr;
  for (const auto& instance : playing) StopInstance(instance);
  data_.reset();
}

// For example "click.ogg", preloaded, in group 0 gives "click.ogg;1;0"; the same file in another
// group is a separate sound.
TString TSound::MakeKey(const TString& name, bool preload, int group) {
  return TString::Format("%s;%d;%d", name.CStr(), preload ? 1 : 0, group);
}

std::shared_ptr<TSound> TSound::Create(const TString& key) {
  std::shared_ptr<TSound> sound(new TSound());
  if (TAssetManager* manager = GetAssetManager()) manager->Register(key, sound);
  return sound;
}

// "click.ogg?group=3" gives "click.ogg" and 3. Everything from the first '?' is cut off even when
// no "group=" follows, and a value that does not start with a number gives group 0.
void TSound::SplitName(const TString& fullName, int defaultGroup, TString* name, int* group) {
  *name = fullName;
  *group = defaultGroup;
  const char* text = fullName.CStr();
  if (const char* query = std::strchr(text, '?')) {
    if (const char* found = std::strstr(query, "group=")) *group = std::atoi(found + 6);
    *name = TString(text, static_cast<int>(query - text));
  }
}

void TSound::RegisterAssetLoader() {
  TAssetLoader loader;
  loader.kind = &TSound::ClassId;
  // Must build the same key as Get does for the load below, or the asset map would look under a
  // key where the sound is not registered: "a.ogg" gives "a.ogg;1;-1" in both.
  loader.makeKey = [](const TString& fullName, const TString&) {
    TString name;
    int group = 0;
    SplitName(fullName, kPreloadGroup, &name, &group);
    return MakeKey(name, true, group);
  };
  loader.load = [](const TString& loadName) -> std::shared_ptr<TAsset> { return Get(loadName, true, kPreloadGroup); };
  TAssetMap::RegisterLoader("ogg", std::move(loader));
}

std::shared_ptr<TSound> TSound::Get(const TString& fullName, bool preload, int defaultGroup) {
  if (fullName.Length() == 0) return nullptr;
  TString name;
  int group = 0;
  SplitName(fullName, defaultGroup, &name, &group);
  const TString key = MakeKey(name, preload, group);
  std::shared_ptr<TSoundDataSource> shared;
  if (TAssetManager* manager = GetAssetManager()) {
    if (std::shared_ptr<TSound> live = AssetAsSound(manager->Find(key).get())) return live;
    // Opening a file sets up its decoder, a millisecond or more on the caller's frame. A sound read
    // ahead in the preloader's group lends its data: sources read by position, so any number of
    // streams may share one.
    if (group != kPreloadGroup) {
      // Just the source is shared; the new sound gets its own data block, so its group and
      // instances stay separate from the preloaded one.
      std::shared_ptr<TSound> ahead = AssetAsSound(manager->Find(MakeKey(name, preload, kPreloadGroup)).get());
      if (ahead && ahead->data_) shared = ahead->data_->source;
    }
  }
  std::shared_ptr<TSound> sound = Create(key);
  sound->data_->name = name;
  sound->data_->group = group;
  sound->data_->source = shared ? shared : OpenSoundData(name, !preload);
  // Create has already registered the sound, so a failed open must take the key out again, or a
  // later Get could find a sound without data.
  if (!sound->data_->source) {
    DebugLog("TSound::Get: No valid sound file found: %s", name.CStr());
    if (TAssetManager* manager = GetAssetManager()) manager->Remove(key);
    return nullptr;
  }
  return sound;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop) {
  if (!data_ || !data_->source) {
    DebugLog("Play of uninitialized sound");
    return nullptr;
  }
  TSoundManager* manager = GetSoundManager();
  if (manager == nullptr) {
    DebugLog("No Sound Manager");
    return nullptr;
  }
  TSoundMutexLock lock;
  const std::shared_ptr<TSoundDataSource>& source = data_->source;
  std::shared_ptr<TSoundStream> stream =
      TSoundStream::Create(manager, std::make_unique<TStreamSpooler>(source), loop, data_->group, data_);
  auto instance = std::make_shared<TSoundInstance>();
  instance->stream_ = stream.get();
  instance->sound_ = SharedOf(this);
  data_->instances.insert(instance);
  stream->CreateBuffer(static_cast<uint32_t>(source->GetSampleRate()), source->GetChannels(), 16, 2.0f);
  // A sound that is not looped passes true if it is strictly shorter than the buffer: with a 2 s
  // buffer, 1.5 s passes true and 2 s passes false.
  if (loop)
    stream->Play(false);
  else
    stream->Play(source->GetLength() < stream->GetBufferSeconds());
  // OnStreamDone reaches the instance through this link. The mutex is held since before the stream
  // was created, so no delivery can come in between.
  stream->SetInstance(instance);
  return instance;
}

// Returns true for any non-null instance, even one that has already ended.
bool TSound::StopInstance(const std::shared_ptr<TSoundInstance>& instance) {
  TSoundMutexLock lock;
  if (!instance) return false;
  data_->instances.erase(instance);
  TSoundStream* stream = instance->stream_;
  // After a queued next sound has taken over, the stream belongs to that sound's data, and
  // stopping the earlier sound must leave it running.
  if (stream != nullptr && stream->GetCurrentOwner() == data_) stream->Stop(false);
  return true;
}

// Has three uses: with next it queues a follow-up sound, with a callback alone it attaches that,
// and with neither it detaches. The instance's pointer and the callback's set change together, so
// that a callback being destroyed can find the instances that point to it.
void TSound::AttachCallBack(const std::shared_ptr<TSoundInstance>& instance, TSoundCallBack* callback,
                            const std::shared_ptr<TSound>& next) {
  TSoundMutexLock lock;
  if (!instance) return;
  auto attach = [&] {
    if (instance->callback_ != nullptr && instance->callback_ != callback) instance->callback_->RemoveInstance(instance);
    instance->callback_ = callback;
    if (callback != nullptr) callback->AddInstance(instance);
  };
  if (next) {
    if (!next->data_ || !next->data_->source || instance->stream_ == nullptr) return;
    auto spooler = std::make_unique<TStreamSpooler>(next->data_->source);
    // If the stream refuses the follow-up, the earlier callback and next sound stay as they were.
    if (!instance->stream_->QueueNext(std::move(spooler), next->data_)) return;
    instance->nextSound_ = next;
    attach();
  } else if (callback != nullptr) {
    // A sound that is already over never reports; attaching would leave a pointer behind.
    if (instance->stream_ == nullptr) return;
    instance->sound_ = SharedOf(this);
    instance->nextSound_.reset();
    attach();
  } else {
    if (instance->callback_ != nullptr) instance->callback_->RemoveInstance(instance);
    instance->callback_ = nullptr;
    instance->nextSound_.reset();
  }
}

TString TSound::GetName() const { return data_ ? data_->name : TString(); }

int TSound::GetGroup() const { return data_ ? data_->group : 0; }

// Counts instances until OnStreamDone or StopInstance removes them, so one whose stream has just
// run out is still included.
size_t TSound::GetInstanceCount() const {
  TSoundMutexLock lock;
  return data_ ? data_->instances.size() : 0;
}
