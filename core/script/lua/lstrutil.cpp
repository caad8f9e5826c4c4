// Byte-level helpers of the string library: binary fields, escape resolution and quoting.
#include "core/script/lua/lstrutil.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

// Byte i of v, counted from the least significant, goes to out[i], or to out[size - 1 - i] when
// big-endian, so the host's byte order plays no part. 0x0102 with size 2 is written as 02 01 or 01
// 02.
void lstr_putint(char *out, uint64_t v, int size, bool bigendian) {
  for (int i = 0; i < size; i++) {
    char byte = static_cast<char>((v >> (8 * i)) & 0xFF);
    out[bigendian ? size - 1 - i : i] = byte;
  }
}

uint64_t lstr_getint(const char *in, int size, bool bigendian) {
  uint64_t v = 0;
  for (int i = 0; i < size; i++) {
    // The unsigned cast keeps a byte such as 0xFF from widening to a negative value and setting
    // the higher bits of v.
    unsigned char byte = static_cast<unsigned char>(in[bigendian ? size - 1 - i : i]);
    v |= static_cast<uint64_t>(byte) << (8 * i);
  }
  return v;
}

int64_t lstr_signextend(uint64_t v, int size) {
  // Eight bytes already fill the result, and the mask below would need a shift by 64, which is
  // undefined.
  if (size >= 8) return static_cast<int64_t>(v);
  uint64_t sign = uint64_t{1} << (8 * size - 1);
  uint64_t mask = (uint64_t{1} << (8 * size)) - 1;
  v &= mask;
  // With size 1, 0xFE has the sign bit 0x80 set and becomes -2, while 0x7E stays 126.
  return (v & sign) ? static_cast<int64_t>(v | ~mask) : static_cast<int64_t>(v);
}

void lstr_putfloat(char *out, double v, bool bigendian) {
  float f;
  // The range tests come before the cast because converting a finite double beyond the float range
  // is undefined. A NaN is replaced by the NAN constant, so its payload is not kept.
  if (std::isnan(v))
    f = NAN;
  else if (v > FLT_MAX)
    f = INFINITY;
  else if (v < -FLT_MAX)
    f = -INFINITY;
  else
    f = static_cast<float>(v);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  lstr_putint(out, bits, 4, bigendian);
}

double lstr_getfloat(const char *in, bool bigendian) {
  uint32_t bits = static_cast<uint32_t>(lstr_getint(in, 4, bigendian));
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

void lstr_putdouble(char *out, double v, bool bigendian) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  lstr_putint(out, bits, 8, bigendian);
}

double lstr_getdouble(const char *in, bool bigendian) {
  uint64_t bits = lstr_getint(in, 8, bigendian);
  double d;
  std::memcpy(&d, &bits, sizeof(d));
  return d;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

// Requires *pos < n, since the first byte is read without a check.
unsigned lstr_lexchar(const char *s, size_t n, size_t *pos, bool wide) {
  unsigned char c = static_cast<unsigned char>(s[(*pos)++]);
  if (c != '\\') return c;
  if (*pos >= n) return '\\';
  unsigned char e = static_cast<unsigned char>(s[(*pos)++]);
  switch (e) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case 'x': {
      int digits = wide ? 4 : 2;
      unsigned value = 0;
      int read = 0;
      while (read < digits && *pos < n && hex_value(s[*pos]) >= 0) {
        value = value * 16 + static_cast<unsigned>(hex_value(s[*pos]));
        (*pos)++;
        read++;
      }
      return read > 0 ? value : 'x';
    }
    default:
      break;
  }
  if (e >= '0' && e <= '9') {
    unsigned value = e - '0';
    // The digit in e counts as the first, so at most two more are taken: \300 gives 300, and 300 &
    // 0xFF is 44.
    for (int i = 1; i < 3 && *pos < n && s[*pos] >= '0' && s[*pos] <= '9'; i++)
      value = value * 10 + static_cast<unsigned>(s[(*pos)++] - '0');
    return value & 0xFF;
  }
  return e;
}

size_t lstr_quoteunit(unsigned unit, bool wide, char *out) {
  const char *escape = nullptr;
  switch (unit) {
    case 7: escape = "\\a"; break;
    case 8: escape = "\\b"; break;
    case 9: escape = "\\t"; break;
    case 10: escape = "\\n"; break;
    case 11: escape = "\\v"; break;
    case 12: escape = "\\f"; break;
    case 13: escape = "\\r"; break;
    case '"': escape = "\\\""; break;
    case '\\': escape = "\\\\"; break;
    default: break;
  }
  if (escape) {
    out[0] = escape[0];
    out[1] = escape[1];
    return 2;
  }
  // Printable in the default locale: the ASCII graphic characters and the blank.
  if (unit >= 0x20 && unit <= 0x7E) {
    out[0] = static_cast<char>(unit);
    return 1;
  }
  char text[8];
  // The fixed digit count lets lstr_lexchar, given the same wide flag, read the unit back even
  // when a hex digit follows: unit 1 and then the letter a become \x01a, where reading stops after
  // 01. The terminator written by snprintf is not copied to out.
  int len = wide ? std::snprintf(text, sizeof(text), "\\x%04x", unit & 0xFFFF)
                 : std::snprintf(text, sizeof(text), "\\x%02x", unit & 0xFF);
  std::memcpy(out, text, static_cast<size_t>(len));
  return static_cast<size_t>(len);
}
