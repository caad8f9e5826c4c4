// Native-side safety for script states: protected bodies, readable error values, run nesting, the yield test.
#pragma once

#include <utility>

#include "core/base/tstring.h"
#include "core/script/lua/lua.h"
#include "core/script/scriptinternals.h"

// A body run inside a protected call. Its frame holds the caller's nargs values at 1..nargs;
// whatever it leaves on its frame comes back as the results.
using TScriptBody = void (*)(lua_State* L, void* context);

// Runs body protected: the top nargs values become its arguments, its values come back adjusted
// to nresults (LUA_MULTRET keeps all). Returns 0, or the failure status with one error value
// on top in place of the results. errfunc is a stack index of a handler, 0 for none. Counts as
// a script run for the temporaries rule (see ScriptRunDepth). Never ends the process: a memory
// failure while setting up the call is reported as LUA_ERRMEM with the arguments dropped.
int ScriptProtectedCall(lua_State* L, int nargs, int nresults, TScriptBody body, void* context, int errfunc = 0);

// The same with any callable taking the state.
template <class F>
int ScriptProtect(lua_State* L, int nargs, int nresults, F&& body, int errfunc = 0)
{
  using Body = std::remove_reference_t<F>;
  return ScriptProtectedCall(
      L, nargs, nresults, [](lua_State* state, void* context) { (*static_cast<Body*>(context))(state); },
      const_cast<void*>(static_cast<const void*>(&body)), errfunc);
}

// Runs work that uses the native interface outside any protected call (a resume, a load that
// protects itself). A failure the interpreter could not hand to a protected call (memory, in
// practice) is logged and gives false; the stack is cut back to its height on entry.
bool ScriptGuarded(lua_State* L, void (*work)(lua_State* L, void* context), void* context);

template <class F>
bool ScriptGuard(lua_State* L, F&& work)
{
  using Work = std::remove_reference_t<F>;
  return ScriptGuarded(
      L, [](lua_State* state, void* context) { (*static_cast<Work*>(context))(state); },
      const_cast<void*>(static_cast<const void*>(&work)));
}

// Any stack value as text for a log line: strings and numbers as they read, wide strings in
// UTF-8, booleans and nil by name, everything else as "(table value)" and the like.
TString ScriptErrorText(lua_State* L, int index);

// Host script runs (protected calls and resumes made from native code) now active, process-wide.
// A native call made by a script is always inside one; when the count is back at or below the
// count at which something was handed to it, that native call has returned.
int ScriptRunDepth();

class TScriptRunScope {
 public:
  TScriptRunScope();
  ~TScriptRunScope();
  TScriptRunScope(const TScriptRunScope&) = delete;
  TScriptRunScope& operator=(const TScriptRunScope&) = delete;
};
