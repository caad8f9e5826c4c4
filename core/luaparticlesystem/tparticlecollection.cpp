// The particle pool: records in one array, moved between the live and free lists by relinking.
#include "core/luaparticlesystem/tparticlecollection.h"

TParticleList::iterator TParticleList::At(int32_t i) const
{
  return iterator(owner_->storage_, static_cast<size_t>(owner_->stride_ / 4), owner_->next_.data(), i);
}

float* TParticleList::front() const { return head_ < 0 ? nullptr : owner_->Record(head_); }
float* TParticleList::back() const { return tail_ < 0 ? nullptr : owner_->Record(tail_); }

TParticleCollection::TParticleCollection()
{
  live_.owner_ = this;
  free_.owner_ = this;
}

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

void TParticleCollection::Append(TParticleList& list, int32_t i)
{
  next_[static_cast<size_t>(i)] = -1;
  prev_[static_cast<size_t>(i)] = list.tail_;
  if (list.tail_ >= 0)
    next_[static_cast<size_t>(list.tail_)] = i;
  else
    list.head_ = i;
  list.tail_ = i;
  ++list.count_;
}

void TParticleCollection::Unlink(TParticleList& list, int32_t i)
{
  const int32_t p = prev_[static_cast<size_t>(i)], n = next_[static_cast<size_t>(i)];
  if (p >= 0)
    next_[static_cast<size_t>(p)] = n;
  else
    list.head_ = n;
  if (n >= 0)
    prev_[static_cast<size_t>(n)] = p;
  else
    list.tail_ = p;
  --list.count_;
}

void TParticleCollection::Resize(int count, int floatsPerRecord, float* storage)
{
  FreeStorage();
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
  live_.head_ = live_.tail_ = -1;
  live_.count_ = 0;
  next_.resize(static_cast<size_t>(count));
  prev_.resize(static_cast<size_t>(count));
  // Every record free, in index order.
  for (int32_t i = 0; i < count; ++i) {
    next_[static_cast<size_t>(i)] = i + 1 < count ? i + 1 : -1;
    prev_[static_cast<size_t>(i)] = i - 1;
  }
  free_.head_ = count > 0 ? 0 : -1;
  free_.tail_ = count - 1;
  free_.count_ = count;
}

void TParticleCollection::Reset()
{
  FreeStorage();
  stride_ = 0;
  capacity_ = 0;
  next_.clear();
  prev_.clear();
  live_.head_ = live_.tail_ = free_.head_ = free_.tail_ = -1;
  live_.count_ = free_.count_ = 0;
}

float* TParticleCollection::Spawn()
{
  const int32_t i = free_.head_;
  if (i < 0)
    return nullptr;
  Unlink(free_, i);
  Append(live_, i);
  return Record(i);
}

TParticleList::iterator TParticleCollection::Kill(TParticleList::iterator it)
{
  const int32_t i = it.at_;
  const int32_t n = next_[static_cast<size_t>(i)];
  Unlink(live_, i);
  Append(free_, i);
  return live_.At(n);
}
