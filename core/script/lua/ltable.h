// Tables: array part, chained hash part with main positions, rehash and traversal.
#ifndef ltable_h
#define ltable_h

#include "core/script/lua/lobject.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)
#define gnext(n) ((n)->next)

#define key2tval(n) (&(n)->i_key)

// Largest integer key that may live in the array part (2^24).
#define MAXARRAYKEY (1 << 24)
// Largest log2 of the hash part (2^24 slots).
#define MAXHBITS 24

const TObject *luaH_getnum(Table *t, int key);
TObject *luaH_setnum(lua_State *L, Table *t, int key);
const TObject *luaH_getstr(Table *t, TString *key);
const TObject *luaH_getwstr(Table *t, TString *key);
const TObject *luaH_get(Table *t, const TObject *key);
TObject *luaH_set(lua_State *L, Table *t, const TObject *key);
Table *luaH_new(lua_State *L, int narray, int lnhash);
void luaH_free(lua_State *L, Table *t);
int luaH_next(lua_State *L, Table *t, StkId key);

Node *luaH_mainposition(const Table *t, const TObject *key);

#endif
