// Test fixture for the standard libraries: a state with base, string, table and math open.
#ifndef tests_lua_lib_fixture_h
#define tests_lua_lib_fixture_h

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "core/script/lua/lualib.h"

class LibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
    luaopen_base(L);
    luaopen_string(L);
    luaopen_table(L);
    luaopen_math(L);
    lua_settop(L, 0);
  }
  void TearDown() override {
    if (L) lua_close(L);
  }

  // Runs code; returns "" on success, else the error message.
  std::string Run(const std::string &code) {
    int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    std::string msg;
    if (status != 0) {
      const char *s = lua_tostring(L, -1);
      msg = s ? std::string(s, lua_strlen(L, -1)) : "(non-string error)";
      if (msg.empty()) msg = "(empty error)";
    }
    lua_settop(L, top);
    return msg;
  }

  // Runs "return <expr>" and gives its first result as bytes (tostring for non-strings).
  std::string Eval(const std::string &expr) {
    int top = lua_gettop(L);
    std::string code = "return " + expr;
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (status == 0) status = lua_pcall(L, 0, 1, 0);
    std::string out;
    if (status != 0) {
      const char *s = lua_tostring(L, -1);
      out = "error: " + std::string(s ? s : "?");
    } else if (lua_type(L, -1) == LUA_TSTRING) {
      out.assign(lua_tostring(L, -1), lua_strlen(L, -1));
    } else {
      lua_pushliteral(L, "tostring");
      lua_gettable(L, LUA_GLOBALSINDEX);
      lua_insert(L, -2);
      lua_call(L, 1, 1);
      const char *s = lua_tostring(L, -1);
      out = s ? std::string(s, lua_strlen(L, -1)) : "?";
    }
    lua_settop(L, top);
    return out;
  }

  // The error of running code, with the position prefix of the test chunk removed.
  std::string Error(const std::string &code) {
    std::string msg = Run(code);
    const std::string prefix = "test:";
    if (msg.compare(0, prefix.size(), prefix) == 0) {
      size_t colon = msg.find(": ", prefix.size());
      if (colon != std::string::npos) msg = msg.substr(colon + 2);
    }
    return msg;
  }

  void SetWide(const char *name, const std::vector<lua_WChar> &units) {
    lua_pushstring(L, name);
    lua_pushlwstring(L, units.data(), units.size());
    lua_settable(L, LUA_GLOBALSINDEX);
  }

  // Units of the wide string in global name; empty and a failure when it is not one.
  std::vector<lua_WChar> GetWide(const char *name) {
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::vector<lua_WChar> units;
    EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING) << name;
    if (lua_type(L, -1) == LUA_TWSTRING) {
      const lua_WChar *w = lua_towstring(L, -1);
      units.assign(w, w + lua_strlen(L, -1));
    }
    lua_pop(L, 1);
    return units;
  }

  lua_State *L = nullptr;
};

inline std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

#endif
