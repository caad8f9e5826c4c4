// The feeder of a sound stream: reads a data source's PCM from its own position, wrapping when looped.
#pragma once

#include <cstdint>
#include <memory>

#include "core/sound/tsounddatasource.h"

class TStreamSpooler {
 public:
  explicit TStreamSpooler(std::shared_ptr<TSoundDataSource> source);
  virtual ~TStreamSpooler() = default;

  // Fills size bytes (zeroed first, so what is not read stays silent) and tells how many came
  // from the source. False when the data ended without loop, or when a looped source gives
  // nothing at all (empty or damaged), so a fill can never spin.
  virtual bool Fill(uint32_t size, void* buffer, uint32_t* written, bool loop);
  // The byte offset of the time: whole frames times channels times 2.
  virtual void Seek(float seconds);
  // The source's length in seconds.
  virtual float GetLength() const;
  virtual void Rewind() { Seek(0.0f); }

  uint32_t GetPosition() const { return position_; }
  const std::shared_ptr<TSoundDataSource>& GetSource() const { return source_; }

 private:
  std::shared_ptr<TSoundDataSource> source_;
  uint32_t position_ = 0;
};
