// DirectSound-style device and buffers over the software mixer: staging for locks, cursors, status, volume.
#include "platform/audio/mixerdevice.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace pds {

// Puts a sound device and its buffers on top of the software mixer. The device and the buffers it
// makes share one MixerCore, whose mutex guards the channels and whose hooks can refuse a call. A
// secondary buffer registers its channel with the mixer when set up and takes it out when
// destroyed. Sound data goes in through Lock, which hands out a copy, and Unlock, which writes it
// back under the mutex, so mixing under that mutex does not meet a half-written region.
uint32_t WriteCursorLead(const WaveFormat& format) {
  // A hundredth of a second, rounded up to whole frames: 22050 Hz gives 221 frames, or 884 bytes
  // in 16-bit stereo.
  const uint32_t frames = (format.samplesPerSec + 99) / 100;
  return frames * format.blockAlign;
}

namespace {

bool ValidPcm(const WaveFormat& f) {
  // The block size has to agree with the channels and bits (16-bit stereo: 2 * 2 = 4). It is
  // therefore never zero, and the divisions by it further down rely on that.
  return f.formatTag == WAVE_FORMAT_PCM && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= 100 && f.samplesPerSec <= 200000 &&
         f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

// Serves as both kinds of buffer. A primary one has no ring and is never given to the mixer, so
// the calls that need sound data refuse it.
class MixerBuffer : public SoundBuffer {
public:
  MixerBuffer(std::shared_ptr<MixerCore> core, bool primary) : core_(std::move(core)), primary_(primary) {}
  ~MixerBuffer() override {
    if (!primary_) {
      // The mixer holds a plain pointer to channel_, so it has to be taken out under the lock
      // before the memory goes.
      std::lock_guard<std::mutex> hold(core_->mutex);
      core_->mixer.Remove(&channel_);
    }
  }

  // Secondary buffers only; the lock is taken by the caller.
  void Setup(const WaveFormat& format, uint32_t bytes) {
    channel_.format = format;
    // Silence is the middle value 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
    channel_.ring.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0);
    channel_.frames = bytes / format.blockAlign;
    // From here on the mixer knows the channel by its address, so this object must stay where it
    // is.
    core_->mixer.Add(&channel_);
  }

  Result GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::GetPosition); Failed(r))
      return r;
    if (primary_)
      return DSERR_INVALIDCALL;
    const uint32_t playAt = channel_.PlayCursor();
    uint32_t writeAt = playAt;
    if (channel_.playing) {
      // Held short of the end rather than wrapped, so the half being played is never reported free.
      const uint32_t last = static_cast<uint32_t>(channel_.ring.size()) - channel_.format.blockAlign;
      // In 16-bit stereo at 22050 Hz with a ring of 8820 bytes, a play cursor at 8400 would give
      // 9284; it is held at 8816, the last frame.
      writeAt = std::min(playAt + WriteCursorLead(channel_.format), last);
    }
    if (play)
      *play = playAt;
    if (write)
      *write = writeAt;
    return DS_OK;
  }

  Result Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
              uint32_t* bytes2) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::Lock); Failed(r))
      return r;
    // One lock at a time: a second would resize the staging memory the first caller is still
    // writing to.
    if (primary_ || locked_)
      return DSERR_INVALIDCALL;
    if (channel_.lost)
      return DSERR_BUFFERLOST;
    const uint32_t size = static_cast<uint32_t>(channel_.ring.size());
    if (part1 == nullptr || bytes1 == nullptr || offset >= size || bytes == 0 || bytes > size)
      return DSERR_INVALIDPARAM;
    // A region running past the end goes on at the start of the ring: 300 bytes from offset 900 of
    // 1000 split into 100 and 200.
    const uint32_t first = std::min(bytes, size - offset);
    const uint32_t second = bytes - first;
    if (second > 0 && (part2 == nullptr || bytes2 == nullptr))
      return DSERR_INVALIDPARAM;
    // Both parts lie one after the other in the staging copy. It starts with the ring's present
    // contents, so bytes the caller leaves alone are written back unchanged.
    staging_.resize(bytes);
    std::memcpy(staging_.data(), channel_.ring.data() + offset, first);
    if (second > 0)
      std::memcpy(staging_.data() + first, channel_.ring.data(), second);
    locked_ = true;
    lockOffset_ = offset;
    lockFirst_ = first;
    lockSecond_ = second;
    *part1 = staging_.data();
    *bytes1 = first;
    if (part2 != nullptr)
      *part2 = second > 0 ? staging_.data() + first : nullptr;
    if (bytes2 != nullptr)
      *bytes2 = second;
    return DS_OK;
  }

  Result Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::Unlock); Failed(r)) {
      // A refused Unlock still ends the lock, without writing anything, so the next Lock is not
      // turned away.
      locked_ = false;
      return r;
    }
    if (!locked_)
      return DSERR_INVALIDCALL;
    // Cleared before the arguments are checked: wrong pointers or sizes also end the lock and drop
    // what was written.
    locked_ = false;
    // The pointers must be those Lock gave out. The sizes may be smaller, and then only that many
    // bytes of each part go back.
    if (part1 != staging_.data() || bytes1 > lockFirst_ ||
        (bytes2 > 0 && (part2 != staging_.data() + lockFirst_ || bytes2 > lockSecond_)))
      return DSERR_INVALIDPARAM;
    std::memcpy(channel_.ring.data() + lockOffset_, staging_.data(), bytes1);
    if (bytes2 > 0)
      std::memcpy(channel_.ring.data(), staging_.data() + lockFirst_, bytes2);
    return DS_OK;
  }

  Result Play(uint32_t flags) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::Play); Failed(r))
      return r;
    if (primary_)
      return DS_OK;
    if (channel_.lost)
      return DSERR_BUFFERLOST;
    // The position is left alone, so playing resumes where Stop left it; a sound that ran out was
    // already set back to 0.
    channel_.playing = true;
    channel_.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }

  Result Stop() override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::Stop); Failed(r))
      return r;
    channel_.playing = false;
    return DS_OK;
  }

  Result GetStatus(uint32_t* status) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::GetStatus); Failed(r))
      return r;
    if (status == nullptr)
      return DSERR_INVALIDPARAM;
    uint32_t s = 0;
    // Looping is reported only together with playing; a stopped buffer shows neither bit, whatever
    // its last Play asked for.
    if (channel_.playing)
      s |= DSBSTATUS_PLAYING | (channel_.looping ? DSBSTATUS_LOOPING : 0);
    if (channel_.lost)
      s |= DSBSTATUS_BUFFERLOST;
    *status = s;
    return DS_OK;
  }

  Result SetVolume(int32_t volume) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::SetVolume); Failed(r))
      return r;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
      return DSERR_INVALIDPARAM;
    channel_.volume = volume;
    // Worked out once here, so the mixer needs no power function while mixing.
    channel_.gain = VolumeToGain(volume);
    return DS_OK;
  }

  Result GetVolume(int32_t* volume) override {
    // Goes without Enter, since the stored volume does not depend on how far playing has come.
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (volume == nullptr)
      return DSERR_INVALIDPARAM;
    *volume = channel_.volume;
    return DS_OK;
  }

  Result SetFormat(const WaveFormat* format) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::SetFormat); Failed(r))
      return r;
    if (!primary_)
      return DSERR_INVALIDCALL;
    if (format == nullptr || !ValidPcm(*format))
      return DSERR_BADFORMAT;
    channel_.format = *format;
    return DS_OK;
  }

  Result Restore() override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::Restore); Failed(r))
      return r;
    // Only the mark is cleared. Losing the buffer also stopped it, so the caller has to call Play
    // again.
    channel_.lost = false;
    return DS_OK;
  }

  Result SetNotificationPositions(uint32_t count, const uint32_t* offsets) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = Enter(Op::SetNotify); Failed(r))
      return r;
    if (primary_ || channel_.playing)
      return DSERR_INVALIDCALL;
    if (count > 0 && offsets == nullptr)
      return DSERR_INVALIDPARAM;
    // All offsets are checked before the list is replaced, so a bad one leaves the earlier list in
    // place. A count of 0 empties it.
    for (uint32_t i = 0; i < count; ++i) {
      if (offsets[i] >= channel_.ring.size())
        return DSERR_INVALIDPARAM;
    }
    notify_.assign(offsets, offsets + count);
    return DS_OK;
  }

  MixChannel& Channel() { return channel_; }

