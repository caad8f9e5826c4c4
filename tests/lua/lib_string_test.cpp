// Tests of the string library: methods on strings, wide-string refusals, format additions,
// lualex, pack and unpack (expected bytes computed with Python's struct module).
#include "lib_fixture.h"

namespace {

using StringLib = LibTest;

TEST_F(StringLib, StringsIndexTheLibraryTable) {
  // A method call on a string looks the name up through the metatable of strings, which is the
  // library table itself.
  EXPECT_EQ(Eval("('abc'):upper()"), "ABC");
  EXPECT_EQ(Eval("('%d+%d'):format(1, 2)"), "1+2");
  EXPECT_EQ(Eval("getmetatable('x') == string"), "true");
}

TEST_F(StringLib, WideArgumentsAreRefused) {
  SetWide("w", {'a', 'b'});
  // Wide strings are not narrowed silently: functions that expect bytes refuse them and name the
  // type they got.
  EXPECT_EQ(Error("string.len(w)"), "bad argument #1 to `len' (string expected, got wstring)");
  EXPECT_EQ(Error("string.find('ab', w)"), "bad argument #2 to `find' (string expected, got wstring)");
  EXPECT_EQ(Error("string.gsub('ab', 'a', w)"),
            "bad argument #3 to `gsub' (string or function expected)");
  // A wide result of a replacement function adds nothing, like any other non-string.
  EXPECT_EQ(Eval("string.gsub('xax', 'a', function() return w end)"), "xx");
  // A number returned by the function is converted to text, whereas the wide result above leaves a
  // gap.
  EXPECT_EQ(Eval("string.gsub('xax', 'a', function() return 7 end)"), "x7x");
}

TEST_F(StringLib, FormatBooleans) {
  // nil counts as false here, but the check below shows that other values are refused and not
  // judged by their truth.
  EXPECT_EQ(Eval("string.format('%B|%B', true, nil)"), "true|false");
  EXPECT_EQ(Eval("string.format('%5B', false)"), "false");
  EXPECT_EQ(Error("string.format('%B', 1)"),
            "bad argument #2 to `format' (boolean expected, got number)");
}

TEST_F(StringLib, FormatBinaryNumbers) {
  struct Case {
    const char *expr;
    // Held as std::string with an explicit length, because many of the expected bytes are zero and
    // would end a C string.
    std::string bytes;
  } cases[] = {
      {"string.format('%bw', 258)", Bytes({0x02, 0x01})},
      {"string.format('%bb', 65)", "A"},
      {"string.format('%bd', -2)", Bytes({0xfe, 0xff, 0xff, 0xff})},
      {"string.format('%bf', 1.5)", Bytes({0x00, 0x00, 0xc0, 0x3f})},
      {"string.format('%bF', 1.5)", Bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f})},
      {"string.format('<%bq>', 1)", "<>"},            // unknown size letter: nothing
      {"string.format('%-9bw|', 1)", Bytes({1, 0, '|'})}, // flags and width ignored
  };
  // Low bytes come first in these cases: 258 is 0x0102 and gives 02 01, and the float 1.5,
  // 0x3fc00000, gives 00 00 c0 3f.
  for (const Case &c : cases) EXPECT_EQ(Eval(c.expr), c.bytes) << c.expr;
}

TEST_F(StringLib, FormatIntegersTruncateAndKeepLow32Bits) {
  // The fraction is cut toward zero; rounding down would give -4.
  EXPECT_EQ(Eval("string.format('%d', -3.9)"), "-3");
  // 4294967296 is 2^32, which lies wholly above the low 32 bits, so just the 5 remains.
  EXPECT_EQ(Eval("string.format('%d', 4294967296 + 5)"), "5");
  EXPECT_EQ(Eval("string.format('%x', -1)"), "ffffffff");
  EXPECT_EQ(Eval("string.format('%u', 4294967295)"), "4294967295");
  // Out of every integer range: saturated to 64 bits first, never undefined.
  EXPECT_EQ(Eval("string.format('%x', 1e300)"), "ffffffff");
  // Saturation gives -2^63, whose low 32 bits are all zero. The positive case above ends at 2^63 -
  // 1, whose low 32 bits are all one.
  EXPECT_EQ(Eval("string.format('%x', -1e300)"), "0");
  // NaN has no integer value and is written as 0.
  EXPECT_EQ(Eval("string.format('%d', 0/0)"), "0");
  // The result is one zero byte, not an empty string, so the expected value is built with its
  // length.
  EXPECT_EQ(Eval("string.format('%c', 0)"), std::string(1, '\0'));
}

