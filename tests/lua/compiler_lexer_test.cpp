// Lexer: token tables for 8-bit and UTF-16 sources, and the exact texts of lexical errors.
#include <cstdio>
#include <string>
#include <vector>

#include "compiler_fixture.h"

namespace {

// Lex keeps the job in its own frame and hands LexAll its address, so the tokens come back through
// this struct and not through the Lua stack. The wide flag chooses how the bytes are read: as
// single characters or as 16-bit units.
struct LexJob {
  std::string bytes;
  bool wide;
  std::vector<std::string> tokens;
};

// Turns one token into comparable text. Literals and names get a kind prefix, so the name x and
// the string "x" stay distinct as name:x and str:x.
std::string Describe(LexState *ls, int token, const SemInfo &sem) {
  char buf[64];
  switch (token) {
    case TK_NAME: return "name:" + std::string(getstr(sem.ts));
    case TK_NUMBER: std::snprintf(buf, sizeof buf, "num:%.14g", sem.r); return buf;
    // Passing the length keeps a string with embedded zeros whole.
    case TK_STRING: return "str:" + std::string(getstr(sem.ts), sem.ts->tsv.len);
    case TK_WSTRING: {
      std::string out = "wstr:";
      // For a wide string tsv.len counts 16-bit units, not bytes: L"ab" has length 2 and prints as
      // wstr:61,62.
      for (size_t i = 0; i < sem.ts->tsv.len; i++) {
        std::snprintf(buf, sizeof buf, i ? ",%X" : "%X", getwstr(sem.ts)[i]);
        out += buf;
      }
      return out;
    }
    default:
      // Codes below FIRST_RESERVED are single characters. Those outside printable ASCII are
      // written as numbers, so byte 0x80 becomes char:128 and the expected texts stay readable.
      if (token < FIRST_RESERVED && (token < 32 || token > 126)) {
        std::snprintf(buf, sizeof buf, "char:%d", token);
        return buf;
      }
      return luaX_token2str(ls, token);
  }
}

// Reader that hands over the whole source in one block. Clearing the caller's pointer marks the
// source as delivered, so the next call reports the end of the stream.
const char *ReadAll(lua_State *, void *ud, size_t *size) {
  std::string **s = static_cast<std::string **>(ud);
  if (*s == nullptr) {
    *size = 0;
    return nullptr;
  }
  *size = (*s)->size();
  // The data pointer must be fetched before the string pointer is cleared below.
  const char *p = (*s)->data();
  *s = nullptr;
  return p;
}

// Runs as a C function under lua_pcall because the lexer reports bad input by raising a Lua error,
// which Lex then turns into text.
int LexAll(lua_State *L) {
  LexJob *job = static_cast<LexJob *>(lua_touserdata(L, 1));
  std::string *src = &job->bytes;
  ZIO z;
  luaZ_init(L, &z, ReadAll, &src, "=lex");
  // The mode is set by hand because lua_load, which recognises the byte-order mark, is not used
  // here. It has to be in place before luaX_setinput reads the first character.
  z.wide = job->wide;
  // The destructor gives the token buffer back when the scope ends, so the return below needs no
  // explicit free.
  struct Buffer {
    lua_State *L;
    Mbuffer b;
    ~Buffer() { luaZ_freebuffer(L, &b); }
  } buffer{L, {nullptr, 0}};
  LexState ls;
  ls.buff = &buffer.b;
  ls.nestlevel = 0;
  luaX_setinput(L, &ls, &z, luaS_new(L, "=lex"));
  for (;;) {
    SemInfo sem;
    int token = luaX_lex(&ls, &sem);
    // Leaving before the push keeps the end marker out of the token list, so an empty source
    // yields an empty string.
    if (token == TK_EOS) break;
    ls.t.token = token;  // for the token text of later messages
    ls.t.seminfo = sem;
    job->tokens.push_back(Describe(&ls, token, sem));
  }
  return 0;
}

// Lex drives the lexer alone under the chunk name "=lex", hence the "lex:1:" prefixes. Tests that
// use LoadError go through the full compiler as "=test".
class LexerTest : public CompilerTest {
 protected:
  // The tokens of a source, joined by blanks, or "error: <message>".
  std::string Lex(const std::string &bytes, bool wide = false) {
    LexJob job{bytes, wide, {}};
    lua_pushcfunction(L, LexAll);
    lua_pushlightuserdata(L, &job);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      std::string msg = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + msg;
    }
    std::string out;
    for (const auto &t : job.tokens) out += (out.empty() ? "" : " ") + t;
    return out;
  }
  // UTF-16LE units of a sequence of code units (without the byte-order mark).
  static std::string Units(std::initializer_list<unsigned> units) {
    // The low byte goes first: 0x4E2D is stored as 2D 4E.
    std::string out;
    for (unsigned u : units) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    }
    return out;
  }
  // Drops the two mark bytes, since Lex is told the width directly and would otherwise see the
  // mark as a character.
  static std::string Widen(const std::string &s) { return ToUtf16(s).substr(2); }
};

