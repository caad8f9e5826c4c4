// Test switch that makes every allocation of an interpreter fail, to drive out-of-memory paths.
#pragma once

#include "core/script/lua/lua.h"

void SetAllocationsFail(lua_State* L, bool fail);
