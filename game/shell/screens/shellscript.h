// The screens' way to the window script: script text run on it, global functions bound to the
// window that registered them, and the stubs left behind when that window goes.
#pragma once

#include <functional>
#include <initializer_list>

#include "core/base/tstring.h"
#include "core/script/lua/lua.h"

class TWindow;
class TWindowScript;

// The window manager's window script, or null.
TWindowScript* ShellWindowScript();
lua_State* ShellScriptState();

// Runs script text on the window script. Tests may watch every text (and keep it from running).
void RunShellText(const TString& text);
struct TShellTextWatch {
  std::function<void(const TString& text)> seen;
  bool run = true;
};
void SetShellTextWatch(TShellTextWatch watch);

// A script global bound to one window: the function finds its owner as upvalue 1
// (BoundOwner). Registering again for another window rebinds the name.
void BindWindowFunction(lua_State* L, const char* name, lua_CFunction function, TWindow* owner);
template <class T>
T* BoundOwner(lua_State* L) {
  return static_cast<T*>(lua_touserdata(L, lua_upvalueindex(1)));
}
// A screen's script globals as one list, each bound to owner on the window script.
struct SWindowFunction {
  const char* name;
  lua_CFunction function;
};
void BindWindowFunctions(TWindow* owner, std::initializer_list<SWindowFunction> functions);
// Called by a window as it goes: every global still bound to it becomes a stub that does
// nothing but say once in the log that its screen is gone.
void UnbindWindowFunctions(TWindow* owner);

// A text as a script string literal: quoted, with every quote, backslash and every byte below 32
// or from 127 written as a decimal escape, so it reads back as the same bytes and runs nothing.
TString ScriptStringLiteral(const TString& text);
