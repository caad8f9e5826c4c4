// Precompiled chunks: exact layout, both byte orders, and a refusal message for every malformed chunk.
#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "core/script/lua/lopcodes.h"

namespace {

// Writes chunk fields by hand, in either byte order, to forge chunks the compiler never makes.
struct ChunkBuilder {
  bool bigEndian = false;
  std::string out;

  void byte(int b) { out += static_cast<char>(b); }
  void raw(const void *p, size_t n) {
    const char *c = static_cast<const char *>(p);
    if (bigEndian)
      for (size_t i = n; i-- > 0;) out += c[i];
    else
      out.append(c, n);
  }
  void i32(int32_t v) { raw(&v, 4); }
  void u32(uint32_t v) { raw(&v, 4); }
  void num(double d) { raw(&d, 8); }
  void str(const std::string &s) {
    u32(static_cast<uint32_t>(s.size() + 1));
    out += s;
    out += '\0';
  }
  void nostr() { u32(0); }
  void header(int version = 0x50) {
    out += "\x1bLua";
    byte(version);
    byte(bigEndian ? 0 : 1);
    for (int b : {4, 4, 4, 6, 8, 9, 9, 8}) byte(b);
    num(31415926.535897933);
  }
};

struct Constant {
  int type;
  double n;
  std::string s;
  std::vector<uint16_t> w;
};
Constant Num(double n) { return {LUA_TNUMBER, n, "", {}}; }
Constant Str(const std::string &s) { return {LUA_TSTRING, 0, s, {}}; }
Constant Wide(std::vector<uint16_t> w) { return {LUA_TWSTRING, 0, "", std::move(w)}; }
Constant OfType(int type) { return {type, 0, "", {}}; }

struct Function {
  std::string source = "=forged";
  int line = 0;
  int nups = 0, params = 0, vararg = 0, maxstack = 4;
  bool lines = true;
  std::vector<std::string> upnames;
  std::vector<Constant> k;
  std::vector<Function> p;
  std::vector<Instruction> code;

