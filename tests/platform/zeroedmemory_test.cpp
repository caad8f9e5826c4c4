// Zeroed blocks: zeroes, alignment, both sizes; under the address sanitizer a write just past the end,
// a record's length past it, or into the bytes in front is reported at once.
#include "platform/os/zeroedmemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/support/overrun.h"

namespace {

// Below and above the size from which blocks are whole mappings of their own.
constexpr size_t kSizes[] = {1, 100, 4000, 256 * 1024 - 1, 256 * 1024, 3 * 1024 * 1024 + 5};

TEST(ZeroedMemory, BlocksAreZeroedAlignedAndWholeToTheirLastByte) {
  for (size_t bytes : kSizes) {
    auto* block = static_cast<uint8_t*>(plat::AllocateZeroed(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << bytes;
    size_t nonzero = 0;
    for (size_t i = 0; i < bytes; ++i) nonzero += block[i] != 0;
    EXPECT_EQ(nonzero, 0u) << bytes;
    std::memset(block, 0xFF, bytes);
    plat::FreeZeroed(block);
  }
  plat::FreeZeroed(nullptr);
  EXPECT_EQ(plat::AllocateZeroed(SIZE_MAX - 10), nullptr);
}

TEST(ZeroedMemoryDeathTest, AWriteOutsideTheBlockIsReported) {
  MG_REQUIRE_ADDRESS_SANITIZER();
  for (size_t bytes : {size_t(100), size_t(256 * 1024 - 1), size_t(256 * 1024), size_t(3 * 1024 * 1024 + 5)}) {
    void* block = plat::AllocateZeroed(bytes);
    ASSERT_NE(block, nullptr);
    const auto size = static_cast<std::ptrdiff_t>(bytes);
    for (std::ptrdiff_t offset : {size, size + 4095, std::ptrdiff_t(-1)})
      MG_EXPECT_OVERRUN_CAUGHT(block, offset) << " of " << bytes;
    plat::FreeZeroed(block);
  }
}

}  // namespace