TEST_F(StringLib, FormatErrors) {
  EXPECT_EQ(Error("string.format('%y', 1)"), "invalid option to `format'");
  EXPECT_EQ(Error("string.format('abc%')"), "invalid option to `format'");
  // A width may have two digits at most, so the third one is refused.
  EXPECT_EQ(Error("string.format('%123d', 1)"), "invalid format (width or precision too long)");
  EXPECT_EQ(Error("string.format('%1$d', 1)"), "obsolete option (d$) to `format'");
  EXPECT_EQ(Error("string.format('%------------------d', 1)"), "invalid format string to `format'");
  // The format itself is argument 1, so the first missing value is #2.
  EXPECT_EQ(Error("string.format('%d')"), "bad argument #2 to `format' (number expected, got no value)");
}

TEST_F(StringLib, FormatLongStringsStayWhole) {
  // Each repetition is the letter a and a zero byte, so 200 shows that %s copies past zeros.
  EXPECT_EQ(Eval("string.len(string.format('%s', string.rep('a\\0', 100)))"), "200");
  // The precision cuts abcdef to three characters, and the width pads x on the left with four
  // spaces.
  EXPECT_EQ(Eval("string.format('%.3s|%5s', 'abcdef', 'x')"), "abc|    x");
}

TEST_F(StringLib, QuoteAsSourceLiteral) {
  lua_pushstring(L, "s");
  // The seven bytes are a, b, tab, newline, quote, backslash and 0xe9, covering named escapes and
  // a byte beyond ASCII.
  lua_pushlstring(L, "ab\t\n\"\\\xe9", 7);
  lua_settable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(Eval("string.format('%Q', s)"), "\"ab\\t\\n\\\"\\\\\\xe9\"");
  SetWide("w", {0x41, 0x2603, 0x0a, 0xe9});
  // The wide form starts with L and writes escaped units with four hex digits, where the narrow
  // form above uses two. The fixed width marks where an escape ends.
  EXPECT_EQ(Eval("string.format('%Q', w)"), "L\"A\\x2603\\n\\x00e9\"");
  EXPECT_EQ(Error("string.format('%Q', {})"),
            "bad argument #2 to `format' (string expected, got table)");
}

// The quoted text is compiled as Lua source and its value compared with the original, so the
// quoting and the escapes of the Lua lexer must agree.
TEST_F(StringLib, QuotedTextReadsBackAsTheSameValue) {
  lua_pushstring(L, "s");
  // The literal is split before the 9 because a C++ hex escape takes every hex digit that follows
  // it. The nine bytes include a zero-free mix of control characters, quote, backslash and 0xff.
  lua_pushlstring(L, "\x01q\"\\\n\r\xff\x7f" "9", 9);
  lua_settable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(Eval("loadstring('return ' .. string.format('%Q', s))() == s"), "true");
  EXPECT_EQ(Eval("loadstring('return ' .. string.format('%q', s))() == s"), "true");
}

TEST_F(StringLib, Lualex) {
  // C++ and Lua each remove one level of backslashes, so lualex sees the two characters \t and
  // decodes them itself. The number after a backslash is decimal with at most three digits: 066 is
  // 66, the letter B, and the 1 stays as text.
  EXPECT_EQ(Eval("string.lualex('a\\\\tb\\\\x41\\\\0661')"), "a\tbAB1");
  // With 1 as second argument the result holds 16-bit units, low byte first, so 0x263a becomes 3a
  // 26.
  EXPECT_EQ(Eval("string.lualex('\\\\x263a', 1)"), Bytes({0x3a, 0x26}));
  // A lone backslash at the end has nothing to escape and is kept.
  EXPECT_EQ(Eval("string.lualex('ok\\\\', 0)"), "ok\\");
  EXPECT_EQ(Eval("string.lualex('', 1)"), "");
}

