// Tests of the auxiliary library: wide buffers, wide argument checks, loading files, running
// text with errors sent to "_ALERT", argument error texts.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "lib_fixture.h"

namespace {

using AuxLib = LibTest;

// Units go in through b's own storage, which spills to the Lua stack when full. After 300 units
// the level and the stack height must both be 1: one piece has spilled and the rest still waits in
// b.
TEST_F(AuxLib, WideBufferFlushesOnceForThreeHundredUnits) {
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  std::vector<lua_WChar> units(300);
  // The values run from 0x100 to 0x22B, so every unit has a nonzero high byte and a path that
  // narrowed them would fail the comparison below.
  for (int i = 0; i < 300; i++) units[i] = static_cast<lua_WChar>(0x100 + i);
  luaL_addlwstring(&b, units.data(), units.size());
  EXPECT_EQ(b.level, 1);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  // Joins the spilled piece with the waiting units and leaves one string in place of the piece, so
  // the height stays 1.
  luaL_pushresult(&b);
  ASSERT_EQ(lua_gettop(L), 1);
  ASSERT_EQ(lua_type(L, -1), LUA_TWSTRING);
  ASSERT_EQ(lua_strlen(L, -1), 300u);
  // The pointer refers to storage of the Lua string, so the comparison has to come before
  // lua_settop drops that string.
  const lua_WChar *w = lua_towstring(L, -1);
  EXPECT_TRUE(std::equal(units.begin(), units.end(), w));
  lua_settop(L, 0);

  luaL_wbuffinit(L, &b);
  luaL_pushresult(&b);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING); // an empty wide buffer is still wide
  EXPECT_EQ(lua_strlen(L, -1), 0u);
  lua_settop(L, 0);
}

TEST_F(AuxLib, NarrowBufferJoinsManyPieces) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  std::string expected;
  for (int i = 0; i < 3000; i++) {
    std::string piece = std::to_string(i) + ",";
    expected += piece;
    if (i % 3 == 0) {
      // luaL_addvalue takes its piece from the stack top, above the pieces the buffer keeps there.
      // Every third number goes this way, the others through luaL_addstring, so both paths
      // interleave.
      lua_pushstring(L, piece.c_str());
      luaL_addvalue(&b);
    } else {
      luaL_addstring(&b, piece.c_str());
    }
    // Each spilled piece occupies a stack slot. The bound holds only if the buffer merges pieces
    // as they pile up.
    ASSERT_LT(lua_gettop(L), 2 * LUA_MINSTACK);
  }
  luaL_pushresult(&b);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(std::string(lua_tostring(L, -1), lua_strlen(L, -1)), expected);
  lua_settop(L, 0);
}

// The check replaces the number in slot 1 with its wide text. That slot then keeps the string
// behind w alive, which is why the type is tested on the stack as well.
TEST_F(AuxLib, CheckLwstringConvertsNumbersInPlace) {
  lua_pushnumber(L, 12);
  size_t len = 0;
  const lua_WChar *w = luaL_checklwstring(L, 1, &len);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(w[0], '1');
  EXPECT_EQ(w[1], '2');
  EXPECT_EQ(lua_type(L, 1), LUA_TWSTRING);
  lua_settop(L, 0);
}

// A failed check raises a Lua error and does not return here. The null length pointer says that
// the length is not wanted.
int check_wide_arg(lua_State *L) {
  luaL_checklwstring(L, 1, nullptr);
  return 0;
}

TEST_F(AuxLib, ArgumentErrorTexts) {
  lua_register(L, "needwide", check_wide_arg);
  EXPECT_EQ(Error("needwide('narrow')"), "bad argument #1 to `needwide' (wstring expected, got string)");
  EXPECT_EQ(Error("string.rep()"), "bad argument #1 to `rep' (string expected, got no value)");
  // In a method call self is not counted: the missing count is argument 2 of the C function but is
  // reported as #1.
  EXPECT_EQ(Error("local s = 'x'\ns:rep()"), "bad argument #1 to `rep' (number expected, got no value)");
  // Here the bad value is self, so the text names no argument number.
  EXPECT_EQ(Error("local s = {rep = string.rep}\ns:rep(1)"),
            "calling `rep' on bad self (string expected, got table)");
}

// A C function registered by name gets nothing but the state, so the target string is reached
// through this pointer. It must be set whenever record_alert can run.
std::string *alerted = nullptr;

int record_alert(lua_State *L) {
  *alerted = lua_tostring(L, 1) ? lua_tostring(L, 1) : "(none)";
  return 0;
}

