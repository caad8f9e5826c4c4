// TParticleCollection: the fixed pool of particle records with its live and free lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

class TParticleCollection;

// A list of records of one collection, linked through the collection's own arrays of record
// numbers: moving a record between lists relinks two numbers and allocates nothing, and walking a
// list reads those arrays rather than nodes scattered through memory.
class TParticleList {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = float*;
    using difference_type = std::ptrdiff_t;
    using pointer = float* const*;
    using reference = float*;
    iterator() = default;
    float* operator*() const { return storage_ + static_cast<size_t>(at_) * floats_; }
    iterator& operator++()
    {
      at_ = next_[at_];
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }
    bool operator!=(const iterator& o) const { return at_ != o.at_; }

   private:
    friend class TParticleList;
    friend class TParticleCollection;
    iterator(float* storage, size_t floats, const int32_t* next, int32_t at)
        : storage_(storage), floats_(floats), next_(next), at_(at) {}
    float* storage_ = nullptr;
    size_t floats_ = 0;
    const int32_t* next_ = nullptr;
    int32_t at_ = -1;
  };
  using const_iterator = iterator;

  iterator begin() const { return At(head_); }
  iterator end() const { return At(-1); }
  bool empty() const { return head_ < 0; }
  size_t size() const { return static_cast<size_t>(count_); }
  float* front() const;
  float* back() const;

 private:
  friend class TParticleCollection;
  iterator At(int32_t i) const;
  const TParticleCollection* owner_ = nullptr;
  int32_t head_ = -1, tail_ = -1, count_ = 0;
};

class TParticleCollection {
 public:
  TParticleCollection();
  virtual ~TParticleCollection();
  TParticleCollection(const TParticleCollection&) = delete;
  TParticleCollection& operator=(const TParticleCollection&) = delete;

  // Every record becomes free; storage, when given, stays the caller's.
  void Resize(int count, int floatsPerRecord, float* storage);
  void Reset();

  // The front of the free list moved to the end of the live list; null when none is free.
  float* Spawn();
  // Moves the live record at it to the end of the free list; returns the next live position.
  TParticleList::iterator Kill(TParticleList::iterator it);

  int GetLiveCount() const { return live_.count_; }
  int GetCapacity() const { return capacity_; }
  int GetStride() const { return stride_; }
  const float* GetStorage() const { return storage_; }
  TParticleList& GetLive() { return live_; }
  const TParticleList& GetLive() const { return live_; }
  const TParticleList& GetFree() const { return free_; }

 private:
  friend class TParticleList;
  void FreeStorage();
  float* Record(int32_t i) const { return storage_ + static_cast<size_t>(i) * static_cast<size_t>(stride_ / 4); }
  void Append(TParticleList& list, int32_t i);
  void Unlink(TParticleList& list, int32_t i);

  float* storage_ = nullptr;
  int capacity_ = 0;
  int stride_ = 0;  // bytes
  bool external_ = false;
  std::vector<int32_t> next_, prev_;  // per record, within the list it is in; -1 at the ends
  TParticleList live_;
  TParticleList free_;
};
