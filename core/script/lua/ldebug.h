// Debug information, runtime error messages and the verifier for loaded code.
#ifndef ldebug_h
#define ldebug_h

#include "core/script/lua/lobject.h"

#define pcRel(pc, p) (cast(int, (pc) - (p)->code) - 1)
// Source line of instruction pc (0 without line information).
inline int luaG_getline(const Proto *f, int pc) { return (f->lineinfo && pc < f->sizelineinfo) ? f->lineinfo[pc] : 0; }
#define resethookcount(L) (L->hookcount = L->basehookcount)

void luaG_inithooks(lua_State *L);
[[noreturn]] void luaG_typeerror(lua_State *L, const TObject *o, const char *opname);
[[noreturn]] void luaG_concaterror(lua_State *L, StkId p1, StkId p2);
[[noreturn]] void luaG_aritherror(lua_State *L, const TObject *p1, const TObject *p2);
[[noreturn]] int luaG_ordererror(lua_State *L, const TObject *p1, const TObject *p2);
[[noreturn]] void luaG_runerror(lua_State *L, const char *fmt, ...);
[[noreturn]] void luaG_errormsg(lua_State *L);
int luaG_checkcode(const Proto *pt);

// Hooks (kept from the 5.0 debug interface for the runtime's call machinery).
int lua_sethook(lua_State *L, lua_Hook func, int mask, int count);
lua_Hook lua_gethook(lua_State *L);
int lua_gethookmask(lua_State *L);
int lua_gethookcount(lua_State *L);
const char *lua_getlocal(lua_State *L, const lua_Debug *ar, int n);
const char *lua_setlocal(lua_State *L, const lua_Debug *ar, int n);

#endif
