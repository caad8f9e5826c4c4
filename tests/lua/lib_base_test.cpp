// Tests of the base and coroutine libraries: wide-string conversions, metatables, loading,
// require over the file hooks, errors and coroutines.
#include <unistd.h>

#include <cstdio>
#include <map>

#include "lib_fixture.h"

namespace {

using BaseLib = LibTest;

TEST_F(BaseLib, TypeNamesIncludeWide) {
  SetWide("w", {'x'});
  EXPECT_EQ(Eval("type(w)"), "wstring");
  EXPECT_EQ(Eval("type(nil) .. type(1) .. type('') .. type({}) .. type(print)"),
            "nilnumberstringtablefunction");
  // A missing argument is refused, although an explicit nil is accepted above.
  EXPECT_EQ(Error("type()"), "bad argument #1 to `type' (value expected)");
}

// Narrowing is lossy: 0x2603 becomes the single byte 0x03, with no error raised.
TEST_F(BaseLib, TostringOfWideKeepsLowBytes) {
  SetWide("w", {0x41, 0x2603});
  EXPECT_EQ(Eval("tostring(w)"), Bytes({0x41, 0x03}));
  SetWide("e", {});
  EXPECT_EQ(Eval("tostring(e)"), "");
  EXPECT_EQ(Eval("tostring(1/4) .. tostring(nil) .. tostring(true)"), "0.25niltrue");
  // The rest of the text differs from table to table, so only the first seven characters are
  // compared.
  EXPECT_EQ(Eval("string.sub(tostring({}), 1, 7)"), "table: ");
  EXPECT_EQ(Eval("tostring(setmetatable({}, {__tostring = function() return 'T' end}))"), "T");
}

// Bytes are widened as signed values: 200 is 0xC8, or -56, and becomes 0xFFC8, while 127 stays
// 0x007F. Converting back with tostring keeps the low byte, so the original byte returns. A zero
// byte is an ordinary unit and does not end the string.
TEST_F(BaseLib, TowstringWidensBySignExtension) {
  EXPECT_EQ(Run("r = towstring('A' .. string.char(200))"), "");
  EXPECT_EQ(GetWide("r"), (std::vector<lua_WChar>{0x0041, 0xFFC8}));
  EXPECT_EQ(Run("r = towstring(string.char(128, 127, 0))"), "");
  EXPECT_EQ(GetWide("r"), (std::vector<lua_WChar>{0xFF80, 0x007F, 0x0000}));
  EXPECT_EQ(Run("r = towstring(nil)"), "");
  EXPECT_EQ(GetWide("r"), (std::vector<lua_WChar>{'n', 'i', 'l'}));
  EXPECT_EQ(Run("r = towstring(12.5)"), "");
  EXPECT_EQ(GetWide("r"), (std::vector<lua_WChar>{'1', '2', '.', '5'}));
  EXPECT_EQ(Run("r = towstring('')"), "");
  EXPECT_EQ(GetWide("r"), (std::vector<lua_WChar>{}));
  // Unlike tostring, towstring does not call __tostring: the result is the default text of a
  // table.
  EXPECT_EQ(Run("r = towstring(setmetatable({}, {__tostring = function() return 'no' end}))"), "");
  std::vector<lua_WChar> t = GetWide("r");
  ASSERT_GE(t.size(), 7u);
  EXPECT_EQ(std::string(t.begin(), t.begin() + 7), "table: ");
  // Booleans are refused with the same text as a missing argument, while nil above turns into
  // three letters.
  EXPECT_EQ(Error("towstring(true)"), "bad argument #1 to `towstring' (value expected)");
  EXPECT_EQ(Error("towstring()"), "bad argument #1 to `towstring' (value expected)");
}

TEST_F(BaseLib, TonumberReadsWideStrings) {
  SetWide("hex", {'0', 'x', '1', 'F'});
  SetWide("dec", {'1', '2'});
  // A 0x prefix is accepted with base 16: 1 * 16 + 15 = 31. In base 8 the digits 12 give 1 * 8 + 2
  // = 10.
  EXPECT_EQ(Eval("tonumber(hex, 16)"), "31");
  EXPECT_EQ(Eval("tonumber(dec)"), "12");
  EXPECT_EQ(Eval("tonumber(dec, 8)"), "10");
  // A wide string of 100 digits yields nil and not a number, even though each digit is valid in
  // base 2.
  std::vector<lua_WChar> longer(100, '1');
  SetWide("long", longer);
  EXPECT_EQ(Eval("tonumber(long, 2)"), "nil");
  // Letters continue the digits, so z is 35 in base 36. Spaces around the number are skipped, and
  // binary 10 adds 2, giving 37.
  EXPECT_EQ(Eval("tonumber('z', 36) + tonumber(' 10 ', 2)"), "37");
  EXPECT_EQ(Eval("tonumber('12x')"), "nil");
  EXPECT_EQ(Error("tonumber('1', 99)"), "bad argument #2 to `tonumber' (base out of range)");
}

// A value without a metatable of its own reports the default of its type. For tables that is an
// empty table, for strings it is the library table, and for nil there is none.
TEST_F(BaseLib, MetatablesOfPlainValuesAreTheTypeDefaults) {
  EXPECT_EQ(Eval("type(getmetatable({}))"), "table");
  EXPECT_EQ(Eval("next(getmetatable({}))"), "nil");
  EXPECT_EQ(Eval("getmetatable('abc') == string"), "true");
  EXPECT_EQ(Eval("getmetatable(nil)"), "nil");
  // A __metatable field is returned in place of the real metatable, and its presence also blocks
  // setmetatable below.
  EXPECT_EQ(Eval("getmetatable(setmetatable({}, {__metatable = 'guarded'}))"), "guarded");
  EXPECT_EQ(Error("setmetatable(setmetatable({}, {__metatable = 1}), {})"),
            "cannot change a protected metatable");
  EXPECT_EQ(Error("setmetatable({}, 1)"), "bad argument #2 to `setmetatable' (nil or table expected)");
}

// Opening the string library gives strings a new metatable but must leave the table stored in the
// registry as it was. The first half checks the stored table, the second the metatable now in use.
TEST_F(BaseLib, RegistryKeepsTheInitialTypeTables) {
  lua_pushliteral(L, "_string");
  lua_rawget(L, LUA_REGISTRYINDEX);
  ASSERT_EQ(lua_type(L, -1), LUA_TTABLE);
  // A nil key starts the traversal. On an empty table lua_next pops it and pushes nothing, which
  // leaves the stored table on top again.
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, -2), 0); // still the empty table the state began with
  lua_gettypemetatable(L, LUA_TSTRING);
  lua_pushliteral(L, "string");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // Compares by identity: -1 is the global string, -2 the current metatable of strings.
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  const char *names[] = {"_boolean", "_lightuserdata", "_number", "_table", "_function",
                         "_userdata", "_thread", "_wstring"};
  for (const char *name : names) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE) << name;
    lua_pop(L, 1);
  }
  lua_settop(L, 0);
}

