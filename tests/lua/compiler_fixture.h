// Test fixture for the compiler and VM: a state with the libraries, helpers to lex, compile, list and dump.
#ifndef tests_lua_compiler_fixture_h
#define tests_lua_compiler_fixture_h

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/lua/lauxlib.h"
#include "core/script/lua/llex.h"
#include "core/script/lua/lobject.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/lua.h"
#include "core/script/lua/lualib.h"
#include "core/script/lua/lundump.h"

class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
    luaopen_base(L);
    luaopen_string(L);
    luaopen_table(L);
    luaopen_math(L);
    lua_settop(L, 0);
    // print collects into output, so twins can compare what scripts print
    lua_pushlightuserdata(L, &output);
    lua_pushcclosure(L, CapturePrint, 1);
    lua_setglobal(L, "print");
  }
  void TearDown() override {
    if (L) lua_close(L);
  }

  static void lua_setglobal(lua_State *L, const char *name) {
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
  }

  static int CapturePrint(lua_State *L) {
    std::string *out = static_cast<std::string *>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = lua_gettop(L);
    for (int i = 1; i <= n; i++) {
      if (i > 1) *out += '\t';
      lua_getglobal_tostring(L, i, out);
    }
    *out += '\n';
    return 0;
  }
  static void lua_getglobal_tostring(lua_State *L, int i, std::string *out) {
    lua_pushstring(L, "tostring");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    const char *s = lua_tostring(L, -1);
    *out += s ? std::string(s, lua_strlen(L, -1)) : "?";
    lua_pop(L, 1);
  }

  struct Bytes {
    const std::string *data;
    bool done;
  };
  static const char *ReadBytes(lua_State *, void *ud, size_t *size) {
    Bytes *b = static_cast<Bytes *>(ud);
    if (b->done || b->data->empty()) {
      *size = 0;
      return nullptr;
    }
    b->done = true;
    *size = b->data->size();
    return b->data->data();
  }
  // Feeds the bytes one at a time, to cross every block boundary of the stream.
  struct Trickle {
    const std::string *data;
    size_t pos;
  };
  static const char *ReadByteByByte(lua_State *, void *ud, size_t *size) {
    Trickle *t = static_cast<Trickle *>(ud);
    if (t->pos >= t->data->size()) {
      *size = 0;
      return nullptr;
    }
    *size = 1;
    return t->data->data() + t->pos++;
  }

  // Loads bytes (source or chunk) as lua_load does; on failure returns the message.
  int Load(const std::string &bytes, const char *name = "=test", std::string *error = nullptr) {
    Bytes b{&bytes, false};
    int status = lua_load(L, ReadBytes, &b, name);
    if (status != 0 && error) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
    if (status != 0) lua_pop(L, 1);
    return status;
  }

  // The load error of bytes ("" when they load).
  std::string LoadError(const std::string &bytes, const char *name = "=test") {
    std::string error;
    if (Load(bytes, name, &error) == 0) lua_pop(L, 1);
    return error;
  }

  // Loads and runs; returns "" or the error message.
  std::string Run(const std::string &bytes, const char *name = "=test") {
    std::string error;
    if (Load(bytes, name, &error) != 0) return error;
    if (lua_pcall(L, 0, 0, 0) != 0) {
      error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
      lua_pop(L, 1);
    }
    return error;
  }

  // Runs code and returns what it printed, or "error: ..." when it failed.
  std::string Printed(const std::string &code) {
    output.clear();
    std::string error = Run(code);
    return error.empty() ? output : "error: " + error;
  }

  const Proto *TopProto() { return clvalue(L->top - 1)->l.p; }

  // Listing of the function on top of the stack.
  std::string Listing() {
    std::string out;
    luaU_print(TopProto(), [](const char *line, void *ud) { *static_cast<std::string *>(ud) += std::string(line) + "\n"; },
               &out);
    return out;
  }

  // Compiles source and returns its listing (or the error).
  std::string Compile(const std::string &source) {
    std::string error;
    if (Load(source, "=test", &error) != 0) return "error: " + error;
    std::string out = Listing();
    lua_pop(L, 1);
    return out;
  }

  static int WriteBytes(lua_State *, const void *p, size_t size, void *ud) {
    static_cast<std::string *>(ud)->append(static_cast<const char *>(p), size);
    return 0;
  }

  // Dumps the function on top of the stack (flags as luaU_dumpx).
  std::string Dump(int flags = 0) {
    std::string out;
    luaU_dumpx(L, TopProto(), WriteBytes, &out, flags);
    return out;
  }

  // Compiles source to a chunk.
  std::string ChunkOf(const std::string &source, int flags = 0) {
    std::string error;
    if (Load(source, "=test", &error) != 0) {
      ADD_FAILURE() << error;
      return "";
    }
    std::string out = Dump(flags);
    lua_pop(L, 1);
    return out;
  }

  // Byte-wise widening to UTF-16LE with the byte-order mark.
  static std::string ToUtf16(const std::string &s) {
    std::string out = "\xFF\xFE";
    for (char c : s) {
      out += c;
      out += '\0';
    }
    return out;
  }

  lua_State *L = nullptr;
  std::string output;
};

#endif
