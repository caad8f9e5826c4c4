// TParticleCollection: the fixed pool of particle records with its live and free lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

using TParticleList = std::list<float*>;

class TParticleCollection {
 public:
  TParticleCollection() = default;
  virtual ~TParticleCollection();
  TParticleCollection(const TParticleCollection&) = delete;
  TParticleCollection& operator=(const TParticleCollection&) = delete;

  // Every record becomes free; storage, when given, stays the caller's.
  void Resize(int count, int floatsPerRecord, float* storage);
  void Reset();

  // The front of the free list moved to the end of the live list; null when none is free.
  // Lists are relinked, never reallocated.
  float* Spawn();
  // Moves the live record at it to the end of the free list; returns the next live position.
  TParticleList::iterator Kill(TParticleList::iterator it);

  int GetLiveCount() const { return liveCount_; }
  int GetCapacity() const { return capacity_; }
  int GetStride() const { return stride_; }
  const float* GetStorage() const { return storage_; }
  TParticleList& GetLive() { return live_; }
  const TParticleList& GetLive() const { return live_; }
  const TParticleList& GetFree() const { return free_; }

 private:
  void FreeStorage();

  float* storage_ = nullptr;
  int capacity_ = 0;
  int stride_ = 0;  // bytes
  bool external_ = false;
  TParticleList live_;
  TParticleList free_;
  int liveCount_ = 0;
};