TEST_F(BaseLib, GlobalsSetByOpening) {
  EXPECT_EQ(Eval("_VERSION"), "Lua 5.0.2");
  // The chain yields its last operand only if the ones before it hold, so the answer "function"
  // confirms all three.
  EXPECT_EQ(Eval("_G == getfenv(1) and type(_LOADED) == 'table' and type(newproxy)"), "function");
}

TEST_F(BaseLib, ErrorsCarryPositionsAndValues) {
  EXPECT_EQ(Run("error('boom')"), "test:1: boom");
  EXPECT_EQ(Run("error('boom', 0)"), "boom");
  EXPECT_EQ(Run("local function f() error('up', 2) end\nf()"), "test:2: up");
  // A table used as an error value passes through pcall unchanged, so its fields can still be
  // read.
  EXPECT_EQ(Eval("({pcall(error, {code = 3})})[2].code"), "3");
  EXPECT_EQ(Eval("({pcall(error)})[2]"), "nil");
  // In this library assert puts the position in front, also before a message supplied by the
  // script.
  EXPECT_EQ(Run("assert(false)"), "test:1: assertion failed!");
  EXPECT_EQ(Run("assert(nil, 'custom')"), "test:1: custom");
  // The second result is what the handler returned, not the message it was given.
  EXPECT_EQ(Eval("({xpcall(function() error('x', 0) end, function(m) return m .. '!' end)})[2]"),
            "x!");
  // A wide error value has to come back from pcall still wide, with both units intact.
  SetWide("w", {'w', 'm'});
  EXPECT_EQ(Run("r = ({pcall(error, w)})[2]"), "");
  EXPECT_EQ(GetWide("r"), (std::vector<lua_WChar>{'w', 'm'}));
}