// The marks > and < choose high or low byte first for the codes after them; without a mark these
// cases give low byte first. Items follow each other without alignment, so b h i d takes 1 + 2 + 4
// + 8 = 15 bytes. A number after i repeats it, taking one argument for each.
TEST_F(StringLib, PackMatchesIndependentBytes) {
  struct Case {
    const char *expr;
    // The prefixes differ in size: p writes one byte, P two and a four, while z ends with a zero
    // and A writes the bare text.
    std::string bytes;
  } cases[] = {
      {"string.pack('>H', 258)", Bytes({0x01, 0x02})},
      {"string.pack('<H', 258)", Bytes({0x02, 0x01})},
      {"string.pack('H', 258)", Bytes({0x02, 0x01})},
      {"string.pack('<h', -300)", Bytes({0xd4, 0xfe})},
      {"string.pack('>i', -2)", Bytes({0xff, 0xff, 0xff, 0xfe})},
      {"string.pack('<I', 3735928559)", Bytes({0xef, 0xbe, 0xad, 0xde})},
      {"string.pack('<L', 3735928559)", Bytes({0xef, 0xbe, 0xad, 0xde})},
      {"string.pack('<f', -2.25)", Bytes({0x00, 0x00, 0x10, 0xc0})},
      {"string.pack('>f', 3)", Bytes({0x40, 0x40, 0x00, 0x00})},
      {"string.pack('>d', -0.1)", Bytes({0xbf, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a})},
      {"string.pack('<n', 1e300)", Bytes({0x9c, 0x75, 0x00, 0x88, 0x3c, 0xe4, 0x37, 0x7e})},
      {"string.pack('<i3', 1, 2, 3)", Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0})},
      {"string.pack('<b h, i d', -1, -2, -3, 0.5)",
       Bytes({0xff, 0xfe, 0xff, 0xfd, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f})},
      {"string.pack('bc', 255, -1)", Bytes({0xff, 0xff})},
      {"string.pack('b0', 7)", Bytes({7})}, // a count of 0 counts as 1
      {"string.pack('BB', true, false)", Bytes({1, 0})},
      {"string.pack('z', 'ab')", Bytes({'a', 'b', 0})},
      {"string.pack('p', 'abc')", Bytes({3, 'a', 'b', 'c'})},
      {"string.pack('>P', 'hi')", Bytes({0, 2, 'h', 'i'})},
      {"string.pack('a', 'xyz')", Bytes({3, 0, 0, 0, 'x', 'y', 'z'})},
      {"string.pack('A2', 'x', 'yz')", "xyz"},
      {"string.pack('@8:32 A @', 'ab')", "ab      "},
      {"string.pack('@2 A @ b', 'abc', 1)", Bytes({'a', 'b', 'c', 1})},
      {"string.pack('@3 b @', 9)", Bytes({9, 0, 0})},
      // Only the low bits of the size; far out of range saturates at 64 bits first.
      {"string.pack('<H', 65537)", Bytes({1, 0})},
      {"string.pack('b', 300)", Bytes({0x2c})},
      {"string.pack('<i', 1e300)", Bytes({0xff, 0xff, 0xff, 0xff})},
      {"string.pack('<i', -1e300)", Bytes({0, 0, 0, 0})},
      {"string.pack('<i', 0/0)", Bytes({0, 0, 0, 0})},
  };
  for (const Case &c : cases) EXPECT_EQ(Eval(c.expr), c.bytes) << c.expr;
}

TEST_F(StringLib, PackWideStrings) {
  SetWide("w", {0x41, 0x2603});
  // With w in front, z writes two bytes per unit and ends with a whole zero unit, so two units
  // take 6 bytes.
  EXPECT_EQ(Eval("string.pack('wz', w)"), Bytes({0x41, 0, 0x03, 0x26, 0, 0}));
  // The prefix counts units, not bytes: 2 stands before four bytes of text. The mark > swaps the
  // bytes of the units too.
  EXPECT_EQ(Eval("string.pack('>wp', w)"), Bytes({2, 0, 0x41, 0x26, 0x03}));
  // A number is accepted and turned into wide digits, one unit each.
  EXPECT_EQ(Eval("string.pack('wA', 12)"), Bytes({'1', 0, '2', 0}));
  EXPECT_EQ(Eval("string.pack('<wa', w)"), Bytes({2, 0, 0, 0, 0x41, 0, 0x03, 0x26}));
}