TEST_F(AuxLib, DostringSendsFailuresToAlert) {
  std::string seen;
  alerted = &seen;
  lua_register(L, "_ALERT", record_alert);
  EXPECT_EQ(lua_dostring(L, "x = = 1"), LUA_ERRSYNTAX);
  EXPECT_NE(seen.find("x = = 1"), std::string::npos); // the text is its own chunk name
  seen.clear();
  // Level 0 keeps the position out, so the alert text is exactly the message.
  EXPECT_EQ(lua_dostring(L, "error('run', 0)"), LUA_ERRRUN);
  EXPECT_EQ(seen, "run");
  EXPECT_EQ(lua_dostring(L, "y = 5"), 0);
  // Neither the two failures nor the successful run may leave anything behind.
  EXPECT_EQ(lua_gettop(L), 0);
  const char text[] = "return 1, 2";
  // The size leaves out the terminating zero, and the leading "=" makes Lua use the rest as the
  // chunk name unchanged.
  EXPECT_EQ(lua_dobuffer(L, text, sizeof(text) - 1, "=buf"), 0);
  EXPECT_EQ(lua_gettop(L), 2); // all results stay
  lua_settop(L, 0);
  // The state lives on until TearDown, while seen ends with this function.
  alerted = nullptr;
}

TEST_F(AuxLib, DostringWithoutAlertWritesStandardError) {
  // Clearing the global forces the fallback to standard error.
  lua_pushliteral(L, "_ALERT");
  lua_pushnil(L);
  lua_settable(L, LUA_GLOBALSINDEX);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lua_dostring(L, "error({}, 0)"), LUA_ERRRUN);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "(error object is not a string)\n");
  EXPECT_EQ(lua_gettop(L), 0);
}

// Owns one file on disk: the constructor creates and fills it, the destructor removes it. The
// object must outlive the load that uses path().
class TempFile {
 public:
  explicit TempFile(const std::string &content) {
    // mkstemp overwrites the six X characters in place, so the template is a writable array and
    // path_ is copied after the call.
    char tmpl[] = "/tmp/mg_lua_XXXXXX";
    int fd = mkstemp(tmpl);
    path_ = tmpl;
    if (fd >= 0) {
      ssize_t written = write(fd, content.data(), content.size());
      (void)written;
      close(fd);
    }
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(AuxLib, LoadfileFromDisk) {
  TempFile plain("return 'plain'");
  ASSERT_EQ(luaL_loadfile(L, plain.path().c_str()), 0);
  lua_call(L, 0, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "plain");
  lua_settop(L, 0);

  // 0xff 0xfe is the little-endian UTF-16 mark. Each ASCII character then takes two bytes, low
  // byte first, so the 12 characters make 26 bytes.
  std::string utf16 = Bytes({0xff, 0xfe});
  for (char c : std::string("return 7 * 6")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  TempFile wide(utf16);
  ASSERT_EQ(luaL_loadfile(L, wide.path().c_str()), 0);
  lua_call(L, 0, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_settop(L, 0);

  EXPECT_EQ(luaL_loadfile(L, "/nonexistent/dir/x.lua"), LUA_ERRFILE);
  EXPECT_STREQ(lua_tostring(L, -1), "cannot read /nonexistent/dir/x.lua: No such file or directory");
  // A failed load leaves just its message on the stack, with no function beneath it.
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
}

TEST_F(AuxLib, LoadfileOfPrecompiledChunk) {
  ASSERT_EQ(Run("chunk = string.dump(function() return 'compiled' end)"), "");
  lua_pushliteral(L, "chunk");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // Bytecode contains zero bytes, so the length is passed explicitly. The copy is made before
  // lua_settop releases the Lua string.
  TempFile bin(std::string(lua_tostring(L, -1), lua_strlen(L, -1)));
  lua_settop(L, 0);
  ASSERT_EQ(luaL_loadfile(L, bin.path().c_str()), 0);
  lua_call(L, 0, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "compiled");
  lua_settop(L, 0);
}

TEST_F(AuxLib, ErrorPositions) {
  EXPECT_EQ(Run("\n\nstring.rep()"), "test:3: bad argument #1 to `rep' (string expected, got no value)");
  lua_pushcfunction(L, [](lua_State *L) { return luaL_error(L, "from %s %d", "native", 5); });
  EXPECT_NE(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "from native 5"); // no script position to report
  lua_settop(L, 0);
}

} // namespace
