// The game-state functions scripts call: GetState, _SetState, QueryMuteGame, QueryRestartMode, QueryJumpToMenu.
#pragma once

struct lua_State;

// Installs the functions as globals of the state (the window script, once it exists).
void RegisterGameStateScriptFunctions(lua_State* L);
