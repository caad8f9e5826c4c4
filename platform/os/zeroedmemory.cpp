// Zeroed memory: anonymous mappings for big blocks (the system hands out zero pages), calloc for small ones.
#include "platform/os/zeroedmemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// Each block starts with this, padded to keep the caller's memory 64-byte aligned.
struct Header {
  size_t mapped;  // the whole mapping's length, 0 for a calloc block
  void* base;     // what calloc gave
};
constexpr size_t kHeader = 64;
static_assert(sizeof(Header) <= kHeader);
constexpr size_t kMapFrom = 256 * 1024;
constexpr size_t kHugeFrom = 4u << 20;

}  // namespace

void* AllocateZeroed(size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kHeader) return nullptr;
  Header h{};
  uint8_t* user;
  if (bytes >= kMapFrom) {
    h.mapped = bytes + kHeader;
    void* p = mmap(nullptr, h.mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Big pictures are written whole soon after: in large pages they fault a few times, not thousands.
    if (h.mapped >= kHugeFrom) madvise(p, h.mapped, MADV_HUGEPAGE);
    h.base = p;
    user = static_cast<uint8_t*>(p) + kHeader;
  } else {
    void* p = std::calloc(1, bytes + 2 * kHeader);
    if (!p) return nullptr;
    h.base = p;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(p) + 2 * kHeader - 1) & ~uintptr_t(kHeader - 1);
    user = reinterpret_cast<uint8_t*>(at);
  }
  std::memcpy(user - sizeof(Header), &h, sizeof(Header));
  return user;
}

void FreeZeroed(void* block) {
  if (!block) return;
  Header h;
  std::memcpy(&h, static_cast<uint8_t*>(block) - sizeof(Header), sizeof(Header));
  if (h.mapped)
    munmap(h.base, h.mapped);
  else
    std::free(h.base);
}

}  // namespace plat