TEST_F(StringLib, PackErrors) {
  EXPECT_EQ(Error("string.pack('Q', 1)"), "bad argument #1 to `pack' (bad code `Q')");
  // w applies to string codes only. Before b the message names w, the code that could not be used.
  EXPECT_EQ(Error("string.pack('wb', 1)"), "bad argument #1 to `pack' (bad code `w')");
  EXPECT_EQ(Error("string.pack('B', 1)"), "bad argument #2 to `pack' (expected a boolean)");
  EXPECT_EQ(Error("string.pack('i')"), "bad argument #2 to `pack' (number expected, got no value)");
  // A length that does not fit its prefix would corrupt the record.
  EXPECT_EQ(Error("string.pack('p', string.rep('x', 256))"),
            "bad argument #2 to `pack' (string too long for its length prefix)");
  // 255 is the largest length one byte can hold; the prefix brings the total to 256.
  EXPECT_EQ(Eval("string.len(string.pack('p', string.rep('x', 255)))"), "256");
  // A padding block of 4 GiB or more is refused before a byte is filled; smaller ones fill whole.
  EXPECT_EQ(Error("string.pack('@9999999999 b @', 1)"), "string size overflow");
  // The padded block alone is below 4 GiB, but the 6 bytes before it bring the total to 6 +
  // 4294967290 = 2^32.
  EXPECT_EQ(Error("string.pack('A @4294967290 A @', 'abcdef', 'x')"), "string size overflow");
  EXPECT_EQ(Eval("string.len(string.pack('@100000:7 b @', 1))"), "100000");
  // Byte 1000 is the last one of the block, which shows that the filler 7 reaches its end.
  EXPECT_EQ(Eval("string.byte(string.pack('@1000:7 b @', 1), 1000)"), "7");
}

TEST_F(StringLib, UnpackReadsUntilAnItemDoesNotFit) {
  // The first result is the position after the last item read, counted from 1, and the values
  // follow it.
  EXPECT_EQ(Run("local p, a, b = string.unpack('\\1\\2\\3', 'bb')\n"
                "assert(p == 3 and a == 1 and b == 2)"),
            "");
  // The second b finds no byte left, so reading stops without an error: p stays just behind the
  // first item and b is nil.
  EXPECT_EQ(Run("local p, a, b = string.unpack('\\1', 'bb')\n"
                "assert(p == 2 and a == 1 and b == nil)"),
            "");
  // The third argument is the position to start from, and the returned position still counts from
  // the start of the string.
  EXPECT_EQ(Run("local p, a = string.unpack('\\1\\2\\3', 'b', 3)\n"
                "assert(p == 4 and a == 3)"),
            "");
  // Without a closing zero the item is incomplete, so nothing is read and the position does not
  // move.
  EXPECT_EQ(Run("local p, s = string.unpack('abc', 'z')\n assert(p == 1 and s == nil)"), "");
}

TEST_F(StringLib, UnpackRoundTrips) {
  // A stores no length, so unpack needs it in the format: A4 reads the four bytes of tail, whereas
  // in pack the number counts arguments. The values survive exactly because 1.5 fits a float and
  // -0.1 travels as a double. The last assertion checks that every byte was consumed.
  EXPECT_EQ(Run("local s = string.pack('>h H <i I f d B z p P a A', -2, 65535, -5, 4000000000,"
                "  1.5, -0.1, true, 'zed', 'pp', 'PP', 'aa', 'tail')\n"
                "local p, h, H, i, I, f, d, B, z, sp, sP, sa, A ="
                "  string.unpack(s, '>h H <i I f d B z p P a A4')\n"
                "assert(h == -2 and H == 65535 and i == -5 and I == 4000000000)\n"
                "assert(f == 1.5 and d == -0.1 and B == true and z == 'zed')\n"
                "assert(sp == 'pp' and sP == 'PP' and sa == 'aa' and A == 'tail')\n"
                "assert(p == string.len(s) + 1)"),
            "");
  SetWide("w", {0x41, 0x2603});
  // wz takes 3 units, 6 bytes; wp takes a one-byte count and 2 units, 5 bytes. Together that is
  // 11, so the next position is 12. In wA2 the number counts units, so 4 bytes are read and q is
  // 5.
  EXPECT_EQ(Run("local s = string.pack('>wz wp', w, w)\n"
                "local p, a, b = string.unpack(s, '>wz wp')\n"
                "assert(a == w and b == w and type(a) == 'wstring' and p == 12)\n"
                "local q, c = string.unpack(string.pack('wA', w), 'wA2')\n"
                "assert(c == w and q == 5)"),
            "");
  // The data comes first in unpack, so a bad format is argument 2 here but argument 1 in pack.
  EXPECT_EQ(Error("string.unpack('x', 'Q')"), "bad argument #2 to `unpack' (bad code `Q')");
}

