// TRandom: MT19937 seeding, twist and tempering.
#include "core/base/trandom.h"

namespace {

// Produces 32-bit pseudo-random numbers from a state of kN words, the same sequence for the same
// seed. Seeding fills the state and sets index_ to kN, which makes the following Next regenerate
// the whole block before it hands out a word. Later calls take one word each until the block is
// used up.
constexpr int kN = TRandom::kStateSize;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;

constexpr uint32_t kDefaultKey[4] = {0xd4c4cf4bu, 0x3e2019a7u, 0xe6489797u, 0x5746fcb5u};

inline uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t far) {
  const uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
  return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

}  // namespace

TRandom::TRandom() : index_(kN + 1) { SeedByArray(kDefaultKey, 4); }

void TRandom::Seed(uint32_t seed) {
  state_[0] = seed;
  for (int i = 1; i < kN; ++i) {
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  index_ = kN;
}

void TRandom::SeedByArray(const uint32_t* key, int length) {
  // An empty key mixes in a single zero word rather than reading past the caller's array.
  static const uint32_t kZero = 0;
  if (!key || length <= 0) {
    key = &kZero;
    length = 1;
  }
  Seed(19650218u);
  int i = 1;
  int j = 0;
  // Runs max(kN, length) times so that each key word is used and each word but state_[0] is mixed;
  // a short key repeats.
  for (int k = (kN > length ? kN : length); k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + key[j] +
                static_cast<uint32_t>(j);
    ++i;
    ++j;
    if (i >= kN) {
      // The next step reads state_[i - 1] with i = 1, so the last word has to be carried round to
      // the front.
      state_[0] = state_[kN - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (int k = kN - 1; k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) -
                static_cast<uint32_t>(i);
    ++i;
    if (i >= kN) {
      state_[0] = state_[kN - 1];
      i = 1;
    }
  }
  state_[0] = 0x80000000u;  // makes sure the state is never all zero
}

uint32_t TRandom::Next() {
  if (index_ >= kN) {
    int k = 0;
    for (; k < kN - kM; ++k) state_[k] = Twist(state_[k], state_[k + 1], state_[k + kM]);
    // The index k + kM would pass the end here, so it wraps back by kN to words this pass has
    // already renewed.
    for (; k < kN - 1; ++k) state_[k] = Twist(state_[k], state_[k + 1], state_[k + (kM - kN)]);
    state_[kN - 1] = Twist(state_[kN - 1], state_[0], state_[kM - 1]);
    index_ = 0;
  }
  uint32_t y = state_[index_++];
  // Tempering changes only the returned copy; the stored state stays as the next twist needs it.
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}