TEST_F(BaseLib, UnpackAndRawAccess) {
  EXPECT_EQ(Eval("({unpack({1, 2, 3})})[3]"), "3");
  EXPECT_EQ(Eval("unpack({n = 2})"), "nil");
  // The __index function would answer 1, so nil shows that rawget does not consult it.
  EXPECT_EQ(Eval("rawget(setmetatable({}, {__index = function() return 1 end}), 'k')"), "nil");
  EXPECT_EQ(Eval("rawequal('a', 'a') and not rawequal({}, {})"), "true");
}

TEST_F(BaseLib, NextAndIpairs) {
  // ipairs stops at the first nil, so 1 + 2 = 3 is reached and the 4 is not added. The pairs loop
  // below sums its values because the order of keys is not fixed.
  EXPECT_EQ(Run("local n = 0 for i, v in ipairs({1, 2, nil, 4}) do n = n + v end assert(n == 3)"), "");
  EXPECT_EQ(Run("local n = 0 for k, v in pairs({a = 1, b = 2, 3}) do n = n + v end assert(n == 6)"), "");
  EXPECT_EQ(Error("next(1)"), "bad argument #1 to `next' (table expected, got number)");
}

TEST_F(BaseLib, LoadstringAndFenv) {
  EXPECT_EQ(Eval("loadstring('return 1 + 1')()"), "2");
  // A failed compilation raises nothing: it returns nil and a message, and the message is picked
  // here.
  EXPECT_EQ(Eval("type(({loadstring('return +')})[2])"), "string");
  // The global v exists only in the new environment, so the result proves that setfenv redirected
  // the lookup.
  EXPECT_EQ(Run("local f = loadstring('return v')\nsetfenv(f, {v = 'env'})\nassert(f() == 'env')"), "");
  // A script must not be able to forge bytecode: a dumped function is refused as text.
  EXPECT_EQ(Run("local f, err = loadstring(string.dump(function() return 1 end))\n"
                "assert(f == nil and string.find(err, 'invalid control char'))"), "");
  // A C function reports the global table as its environment, but the next check shows that it
  // cannot be given another.
  EXPECT_EQ(Eval("getfenv(print) == _G"), "true");
  EXPECT_EQ(Error("setfenv(print, {})"), "`setfenv' cannot change environment of given function");
  // Both functions insist on a file name here and do not fall back to standard input.
  EXPECT_EQ(Error("loadfile()"), "bad argument #1 to `loadfile' (string expected, got no value)");
  EXPECT_EQ(Error("dofile()"), "bad argument #1 to `dofile' (string expected, got no value)");
}

// newproxy(true) creates a userdata with a fresh metatable, and newproxy(a) makes another that
// shares it. That is why a field read on b reaches the __index function set through a.
TEST_F(BaseLib, NewproxySharesMetatables) {
  EXPECT_EQ(Run("local a = newproxy(true)\n"
                "getmetatable(a).__index = function() return 'p' end\n"
                "local b = newproxy(a)\n"
                "assert(b.anything == 'p' and getmetatable(a) == getmetatable(b))\n"
                "assert(type(newproxy()) == 'userdata')"),
            "");
  EXPECT_EQ(Error("newproxy({})"), "bad argument #1 to `newproxy' (boolean or proxy expected)");
}

TEST_F(BaseLib, CollectorControl) {
  EXPECT_EQ(Run("local used, limit = gcinfo()\nassert(used > 0 and limit > 0)\ncollectgarbage()"), "");
}

// Points descriptor 1 at a temporary file while the script prints, then reads the file back. The
// order of flushing and redirecting decides where buffered text lands.
TEST_F(BaseLib, PrintWritesBytesAndWideAsUtf8) {
  SetWide("w", {0x41, 0xe9, 0x2603});
  // Text already buffered must go to the real output first, or it would end up in the file.
  std::fflush(stdout);
  char path[] = "/tmp/mg_print_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  int saved = dup(1);
  dup2(fd, 1);
  std::string err = Run("print('a', 1, nil, true, w)\nprint()");
  // Flushes while descriptor 1 still refers to the file; after the next line the printed text
  // would go to the real output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // Checked only after the output is restored, so that a failure report is not swallowed by the
  // file.
  EXPECT_EQ(err, "");
  // fd stands at the end of what was written. A fresh open starts reading at the first byte.
  FILE *f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  char buf[128];
  size_t n = std::fread(buf, 1, sizeof(buf), f);
  std::fclose(f);
  close(fd);
  unlink(path);
  // Arguments are separated by tabs and each print ends its line, so the empty print adds a lone
  // newline. Unit 0xe9 becomes two UTF-8 bytes and 0x2603 three.
  EXPECT_EQ(std::string(buf, n), "a\t1\tnil\ttrue\tA\xc3\xa9\xe2\x98\x83\n\n");
  // print uses the global tostring. This comes last because the replacement stays in the state and
  // would also affect Eval.
  EXPECT_EQ(Error("tostring = function() return {} end print(1)"),
            "`tostring' must return a string to `print'");
}

