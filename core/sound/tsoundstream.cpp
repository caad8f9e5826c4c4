// Sound streams: device buffers refilled by halves, the clock-only mode, pausing, volume, queued next sounds.
#include "core/sound/tsoundstream.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/sound/sounderror.h"
#include "core/sound/soundmutex.h"
#include "core/sound/tsound.h"
#include "core/sound/tsoundmanager.h"

namespace {

// Plays PCM through a ring buffer whose two halves are refilled in turn, or merely keeps time on a
// clock when there is no buffer. Service drives both modes: it finds the free half, has the
// spooler fill it and counts the buffer down once the data has ended. A queued sound takes over
// inside the same ring through SwitchToNext, which parks the old owner in doneOwner_ until
// ClearDoneOwner. Methods call each other with the lock held, so the mutex has to be recursive.
pds::Result Check(pds::Result result, int line) { return CheckSound(result, kSoundStreamSource, line); }

}  // namespace

std::shared_ptr<TSoundStream> TSoundStream::Create(TSoundManager* manager, std::unique_ptr<TStreamSpooler> spooler,
                                                   bool loop, int group, std::weak_ptr<TStreamNotify> owner) {
  TSoundMutexLock lock;
  auto stream = std::make_shared<TSoundStream>(manager, std::move(spooler), loop, group, std::move(owner));
  if (manager != nullptr) manager->RegisterStream(stream);
  return stream;
}

TSoundStream::TSoundStream(TSoundManager* manager, std::unique_ptr<TStreamSpooler> spooler, bool loop, int group,
                           std::weak_ptr<TStreamNotify> owner)
    : manager_(manager), spooler_(std::move(spooler)), currentOwner_(std::move(owner)), group_(group), loop_(loop) {}

// Owners receive a pointer to a stream already being destroyed: weak_from_this yields nothing by
// then, and the pointer must not be kept after the call.
TSoundStream::~TSoundStream() {
  TSoundMutexLock lock;
  spooler_.reset();
  // Each owner may already be gone; the done owner first, as its part ended first.
  for (const std::weak_ptr<TStreamNotify>* owner : {&doneOwner_, &currentOwner_, &queuedOwner_}) {
    if (std::shared_ptr<TStreamNotify> alive = owner->lock()) alive->OnStreamDone(this);
  }
  queued_.reset();
  if (std::shared_ptr<TSoundInstance> instance = instance_.lock()) {
    // The instance may point to another stream by now, so only a link to this one is cleared.
    if (instance->stream_ == this) instance->stream_ = nullptr;
  }
  if (buffer_) {
    Check(buffer_->Stop(), 83);
    buffer_.reset();
  }
}

bool TSoundStream::CreateBuffer(uint32_t samplesPerSecond, int channels, int bits, float seconds) {
  TSoundMutexLock lock;
  if (manager_ == nullptr || !manager_->IsInitialised() || manager_->GetDevice() == nullptr) return false;
  pds::WaveFormat format;
  format.formatTag = pds::WAVE_FORMAT_PCM;
  format.channels = static_cast<uint16_t>(std::clamp(channels, 0, 0xFFFF));
  format.samplesPerSec = samplesPerSecond;
  format.blockAlign = static_cast<uint16_t>(format.channels * (bits / 8));
  format.avgBytesPerSec = samplesPerSecond * format.blockAlign;
  format.bitsPerSample = static_cast<uint16_t>(bits);
  format.extraSize = 0;
  // A zero rate, no channels or fewer than 8 bits end here; the division for bufferSeconds_ needs
  // a nonzero rate.
  if (format.avgBytesPerSec == 0) return false;

  // 11025 Hz, mono, 8 bits and 2 seconds give 22050 bytes, rounded up to 22056, so a half is
  // 11028. Zero or negative seconds end at DSBSIZE_MIN.
  double bytes = std::round(static_cast<double>(format.avgBytesPerSec) * seconds);
  bytes = std::clamp(bytes, 0.0, static_cast<double>(pds::DSBSIZE_MAX));
  uint32_t size = static_cast<uint32_t>(bytes);
  size = (size + 7u) & ~7u;
  size = std::clamp(size, pds::DSBSIZE_MIN, pds::DSBSIZE_MAX);
  bufferSize_ = size;
  bufferSeconds_ = static_cast<float>(size) / static_cast<float>(format.avgBytesPerSec);

  pds::BufferDesc desc;
  desc.flags = pds::DSBCAPS_GETCURRENTPOSITION2 | pds::DSBCAPS_GLOBALFOCUS | pds::DSBCAPS_CTRLPOSITIONNOTIFY |
               pds::DSBCAPS_CTRLVOLUME;
  desc.bufferBytes = size;
  desc.format = &format;
  std::unique_ptr<pds::SoundBuffer> buffer;
  // The buffer stays local until both device calls succeed; after a failure buffer_ is still null
  // and the stream stays on its clock.
  if (pds::Failed(Check(manager_->GetDevice()->CreateSoundBuffer(desc, &buffer), 233))) return false;
  // Refills are driven by the worker polling the play cursor; the notification offsets are set
  // as the device expects them, but nothing waits on them.
  const uint32_t offsets[2] = {0, size / 2};
  if (pds::Failed(Check(buffer->SetNotificationPositions(2, offsets), 259))) return false;
  buffer_ = std::move(buffer);
  // draining_ is initially true, so it must be cleared before the first Service, which would
  // otherwise take half a buffer off remaining_ at once.
  remaining_ = static_cast<int>(size);
  draining_ = false;
  bufferCreated_ = true;
  Service(true);
  return true;
}

