// Zeroed memory for large pixel buffers: big blocks come as fresh pages from the system, so that they
// cost no clearing and pages nobody writes cost no memory.
#pragma once

#include <cstddef>

namespace plat {

// bytes of zeroes, 64-byte aligned; null when memory is short. Released only with FreeZeroed. Under the
// address sanitizer nothing around the bytes may be touched: a write past the end or just before the
// start is reported at once.
void* AllocateZeroed(size_t bytes);
void FreeZeroed(void* block);

}  // namespace plat
