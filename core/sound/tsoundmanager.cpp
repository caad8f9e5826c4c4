// The sound manager: device start-up, the worker's service passes, main-thread delivery, volumes, activation.
#include "core/sound/tsoundmanager.h"

#include <algorithm>
#include <utility>

#include "core/sound/sounderror.h"
#include "core/sound/tsoundstream.h"
#include "platform/os/ptime.h"

namespace {

// Owns the sound device, the primary buffer and the lists of active and finished streams. A worker
// thread services the active streams and moves those that end to the finished list;
// DeliverStreamEvents later destroys them and passes on pending end notices, so owners are not
// called from the worker's pass. One named mutex guards the lists and volumes, and LockSoundMutex
// lends it to the rest of the sound code. Methods here nest their locks, which relies on the mutex
// being recursive.
TSoundManager* g_manager = nullptr;
TSoundManager* g_started = nullptr;  // the one StartSound made

// The worker wakes far more often than it services, so it notices a quit within about one sleep,
// while a pass runs once more than 500 ms have gone by since the last.
constexpr uint32_t kWorkerSleepMs = 50;
constexpr uint32_t kServiceIntervalMs = 500;

}  // namespace

TSoundManager* GetSoundManager() { return g_manager; }
void SetSoundManager(TSoundManager* manager) { g_manager = manager; }

// Does nothing without a manager. Lock and unlock each look the manager up, so it must not be
// replaced between the two.
void LockSoundMutex() {
  if (TSoundManager* manager = GetSoundManager()) manager->Lock();
}

void UnlockSoundMutex() {
  if (TSoundManager* manager = GetSoundManager()) manager->Unlock();
}

// After a failed Init the manager is kept, so a second call tries the device again with the same
// object.
bool StartSound() {
  if (g_started == nullptr) {
    g_started = new TSoundManager();
    SetSoundManager(g_started);
  }
  return g_started->Init();
}

// Deletes just the manager StartSound made; one installed through SetSoundManager stays with its
// owner. Without a started manager this does nothing.
void StopSound() {
  TSoundManager* manager = g_started;
  g_started = nullptr;
  delete manager;
}

TSoundManager::TSoundManager() : TSoundManager(TWorkerOptions{}) {}

TSoundManager::TSoundManager(TWorkerOptions options)
    : shared_(std::make_unique<TSharedState>()), options_(std::move(options)) {
  shared_->mutex = plat::NamedMutex("TSoundManagerMutex");
  // Muting before the sound started must survive the hand-over from the stand-in.
  shared_->masterVolume = GetMasterVolumeControl().GetMasterVolume();
  SetMasterVolumeControl(this);
}

TSoundManager::~TSoundManager() {
  {
    plat::MutexLock hold(*shared_->mutex);
    shared_->quit.store(true);
  }
  // Joined with the mutex released: the worker may be waiting for it, and holding it here would
  // block both threads for good.
  if (shared_->worker.Joinable()) shared_->worker.Join();
  // Set before the streams are destroyed, so that OnStreamDone detaches instances without calling
  // their callbacks.
  shuttingDown_ = true;
  {
    plat::MutexLock hold(*shared_->mutex);
    // Destroying streams calls back into their owners; the lists are moved out first so the
    // callbacks see consistent (empty) lists.
    std::vector<std::shared_ptr<TSoundStream>> finished = std::move(shared_->finished);
    shared_->finished.clear();
    finished.clear();
    std::vector<std::shared_ptr<TSoundStream>> active = std::move(shared_->active);
    shared_->active.clear();
    active.clear();
    // The primary buffer was created from the device, so it goes first, and both go after the
    // lists have let go of their streams.
    shared_->primary.reset();
    shared_->device.reset();
  }
  if (&GetMasterVolumeControl() == this) {
    const float volume = shared_->masterVolume;
    SetMasterVolumeControl(nullptr);
    GetMasterVolumeControl().SetMasterVolume(volume);
  }
  // Cleared last, because owners called during the teardown still use the global manager to lock
  // the mutex and to ask whether it is shutting down.
  if (g_manager == this) g_manager = nullptr;
}