// A narrow \x escape takes up to two hex digits and a wide one up to four, while \x without a
// digit is just x. Decimal escapes stop at 255 even in wide strings, so \300 fails. A hex number
// takes eight digits at most: 0x123456789 splits into 0x12345678, which is 305419896, and 9. The
// prefix needs a lower-case x, so 0X1F is 0 followed by a name.
TEST_F(LexerTest, TokensOfEightBitSources) {
  struct Case {
    const char *source;
    const char *tokens;
  } cases[] = {
      {"a<<b", "name:a << name:b"},
      {"a< <b", "name:a < < name:b"},
      {"a>>b>=c<=d", "name:a >> name:b >= name:c <= name:d"},
      {"x & y | z ^ w ~= v == u", "name:x & name:y | name:z ^ name:w ~= name:v == name:u"},
      {"0x1F 0xFFFFFFFF 0xff", "num:31 num:4294967295 num:255"},
      {"0x123456789", "num:305419896 num:9"},
      {"0X1F", "num:0 name:X1F"},
      {"3 .5 1.25e2 7E-1 2.", "num:3 num:0.5 num:125 num:0.7 num:2"},
      {"a.b .. c ...", "name:a . name:b .. name:c ..."},
      {"L'abc'", "name:L str:abc"},
      {"L \"abc\"", "name:L str:abc"},
      {"L\"ab\" Lx\"c\"", "wstr:61,62 name:Lx str:c"},
      {"\"\\x41\\x4\\xg\\65\\066x\"", "str:A\x04xgABx"},
      {"L\"\\x4142\\x41\\300\"", "error: lex:1: escape sequence too large near `L\"?A'"},
      {"L\"\\x4142\\xZ\"", "wstr:4142,78,5A"},
      {"'a\\\nb' \"\\\\\\\"\\'\\?\"", "str:a\nb str:\\\"'?"},
      {"[[x]] [[\nline]] [[a[[b]]c]]", "str:x str:line str:a[[b]]c"},
      {"-- comment\nx --[[ long\ncomment ]] y - z", "name:x name:y - name:z"},
      {"--[x\ny", "name:y"},
      {"#!/bin/run\nx", "name:x"},
      {"continue and break end while", "continue and break end while"},
      {"\x80 \xfe", "char:128 char:254"},
      {"_under score9", "name:_under name:score9"},
  };
  for (const auto &c : cases) EXPECT_EQ(Lex(c.source), c.tokens) << c.source;
}

