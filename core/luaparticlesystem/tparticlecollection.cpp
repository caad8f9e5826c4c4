// The particle pool: records in one array, moved between the live and free lists by relinking.
#include "core/luaparticlesystem/tparticlecollection.h"

TParticleCollection::~TParticleCollection()
{
  FreeStorage();
}

void TParticleCollection::FreeStorage()
{
  if (!external_)
    delete[] storage_;
  storage_ = nullptr;
  external_ = false;
}

void TParticleCollection::Resize(int count, int floatsPerRecord, float* storage)
{
  FreeStorage();
  live_.clear();
  free_.clear();
  if (count < 0)
    count = 0;
  if (floatsPerRecord < 0)
    floatsPerRecord = 0;
  stride_ = 4 * floatsPerRecord;
  if (storage) {
    storage_ = storage;
    external_ = true;
  } else {
    storage_ = new float[static_cast<size_t>(count) * static_cast<size_t>(floatsPerRecord)]();
    external_ = false;
  }
  capacity_ = count;
  for (int i = 0; i < count; ++i)
    free_.push_back(storage_ + static_cast<size_t>(i) * static_cast<size_t>(floatsPerRecord));
  liveCount_ = 0;
}

void TParticleCollection::Reset()
{
  FreeStorage();
  liveCount_ = 0;
  stride_ = 0;
  capacity_ = 0;
  live_.clear();
  free_.clear();
}

float* TParticleCollection::Spawn()
{
  if (free_.empty())
    return nullptr;
  live_.splice(live_.end(), free_, free_.begin());
  ++liveCount_;
  return live_.back();
}

TParticleList::iterator TParticleCollection::Kill(TParticleList::iterator it)
{
  auto next = std::next(it);
  free_.splice(free_.end(), live_, it);
  --liveCount_;
  return next;
}