  void write(ChunkBuilder &b, bool nested = false) const {
    if (nested)
      b.nostr();
    else
      b.str(source);
    b.i32(line);
    b.byte(nups);
    b.byte(params);
    b.byte(vararg);
    b.byte(maxstack);
    b.i32(lines ? int32_t(code.size()) : 0);
    if (lines)
      for (size_t i = 0; i < code.size(); i++) b.i32(1);
    b.i32(0);  // locals
    b.i32(int32_t(upnames.size()));
    for (const auto &u : upnames) b.str(u);
    b.i32(int32_t(k.size()));
    for (const auto &c : k) {
      b.byte(c.type);
      if (c.type == LUA_TNUMBER) b.num(c.n);
      if (c.type == LUA_TSTRING) b.str(c.s);
      if (c.type == LUA_TWSTRING) {
        b.u32(uint32_t(c.w.size() + 1));
        for (uint16_t u : c.w) b.raw(&u, 2);
        uint16_t zero = 0;
        b.raw(&zero, 2);
      }
    }
    b.i32(int32_t(p.size()));
    for (const auto &f : p) f.write(b, true);
    b.i32(int32_t(code.size()));
    for (Instruction i : code) b.u32(i);
  }
  std::string chunk(bool bigEndian = false) const {
    ChunkBuilder b;
    b.bigEndian = bigEndian;
    b.header();
    write(b);
    return b.out;
  }
};

Instruction ABC(OpCode o, int a, int b, int c) { return CREATE_ABC(o, a, b, c); }
Instruction ABx(OpCode o, int a, int bx) { return CREATE_ABx(o, a, bx); }
Instruction AsBx(OpCode o, int a, int sbx) { return CREATE_ABx(o, a, sbx + MAXARG_sBx); }
const Instruction RET = ABC(OP_RETURN, 0, 1, 0);

using ChunkTest = CompilerTest;

TEST_F(ChunkTest, HeaderAndWideConstantLayout) {
  const std::string chunk = ChunkOf("return L\"ab\"");
  const unsigned char header[] = {0x1B, 0x4C, 0x75, 0x61, 0x50, 0x01, 4, 4, 4, 6, 8, 9, 9, 8,
                                  0xB6, 0x09, 0x93, 0x68, 0xE7, 0xF5, 0x7D, 0x41};
  ASSERT_GE(chunk.size(), sizeof header);
  EXPECT_EQ(std::memcmp(chunk.data(), header, sizeof header), 0);
  const std::string wide("\x09\x03\x00\x00\x00\x61\x00\x62\x00\x00\x00", 11);
  EXPECT_NE(chunk.find(wide), std::string::npos);
  // The source name is written once: nested functions from the same source carry none.
  const std::string nested = ChunkOf("local function f() end");
  EXPECT_EQ(nested.find("test"), nested.rfind("test"));
}

TEST_F(ChunkTest, ByteSwappedChunkLoadsToTheSameFunction) {
  Function f;
  f.k = {Wide({0x61, 0x4E2D}), Num(2.5), Str("s")};
  f.code = {ABx(OP_LOADK, 0, 0), ABx(OP_LOADK, 1, 1), ABx(OP_LOADK, 2, 2), ABC(OP_RETURN, 0, 4, 0), RET};
  for (bool big : {false, true}) {
    ASSERT_EQ(Load(f.chunk(big)), 0) << big;
    ASSERT_EQ(lua_pcall(L, 0, 3, 0), 0);
    ASSERT_EQ(lua_type(L, 1), LUA_TWSTRING);
    ASSERT_EQ(lua_strlen(L, 1), 2u);
    EXPECT_EQ(lua_towstring(L, 1)[1], 0x4E2D);
    EXPECT_EQ(lua_tonumber(L, 2), 2.5);
    EXPECT_STREQ(lua_tostring(L, 3), "s");
    lua_settop(L, 0);
  }
  // The writer's swapped form is what the builder writes.
  ASSERT_EQ(Load(f.chunk()), 0);
  EXPECT_EQ(Dump(LUA_DUMP_SWAP), f.chunk(true));
  EXPECT_EQ(Dump(), f.chunk());
}

TEST_F(ChunkTest, StrippedChunkRunsWithoutNames) {
  const std::string stripped = ChunkOf("local t = nil\nreturn t.x", LUA_DUMP_STRIP);
  EXPECT_LT(stripped.size(), ChunkOf("local t = nil\nreturn t.x").size());
  EXPECT_EQ(Run(stripped), "test:0: attempt to index a nil value");
}

TEST_F(ChunkTest, TruncatedChunksAreRefused) {
  const std::string chunk = ChunkOf("local t = {1, 'x', L\"w\"} for i = 1, 3 do t[i] = function() return i end end");
  for (size_t n = 1; n < chunk.size(); n++)
    EXPECT_EQ(LoadError(chunk.substr(0, n)), "unexpected end of file in test") << n;
  EXPECT_EQ(LoadError(chunk), "");
}

TEST_F(ChunkTest, HeaderRefusals) {
  const std::string good = ChunkOf("x = 1");
  auto with = [&](size_t at, char value) {
    std::string c = good;
    c[at] = value;
    return c;
  };
  EXPECT_EQ(LoadError(with(3, 'b')), "bad signature in test");
  EXPECT_EQ(LoadError(with(4, 0x51)), "test too new: read version 5.1; expected at most 5.0");
  EXPECT_EQ(LoadError(with(4, 0x40)), "test too old: read version 4.0; expected at least 5.0");
  const char *names[] = {"int", "size_t", "Instruction", "OP", "A", "B", "C", "number"};
  const int sizes[] = {4, 4, 4, 6, 8, 9, 9, 8};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(LoadError(with(6 + i, 7)), "virtual machine mismatch in test: size of " + std::string(names[i]) +
                                              " is " + std::to_string(sizes[i]) + " but read 7");
  }
  EXPECT_EQ(LoadError(with(11, 8)), "virtual machine mismatch in test: size of B is 9 but read 8");
  EXPECT_EQ(LoadError(with(20, 0x40)), "unknown number format in test");
  // A chunk named by its own text is shown as a binary string; "@" and "=" are dropped.
  EXPECT_EQ(LoadError(with(3, 'b'), "\x1bLua chunk"), "bad signature in binary string");
  EXPECT_EQ(LoadError(with(3, 'b'), "@file.out"), "bad signature in file.out");
}

TEST_F(ChunkTest, RecordRefusals) {
  Function f;
  f.code = {RET};
  EXPECT_EQ(Run(f.chunk()), "");

  Function negative = f;
  negative.line = -1;
  EXPECT_EQ(LoadError(negative.chunk(), "=forged"), "bad integer in forged");

  Function ups = f;
  ups.nups = 2;
  ups.upnames = {"a"};
  EXPECT_EQ(LoadError(ups.chunk(), "=forged"), "bad nupvalues in forged: read 1; expected 2");

  Function kt = f;
  kt.k = {OfType(5)};
  EXPECT_EQ(LoadError(kt.chunk(), "=forged"), "bad constant type (5) in forged");
  kt.k = {OfType(LUA_TBOOLEAN)};
  EXPECT_EQ(LoadError(kt.chunk(), "=forged"), "bad constant type (1) in forged");
}

