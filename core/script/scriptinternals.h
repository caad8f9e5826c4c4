// The two interpreter records the native interface does not reach: the panic hook and the yield mark.
#pragma once

#include "core/script/lua/lua.h"

// Sets the hook the interpreter calls for an error outside any protected call, when none is set.
void ScriptInstallPanicHook(lua_State* L, lua_CFunction hook);
// True when the thread is a coroutine suspended in a yield (not at its base level, marked yielded).
bool ScriptIsYielded(lua_State* L);
// Nested native calls now active on the thread (a native entering the interpreter counts one);
// a yield is possible only at 0.
int ScriptNativeCallDepth(lua_State* L);
