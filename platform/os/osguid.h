// Fresh random GUIDs, laid out as the framework's seeds and mutex names expect.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plat {

// 16 bytes in the little-endian layout {uint32 data1, uint16 data2, uint16 data3, 8 bytes}
// with the random-GUID version (4) and variant bits set.
struct Guid {
  std::array<uint8_t, 16> bytes{};

  // Word i (0..3) of the bytes read as four little-endian 32-bit values.
  uint32_t Word(int i) const;
  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal, fields as laid out above.
  std::string ToString() const;
};

// A new GUID from the system's random source; false (and all zero bytes) when it failed.
bool NewGuid(Guid& out);
Guid NewGuid();

} // namespace plat
