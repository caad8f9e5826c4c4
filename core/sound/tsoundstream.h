// One playback through a two-second device buffer refilled by halves, with an optional queued next sound.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/tclock.h"
#include "core/sound/tstreamspooler.h"
#include "platform/audio/sounddevice.h"

class TSoundManager;
class TSoundInstance;
class TSoundStream;

// Told that a stream has finished with its data (the data of a sound).
class TStreamNotify {
 public:
  virtual ~TStreamNotify() = default;
  virtual void OnStreamDone(TSoundStream* stream) = 0;
};

// Every operation takes the sound manager's mutex. Service runs on the worker thread, the rest on
// the main thread.
class TSoundStream : public std::enable_shared_from_this<TSoundStream> {
 public:
  // Makes the stream and registers it with the manager (a constructor cannot hand out shared
  // ownership of itself). Without a manager the stream is made but not registered.
  static std::shared_ptr<TSoundStream> Create(TSoundManager* manager, std::unique_ptr<TStreamSpooler> spooler,
                                              bool loop, int group, std::weak_ptr<TStreamNotify> owner);
  TSoundStream(TSoundManager* manager, std::unique_ptr<TStreamSpooler> spooler, bool loop, int group,
               std::weak_ptr<TStreamNotify> owner);
  virtual ~TSoundStream();
  TSoundStream(const TSoundStream&) = delete;
  TSoundStream& operator=(const TSoundStream&) = delete;

  // False without a working device (the stream then runs on its clock) or when the buffer cannot
  // be made; on success the first half is filled at once.
  bool CreateBuffer(uint32_t samplesPerSecond, int channels, int bits, float seconds);
  // Refills the half that is not playing when the play cursor has changed halves. False once the
  // stream has ended.
  bool Service(bool first);
  void Play(bool once);
  // 0..1 mapped to hundredths of a decibel: exactly 0 is silent, else -(1 - v) * 5000.
  void SetVolume(float volume);
  void SetPaused(bool paused);
  void SetSystemPaused(bool paused);
  // Once only. toFinished: onto the manager's finished list; otherwise off both lists, which
  // destroys the stream within the call when nothing else holds it.
  void Stop(bool toFinished);
  // Refused (false) when the current data has already run out and its last half is playing.
  bool QueueNext(std::unique_ptr<TStreamSpooler> spooler, std::weak_ptr<TStreamNotify> owner);
  void SwitchToNext();

  void SetInstance(std::weak_ptr<TSoundInstance> instance);
  std::weak_ptr<TSoundInstance> GetInstance() const;
  std::shared_ptr<TStreamNotify> GetCurrentOwner() const;
  std::shared_ptr<TStreamNotify> GetDoneOwner() const;
  bool HasDoneOwner() const;
  void ClearDoneOwner();

  int GetGroup() const { return group_; }
  uint32_t GetBufferSize() const { return bufferSize_; }
  float GetBufferSeconds() const { return bufferSeconds_; }
  int GetRemaining() const { return remaining_; }
  int GetLastRegion() const { return lastRegion_; }
  bool IsDraining() const { return draining_; }
  bool IsOnce() const { return once_; }
  bool IsPaused() const { return paused_; }
  bool IsPausedBySystem() const { return pausedBySystem_; }
  bool IsStopped() const { return stopped_; }
  bool HasQueued() const { return queued_ != nullptr; }
  pds::SoundBuffer* GetDeviceBuffer() const { return buffer_.get(); }

 private:
  void StopBuffer(int line);

  TSoundManager* manager_;
  std::unique_ptr<TStreamSpooler> spooler_;
  std::unique_ptr<TStreamSpooler> queued_;
  std::weak_ptr<TStreamNotify> currentOwner_;
  std::weak_ptr<TStreamNotify> queuedOwner_;
  std::weak_ptr<TStreamNotify> doneOwner_;
  std::unique_ptr<pds::SoundBuffer> buffer_;
  std::weak_ptr<TSoundInstance> instance_;
  bool draining_ = true;
  bool once_ = false;
  uint32_t bufferSize_ = 0;
  float bufferSeconds_ = 0.0f;
  int remaining_ = 0;
  int group_;
  bool loop_;
  bool paused_ = false;
  bool pausedBySystem_ = false;
  bool stopped_ = false;
  bool bufferCreated_ = false;
  TClock clock_;
  int lastRegion_ = 0;
};
