// Values: string interning and hashing, number conversions, short source names, userdata and boxed pointers.
#include <cmath>
#include <cstring>

#include "core/script/lua/lgc.h"
#include "core/script/lua/lobject.h"
#include "core/script/lua/lstring.h"
#include "runtime_fixture.h"

namespace {

// The sampled hash exactly as documented: from the end, step (len >> 5) + 1.
lu_hash ReferenceHash(const std::string &s) {
  // The length seeds the hash, so an empty string hashes to 0 without entering the loop.
  lu_hash h = static_cast<lu_hash>(s.size());
  size_t step = (s.size() >> 5) + 1;
  // Below 32 characters the step is 1 and every character counts. At length 100 it is 4, reading
  // indices 99, 95 and so on down to 3. Testing l >= step also stops the unsigned subtraction from
  // wrapping. The cast keeps characters above 127 from being sign-extended.
  for (size_t l = s.size(); l >= step; l -= step) h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(s[l - 1]);
  return h;
}

TEST_F(RuntimeTest, InterningGivesOneObjectPerTextAndKind) {
  TString *a = luaS_newlstr(L, "hello", 5);
  TString *b = luaS_newlstr(L, "hello", 5);
  // Pointers are compared, not contents: equal text of one kind has to be the very same object.
  EXPECT_EQ(a, b);
  // The explicit terminator is for luaS_newwstr, which is given no length.
  const lua_WChar wh[] = {'h', 'e', 'l', 'l', 'o', 0};
  TString *w1 = luaS_newlwstr(L, wh, 5);
  TString *w2 = luaS_newwstr(L, wh);
  EXPECT_EQ(w1, w2);
  EXPECT_NE(static_cast<void *>(a), static_cast<void *>(w1));
  EXPECT_EQ(a->tsv.tt, LUA_TSTRING);
  EXPECT_EQ(w1->tsv.tt, LUA_TWSTRING);
  EXPECT_EQ(getwstr(w1)[5], 0);
  // Embedded zeros are part of the text.
  EXPECT_NE(luaS_newlstr(L, "a\0b", 3), luaS_newlstr(L, "a\0c", 3));
}

TEST_F(RuntimeTest, HashSamplesFromTheEnd) {
  for (std::string s : {std::string(""), std::string("a"), std::string("abc"), std::string(31, 'x'),
                        std::string(32, 'y') + "z", std::string(1000, 'q') + "tail"}) {
    EXPECT_EQ(luaS_hash(s.data(), s.size()), ReferenceHash(s)) << s.size();
    EXPECT_EQ(luaS_newlstr(L, s.data(), s.size())->tsv.hash, ReferenceHash(s));
    std::vector<lua_WChar> w(s.begin(), s.end());
    // The same text has the same hash in both widths, so the hash cannot tell the kinds apart;
    // lookups must compare the type as well.
    EXPECT_EQ(luaS_whash(w.data(), w.size()), ReferenceHash(s));
  }
  // Long strings differing only at a position the hash skips still intern apart.
  std::string x(100, 'a'), y(100, 'a');
  // Length 100 gives a step of 4, and index 1 is not among the sampled positions, so the hashes
  // agree and the contents have to decide.
  y[1] = 'b';
  EXPECT_EQ(luaS_hash(x.data(), x.size()), luaS_hash(y.data(), y.size()));
  EXPECT_NE(luaS_newlstr(L, x.data(), x.size()), luaS_newlstr(L, y.data(), y.size()));
}

TEST_F(RuntimeTest, StringTableDoublesWhenUseExceedsBuckets) {
  stringtable *tb = &G(L)->strt;
  // Starts from a small table, which the next line doubles until it holds no more strings than it
  // has buckets.
  luaS_resize(L, 32);
  while (tb->nuse > tb->size) luaS_resize(L, tb->size * 2);
  int n = 0;
  while (tb->nuse < tb->size) {
    std::string s = "s" + std::to_string(n++);
    luaS_newlstr(L, s.data(), s.size());
  }
  // Saved before the last insertion, because growing changes tb->size.
  int size = tb->size;
  // The table is exactly full here; one more string takes the use above the bucket count and
  // causes the doubling.
  luaS_newlstr(L, "one more", 8);
  EXPECT_EQ(tb->size, size * 2);
  // Every string is still found after the relink.
  EXPECT_EQ(luaS_newlstr(L, "s0", 2), luaS_newlstr(L, "s0", 2));
  EXPECT_EQ(tb->nuse, size + 1);
}

TEST_F(RuntimeTest, NarrowTextToNumber) {
  // Blanks are accepted on both sides. Hexadecimal, "inf" and "nan" are refused, although the C
  // library's strtod would take them. Overflow and underflow are not errors: 1e400 gives infinity
  // and 1e-400 gives zero.
  struct Case {
    const char *text;
    bool ok;
    double value;
  } cases[] = {
      {"12", true, 12},       {"  12  ", true, 12},    {"-3.5", true, -3.5},  {"+2", true, 2},
      {"1e3", true, 1000},    {".5", true, 0.5},       {"5.", true, 5},       {"1E-2", true, 0.01},
      {"", false, 0},         {" ", false, 0},         {".", false, 0},       {"1e", false, 0},
      {"12x", false, 0},      {"0x10", false, 0},      {"inf", false, 0},     {"nan", false, 0},
      {"-infinity", false, 0}, {"1 2", false, 0},      {"--1", false, 0},     {"1e400", true, HUGE_VAL},
      {"1e-400", true, 0},    {"0.1", true, 0.1},
  };
  for (const Case &c : cases) {
    // No case expects -99, so a conversion that reports success without storing a result is
    // noticed.
    lua_Number n = -99;
    EXPECT_EQ(luaO_str2d(c.text, &n) != 0, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, c.value) << c.text;
    }
  }
}

