// Sound test support: a shared fake clock, a patterned PCM source, and a manager on the null device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound/tsoundmanager.h"
#include "core/sound/tsounddatasource.h"
#include "platform/audio/nullaudio.h"

// The platform timer and the null device read this one clock; safe to advance from any thread.
class TSoundClock {
 public:
  explicit TSoundClock(uint32_t start = 1000);
  ~TSoundClock();
  uint32_t Now() const { return now_.load(); }
  void Advance(uint32_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<uint32_t> now_;
};

// 16-bit PCM whose every sample of frame f is Value(f): frames of a sound are told apart in a ring.
class TPatternSource : public TSoundDataSource {
 public:
  TPatternSource(int rate, int channels, uint32_t frames, int16_t base = 1) :
      rate_(rate), channels_(channels), frames_(frames), base_(base) {}
  static int16_t Value(int16_t base, uint32_t frame) { return static_cast<int16_t>(base + static_cast<int16_t>(frame % 20000)); }
  uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
  uint64_t GetSize() const override { return uint64_t{frames_} * channels_ * 2; }
  int GetSampleRate() const override { return rate_; }
  int GetChannels() const override { return channels_; }
  float GetLength() const override { return static_cast<float>(frames_) / rate_; }
  int reads = 0;

 private:
  int rate_;
  int channels_;
  uint32_t frames_;
  int16_t base_;
};

// The frame values (first channel) of a buffer region, read back through a lock.
std::vector<int16_t> ReadRegion(pds::SoundBuffer* buffer, uint32_t offset, uint32_t bytes, int channels);

// Clock, null output and an installed manager; the worker is off unless asked for.
class TSoundRig {
 public:
  explicit TSoundRig(bool device = true, TSoundManager::TWorkerOptions options = {false, {}});
  ~TSoundRig();
  // Moves time on by steps and runs a worker pass after each (as the worker would every 50 ms).
  void Run(uint32_t ms, uint32_t step = 50);

  TSoundClock clock;
  pds::NullAudio audio;
  std::unique_ptr<TSoundManager> manager;
  bool initResult = false;
};
