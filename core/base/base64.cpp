// Base64 decoding (standard alphabet, "=" padding); nothing in the program encodes.
#include "core/base/base64.h"

namespace {

uint32_t SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return uint32_t(c - 'A');
  if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 26);
  if (c >= '0' && c <= '9') return uint32_t(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

int Base64DecodedSize(int n) { return n <= 0 ? 0 : 3 * ((n + 3) / 4); }

// For example "TWE=" gives the sextets 19, 22, 4 and 0, so the bytes 0x4D, 0x61 and 0 are written
// and 2 is returned.
int Base64Decode(uint8_t* out, const char* text, int n) {
  if (!out || !text || n <= 0) return 0;
  int count = 0;
  for (int group = 0; group < n; group += 4) {
    char c[4];
    // A short last group is filled up with "=", so nothing past n is read.
    for (int i = 0; i < 4; ++i) c[i] = group + i < n ? text[group + i] : '=';
    uint32_t bits = 0;
    for (char ch : c) bits = (bits << 6) | SextetOf(ch);
    *out++ = uint8_t(bits >> 16);
    *out++ = uint8_t(bits >> 8);
    *out++ = uint8_t(bits);
    count += 3;
    // The third place is looked at only when the fourth is "=", so a group counts for at least one
    // byte.
    if (c[3] == '=') {
      --count;
      if (c[2] == '=') --count;
    }
  }
  return count;
}
