// Tag methods: event names and metamethod lookup (per-type rule for values other than tables and userdata).
#ifndef ltm_h
#define ltm_h

#include "core/script/lua/lobject.h"

// Event order matters: the first five are cached in Table::flags.
enum TMS {
  TM_INDEX,
  TM_NEWINDEX,
  TM_GC,
  TM_MODE,
  TM_EQ, // last event with the fast cache
  TM_ADD,
  TM_SUB,
  TM_MUL,
  TM_DIV,
  TM_POW,
  TM_UNM,
  TM_LT,
  TM_LE,
  TM_CONCAT,
  TM_CALL,
  TM_N // number of events
};

#define gfasttm(g, et, e) \
  (((et) == NULL) ? NULL : ((et)->flags & (1u << (e))) ? NULL : luaT_gettm(et, e, (g)->tmname[e]))

#define fasttm(l, et, e) gfasttm(G(l), et, e)

// Raw entry of an event in a metatable; null when absent (and for events 0..4 sets the cache bit).
const TObject *luaT_gettm(Table *events, TMS event, TString *ename);
// Metamethod of a value: the metatable's entry for tables and userdata, the per-type value otherwise.
const TObject *luaT_gettmbyobj(lua_State *L, const TObject *o, TMS event);
void luaT_init(lua_State *L);

// Type names by tag 0..9 ("wstring" for tag 9).
extern const char *const luaT_typenames[];

#endif
