// Shared by the fuzz targets: runs a loaded function under an instruction and memory budget.
#ifndef tests_fuzz_fuzz_budget_h
#define tests_fuzz_fuzz_budget_h

#include "core/script/lua/ldebug.h"
#include "core/script/lua/lua.h"

namespace fuzzbudget {

inline int &steps() {
  static int n = 0;
  return n;
}

// Called for every instruction: a fuzzed program may loop or double a string forever.
inline void hook(lua_State *L, lua_Debug *) {
  if (++steps() > 20000 || lua_getgccount(L) > 64 * 1024) {
    lua_pushstring(L, "budget");
    lua_error(L);
  }
}

// Calls the function on top of the stack; errors are expected and ignored.
inline void run(lua_State *L) {
  steps() = 0;
  lua_sethook(L, hook, LUA_MASKCOUNT, 1);
  lua_pcall(L, 0, 0, 0);
  lua_sethook(L, nullptr, 0, 0);
}

}  // namespace fuzzbudget

#endif
