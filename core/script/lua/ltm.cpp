// Tag-method names and metamethod lookup, including the per-type rule for non-table values.
#include "core/script/lua/ltm.h"

#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"

const char *const luaT_typenames[] = {"nil",    "boolean",  "userdata", "number", "string",
                                      "table",  "function", "userdata", "thread", "wstring"};

void luaT_init(lua_State *L) {
  // The names must stand in TMS order because the enum value is the index: TM_EQ is 4, so
  // tmname[4] must be "__eq". The static_assert checks the count, not the order.
  static const char *const eventnames[] = {"__index", "__newindex", "__gc",  "__mode", "__eq",
                                           "__add",   "__sub",      "__mul", "__div",  "__pow",
                                           "__unm",   "__lt",       "__le",  "__concat", "__call"};
  static_assert(sizeof(eventnames) / sizeof(eventnames[0]) == TM_N);
  for (int i = 0; i < TM_N; i++) {
    G(L)->tmname[i] = luaS_new(L, eventnames[i]);
    luaS_fix(G(L)->tmname[i]);
  }
}

const TObject *luaT_gettm(Table *events, TMS event, TString *ename) {
  const TObject *tm = luaH_getstr(events, ename);
  if (ttisnil(tm)) {
    // A miss on a cached event sets its bit, 1 << 4 = 16 for TM_EQ, so fasttm can skip the lookup
    // until a script write to the table clears flags.
    if (event <= TM_EQ) events->flags |= static_cast<lu_byte>(1u << event);
    return NULL;
  }
  return tm;
}

const TObject *luaT_gettmbyobj(lua_State *L, const TObject *o, TMS event) {
  Table *mt;
  switch (ttype(o)) {
    case LUA_TTABLE: mt = hvalue(o)->metatable; break;
    case LUA_TUSERDATA: mt = uvalue(o)->uv.metatable; break;
    default:
      // Every other type answers with its per-type value itself, whatever the event.
      if (ttype(o) >= 0 && ttype(o) < NUM_TYPEMETA) return typemeta(L, ttype(o));
      return &luaO_nilobject;
  }
  // Absence comes back as the shared nil object, to be tested with ttisnil, whereas luaT_gettm
  // reports it as NULL.
  return mt ? luaH_getstr(mt, G(L)->tmname[event]) : &luaO_nilobject;
}