TEST_F(RuntimeTest, WideTextToNumber) {
  // The wide rules differ from the narrow ones: leading blanks are refused but trailing ones
  // accepted, a lone "." or "-" counts as zero, and unsigned hexadecimal is allowed, with
  // fractions. 0x1.8p1 is 1.5 * 2 = 3.
  struct Case {
    const char *text;
    bool ok;
    double value;
  } cases[] = {
      {"0x1.8p1", true, 3}, {"0x10p1", false, 0}, {"-0x10", false, 0}, {"0x10", true, 16}, {"12  ", true, 12},
      {"  12", false, 0},   {".", true, 0},       {"-", true, -0.0},   {"", false, 0},     {"1.5e2", true, 150},
      {"2e-1", true, 0.2},  {"0xff", true, 255},  {"0x.8", true, 0.5}, {"+7", true, 7},    {"1x", false, 0},
  };
  for (const Case &c : cases) {
    std::vector<lua_WChar> w;
    // The texts are plain ASCII, so widening each byte gives the right unit.
    for (const char *p = c.text; *p; p++) w.push_back(static_cast<unsigned char>(*p));
    w.push_back(0);
    lua_Number n = -99;
    EXPECT_EQ(luaO_wstr2d(w.data(), &n) != 0, c.ok) << c.text;
    if (c.ok) {
      // Allows a few units in the last place, where the narrow test demands the exact value.
      EXPECT_DOUBLE_EQ(n, c.value) << c.text;
    }
  }
  lua_Number n;
  const lua_WChar minus[] = {'-', 0};
  ASSERT_TRUE(luaO_wstr2d(minus, &n));
  // -0.0 compares equal to 0.0, so the table above cannot check the sign.
  EXPECT_TRUE(std::signbit(n));
  // Units of 256 and above are never blanks or digits.
  const lua_WChar odd[] = {'1', 0x3000, 0};
  EXPECT_FALSE(luaO_wstr2d(odd, &n));
  const lua_WChar fullwidth[] = {0xFF11, 0};
  EXPECT_FALSE(luaO_wstr2d(fullwidth, &n));
}

TEST_F(RuntimeTest, NumberToTextIsPercent14g) {
  // Fourteen significant digits are kept. 99999999999999 fits and stays plain, while 1e14 needs
  // fifteen and switches to an exponent. 123456789012345 lies halfway between two results and goes
  // to the even digit 4. 9007199254740992 rounds to 9.0071992547410, and the trailing zero is
  // dropped.
  struct Case {
    double n;
    const char *text;
  } cases[] = {{0, "0"},          {-0.0, "-0"},           {1, "1"},           {-2.5, "-2.5"},
               {0.1, "0.1"},      {1e15, "1e+15"},        {1e14, "1e+14"},    {123456789012345.0, "1.2345678901234e+14"},
               {1e100, "1e+100"}, {1.0 / 3, "0.33333333333333"}, {1e-5, "1e-05"}, {100, "100"},
               {HUGE_VAL, "inf"}, {-HUGE_VAL, "-inf"},    {4294967295.0, "4294967295"},
               // the edges of the plain-integer form
               {99999999999999.0, "99999999999999"}, {-99999999999999.0, "-99999999999999"},
               {-1e14, "-1e+14"}, {9007199254740992.0, "9.007199254741e+15"}, {-7, "-7"}};
  for (const Case &c : cases) {
    char buff[LUAI_MAXNUMBER2STR];
    luaO_number2str(c.n, buff);
    EXPECT_STREQ(buff, c.text);
  }
}

