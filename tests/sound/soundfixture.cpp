// Sound test support: the fake clock, the patterned source, region read-back and the manager rig.
#include "soundfixture.h"

#include <algorithm>
#include <cstring>

#include "core/base/tplatform.h"

// Drives the sound code from one fake clock. The clock installs itself as the platform's time
// source for its lifetime, the rig gives the same reading to the null device, and each step of Run
// advances time before it services the streams. The pattern source writes samples that carry their
// frame number, and ReadRegion locks a buffer to get those numbers back.
TSoundClock::TSoundClock(uint32_t start) : now_(start) {
  TPlatform::SetTimeSource([this] { return now_.load(); });
}

TSoundClock::~TSoundClock() { TPlatform::SetTimeSource({}); }

uint32_t TPatternSource::Read(void* destination, uint32_t position, uint32_t count) {
  ++reads;
  const uint64_t size = GetSize();
  if (position >= size) return 0;
  // Clears the low bit so that whole 16-bit samples are written: a request for 7 bytes yields 6.
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, size - position)) & ~1u;
  auto* out = static_cast<int16_t*>(destination);
  for (uint32_t i = 0; i < n / 2; ++i) {
    const uint32_t sample = position / 2 + i;
    out[i] = Value(base_, sample / static_cast<uint32_t>(channels_));
  }
  return n;
}

std::vector<int16_t> ReadRegion(pds::SoundBuffer* buffer, uint32_t offset, uint32_t bytes, int channels) {
  std::vector<int16_t> frames;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  if (buffer == nullptr || pds::Failed(buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2))) return frames;
  std::vector<int16_t> samples((n1 + n2) / 2);
  std::memcpy(samples.data(), p1, n1);
  // A region that crosses the end of the ring is locked in two pieces, joined here in playing
  // order.
  if (n2 > 0) std::memcpy(reinterpret_cast<char*>(samples.data()) + n1, p2, n2);
  buffer->Unlock(p1, 0, p2, 0);
  for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(channels)) frames.push_back(samples[i]);
  return frames;
}

TSoundRig::TSoundRig(bool device, TSoundManager::TWorkerOptions options) : audio([this] { return clock.Now(); }) {
  audio.SetNoDevice(!device);
  manager = std::make_unique<TSoundManager>(std::move(options));
  SetSoundManager(manager.get());
  initResult = manager->Init();
}

TSoundRig::~TSoundRig() {
  // The manager is destroyed while it is still installed, and before the clock and device members
  // go.
  manager.reset();
  SetSoundManager(nullptr);
}

void TSoundRig::Run(uint32_t ms, uint32_t step) {
  for (uint32_t done = 0; done < ms; done += step) {
    clock.Advance(step);
    manager->ServiceStreams();
  }
}
