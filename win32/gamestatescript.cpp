// The game-state functions scripts call: GetState, _SetState, QueryMuteGame, QueryRestartMode, QueryJumpToMenu.
#include "win32/gamestatescript.h"

#include "core/base/tgamestate.h"
#include "core/base/tstring.h"
#include "core/script/lua/lua.h"

namespace {

// Strings convert as every bound function converts them: numbers become their text, anything
// else (nil, tables, a missing argument) the empty string.
TString ArgToString(lua_State* L, int index) {
  const char* text = lua_tostring(L, index);
  return TString(text != nullptr ? text : "");
}

int ScriptGetState(lua_State* L) {
  const TString name = ArgToString(L, 1);
  TGameState* state = GetGameState();
  const TString value = state != nullptr ? state->GetState(name) : TString();
  lua_pushlstring(L, value.CStr(), static_cast<size_t>(value.Length()));
  return 1;
}

int ScriptSetState(lua_State* L) {
  const TString name = ArgToString(L, 1);
  const TString value = ArgToString(L, 2);
  if (TGameState* state = GetGameState()) state->SetState(name, value);
  return 0;
}

int ScriptQueryMuteGame(lua_State* L) {
  TGameState* state = GetGameState();
  lua_pushboolean(L, state != nullptr && state->QueryMuteGame());
  return 1;
}

int ScriptQueryRestartMode(lua_State* L) {
  lua_pushboolean(L, QueryRestartMode());
  return 1;
}

int ScriptQueryJumpToMenu(lua_State* L) {
  lua_pushboolean(L, QueryJumpToMenu());
  return 1;
}

}  // namespace

void RegisterGameStateScriptFunctions(lua_State* L) {
  static const struct {
    const char* name;
    lua_CFunction function;
  } kFunctions[] = {
      {"GetState", ScriptGetState},
      {"_SetState", ScriptSetState},
      {"QueryMuteGame", ScriptQueryMuteGame},
      {"QueryRestartMode", ScriptQueryRestartMode},
      {"QueryJumpToMenu", ScriptQueryJumpToMenu},
  };
  for (const auto& entry : kFunctions) {
    lua_pushstring(L, entry.name);
    lua_pushcclosure(L, entry.function, 0);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
}