bool TSoundStream::Service(bool first) {
  TSoundMutexLock lock;
  if (!buffer_) {
    // A 1.5 second sound ends once the clock passes 1500 ms. The clock restarts for a queued
    // sound, whose length counts from its own start.
    if (spooler_ && spooler_->GetLength() < clock_.GetTime() / 1000.0) {
      if (!queued_) return false;
      SwitchToNext();
      clock_.Reset();
      clock_.Resume();
    }
    return true;
  }
  const uint32_t half = bufferSize_ / 2;
  uint32_t play = 0;
  uint32_t write = 0;
  int region;
  uint32_t offset;
  if (first) {
    region = 1;
    offset = 0;
  } else {
    // A failed position query keeps the stream alive for another try, whereas a failed Lock below
    // reports it as ended.
    if (pds::Failed(Check(buffer_->GetCurrentPosition(&play, &write), 346))) return true;
    // With the write cursor past the middle but the play cursor not yet, neither half is free and
    // nothing is refilled.
    if (write < half) {
      region = 2;
      offset = half;
    } else if (play <= half) {
      return true;
    } else {
      region = 1;
      offset = 0;
    }
  }
  // This half was already filled. For a buffer played once, a play cursor no longer behind the
  // write cursor counts as the end.
  if (region == lastRegion_) return !(once_ && play >= write);

  lastRegion_ = region;
  // With 22056 bytes, the first refill after the data ran out leaves 11028 and the second 0; the
  // half with the last data has played by then. A queued sound prevents the stop.
  if (draining_) {
    remaining_ -= static_cast<int>(half);
    if (remaining_ <= 0 && !queued_) {
      StopBuffer(392);
      spooler_.reset();
      return false;
    }
  }
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0;
  uint32_t bytes2 = 0;
  // A half that starts at 0 or at the middle does not cross the ring's end, so only part1 gets
  // data.
  if (pds::Failed(Check(buffer_->Lock(offset, half, &part1, &bytes1, &part2, &bytes2), 409))) return false;
  uint32_t written = 0;
  if (spooler_) {
    draining_ = !spooler_->Fill(bytes1, part1, &written, loop_);
  } else {
    std::fill_n(static_cast<unsigned char*>(part1), bytes1, 0);
    draining_ = true;
  }
  // If the old data gave 3000 of 11028 bytes, the next sound fills the other 8028 right behind it,
  // without a gap. That second Fill decides draining_ anew, as the next sound may be shorter
  // still.
  if (draining_ && queued_) {
    SwitchToNext();
    if (written < bytes1) {
      spooler_->Rewind();
      uint32_t more = 0;
      draining_ = !spooler_->Fill(bytes1 - written, static_cast<unsigned char*>(part1) + written, &more, loop_);
    }
  }
  Check(buffer_->Unlock(part1, bytes1, part2, bytes2), 439);
  return true;
}

void TSoundStream::StopBuffer(int line) {
  if (buffer_) Check(buffer_->Stop(), line);
}

// once_ is sticky: Play(false) does not clear it, and SetPaused relies on it to resume in the same
// mode.
void TSoundStream::Play(bool once) {
  TSoundMutexLock lock;
  if (once) once_ = true;
  if (buffer_) {
    // manager_ needs no null check here, since CreateBuffer makes no buffer without a manager.
    SetVolume(manager_->GetVolume(group_));
    if (manager_->IsActive()) {
      if (once_)
        Check(buffer_->Play(0), 559);
      else
        Check(buffer_->Play(pds::DSBPLAY_LOOPING), 561);
    } else {
      // Marked as a system pause so that SetSystemPaused(false) starts the buffer later.
      paused_ = true;
      pausedBySystem_ = true;
    }
  }
  clock_.Reset();
  clock_.Resume();
}

