// Death tests of a write past (or before) a block: the address sanitizer must report it where it
// happens. Builds without the sanitizer skip them, as nothing there is bound to notice.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/os/sanitizer.h"

namespace testsupport {

// One byte written at offset from the block (negative: before it), as a faulty loop would.
inline void WriteByteAt(void* block, std::ptrdiff_t offset) {
  static_cast<volatile uint8_t*>(block)[offset] = 0x5A;
}

}  // namespace testsupport

// Skips the test where no sanitizer watches; otherwise the death tests run in a fresh process each.
#define MG_REQUIRE_ADDRESS_SANITIZER()                                                 \
  do {                                                                                 \
    if (!plat::kAddressSanitizer) GTEST_SKIP() << "only the address sanitizer reports an overrun"; \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                    \
  } while (0)

// The write must end the process with the sanitizer's report.
#define MG_EXPECT_OVERRUN_CAUGHT(block, offset) \
  EXPECT_DEATH(testsupport::WriteByteAt((block), (offset)), "AddressSanitizer") << "offset " << (offset)
