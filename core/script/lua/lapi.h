// Helpers of the native interface shared with the rest of the core.
#ifndef lapi_h
#define lapi_h

#include "core/script/lua/lobject.h"

// Pushes a copy of o (the stack grows when needed).
void luaA_pushobject(lua_State *L, const TObject *o);
// The value at a stack or pseudo-index; null when the index holds no value.
TObject *luaA_index(lua_State *L, int idx);
// The entries of the table at idx present from 1 on, up to the first nil (0 for a non-table).
int luaA_countfromone(lua_State *L, int idx);
// The narrow text at idx and its length (a number is converted in place, as lua_tostring does);
// null, with *len untouched, for any other value. One index lookup instead of two.
const char *luaA_tolstring(lua_State *L, int idx, size_t *len);

#endif