TEST_F(RuntimeTest, ToStringConvertsNumbersInPlaceAndNotWideStrings) {
  lua_pushnumber(L, 12);
  EXPECT_EQ(ToStr(-1), "12");
  // The conversion replaced the number in its stack slot, so the slot now holds a string.
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
  lua_pushnumber(L, 2.5);
  const lua_WChar *w = lua_towstring(L, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], '2');
  EXPECT_EQ(w[3], 0);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  EXPECT_EQ(lua_strlen(L, -1), 3u);
  EXPECT_EQ(lua_tostring(L, -1), nullptr); // a wide string is never narrowed
  EXPECT_TRUE(lua_isstring(L, -1));
  // Index -2 is the "12" converted above, now a narrow string.
  EXPECT_EQ(lua_towstring(L, -2), nullptr); // and a narrow string is not widened
  PushW("0x10");
  EXPECT_TRUE(lua_isnumber(L, -1));
  EXPECT_EQ(lua_tonumber(L, -1), 16);
  lua_pushstring(L, " 7 ");
  EXPECT_EQ(lua_tonumber(L, -1), 7);
  lua_pushboolean(L, 1);
  // A boolean converts to 0 just as a real zero does, so lua_isnumber is needed to tell them
  // apart.
  EXPECT_EQ(lua_tonumber(L, -1), 0);
  EXPECT_FALSE(lua_isnumber(L, -1));
  EXPECT_EQ(lua_strlen(L, -1), 0u);
}

TEST_F(RuntimeTest, TypesAndTypeNames) {
  // The stack is empty, so 1 lies above the top, -1 lies below the base, and 0 is never a slot.
  EXPECT_EQ(lua_type(L, 1), LUA_TNONE);
  EXPECT_EQ(lua_type(L, 0), LUA_TNONE);
  EXPECT_EQ(lua_type(L, -1), LUA_TNONE);
  EXPECT_STREQ(lua_typename(L, LUA_TNONE), "no value");
  // Indexed by type tag. "userdata" appears twice because light and full userdata have separate
  // tags but share a name.
  const char *names[] = {"nil", "boolean", "userdata", "number", "string", "table", "function", "userdata", "thread", "wstring"};
  for (int t = 0; t <= 9; t++) EXPECT_STREQ(lua_typename(L, t), names[t]);
  PushW("abc");
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  EXPECT_EQ(lua_strlen(L, -1), 3u);
}

TEST_F(RuntimeTest, UserdataLengthsAndBoxedPointers) {
  // Odd requests are rounded up to even lengths, such as 3 to 4, because an odd length marks a
  // boxed pointer, as the check on the low bit further down shows.
  struct Case {
    size_t request, len;
  } cases[] = {{0, 0}, {3, 4}, {5, 6}, {8, 8}};
  for (const Case &c : cases) {
    void *block = lua_newuserdata(L, c.request);
    Udata *u = uvalue(L->top - 1);
    EXPECT_EQ(u->uv.len, c.len);
    EXPECT_EQ(lua_touserdata(L, -1), block);
    EXPECT_EQ(lua_topointer(L, -1), block);
    // Fills the whole requested size, so a block that is too small would show up under a memory
    // checker.
    if (c.request) std::memset(block, 0xab, c.request);
  }
  int target = 42;
  lua_pushboxedpointer(L, &target);
  EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  EXPECT_EQ(uvalue(L->top - 1)->uv.len & 1, 1u);
  // For a boxed pointer the stored address comes back, not the address of the block that holds it.
  EXPECT_EQ(lua_touserdata(L, -1), &target);
  EXPECT_TRUE(lua_isuserdata(L, -1));
  // Its metatable is the userdata default until the caller sets another.
  ASSERT_TRUE(lua_getmetatable(L, -1));
  lua_gettypemetatable(L, LUA_TUSERDATA);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  luaC_collectgarbage(L); // boxed blocks are released with their real size
  lua_pushlightuserdata(L, &target);
  EXPECT_EQ(lua_touserdata(L, -1), &target);
  // A light userdata returns the same address as the boxed one but keeps its own type tag.
  EXPECT_EQ(lua_type(L, -1), LUA_TLIGHTUSERDATA);
}

