// The second peer of the frame benchmark: the synthetic frame drawn with cairo's image backend.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/display/sdlsoftpeer.h"

class CairoPeer {
 public:
  CairoPeer();
  ~CairoPeer();
  // Creates the target and the premultiplied source images; false when cairo cannot.
  bool Init(const pdx::BenchFrame& frame);
  void Render(const pdx::BenchFrame& frame);
  // The target pixel as straight (not premultiplied) ARGB.
  uint32_t PixelAt(uint32_t x, uint32_t y) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
