// A handle on a script function that native code calls later (a button's command, a callback).
#include "core/script/tluafunction.h"

#include "core/script/scriptprotect.h"

int TLuaFunction::CallWithAlert()
{
  PushObject();
  if (!lua_isfunction(state_, -1)) {
    lua_pop(state_, 1);
    return -1;
  }
  // The handler goes right below the function, not to the bottom of the caller's frame: moving
  // it to index 1 would shift the caller's own values, and restoring the height would then
  // drop one of them.
  int status = 0;
  const int outer = ScriptProtect(state_, 1, 2, [&status](lua_State* L) {
    lua_pushliteral(L, "_ALERT");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_insert(L, 1);
    status = lua_pcall(L, 0, 1, 1);
  });
  return outer != 0 ? outer : status;
}