bool TSoundManager::Init() {
  if (initialised_) return true;
  // The worker starts before the device exists and keeps running if the device fails; Joinable
  // stops a retry from starting a second one. The clock needs no lock here as no worker is running
  // yet, unlike in the other branch.
  if (options_.startWorker && !shared_->worker.Joinable()) {
    clock_.Reset();
    clock_.Resume();
    shared_->worker.Start([this] { WorkerLoop(); });
  } else {
    plat::MutexLock hold(*shared_->mutex);
    clock_.Reset();
    clock_.Resume();
  }
  plat::MutexLock hold(*shared_->mutex);
  // Device and primary buffer stay in locals until all steps have succeeded, so an early return
  // releases them and leaves the manager uninitialised.
  std::unique_ptr<pds::SoundDevice> device;
  pds::Result r = pds::CreateSoundDevice(&device);
  pds::Caps caps;
  caps.size = sizeof(pds::Caps);
  if (pds::Succeeded(r)) r = device->GetCaps(&caps);
  if (pds::Failed(r)) {
    LogSoundError(r, kSoundManagerSource, 163);
    return false;
  }
  r = device->SetCooperativeLevel(nullptr, pds::DSSCL_PRIORITY);
  if (pds::Failed(r)) {
    LogSoundError(r, kSoundManagerSource, 178);
    return false;
  }
  pds::BufferDesc desc;
  desc.flags = pds::DSBCAPS_PRIMARYBUFFER;
  std::unique_ptr<pds::SoundBuffer> primary;
  r = device->CreateSoundBuffer(desc, &primary);
  if (pds::Succeeded(r)) {
    // The sizes must agree: 2 channels of 16 bits make 4 bytes a frame, and 44100 frames of 4
    // bytes make 176400 bytes a second.
    pds::WaveFormat format;
    format.formatTag = pds::WAVE_FORMAT_PCM;
    format.channels = 2;
    format.samplesPerSec = 44100;
    format.avgBytesPerSec = 176400;
    format.blockAlign = 4;
    format.bitsPerSample = 16;
    r = primary->SetFormat(&format);
  }
  if (pds::Failed(r)) {
    LogSoundError(r, kSoundManagerSource, 183);
    return false;
  }
  shared_->device = std::move(device);
  shared_->primary = std::move(primary);
  initialised_ = true;
  return true;
}

void TSoundManager::WorkerLoop() {
  while (!shared_->quit.load()) {
    {
      plat::MutexLock hold(*shared_->mutex);
      // Asked again under the mutex, since the destructor may have set quit while this thread
      // waited for it.
      if (!shared_->quit.load()) ServiceStreams();
    }
    if (options_.sleep)
      options_.sleep(kWorkerSleepMs);
    else
      plat::SleepMs(kWorkerSleepMs);
  }
}

void TSoundManager::RegisterStream(const std::shared_ptr<TSoundStream>& stream) {
  if (!stream) return;
  plat::MutexLock hold(*shared_->mutex);
  shared_->active.push_back(stream);
}

// Moves the list's reference instead of dropping it, so the stream is not destroyed on the worker
// thread. A stream that is not in the active list is left alone.
void TSoundManager::MoveToFinished(TSoundStream* stream) {
  plat::MutexLock hold(*shared_->mutex);
  auto& active = shared_->active;
  auto found = std::find_if(active.begin(), active.end(), [stream](const auto& s) { return s.get() == stream; });
  if (found == active.end()) return;
  shared_->finished.push_back(std::move(*found));
  active.erase(found);
}

void TSoundManager::RemoveStream(TSoundStream* stream) {
  plat::MutexLock hold(*shared_->mutex);
  // The references die after both lists are consistent, since the last one runs the destructor.
  std::vector<std::shared_ptr<TSoundStream>> removed;
  for (auto* list : {&shared_->active, &shared_->finished}) {
    for (auto it = list->begin(); it != list->end();) {
      if (it->get() == stream) {
        removed.push_back(std::move(*it));
        it = list->erase(it);
      } else {
        ++it;
      }
    }
  }
}

void TSoundManager::ServiceStreams() {
  plat::MutexLock hold(*shared_->mutex);
  UpdateStreams();
}