TEST_F(StringLib, DeepPatternsAreRefusedNotCrashing) {
  // Thousands of optional items would make the matcher recurse too deeply, so it must stop with a
  // Lua error before the C stack runs out. The pattern with 100 items below still has to match.
  EXPECT_EQ(Error("string.find(string.rep('a', 5000), string.rep('a?', 5000))"),
            "pattern too complex");
  EXPECT_EQ(Eval("string.find(string.rep('a', 100), string.rep('a?', 100) .. '$')"), "1");
}

TEST_F(StringLib, PatternErrors) {
  EXPECT_EQ(Error("string.find('a', '%')"), "malformed pattern (ends with `%')");
  EXPECT_EQ(Error("string.find('a', '[a')"), "malformed pattern (missing `]')");
  EXPECT_EQ(Error("string.find('a', '(a')"), "unfinished capture");
  // The bracket closes a capture that was never opened, the reverse of the case above it.
  EXPECT_EQ(Error("string.find('a', '%a)')"), "invalid pattern capture");
  EXPECT_EQ(Error("string.find('a', '%1')"), "invalid capture index");
  // %b needs the two characters that open and close a balanced run, and the pattern ends before
  // them.
  EXPECT_EQ(Error("string.find('a', '%b')"), "unbalanced pattern");
  // The replacement text refers to a second capture, but the pattern has none.
  EXPECT_EQ(Error("string.gsub('a', 'a', '%2')"), "invalid capture index");
  EXPECT_EQ(Error("string.find('a', string.rep('()', 33))"), "too many captures");
}

TEST_F(StringLib, CharAndRep) {
  EXPECT_EQ(Error("string.char(256)"), "bad argument #1 to `char' (invalid value)");
  EXPECT_EQ(Eval("string.rep('ab', 3)"), "ababab");
  EXPECT_EQ(Eval("string.rep('ab', -1)"), "");
  // 2 * 2147483647 = 4294967294 bytes is above the string limit, so the size is refused before the
  // text is built.
  EXPECT_EQ(Error("string.rep('ab', 2147483647)"), "string size overflow");
  // An empty text ends at once, however large the count (found by fuzzing: it used to loop).
  EXPECT_EQ(Eval("string.rep('', 2147483647)"), "");
  EXPECT_EQ(Eval("string.len(string.rep('', 2000000000) .. 'x')"), "1");
  // An end far beyond the text is clamped to its length, and below a start far before it is
  // clamped to the first character.
  EXPECT_EQ(Eval("string.sub('hello', 2, 1e300)"), "ello");
  EXPECT_EQ(Eval("string.sub('hello', -1e300, 2)"), "he");
}

TEST_F(StringLib, DumpRoundTrips) {
  // Scripts cannot load bytecode (loadstring takes text only); native code can.
  ASSERT_EQ(luaL_loadbuffer(L, "return string.dump(function(a) return a * 2 end)", 48, "=t"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  // The copy is taken with its length, because bytecode contains zero bytes, and before lua_pop
  // releases the Lua string.
  std::string chunk(lua_tostring(L, -1), lua_strlen(L, -1));
  lua_pop(L, 1);
  ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=chunk"), 0);
  // The argument goes above the loaded function; the call then consumes both and leaves 21 * 2.
  lua_pushnumber(L, 21);
  ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_pop(L, 1);
  // print is a C function and has no bytecode to dump.
  EXPECT_EQ(Error("string.dump(print)"), "unable to dump given function");
}

} // namespace