// --- files through the hooks ------------------------------------------------------------

// A tiny in-memory file system standing in for the framework's path layer.
struct MemFile {
  // A copy taken at opening, so later changes to the map do not reach a file that is already open.
  std::string data;
  // Offset of the next byte to read. It must not pass data.size(), because mem_read subtracts it
  // from that unsigned size.
  size_t pos = 0;
};
// The hooks get no context argument, so they find the running test's files here. FileLib sets it
// before installing the hooks.
std::map<std::string, std::string> *mem_files = nullptr;
int mem_opens = 0;

void *mem_open(const char *name, int) {
  auto it = mem_files->find(name);
  if (it == mem_files->end()) return nullptr;
  // Counts successful opens only, so path entries that name no file leave the number alone.
  mem_opens++;
  // Ownership passes to the caller as a plain pointer, and mem_close must receive it to free it.
  return new MemFile{it->second, 0};
}
void mem_close(void *f) { delete static_cast<MemFile *>(f); }
size_t mem_read(void *f, void *dest, size_t size) {
  MemFile *m = static_cast<MemFile *>(f);
  // Short reads happen only at the end: with 10 bytes, pos 8 and size 4, two bytes are copied, and
  // the next call returns 0.
  size_t n = std::min(size, m->data.size() - m->pos);
  std::memcpy(dest, m->data.data() + m->pos, n);
  m->pos += n;
  return n;
}
int mem_getchar(void *f) {
  MemFile *m = static_cast<MemFile *>(f);
  // The cast keeps byte 0xff, the first of a UTF-16 mark, at 255, so it cannot be mistaken for the
  // -1 that means end of data.
  return m->pos < m->data.size() ? static_cast<unsigned char>(m->data[m->pos++]) : -1;
}
void mem_ungetchar(void *f, int c) {
  // Steps back over the byte just read and does not store c. At the end mem_getchar returned -1
  // without moving, so there is nothing to undo.
  if (c >= 0) static_cast<MemFile *>(f)->pos--;
}
int mem_eof(void *f) {
  MemFile *m = static_cast<MemFile *>(f);
  // True as soon as the last byte has been consumed, whereas C's feof needs a read to fail first.
  return m->pos >= m->data.size();
}
int mem_error(void *) { return 0; }
const char *mem_errortext() { return "not in the archive"; }

// The initialiser is positional, so the functions must stand in the order of the members of
// luaL_FileHooks.
const luaL_FileHooks mem_hooks = {mem_open, mem_close, mem_read, mem_getchar,
                                  mem_ungetchar, mem_eof, mem_error, mem_errortext};

class FileLib : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    mem_files = &files;
    mem_opens = 0;
    // The hooks are set without naming a state, so the earlier ones are kept and put back in
    // TearDown.
    previous = luaL_setfilehooks(&mem_hooks);
  }
  void TearDown() override {
    // Restored first, so that none of the functions above is installed once mem_files is null.
    luaL_setfilehooks(previous);
    mem_files = nullptr;
    LibTest::TearDown();
  }
  std::map<std::string, std::string> files;
  const luaL_FileHooks *previous = nullptr;
};

