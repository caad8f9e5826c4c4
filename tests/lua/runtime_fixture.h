// Test fixture for the language runtime: a bare state (no libraries) driven through the native interface.
#ifndef tests_lua_runtime_fixture_h
#define tests_lua_runtime_fixture_h

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/lua/lstate.h"
#include "core/script/lua/lua.h"

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L) lua_close(L);
  }

  std::vector<lua_WChar> W(const char *s) {
    std::vector<lua_WChar> w;
    for (; *s; s++) w.push_back(static_cast<unsigned char>(*s));
    return w;
  }
  void PushW(const char *s) {
    auto w = W(s);
    lua_pushlwstring(L, w.data(), w.size());
  }
  // Sets t[k] = v raw for the table at idx (absolute index), with string key k.
  void RawSetField(int idx, const char *k) {
    lua_pushstring(L, k);
    lua_insert(L, -2);
    lua_rawset(L, idx);
  }
  std::string ToStr(int idx) {
    const char *s = lua_tostring(L, idx);
    return s ? std::string(s, lua_strlen(L, idx)) : std::string("(null)");
  }

  lua_State *L = nullptr;
};

#endif
