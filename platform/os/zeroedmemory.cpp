// Zeroed memory: anonymous mappings for big blocks (the system hands out zero pages), calloc for small ones.
#include "platform/os/zeroedmemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/os/sanitizer.h"

#ifdef MG_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace plat {

namespace {

// Each block starts with this, padded to keep the caller's memory 64-byte aligned.
struct Header {
  size_t mapped;  // the whole mapping's length, 0 for a calloc block
  void* base;     // what calloc or mmap gave
  size_t length;  // the calloc block's length
};
constexpr size_t kHeader = 64;
static_assert(sizeof(Header) <= kHeader);
constexpr size_t kMapFrom = 256 * 1024;
constexpr size_t kHugeFrom = 4u << 20;

// The address sanitizer watches calloc's blocks only at their ends and mappings not at all, so under it
// the slack around the caller's bytes is poisoned and guard zones are added: a write past the end (or
// into the header in front) is reported where it happens, not missed or found later at free.
#ifdef MG_ADDRESS_SANITIZER
constexpr size_t kGuard = 16 * 1024;  // a whole page-multiple zone on each side of a mapping, after a calloc block
void Poison(void* from, size_t bytes) { ASAN_POISON_MEMORY_REGION(from, bytes); }
void Unpoison(void* from, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(from, bytes); }
#else
constexpr size_t kGuard = 0;
void Poison(void*, size_t) {}
void Unpoison(void*, size_t) {}
#endif

size_t PageSize() {
  static const size_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : size_t(4096);
  }();
  return page;
}

}  // namespace

void* AllocateZeroed(size_t bytes) {
  if (bytes > SIZE_MAX / 2 - 2 * kHeader - 2 * kGuard - PageSize()) return nullptr;
  Header h{};
  uint8_t* user;
  if (bytes >= kMapFrom) {
    const size_t page = PageSize();
    const size_t body = (kHeader + bytes + page - 1) / page * page;
    h.mapped = kGuard + body + kGuard;
    void* p = mmap(nullptr, h.mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Big pictures are written whole soon after: in large pages they fault a few times, not thousands.
    if (h.mapped >= kHugeFrom) madvise(p, h.mapped, MADV_HUGEPAGE);
    h.base = p;
    user = static_cast<uint8_t*>(p) + kGuard + kHeader;
    if (kGuard) {
      // Even a write the sanitizer does not see (from code it did not build) stops at the guards.
      mprotect(p, kGuard, PROT_NONE);
      mprotect(user - kHeader + body, kGuard, PROT_NONE);
    }
  } else {
    h.length = bytes + 2 * kHeader + kGuard;
    void* p = std::calloc(1, h.length);
    if (!p) return nullptr;
    h.base = p;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(p) + 2 * kHeader - 1) & ~uintptr_t(kHeader - 1);
    user = reinterpret_cast<uint8_t*>(at);
  }
  std::memcpy(user - sizeof(Header), &h, sizeof(Header));
  uint8_t* base = static_cast<uint8_t*>(h.base);
  uint8_t* end = base + (h.mapped ? h.mapped : h.length);
  Poison(base, static_cast<size_t>(user - base));
  Poison(user + bytes, static_cast<size_t>(end - (user + bytes)));
  return user;
}

void FreeZeroed(void* block) {
  if (!block) return;
  uint8_t* header = static_cast<uint8_t*>(block) - sizeof(Header);
  Unpoison(header, sizeof(Header));
  Header h;
  std::memcpy(&h, header, sizeof(Header));
  if (h.mapped) {
    // The shadow of a mapping outlives it: left poisoned, it would accuse the next mapping made there.
    Unpoison(h.base, h.mapped);
    munmap(h.base, h.mapped);
  } else {
    Unpoison(h.base, h.length);
    std::free(h.base);
  }
}

}  // namespace plat
