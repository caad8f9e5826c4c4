// GUIDs from the kernel's random source.
#include "platform/os/osguid.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

namespace plat {

// Fills sixteen bytes from getrandom, stamps the version and variant bits over them, and reads
// them back as little-endian words or as text. The by-value NewGuid drops the success flag, so a
// failure there shows only as an all-zero GUID.
uint32_t Guid::Word(int i) const {
  if (i < 0 || i > 3)
    return 0;
  const uint8_t* b = bytes.data() + 4 * i;
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

std::string Guid::ToString() const {
  const auto& b = bytes;
  char text[40];
  // The first three fields print as little-endian numbers, the last eight bytes in stored order:
  // leading bytes 78 56 34 12 print as 12345678.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(Word(0)),
                static_cast<unsigned>(b[4] | b[5] << 8), static_cast<unsigned>(b[6] | b[7] << 8), b[8], b[9], b[10],
                b[11], b[12], b[13], b[14], b[15]);
  return text;
}

bool NewGuid(Guid& out) {
  out.bytes.fill(0);
  size_t done = 0;
  while (done < out.bytes.size()) {
    const ssize_t n = getrandom(out.bytes.data() + done, out.bytes.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      out.bytes.fill(0);
      return false;
    }
    // getrandom may deliver fewer bytes than asked, so the next round continues after those
    // already filled.
    done += static_cast<size_t>(n);
  }
  // Random GUID: version 4 in the top nibble of data3 (little-endian, so byte 7), variant 10 in byte 8.
  out.bytes[7] = static_cast<uint8_t>((out.bytes[7] & 0x0f) | 0x40);
  out.bytes[8] = static_cast<uint8_t>((out.bytes[8] & 0x3f) | 0x80);
  return true;
}

Guid NewGuid() {
  Guid g;
  NewGuid(g);
  return g;
}

} // namespace plat