void TSoundStream::SetVolume(float volume) {
  TSoundMutexLock lock;
  const float clamped = std::clamp(volume, 0.0f, 1.0f);
  if (!buffer_) return;
  uint32_t status = 0;
  if (pds::Succeeded(Check(buffer_->GetStatus(&status), 639)) && (status & pds::DSBSTATUS_BUFFERLOST))
    Check(buffer_->Restore(), 643);
  // 0.5 becomes -2500, which is 25 dB down; a tiny nonzero volume stays just above -5000.
  const int32_t level = volume == 0.0f ? pds::DSBVOLUME_MIN : static_cast<int32_t>(-(1.0f - clamped) * 5000.0f);
  Check(buffer_->SetVolume(level), 645);
}

void TSoundStream::SetPaused(bool paused) {
  TSoundMutexLock lock;
  if (!buffer_) {
    paused_ = paused;
    if (paused)
      clock_.Pause();
    else
      clock_.Resume();
    return;
  }
  if (!paused) {
    // Cleared before Play, which sets it again when the manager is inactive.
    paused_ = false;
    Play(once_);
    clock_.Resume();
  } else {
    paused_ = true;
    StopBuffer(477);
    // A direct pause replaces a system pause, so SetSystemPaused(false) will not undo it.
    pausedBySystem_ = false;
    clock_.Pause();
  }
}

void TSoundStream::SetSystemPaused(bool paused) {
  TSoundMutexLock lock;
  if (paused) {
    if (!paused_) {
      SetPaused(true);
      // Must follow SetPaused, which clears this mark when there is a buffer.
      pausedBySystem_ = true;
    }
  } else if (pausedBySystem_) {
    // Cleared first, because resuming may reach Play, which sets the mark again while the manager
    // is inactive.
    pausedBySystem_ = false;
    SetPaused(false);
  }
}

void TSoundStream::Stop(bool toFinished) {
  TSoundMutexLock lock;
  if (stopped_) return;
  stopped_ = true;
  StopBuffer(591);
  queued_.reset();
  // Dropping the link keeps the destructor from notifying the owner of a sound that never began.
  queuedOwner_.reset();
  // Keeps this object alive to the end of the call; the stream dies here when the lists held it last.
  std::shared_ptr<TSoundStream> self = weak_from_this().lock();
  if (manager_ != nullptr) {
    if (toFinished)
      manager_->MoveToFinished(this);
    else
      manager_->RemoveStream(this);
  }
}

// A second call before the switch replaces the queued spooler and owner, and the replaced owner
// gets no OnStreamDone.
bool TSoundStream::QueueNext(std::unique_ptr<TStreamSpooler> spooler, std::weak_ptr<TStreamNotify> owner) {
  TSoundMutexLock lock;
  if (bufferCreated_ && draining_ && remaining_ < 1) return false;
  queuedOwner_ = std::move(owner);
  queued_ = std::move(spooler);
  if (once_ && buffer_) {
    // A buffer played once would stop at its end and cut the queued sound off: it plays on
    // around the ring from here.
    once_ = false;
    // A paused stream is not started here; with once_ cleared, its later resume loops.
    if (!paused_ && !stopped_) Check(buffer_->Play(pds::DSBPLAY_LOOPING), 561);
  }
  return true;
}

void TSoundStream::SwitchToNext() {
  TSoundMutexLock lock;
  spooler_ = std::move(queued_);
  draining_ = false;
  // The next sound's own end needs the whole last half-buffer again.
  remaining_ = static_cast<int>(bufferSize_);
  doneOwner_ = currentOwner_;
  if (std::shared_ptr<TSoundInstance> instance = instance_.lock()) {
    instance->sound_ = instance->nextSound_;
    instance->nextSound_.reset();
    instance->stream_ = this;
  }
  currentOwner_ = queuedOwner_;
  queuedOwner_.reset();
}

void TSoundStream::SetInstance(std::weak_ptr<TSoundInstance> instance) {
  TSoundMutexLock lock;
  instance_ = std::move(instance);
}

std::weak_ptr<TSoundInstance> TSoundStream::GetInstance() const {
  TSoundMutexLock lock;
  return instance_;
}

std::shared_ptr<TStreamNotify> TSoundStream::GetCurrentOwner() const {
  TSoundMutexLock lock;
  return currentOwner_.lock();
}

std::shared_ptr<TStreamNotify> TSoundStream::GetDoneOwner() const {
  TSoundMutexLock lock;
  return doneOwner_.lock();
}

// An owner destroyed before delivery counts as none.
bool TSoundStream::HasDoneOwner() const {
  TSoundMutexLock lock;
  return !doneOwner_.expired();
}

void TSoundStream::ClearDoneOwner() {
  TSoundMutexLock lock;
  doneOwner_.reset();
}
