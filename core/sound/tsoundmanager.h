// The sound system: the device and primary buffer, the playing and finished streams, volumes, and the worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/base/tclock.h"
#include "core/base/tmastervolume.h"
#include "platform/audio/sounddevice.h"
#include "platform/os/osthread.h"

class TSoundStream;

// While it exists it is the master-volume control that muting code reaches (it takes over the
// stand-in's value). Everything that touches streams takes its mutex "TSoundManagerMutex".
class TSoundManager : public TMasterVolume {
 public:
  // Tests run the worker by hand or give it a clock-driven sleep; the game uses the defaults.
  struct TWorkerOptions {
    bool startWorker = true;
    std::function<void(uint32_t ms)> sleep;
  };

  TSoundManager();
  explicit TSoundManager(TWorkerOptions options);
  ~TSoundManager() override;
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Starts the worker thread, then the device and its primary buffer. True at once when already
  // done. Without a device it logs the failure and returns false; sounds then run silent on their
  // clocks.
  bool Init();
  bool IsInitialised() const { return initialised_; }
  bool IsShuttingDown() const { return shuttingDown_; }
  bool IsActive() const { return active_; }
  pds::SoundDevice* GetDevice() const { return shared_->device.get(); }

  void Lock() { shared_->mutex->Lock(); }
  void Unlock() { shared_->mutex->Unlock(); }

  void RegisterStream(const std::shared_ptr<TSoundStream>& stream);
  void MoveToFinished(TSoundStream* stream);
  void RemoveStream(TSoundStream* stream);
  // The worker thread's step (mutex held): a service pass at most every 500 ms.
  void ServiceStreams();
  // The main thread's step: destroys the finished streams (their owners hear of it) and tells
  // owners whose part of a stream ended while the stream goes on with a queued sound.
  void DeliverStreamEvents();

  // Master volume times the group's, or the master alone for a group without entry.
  float GetVolume(int group);
  float GetMasterVolume() const override;
  void SetMasterVolume(float volume) override;
  void SetGroupVolume(int group, float volume);
  void SetActive(bool active);

  std::vector<std::shared_ptr<TSoundStream>> GetActiveStreams();
  size_t GetFinishedCount();
  // Service passes made so far (each restart after an ended stream counts as its own pass).
  uint32_t GetPassCount() const { return passes_.load(std::memory_order_relaxed); }

 private:
  struct TSharedState {
    std::unique_ptr<pds::SoundDevice> device;
    std::unique_ptr<pds::SoundBuffer> primary;
    std::vector<std::shared_ptr<TSoundStream>> active;
    float masterVolume = 1.0f;
    std::map<int, float> groupVolumes;
    plat::Thread worker;
    std::atomic<bool> quit{false};
    std::vector<std::shared_ptr<TSoundStream>> finished;
    std::shared_ptr<plat::RecursiveMutex> mutex;
  };

  void UpdateStreams();
  void ApplyVolumes();
  void WorkerLoop();

  bool initialised_ = false;
  std::atomic<bool> shuttingDown_{false};
  bool active_ = true;
  TClock clock_;
  std::unique_ptr<TSharedState> shared_;
  TWorkerOptions options_;
  std::atomic<uint32_t> passes_{0};
};

// The process's sound manager, null until one is installed; the platform owns it.
TSoundManager* GetSoundManager();
void SetSoundManager(TSoundManager* manager);

// Platform start-up and shut-down: the first call makes and installs the manager, every call
// returns its Init result; StopSound deletes it.
bool StartSound();
void StopSound();
