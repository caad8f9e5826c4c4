// The platform's script functions: GetConfig, IsEnabled, GetTimer and StringToClipboard.
#pragma once

struct lua_State;

void RegisterPlatformScriptFunctions(lua_State* L);
