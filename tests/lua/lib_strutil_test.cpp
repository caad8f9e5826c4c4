// Tests of the string library's byte helpers: binary fields, escape resolution and quoting.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "core/script/lua/lstrutil.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Resolves a whole text the way lualex lays out its result.
std::string lex(const std::string &s, bool wide) {
  std::string out;
  size_t pos = 0;
  while (pos < s.size()) {
    unsigned v = lstr_lexchar(s.data(), s.size(), &pos, wide);
    out.push_back(static_cast<char>(v & 0xFF));
    if (wide) out.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return out;
}

std::string quote(unsigned unit, bool wide) {
  char buf[8];
  return std::string(buf, lstr_quoteunit(unit, wide, buf));
}

// Expected bytes below were computed with Python's struct module.
TEST(StrUtil, IntegerFieldsInBothByteOrders) {
  struct Case {
    uint64_t value;
    int size;
    bool big;
    std::string expected;
  } cases[] = {
      {258, 2, true, bytes({0x01, 0x02})},
      {258, 2, false, bytes({0x02, 0x01})},
      {static_cast<uint64_t>(-300), 2, false, bytes({0xd4, 0xfe})},
      {0xDEADBEEF, 4, false, bytes({0xef, 0xbe, 0xad, 0xde})},
      {static_cast<uint64_t>(-2), 4, true, bytes({0xff, 0xff, 0xff, 0xfe})},
      {65537, 2, false, bytes({0x01, 0x00})}, // only the low bits of the size
      {300, 1, false, bytes({0x2c})},
  };
  for (const Case &c : cases) {
    char out[8];
    lstr_putint(out, c.value, c.size, c.big);
    EXPECT_EQ(std::string(out, c.size), c.expected) << c.value;
    uint64_t mask = c.size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * c.size)) - 1;
    EXPECT_EQ(lstr_getint(out, c.size, c.big), c.value & mask);
  }
  EXPECT_EQ(lstr_signextend(0xfed4, 2), -300);
  EXPECT_EQ(lstr_signextend(0x7f, 1), 127);
  EXPECT_EQ(lstr_signextend(0xffffffff, 4), -1);
}

TEST(StrUtil, FloatAndDoubleFields) {
  char out[8];
  lstr_putfloat(out, 1.5, false);
  EXPECT_EQ(std::string(out, 4), bytes({0x00, 0x00, 0xc0, 0x3f}));
  lstr_putfloat(out, 3.0, true);
  EXPECT_EQ(std::string(out, 4), bytes({0x40, 0x40, 0x00, 0x00}));
  EXPECT_EQ(lstr_getfloat(out, true), 3.0);
  lstr_putdouble(out, -0.1, true);
  EXPECT_EQ(std::string(out, 8), bytes({0xbf, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a}));
  EXPECT_EQ(lstr_getdouble(out, true), -0.1);
  lstr_putdouble(out, 1e300, false);
  EXPECT_EQ(std::string(out, 8), bytes({0x9c, 0x75, 0x00, 0x88, 0x3c, 0xe4, 0x37, 0x7e}));
  // Beyond the float range a double becomes an infinity instead of an undefined conversion.
  lstr_putfloat(out, 1e300, false);
  EXPECT_EQ(std::string(out, 4), bytes({0x00, 0x00, 0x80, 0x7f}));
  lstr_putfloat(out, -1e300, false);
  EXPECT_TRUE(std::isinf(lstr_getfloat(out, false)) && lstr_getfloat(out, false) < 0);
}

TEST(StrUtil, LualexResolvesEscapes) {
  struct Case {
    std::string in;
    std::string narrow;
  } cases[] = {
      {"plain", "plain"},
      {"a\\tb\\n", "a\tb\n"},
      {"\\a\\b\\f\\r\\v", bytes({7, 8, 12, 13, 11})},
      {"\\x41BC", "ABC"},        // two hex digits at most; the next byte is kept
      {"\\x4", bytes({4})},
      {"\\xg", "xg"},            // no digit: the letter x, then the next byte as usual
      {"\\65\\0661", "AB1"},     // three decimal digits at most, next byte kept
      {"\\300", bytes({300 & 0xFF})},
      {"\\q\\\\\\\"", "q\\\""},  // any other character stands for itself
      {"end\\", "end\\"},        // a trailing backslash stands for itself
      {"\\", "\\"},
  };
  for (const Case &c : cases) EXPECT_EQ(lex(c.in, false), c.narrow) << c.in;
}

TEST(StrUtil, LualexWideWritesLittleEndianUnits) {
  EXPECT_EQ(lex("A\\x263a", true), bytes({'A', 0, 0x3a, 0x26}));
  EXPECT_EQ(lex("\\x41Z", true), bytes({0x41, 0, 'Z', 0}));
  EXPECT_EQ(lex("\\n\\9", true), bytes({10, 0, 9, 0}));
  EXPECT_EQ(lex("x\\", true), bytes({'x', 0, '\\', 0}));
}

TEST(StrUtil, QuoteUnitsForSourceLiterals) {
  EXPECT_EQ(quote('a', false), "a");
  EXPECT_EQ(quote(' ', false), " ");
  EXPECT_EQ(quote(9, false), "\\t");
  EXPECT_EQ(quote(10, false), "\\n");
  EXPECT_EQ(quote('"', false), "\\\"");
  EXPECT_EQ(quote('\\', false), "\\\\");
  EXPECT_EQ(quote(0xE9, false), "\\xe9");
  EXPECT_EQ(quote(0, false), "\\x00");
  EXPECT_EQ(quote(0x7F, false), "\\x7f");
  EXPECT_EQ(quote(0x2603, true), "\\x2603");
  EXPECT_EQ(quote(0xE9, true), "\\x00e9");
  EXPECT_EQ(quote('Z', true), "Z");
  EXPECT_EQ(quote(13, true), "\\r");
}

} // namespace