TEST_F(RuntimeTest, ChunkIdShortensNames) {
  char out[LUA_IDSIZE];
  luaO_chunkid(out, "=stdin", LUA_IDSIZE);
  EXPECT_STREQ(out, "stdin");
  luaO_chunkid(out, "@short.lua", LUA_IDSIZE);
  EXPECT_STREQ(out, "short.lua");
  std::string longname = "@" + std::string(70, 'd') + "/file.lua";
  luaO_chunkid(out, longname.c_str(), LUA_IDSIZE);
  // A long file name loses its beginning, since the end names the file. "..." is followed by the
  // last LUA_IDSIZE - 8 characters.
  EXPECT_EQ(std::string(out), "..." + longname.substr(longname.size() - (LUA_IDSIZE - 8)));
  luaO_chunkid(out, "print(1)\nprint(2)", LUA_IDSIZE);
  // Only the first line of source text is shown, and the dots mark that more follows.
  EXPECT_STREQ(out, "[string \"print(1)...\"]");
  luaO_chunkid(out, "x = 1", LUA_IDSIZE);
  EXPECT_STREQ(out, "[string \"x = 1\"]");
  std::string longsrc(100, 's');
  luaO_chunkid(out, longsrc.c_str(), LUA_IDSIZE);
  // The wrapper and dots take 14 characters and the terminator one more, so the source text is cut
  // well below LUA_IDSIZE.
  EXPECT_EQ(std::string(out), "[string \"" + std::string(LUA_IDSIZE - 17, 's') + "...\"]");
  std::string longeq = "=" + std::string(100, 'e');
  luaO_chunkid(out, longeq.c_str(), LUA_IDSIZE);
  // The size includes the terminator, so at most LUA_IDSIZE - 1 characters can be used.
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(LUA_IDSIZE - 1));
}

TEST_F(RuntimeTest, PushFStringFormats) {
  const char *s = lua_pushfstring(L, "%s=%d %f %c%% %q", "x", -7, 2.5, 'z');
  // %f writes the shortest number form, 2.5 and not 2.500000. %% gives one percent sign, and the
  // unknown %q is copied unchanged without using an argument.
  EXPECT_STREQ(s, "x=-7 2.5 z% %q");
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(RuntimeTest, FloatingByteRoundsUp) {
  for (unsigned x : {0u, 1u, 7u, 8u, 9u, 15u, 17u, 100u, 1000u, 65535u}) {
    int fb = luaO_int2fb(x);
    // The encoding keeps few digits and may lose precision, but only upwards: a size hint decoded
    // from it is never smaller than the size asked for.
    EXPECT_GE(static_cast<unsigned>(fb2int(fb)), x);
    EXPECT_LT(fb & 7, 8);
  }
  EXPECT_EQ(fb2int(luaO_int2fb(8)), 8);
  EXPECT_EQ(luaO_log2(1), 0);
  EXPECT_EQ(luaO_log2(1024), 10);
  // Zero has no logarithm, so -1 stands for it. Other values round down: 1023 gives 9 and 1024
  // gives 10.
  EXPECT_EQ(luaO_log2(0), -1);
  EXPECT_EQ(luaO_log2(1023), 9);
  EXPECT_EQ(luaO_log2(0xFFFFFFFFu), 31);
}

} // namespace

TEST_F(RuntimeTest, WritesThroughReferenceIndicesAreRefused) {
  // Reference indices read registry entries; writing through one (or through a missing entry,
  // which reads as the shared nil) would overwrite it behind the collector's back.
  lua_pushstring(L, "kept");
  // Fills registry entry 7; entry 8 stays empty to stand for the missing case.
  lua_rawseti(L, LUA_REGISTRYINDEX, 7);
  lua_pushstring(L, "intruder");
  lua_replace(L, lua_refindex(7));
  lua_pushstring(L, "intruder");
  lua_replace(L, lua_refindex(8));
  // A refused replace still pops its value, so callers can count on the same stack height either
  // way.
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_STREQ(lua_tostring(L, lua_refindex(7)), "kept");
  EXPECT_TRUE(lua_isnil(L, lua_refindex(8)));
  // A freshly pushed nil also has to stay nil, which would show damage to the shared value.
  lua_pushnil(L);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}
