// String interning for narrow and wide strings, and userdata creation.
#ifndef lstring_h
#define lstring_h

#include <cstring>

#include "core/script/lua/lobject.h"
#include "core/script/lua/lstate.h"

#define sizestring(l) (sizeof(union TString) + ((lu_mem)(l) + 1) * sizeof(char))
#define sizewstring(l) (sizeof(union TString) + ((lu_mem)(l) + 1) * sizeof(lua_WChar))
#define sizeudata(l) (sizeof(union Udata) + (lu_mem)(l))
// Allocated size of a userdata: a boxed pointer (odd length) holds one pointer.
#define sizeudataobj(u) sizeudata(((u)->uv.len & 1) ? sizeof(void *) : (u)->uv.len)

// Size of a string object of either kind.
#define sizeanystring(ts) \
  ((ts)->tsv.tt == LUA_TWSTRING ? sizewstring((ts)->tsv.len) : sizestring((ts)->tsv.len))

#define luaS_new(L, s) (luaS_newlstr(L, s, strlen(s)))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))

// Fixed objects are never collected (reserved words, event names, the memory message).
#define FIXEDBIT 4
#define luaS_fix(s) ((s)->tsv.marked |= (1 << FIXEDBIT))

void luaS_resize(lua_State *L, int newsize);
Udata *luaS_newudata(lua_State *L, size_t s);
void luaS_freeall(lua_State *L);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);
TString *luaS_newlwstr(lua_State *L, const lua_WChar *str, size_t l);
// Zero-terminated wide text.
TString *luaS_newwstr(lua_State *L, const lua_WChar *str);
size_t luaS_wstrlen(const lua_WChar *s);

// Hashes as the intern table uses them (exposed for tests and the loader).
lu_hash luaS_hash(const char *str, size_t l);
lu_hash luaS_whash(const lua_WChar *str, size_t l);

#endif
