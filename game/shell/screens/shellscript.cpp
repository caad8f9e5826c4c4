// Script text and bound functions of the game's screens.
#include "game/shell/screens/shellscript.h"

#include <cstdio>
#include <map>
#include <string>

#include "core/base/debuglog.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/tluafunction.h"
#include "core/ui/tmessage.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"

namespace {

// Tests only: the screens' text reaches RunShellText from a dozen screens with no object in hand.
TShellTextWatch gWatch;

struct TBinding {
  lua_State* state;
  TWindow* owner;
};
// Global name -> the window its function is bound to now.
std::map<std::string, TBinding>& Bindings() {
  static std::map<std::string, TBinding> bindings;
  return bindings;
}

int GoneStub(lua_State* L) {
  // Upvalue 1: the name; upvalue 2: whether it was logged already.
  if (!lua_toboolean(L, lua_upvalueindex(2))) {
    DebugLog("%s: its screen is gone; the call does nothing", lua_tostring(L, lua_upvalueindex(1)));
    lua_pushboolean(L, 1);
    lua_replace(L, lua_upvalueindex(2));
  }
  return 0;
}

}  // namespace

TWindowScript* ShellWindowScript() {
  TWindowManager* manager = GetWindowManager();
  return manager ? manager->GetWindowScript() : nullptr;
}

lua_State* ShellScriptState() {
  TWindowScript* script = ShellWindowScript();
  return script ? script->GetState() : nullptr;
}

void SetShellTextWatch(TShellTextWatch watch) { gWatch = std::move(watch); }

void RunShellText(const TString& text) {
  if (gWatch.seen) gWatch.seen(text);
  if (!gWatch.run) return;
  TWindowScript* script = ShellWindowScript();
  if (!script) return;
  lua_State* L = script->GetState();
  // A screen script parked on its messages takes the text as a command of its own: run from the
  // script's coroutine as a script function, a text that opens a dialog (DoModal) can wait in it.
  const bool parked = script->IsSuspended() && script->GetWaitState() == TWindowScript::kWaitMessage;
  // Called from native code that the screen script's coroutine is running (a button's command
  // calling a native function), a text that waits could not yield through that native call: it
  // waits in the command queue, which the screens' message wait runs before it waits again.
  lua_Debug frame;
  const bool inside = L && !script->IsSuspended() && script->GetWaitState() == TWindowScript::kWaitOther &&
                      lua_getstack(L, 0, &frame) != 0;
  if (L && (parked || inside)) {
    if (luaL_loadbuffer(L, text.CStr(), static_cast<size_t>(text.Length()), "=native screen text") != 0) {
      DebugLog("screen text does not compile: %s (%s)", lua_tostring(L, -1), text.CStr());
      lua_pop(L, 1);
      return;
    }
    script->QueueMessage(nullptr, std::make_unique<TLuaFunction>(L));
    return;
  }
  script->DoLuaString(text);
}

void BindWindowFunction(lua_State* L, const char* name, lua_CFunction function, TWindow* owner) {
  if (!L) return;
  lua_pushstring(L, name);
  lua_pushlightuserdata(L, owner);
  lua_pushcclosure(L, function, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  Bindings()[name] = TBinding{L, owner};
}

void BindWindowFunctions(TWindow* owner, std::initializer_list<SWindowFunction> functions) {
  lua_State* L = ShellScriptState();
  for (const SWindowFunction& f : functions) BindWindowFunction(L, f.name, f.function, owner);
}

void UnbindWindowFunctions(TWindow* owner) {
  auto& bindings = Bindings();
  for (auto it = bindings.begin(); it != bindings.end();) {
    if (it->second.owner != owner) {
      ++it;
      continue;
    }
    // A state that went before the window (a test's, or at shut-down) has nothing to mend.
    if (lua_State* L = it->second.state; L == ShellScriptState()) {
      lua_pushstring(L, it->first.c_str());
      lua_pushstring(L, it->first.c_str());
      lua_pushboolean(L, 0);
      lua_pushcclosure(L, GoneStub, 2);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
    it = bindings.erase(it);
  }
}

TString ScriptStringLiteral(const TString& text) {
  std::string out = "'";
  const char* bytes = text.CStr();
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 32 || c >= 127 || c == '\'' || c == '\\' || c == '"') {
      // Always three digits, so a digit that follows cannot join the escape.
      char buffer[6];
      std::snprintf(buffer, sizeof buffer, "\\%03u", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "'";
  return TString(out.c_str(), static_cast<int>(out.size()));
}
