// The machine identifier: 16 printable characters derived from the first network adapter's address.
#include "core/base/computerid.h"

#include <cstring>

#include "platform/os/osguid.h"
#include "platform/os/osnetwork.h"

namespace {

// 'A' + 0..31 and '0' + 0..14 stay within printable ASCII.
constexpr char kLowBase = 'A';
constexpr char kHighBase = '0';

}  // namespace

// Bytes 6 and 7 are overwritten with copies of 3 and 4, so the last two bytes passed in never
// affect the result.
TString ComputerIdFromAddress(const uint8_t address[8]) {
  uint8_t bytes[8];
  std::memcpy(bytes, address, 8);
  bytes[6] = bytes[3];
  bytes[7] = bytes[4];
  char text[17];
  for (int i = 0; i < 8; ++i) {
    // Each byte is mixed with its neighbour, the last with the first. With x = 0xE3 at i = 2, the
    // low five bits (3) give 'D' and the top three (7) give '0' + 2 + 7 = '9'.
    uint8_t x = bytes[i] ^ bytes[(i + 1) % 8];
    text[2 * i] = char(kLowBase + (x & 0x1f));
    text[2 * i + 1] = char(kHighBase + i + (x >> 5));
  }
  text[16] = 0;
  return TString(text);
}

TString ComputeComputerId() {
  uint8_t address[8] = {};
  plat::HardwareAddress hardware;
  if (plat::FirstAdapterAddress(hardware)) {
    std::memcpy(address, hardware.data(), hardware.size());
  } else {
    plat::Guid guid = plat::NewGuid();
    std::memcpy(address, guid.bytes.data(), 8);
  }
  return ComputerIdFromAddress(address);
}
