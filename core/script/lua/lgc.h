// Garbage collector: stop-the-world mark and sweep with weak tables and userdata finalisers.
#ifndef lgc_h
#define lgc_h

#include "core/script/lua/lobject.h"

// Allocation-point check: collect when the bytes in use reached the threshold
// (or always, in the stress build used by the tests). A collection may run finalisers
// and resize stacks: callers reload stack pointers afterwards.
#ifdef MG_LUA_GC_STRESS
#define luaC_checkGC(L) { luaC_collectgarbage(L); }
#else
#define luaC_checkGC(L) { if (G(L)->nblocks >= G(L)->GCthreshold) luaC_collectgarbage(L); }
#endif

size_t luaC_separateudata(lua_State *L);
void luaC_callGCTM(lua_State *L);
void luaC_sweep(lua_State *L, int all);
void luaC_collectgarbage(lua_State *L);
void luaC_link(lua_State *L, GCObject *o, lu_byte tt);

#endif