TEST_F(LexerTest, TokensOfWideSources) {
  // The same text as 16-bit units gives the same tokens.
  for (const char *src : {"a<<b", "0x1F .5 x..y", "L\"ab\" 'cd' [[e]]", "continue 2"})
    EXPECT_EQ(Lex(Widen(src), true), Lex(src)) << src;
  // Inside a narrow string only the low byte of a unit remains; a wide literal keeps it.
  EXPECT_EQ(Lex(Units({'"', 0xE9, 0x4E2D, '"'}), true), "str:\xE9-");
  // Compare the narrow case above, where 0x4E2D shrinks to 0x2D, the character '-'.
  EXPECT_EQ(Lex(Units({'L', '"', 0xE9, 0x4E2D, '"'}), true), "wstr:E9,4E2D");
  // An odd trailing byte is dropped: the stream ends at the last whole unit.
  EXPECT_EQ(Lex(Units({'a', ' ', 'b'}) + "c", true), "name:a name:b");
  // Units from 255 up are refused outside strings.
  EXPECT_EQ(Lex(Units({'x', ' ', 0x4E2D}), true), "error: lex:1: invalid wide char near `char(20013)'");
  EXPECT_EQ(Lex(Units({0xFE}), true), "char:254");
}

TEST_F(LexerTest, ByteOrderMarkSwitchesLoadToUnits) {
  const std::string script = "x = L\"wide\" .. 1; y = 0x10 + 1\n";
  ASSERT_EQ(Run(ToUtf16(script)), "");
  lua_pushstring(L, "y");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_tonumber(L, -1), 17);
  lua_pop(L, 1);
  // The mark is recognised even when it straddles two blocks of the reader.
  std::string utf16 = ToUtf16("z = 5");
  // With one byte per call the first block holds only FF, and the units after the mark are split
  // across blocks as well.
  Trickle t{&utf16, 0};
  ASSERT_EQ(lua_load(L, ReadByteByByte, &t, "=split"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  lua_pushstring(L, "z");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
}

// A string cut off by the end of the source is reported near <eof>, but one cut off by a newline
// shows the text read so far. Escape errors also show that text: in '\25x\256' the first escape is
// byte 0x19, x follows, and 256 exceeds 255.
TEST_F(LexerTest, ErrorTexts) {
  struct Case {
    const char *source;
    const char *message;
  } cases[] = {
      {"x = \xff", "test:1: invalid wide char near `char(255)'"},
      {"x = 1\n\x01", "test:2: invalid control char near `char(1)'"},
      {"x = \x7f", "test:1: invalid control char near `char(127)'"},
      {"x = 1..2", "test:1: ambiguous syntax (decimal point x string concatenation) near `1..'"},
      {"x = 1e", "test:1: malformed number near `1e'"},
      {"x = 1.5e+", "test:1: malformed number near `1.5e+'"},
      {"x = 0x", "test:1: malformed number near `0x'"},
      {"x = 'abc", "test:1: unfinished string near `<eof>'"},
      {"x = 'abc\ny'", "test:1: unfinished string near `'abc'"},
      {"x = L\"abc", "test:1: unfinished string near `<eof>'"},
      {"x = L\"ab\n\"", "test:1: unfinished string near `L\"ab'"},
      {"x = 'ab\\", "test:1: unfinished string near `<eof>'"},
      {"x = [[abc", "test:1: unfinished long string near `<eof>'"},
      {"--[[abc\n\n", "test:3: unfinished long comment near `<eof>'"},
      {"x = '\\300'", "test:1: escape sequence too large near `''"},
      {"x = '\\25x\\256'", "test:1: escape sequence too large near `'\x19x'"},
  };
  for (const auto &c : cases) EXPECT_EQ(LoadError(c.source), c.message) << c.source;
}

TEST_F(LexerTest, SourceNamesInMessages) {
  EXPECT_EQ(LoadError("x = \x01", "@scripts/a.lua"), "scripts/a.lua:1: invalid control char near `char(1)'");
  EXPECT_EQ(LoadError("x = \x01", "x = \x01"), "[string \"x = \x01\"]:1: invalid control char near `char(1)'");
  // Without the '@' this name has 109 characters, too many for the message, so its front is cut
  // and the file name at its end survives.
  std::string longname = "@" + std::string(100, 'd') + "/file.lua";
  std::string msg = LoadError("$", longname.c_str());
  EXPECT_EQ(msg.substr(0, 3), "...");
  EXPECT_EQ(msg.substr(msg.find(':')), ":1: unexpected symbol near `$'");
  EXPECT_EQ(msg.find(':'), 75u);  // room for 80: three dots and the last 72 characters
}

}  // namespace
