// The two interpreter records the native interface does not reach: the panic hook and the yield mark.
// Kept apart because the interpreter's headers name their own string type TString.
#include "core/script/scriptinternals.h"

#include "core/script/lua/lstate.h"

void ScriptInstallPanicHook(lua_State* L, lua_CFunction hook)
{
  if (G(L)->panic == nullptr)
    G(L)->panic = hook;
}

bool ScriptIsYielded(lua_State* L)
{
  return L->ci != L->base_ci && (L->ci->state & CI_YIELD) != 0;
}

int ScriptNativeCallDepth(lua_State* L)
{
  return L->nCcalls;
}
