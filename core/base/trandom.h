// TRandom: the 32-bit Mersenne Twister MT19937, exactly as published, one state per generator.
#pragma once

#include <cstdint>

class TRandom {
 public:
  static constexpr int kStateSize = 624;

  // Seeded with the framework's fixed default key, so an unseeded generator repeats every run.
  TRandom();

  void Seed(uint32_t seed);                          // init_genrand
  void SeedByArray(const uint32_t* key, int length);  // init_by_array
  uint32_t Next();                                   // genrand_int32

 private:
  uint32_t state_[kStateSize];
  int32_t index_;
};