TEST_F(FileLib, LoadfileAndDofileReadThroughTheHooks) {
  files["data/a.lua"] = "return 40 + 2";
  EXPECT_EQ(Eval("dofile('data/a.lua')"), "42");
  EXPECT_EQ(Eval("loadfile('data/a.lua')()"), "42");
  // A null result from mem_open ends up as nil plus a message, whose last part comes from
  // mem_errortext.
  EXPECT_EQ(Eval("({loadfile('missing.lua')})[2]"), "cannot read missing.lua: not in the archive");
  files["bad.lua"] = "x = = 1";
  EXPECT_EQ(Eval("({loadfile('bad.lua')})[2] ~= nil"), "true");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(FileLib, LoadfileOfUtf16WithByteOrderMark) {
  std::string text = "return 'wide' .. 1";
  std::string utf16 = Bytes({0xff, 0xfe});
  for (char c : text) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  files["u.lua"] = utf16;
  EXPECT_EQ(Eval("dofile('u.lua')"), "wide1");
}

TEST_F(FileLib, RequireSearchesThePathOnce) {
  // The chunk stores the name it was required under in a global, where the test can read it
  // afterwards.
  files["scripts/x.lua"] = "loaded_as = _REQUIREDNAME\nreturn {value = 5}";
  // Returns no value and counts its own runs. require then answers true, and count stays 1 if the
  // chunk ran once.
  files["scripts/nil.lua"] = "count = (count or 0) + 1";
  // The question mark stands for the package name, so requiring x opens scripts/x.lua.
  EXPECT_EQ(Run("LUA_PATH = 'scripts/?.lua'"), "");
  EXPECT_EQ(Eval("require('x').value"), "5");
  EXPECT_EQ(Eval("loaded_as"), "x");
  int opens = mem_opens;
  EXPECT_EQ(Eval("require('x') == _LOADED.x"), "true");
  EXPECT_EQ(mem_opens, opens); // the stored result, no second read
  EXPECT_EQ(Eval("require('nil')"), "true");
  EXPECT_EQ(Eval("require('nil') and count"), "1");
  EXPECT_EQ(Error("require('none')"),
            "could not load package `none' from path `scripts/?.lua'");
  files["scripts/broken.lua"] = "x = = 1";
  // rfind with position 0 can match only at the start, which makes this a prefix test. What
  // follows in the message is left open.
  EXPECT_EQ(Error("require('broken')").rfind("error loading package `broken' (", 0), 0u);
  EXPECT_EQ(Run("LUA_PATH = 'a/?;scripts/?.lua;b/?'"), "");
  EXPECT_EQ(Eval("require('nil')"), "true");
  // This ruins the table of loaded packages for the rest of the state, so it has to come last.
  EXPECT_EQ(Run("_LOADED = 1"), "");
  EXPECT_EQ(Error("require('x')"), "`_LOADED' is not a table");
}

// --- coroutines ---------------------------------------------------------------------------

using CoroutineLib = LibTest;

TEST_F(CoroutineLib, StatusAndValues) {
  // co is declared before the assignment so that the function body can refer to it. The first
  // resume passes a = 1 and gets 2 from yield; the second makes yield return 5, and the body ends
  // with 10. Resuming after that returns false and a message, with no error raised.
  EXPECT_EQ(Run("local co\n"
                "co = coroutine.create(function(a)\n"
                "  assert(coroutine.status(co) == 'running')\n"
                "  local b = coroutine.yield(a + 1)\n"
                "  return b * 2\n"
                "end)\n"
                "assert(coroutine.status(co) == 'suspended')\n"
                "local ok, v = coroutine.resume(co, 1)\n"
                "assert(ok and v == 2 and coroutine.status(co) == 'suspended')\n"
                "ok, v = coroutine.resume(co, 5)\n"
                "assert(ok and v == 10 and coroutine.status(co) == 'dead')\n"
                "ok, v = coroutine.resume(co)\n"
                "assert(not ok and v == 'cannot resume dead coroutine')"),
            "");
}

TEST_F(CoroutineLib, Errors) {
  // print is a C function, and a coroutine body must be written in Lua.
  EXPECT_EQ(Error("coroutine.create(print)"),
            "bad argument #1 to `create' (Lua function expected)");
  EXPECT_EQ(Error("coroutine.resume(1)"), "bad argument #1 to `resume' (coroutine expected)");
  EXPECT_EQ(Error("coroutine.status({})"), "bad argument #1 to `status' (coroutine expected)");
  EXPECT_EQ(Eval("({coroutine.resume(coroutine.create(function() error('in', 0) end))})[2]"),
            "in");
  // wrap re-raises with the caller's position in front.
  EXPECT_EQ(Run("local f = coroutine.wrap(function() error('w', 0) end)\nf()"), "test:2: w");
  // The arguments of the first call become the parameters of the body.
  EXPECT_EQ(Eval("coroutine.wrap(function(a, b) return a .. b end)('x', 'y')"), "xy");
}

} // namespace
