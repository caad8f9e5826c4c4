// GUID layout and the adapter address the machine identifier starts from.
#include "platform/os/osguid.h"
#include "platform/os/osnetwork.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(PlatGuid, FreshVersionFourGuids) {
  plat::Guid a, b;
  ASSERT_TRUE(plat::NewGuid(a));
  ASSERT_TRUE(plat::NewGuid(b));
  EXPECT_NE(a.bytes, b.bytes);
  EXPECT_EQ(a.bytes[7] >> 4, 4);      // version in the top nibble of data3 (little-endian)
  EXPECT_EQ(a.bytes[8] & 0xc0, 0x80); // variant
  EXPECT_TRUE(std::regex_match(a.ToString(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a.ToString();
}

TEST(PlatGuid, WordsAndTextFollowTheLayout) {
  plat::Guid g;
  for (int i = 0; i < 16; ++i)
    g.bytes[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(g.Word(0), 0x04030201u);
  EXPECT_EQ(g.Word(3), 0x100f0e0du);
  EXPECT_EQ(g.Word(4), 0u);
  EXPECT_EQ(g.ToString(), "04030201-0605-0807-090a-0b0c0d0e0f10");
}

TEST(PlatNetwork, AddressIsZeroWhenThereIsNone) {
  plat::HardwareAddress addr;
  addr.fill(0xee);
  const bool found = plat::FirstAdapterAddress(addr);
  if (!found)
    EXPECT_EQ(addr, plat::HardwareAddress{}); // the caller then falls back to a GUID
  else
    EXPECT_NE(addr, (plat::HardwareAddress{0xee, 0xee, 0xee, 0xee, 0xee, 0xee}));
}

} // namespace