TEST_F(ChunkTest, VerifierRefusesBadCode) {
  struct Case {
    const char *what;
    std::vector<Instruction> code;
    int maxstack = 4;
    int nups = 0;
    std::vector<Constant> k = {};
    int subprotos = 0;
  };
  const std::vector<Case> cases = {
      {"no final return", {ABC(OP_LOADNIL, 0, 0, 0)}},
      {"empty code", {}},
      {"jump past the end", {AsBx(OP_JMP, 0, 5), RET}},
      {"jump before the start", {AsBx(OP_JMP, 0, -3), RET}},
      {"forloop target", {AsBx(OP_FORLOOP, 0, 7), RET}},
      {"tforprep target", {AsBx(OP_TFORPREP, 0, 9), RET}},
      {"tforprep backwards", {AsBx(OP_TFORPREP, 0, -9), RET}},
      {"register A", {ABC(OP_MOVE, 4, 0, 0), RET}},
      {"register B", {ABC(OP_MOVE, 0, 9, 0), RET}},
      {"constant index", {ABx(OP_LOADK, 0, 3), RET}},
      {"RK constant", {ABC(OP_ADD, 0, MAXSTACK + 2, 0), RET}},
      {"RK register", {ABC(OP_BAND, 0, 1, 100), RET}},
      {"newtable array size", {ABC(OP_NEWTABLE, 0, 511, 0), RET}},
      {"newtable array exponent", {ABC(OP_NEWTABLE, 0, 25 << 3, 0), RET}},
      {"newtable hash size", {ABC(OP_NEWTABLE, 0, 0, 25), RET}},
      {"global name not a string", {ABx(OP_GETGLOBAL, 0, 0), RET}, 4, 0, {Num(1)}},
      {"upvalue index", {ABC(OP_GETUPVAL, 0, 0, 0), RET}},
      {"closure index", {ABx(OP_CLOSURE, 0, 0), RET}},
      {"test without jump", {ABC(OP_EQ, 0, 0, 1), RET}},
      {"open call not followed by a user", {ABC(OP_CALL, 0, 1, 0), ABC(OP_MOVE, 0, 0, 0), RET}},
      {"call arguments beyond the stack", {ABC(OP_CALL, 0, 9, 1), RET}},
      {"setlist beyond the stack", {ABx(OP_SETLIST, 0, 5), RET}},
      {"concat order", {ABC(OP_CONCAT, 0, 2, 1), RET}},
      {"tforloop call space", {ABC(OP_TFORLOOP, 0, 0, 0), AsBx(OP_JMP, 0, -2), RET}},
      {"unknown opcode", {ABC(OpCode(NUM_OPCODES), 0, 0, 0), RET}},
      {"highest opcode", {ABC(OpCode(63), 0, 0, 0), RET}},
      {"self needs two registers", {ABC(OP_SELF, 3, 0, 0), RET}},
      {"loadbool skip past the end", {ABC(OP_LOADBOOL, 0, 0, 1), RET}},
      {"stack too large", {RET}, 251},
      {"parameters beyond the stack", {RET}, 0},
  };
  for (const auto &c : cases) {
    Function f;
    f.code = c.code;
    f.maxstack = c.maxstack;
    f.nups = c.nups;
    f.k = c.k;
    if (std::string(c.what) == "parameters beyond the stack") f.params = 1;
    EXPECT_EQ(LoadError(f.chunk(), "=forged"), "bad code in forged") << c.what;
  }
  // A closure whose upvalue pseudo-instructions are missing or wrong.
  Function inner;
  inner.nups = 1;
  inner.code = {ABC(OP_GETUPVAL, 0, 0, 0), RET};
  Function outer;
  outer.p = {inner};
  outer.code = {ABx(OP_CLOSURE, 0, 0), RET};
  EXPECT_EQ(LoadError(outer.chunk(), "=forged"), "bad code in forged");
  outer.code = {ABx(OP_CLOSURE, 0, 0), ABC(OP_LOADNIL, 0, 0, 0), RET};
  EXPECT_EQ(LoadError(outer.chunk(), "=forged"), "bad code in forged");
  outer.code = {ABx(OP_CLOSURE, 0, 0), ABC(OP_MOVE, 0, 1, 0), ABC(OP_RETURN, 0, 2, 0), RET};
  EXPECT_EQ(LoadError(outer.chunk(), "=forged"), "");
  // A bad nested function refuses the whole chunk.
  Function badinner;
  badinner.code = {AsBx(OP_JMP, 0, 4), RET};
  outer.p = {badinner};
  outer.code = {ABx(OP_CLOSURE, 0, 0), RET};
  EXPECT_EQ(LoadError(outer.chunk(), "=forged"), "bad code in forged");
}

