// Buffer rules shared by the image decoders.
#include "core/render/imagedecoder.h"

#include <cstring>

#include "platform/os/zeroedmemory.h"

int ImageSideFor(int width, int height, int maxSide) {
  if (width <= 0 || height <= 0 || maxSide <= 0) return 0;
  const int larger = width > height ? width : height;
  if (larger > maxSide) return 0;
  int side = 1;
  while (side < larger) {
    if (side > maxSide / 2) return 0;
    side *= 2;
  }
  return side;
}

namespace {

// Decoding a level's pictures one after another asks for buffers of the same few sizes: the last big
// ones freed are kept and cleared for the next, which costs less than fresh pages from the system.
// Decoding runs on the main thread only.
struct TKeptBuffer {
  uint32_t* pixels = nullptr;
  size_t count = 0;
};
constexpr size_t kKeepFrom = 256 * 256;  // pixels
constexpr int kKept = 2;
TKeptBuffer gKept[kKept];

// 64 bytes in front of the pixels (keeping them aligned) hold their count.
constexpr size_t kFront = 64;
uint8_t* BlockOf(uint32_t* pixels) { return reinterpret_cast<uint8_t*>(pixels) - kFront; }

}  // namespace

void TImagePixelsFree::operator()(uint32_t* p) const {
  if (!p) return;
  size_t count;
  std::memcpy(&count, BlockOf(p) + kFront - sizeof count, sizeof count);
  if (count < kKeepFrom) {
    plat::FreeZeroed(BlockOf(p));
    return;
  }
  for (TKeptBuffer& k : gKept) {
    if (!k.pixels) {
      k = TKeptBuffer{p, count};
      return;
    }
  }
  plat::FreeZeroed(BlockOf(gKept[0].pixels));
  gKept[0] = gKept[1];
  gKept[1] = TKeptBuffer{p, count};
}

uint32_t* NewImagePixels(int side) {
  if (side <= 0 || side > kLargeImageSideLimit) return nullptr;
  const size_t count = static_cast<size_t>(side) * static_cast<size_t>(side);
  for (TKeptBuffer& k : gKept) {
    if (k.pixels && k.count == count) {
      uint32_t* p = k.pixels;
      k = TKeptBuffer{};
      std::memset(p, 0, count * sizeof(uint32_t));
      return p;
    }
  }
  auto* block = static_cast<uint8_t*>(plat::AllocateZeroed(count * sizeof(uint32_t) + kFront));
  if (!block) return nullptr;
  std::memcpy(block + kFront - sizeof count, &count, sizeof count);
  return reinterpret_cast<uint32_t*>(block + kFront);
}