// Services from the newest stream to the oldest and starts over when one ends. With A, B and C
// active and B ending, C and B are serviced, B moves to finished, and the next pass serves C again
// and then A.
void TSoundManager::UpdateStreams() {
  if (clock_.GetTime() <= kServiceIntervalMs) return;
  bool restart = true;
  while (restart) {
    restart = false;
    clock_.Reset();
    clock_.Resume();
    passes_.fetch_add(1, std::memory_order_relaxed);
    // The copy keeps the streams alive and the loop valid if servicing changes the active list.
    const std::vector<std::shared_ptr<TSoundStream>> streams = shared_->active;
    for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
      if (!(*it)->Service(false)) {
        MoveToFinished(it->get());
        restart = true;
        break;
      }
    }
  }
}

void TSoundManager::DeliverStreamEvents() {
  plat::MutexLock hold(*shared_->mutex);
  {
    // Moved out first, so that owners called by the stream destructors meet an empty list and not
    // one being cleared.
    std::vector<std::shared_ptr<TSoundStream>> finished = std::move(shared_->finished);
    shared_->finished.clear();
    finished.clear();
  }
  // Callbacks may start or stop sounds, which changes the active list, so the loop runs over a
  // copy.
  const std::vector<std::shared_ptr<TSoundStream>> streams = shared_->active;
  for (const auto& stream : streams) {
    if (std::shared_ptr<TStreamNotify> owner = stream->GetDoneOwner()) {
      // Cleared here as well as by the owner, so each notice goes out once whoever receives it.
      stream->ClearDoneOwner();
      owner->OnStreamDone(stream.get());
    }
  }
}

// A group without a volume of its own plays at the master volume. With a master of 0.5, a group
// set to 0.8 gives 0.4 and an unset group gives 0.5.
float TSoundManager::GetVolume(int group) {
  plat::MutexLock hold(*shared_->mutex);
  auto found = shared_->groupVolumes.find(group);
  return found == shared_->groupVolumes.end() ? shared_->masterVolume : shared_->masterVolume * found->second;
}

float TSoundManager::GetMasterVolume() const {
  plat::MutexLock hold(*shared_->mutex);
  return shared_->masterVolume;
}

void TSoundManager::SetMasterVolume(float volume) {
  {
    plat::MutexLock hold(*shared_->mutex);
    shared_->masterVolume = volume;
  }
  ApplyVolumes();
}

void TSoundManager::SetGroupVolume(int group, float volume) {
  {
    plat::MutexLock hold(*shared_->mutex);
    shared_->groupVolumes[group] = volume;
  }
  ApplyVolumes();
}

void TSoundManager::ApplyVolumes() {
  plat::MutexLock hold(*shared_->mutex);
  const std::vector<std::shared_ptr<TSoundStream>> streams = shared_->active;
  for (const auto& stream : streams) {
    // The nudge goes towards the middle, so a target from 0 to 1 stays in that range: 0.3 goes
    // through 0.35, and 1.0 through 0.95.
    const float target = GetVolume(stream->GetGroup());
    // A nudge away and back, so the device takes every change.
    stream->SetVolume(target < 0.5f ? target + 0.05f : target - 0.05f);
    stream->SetVolume(target);
  }
}

void TSoundManager::SetActive(bool active) {
  plat::MutexLock hold(*shared_->mutex);
  active_ = active;
  const std::vector<std::shared_ptr<TSoundStream>> streams = shared_->active;
  for (const auto& stream : streams) stream->SetSystemPaused(!active);
  // Volumes are set again after the streams resume; going inactive leaves them untouched.
  if (active) ApplyVolumes();
}

// Returns a copy that shares ownership, so a stream in it lives at least as long as the caller
// keeps the result.
std::vector<std::shared_ptr<TSoundStream>> TSoundManager::GetActiveStreams() {
  plat::MutexLock hold(*shared_->mutex);
  return shared_->active;
}

// Counts streams that have ended but still wait for DeliverStreamEvents to destroy them.
size_t TSoundManager::GetFinishedCount() {
  plat::MutexLock hold(*shared_->mutex);
  return shared_->finished.size();
}