TEST_F(ChunkTest, VerifierRefusesAnOpenResultUserAboveTheCall) {
  // The user of an open call's results reads from its own register up to the call's top; one
  // placed above the call's register wrote past the stack when the inline call sized its frame.
  Function inner;
  inner.code = {RET};
  struct Case {
    const char *what;
    Instruction user;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"call above", ABC(OP_CALL, 249, 0, 1), false},
      {"tail call above", ABC(OP_TAILCALL, 249, 0, 0), false},
      {"return above", ABC(OP_RETURN, 249, 0, 0), false},
      {"setlisto above", ABx(OP_SETLISTO, 249, 0), false},
      {"call at the results", ABC(OP_CALL, 0, 0, 1), true},
      {"return at the results", ABC(OP_RETURN, 0, 0, 0), true},
  };
  for (const auto &c : cases) {
    Function f;
    f.maxstack = 250;
    f.k = {Str("gcinfo")};
    f.p = {inner};
    f.code = {ABx(OP_CLOSURE, 249, 0), ABx(OP_GETGLOBAL, 0, 0), ABC(OP_CALL, 0, 1, 0), c.user, RET};
    EXPECT_EQ(LoadError(f.chunk(), "=forged"), c.accepted ? "" : "bad code in forged") << c.what;
  }
}

TEST_F(ChunkTest, ForgedMainWithUpvaluesSeesNil) {
  Function f;
  f.nups = 1;
  f.code = {ABC(OP_GETUPVAL, 0, 0, 0), ABC(OP_RETURN, 0, 2, 0), RET};
  ASSERT_EQ(Load(f.chunk()), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(ChunkTest, LuaDumpAcceptsOnlyScriptFunctionsWithoutUpvalues) {
  int ignored = 0;
  auto writer = [](lua_State *, const void *, size_t, void *ud) {
    ++*static_cast<int *>(ud);
    return 0;
  };
  lua_pushcfunction(L, [](lua_State *) { return 0; });
  EXPECT_EQ(lua_dump(L, writer, &ignored), 0);
  lua_pop(L, 1);
  ASSERT_EQ(Run("local u = 1 function withup() return u end"), "");
  lua_pushstring(L, "withup");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_dump(L, writer, &ignored), 0);
  lua_pop(L, 1);
  EXPECT_EQ(ignored, 0);
  ASSERT_EQ(Load("return 1 + 1"), 0);
  std::string chunk;
  EXPECT_EQ(lua_dump(L, WriteBytes, &chunk), 1);
  lua_pop(L, 1);
  EXPECT_EQ(chunk, ChunkOf("return 1 + 1"));
}

TEST_F(ChunkTest, ChunksAndSourcesReadInOneByteBlocks) {
  const std::string source = "local t = {L\"w\", 'n', 2.5}\nreturn t[1] .. 1, t[2], t[3]";
  for (const std::string &bytes : {source, ToUtf16(source), ChunkOf(source), ChunkOf(source, LUA_DUMP_SWAP)}) {
    Trickle t{&bytes, 0};
    ASSERT_EQ(lua_load(L, ReadByteByByte, &t, "=tiny"), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 3, 0), 0);
    EXPECT_EQ(lua_type(L, 1), LUA_TWSTRING);
    EXPECT_EQ(lua_strlen(L, 1), 2u);
    EXPECT_STREQ(lua_tostring(L, 2), "n");
    EXPECT_EQ(lua_tonumber(L, 3), 2.5);
    lua_settop(L, 0);
  }
}

TEST_F(ChunkTest, ForgedSizesCostNoMoreThanTheInput) {
  // Counts far beyond the input end with the end-of-file message, not an allocation.
  ChunkBuilder b;
  b.header();
  b.str("=big");
  b.i32(0);
  for (int i = 0; i < 4; i++) b.byte(i == 3 ? 4 : 0);
  b.i32(0x7FFFFFF0);  // line count
  EXPECT_EQ(LoadError(b.out), "unexpected end of file in test");
  ChunkBuilder s;
  s.header();
  s.u32(0xFFFFFFF0u);  // source name size
  s.out += "abc";
  EXPECT_EQ(LoadError(s.out), "unexpected end of file in test");
}

}  // namespace
