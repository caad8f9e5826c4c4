// Closures, upvalue cells and function prototypes.
#ifndef lfunc_h
#define lfunc_h

#include "core/script/lua/lobject.h"

// Sizes closure blocks and declares the functions that create, share, close and free closures,
// cells and prototypes. The struct already holds one array element, so n = 3 adds two.
#define sizeCclosure(n) (sizeof(CClosure) + sizeof(TObject) * ((lu_mem)(n)-1))
#define sizeLclosure(n) (sizeof(LClosure) + sizeof(UpVal *) * ((lu_mem)(n)-1))

Proto *luaF_newproto(lua_State *L);
Closure *luaF_newCclosure(lua_State *L, int nelems);
Closure *luaF_newLclosure(lua_State *L, int nelems, TObject *e);
UpVal *luaF_findupval(lua_State *L, StkId level);
void luaF_close(lua_State *L, StkId level);
void luaF_freeproto(lua_State *L, Proto *f);
void luaF_freeclosure(lua_State *L, Closure *c);
// Returns NULL when no such local is active.
const char *luaF_getlocalname(const Proto *func, int local_number, int pc);

#endif