private:
  // Called with the mutex held. CatchUp comes before Check, so whatever it changes in the channels
  // is in place before the caller reads them, even when the operation is then refused.
  Result Enter(Op op) {
    core_->hooks->CatchUp(core_->mixer);
    return core_->hooks->Check(op);
  }

  // Shared ownership keeps the mutex and the mixer alive for a buffer that outlives its device.
  std::shared_ptr<MixerCore> core_;
  bool primary_;
  MixChannel channel_;
  // Pointers into this go out with Lock and must not be used after Unlock, as the next Lock may
  // move the memory.
  std::vector<uint8_t> staging_;
  bool locked_ = false;
  uint32_t lockOffset_ = 0;
  uint32_t lockFirst_ = 0;
  uint32_t lockSecond_ = 0;
  std::vector<uint32_t> notify_;
};

class MixerDevice : public SoundDevice {
public:
  MixerDevice(std::shared_ptr<MixerCore> core, std::function<void()> onClose)
      : core_(std::move(core)), onClose_(std::move(onClose)) {}
  // The callback runs without the mutex being taken here, and while core_ still exists.
  ~MixerDevice() override {
    if (onClose_)
      onClose_();
  }

  Result GetCaps(Caps* caps) override {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = core_->hooks->Check(Op::GetCaps); Failed(r))
      return r;
    // The caller has to fill in the size first; a record of another size is refused before
    // anything is written to it.
    if (caps == nullptr || caps->size != sizeof(Caps))
      return DSERR_INVALIDPARAM;
    *caps = Caps{};
    caps->size = sizeof(Caps);
    caps->flags = DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT;
    // The same limits that ValidPcm holds a format to.
    caps->minSecondarySampleRate = 100;
    caps->maxSecondarySampleRate = 200000;
    caps->primaryBuffers = 1;
    return DS_OK;
  }

  Result SetCooperativeLevel(void* window, uint32_t level) override {
    (void)window;
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = core_->hooks->Check(Op::SetCooperativeLevel); Failed(r))
      return r;
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
      return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }

  Result CreateSoundBuffer(const BufferDesc& desc, std::unique_ptr<SoundBuffer>* buffer) override {
    if (buffer == nullptr)
      return DSERR_INVALIDPARAM;
    // Has to come before the mutex is taken: destroying an old secondary buffer locks the same
    // mutex, which cannot be locked twice by one thread. It also leaves the caller with an empty
    // pointer on the failures below.
    buffer->reset();
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (Result r = core_->hooks->Check(Op::CreateBuffer); Failed(r))
      return r;
    if (desc.size != sizeof(BufferDesc))
      return DSERR_INVALIDPARAM;
    if (desc.flags & DSBCAPS_PRIMARYBUFFER) {
      // A primary buffer is made without size or format; its format comes later through SetFormat.
      if (desc.bufferBytes != 0 || desc.format != nullptr)
        return DSERR_INVALIDPARAM;
      if (level_ < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
      *buffer = std::make_unique<MixerBuffer>(core_, true);
      return DS_OK;
    }
    if (desc.format == nullptr || !ValidPcm(*desc.format))
      return DSERR_BADFORMAT;
    // The size must be whole frames: 1002 bytes of 16-bit stereo are refused, 1000 are accepted.
    if (desc.bufferBytes < DSBSIZE_MIN || desc.bufferBytes > DSBSIZE_MAX || desc.bufferBytes % desc.format->blockAlign)
      return DSERR_INVALIDPARAM;
    auto made = std::make_unique<MixerBuffer>(core_, false);
    // Setup adds the channel to the mixer without locking, relying on the mutex held here.
    made->Setup(*desc.format, desc.bufferBytes);
    *buffer = std::move(made);
    return DS_OK;
  }

private:
  std::shared_ptr<MixerCore> core_;
  std::function<void()> onClose_;
  // 0 means no level was set yet, which is too low for a primary buffer.
  uint32_t level_ = 0;
};

} // namespace

std::unique_ptr<SoundDevice> MakeMixerDevice(std::shared_ptr<MixerCore> core, std::function<void()> onClose) {
  return std::make_unique<MixerDevice>(std::move(core), std::move(onClose));
}

} // namespace pds
