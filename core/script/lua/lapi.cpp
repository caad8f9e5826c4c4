// The native interface: moving values between native code and a thread's stack, tables, calls and the collector.
#include "core/script/lua/lapi.h"

#include <cmath>
#include <cstring>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/ldo.h"
#include "core/script/lua/lfunc.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "core/script/lua/ltm.h"
#include "core/script/lua/lvm.h"

namespace {

// Every push first makes sure there is a slot: past the frame's top the stack grows
// by what is needed, so native code may push beyond its guaranteed slots.
inline void pushslot(lua_State *L) {
  if (L->top >= L->ci->top) luaD_checkstack(L, 1);
}

inline void incrtop(lua_State *L) { L->top++; }

// Resolves the three kinds of negative index. Those above LUA_REGISTRYINDEX count back from the
// top, and null is returned if they fall below the frame's base. Those below LUA_REFINDEXBASE read
// integer keys of the registry, so LUA_REFINDEXBASE - 5 reads registry[5]. The ones between name
// the registry, the globals or an upvalue of the running native function.
TObject *negindex(lua_State *L, int idx) {
  if (idx > LUA_REGISTRYINDEX) {
    StkId o = L->top + idx;
    return o >= L->base ? o : NULL;
  }
  if (idx < LUA_REFINDEXBASE) {
    long long n = static_cast<long long>(LUA_REFINDEXBASE) - idx;
    // The shared nil object stands for a missing registry slot, so a result from this branch must
    // never be written through; lua_replace refuses these indices for that reason.
    if (!ttistable(registry(L)) || n > INT_MAX) return const_cast<TObject *>(&luaO_nilobject);
    return const_cast<TObject *>(luaH_getnum(hvalue(registry(L)), static_cast<int>(n)));
  }
  switch (idx) {
    case LUA_REGISTRYINDEX: return registry(L);
    case LUA_GLOBALSINDEX: return gt(L);
    default: {
      // The running function sits in the slot just below the frame's base. Only a native closure
      // has upvalues reachable by index, so anything else there gives null.
      const TObject *fo = L->base - 1;
      if (!ttisfunction(fo) || !clvalue(fo)->c.isC) return NULL;
      Closure *func = clvalue(fo);
      // Upvalues count down from the globals index: LUA_GLOBALSINDEX - 1 gives n = 1 and so
      // upvalue[0]. An n past the closure's count gives null.
      int n = LUA_GLOBALSINDEX - idx;
      return n <= func->c.nupvalues ? &func->c.upvalue[n - 1] : NULL;
    }
  }
}

// Converts a number in place to a narrow string.
bool tostring_inplace(lua_State *L, TObject *o) {
  if (!ttisnumber(o)) return false;
  char s[LUAI_MAXNUMBER2STR];
  int len = luaO_number2str(nvalue(o), s);
  setsvalue(o, luaS_newlstr(L, s, static_cast<size_t>(len)));
  return true;
}

// Converts a number in place to a wide string with the same characters.
bool towstring_inplace(lua_State *L, TObject *o) {
  if (!ttisnumber(o)) return false;
  char s[LUAI_MAXNUMBER2STR];
  int len = luaO_number2str(nvalue(o), s);
  lua_WChar w[LUAI_MAXNUMBER2STR];
  // Going through unsigned char keeps a char with its high bit set from being sign-extended into a
  // different wide character.
  for (int i = 0; i < len; i++) w[i] = static_cast<unsigned char>(s[i]);
  setwsvalue(o, luaS_newlwstr(L, w, static_cast<size_t>(len)));
  return true;
}

// Reads a number, or a narrow or wide string that parses as one, without changing the object,
// unlike the in-place conversions to strings.
bool tonumber_any(const TObject *o, lua_Number *n) {
  switch (ttype(o)) {
    case LUA_TNUMBER: *n = nvalue(o); return true;
    case LUA_TSTRING: return luaO_str2d(svalue(o), n) != 0;
    case LUA_TWSTRING: return luaO_wstr2d(wsvalue(o), n) != 0;
    default: return false;
  }
}

// Tables and full userdata carry their own metatable; every other type shares one per type tag.
// Null means there is none, or the tag lies outside the per-type array.
Table *metatableof(lua_State *L, const TObject *o) {
  switch (ttype(o)) {
    case LUA_TTABLE: return hvalue(o)->metatable;
    case LUA_TUSERDATA: return uvalue(o)->uv.metatable;
    default: {
      if (ttype(o) < 0 || ttype(o) >= NUM_TYPEMETA) return NULL;
      const TObject *mt = typemeta(L, ttype(o));
      return ttistable(mt) ? hvalue(mt) : NULL;
    }
  }
}

} // namespace

namespace {

// The common case, a positive index into the frame, inline in every entry point here.
inline TObject *index2adr(lua_State *L, int idx) {
  // Null means no value at that index: 0, or a position at or above the top. The callers here test
  // for it, so a bad index yields nil, 0 or no effect. A stack address must not be kept across
  // anything that can grow the stack, since growing may move it.
  if (idx > 0) {
    StkId o = L->base + (idx - 1);
    return o < L->top ? o : NULL;
  }
  if (idx == 0) return NULL;
  return negindex(L, idx);
}

} // namespace

TObject *luaA_index(lua_State *L, int idx) { return index2adr(L, idx); }

void luaA_pushobject(lua_State *L, const TObject *o) {
  pushslot(L);
  setobj2s(L->top, o);
  incrtop(L);
}

// ---- basic stack manipulation ----

int lua_checkstack(lua_State *L, int size) {
  // A negative size counts as 0. The limit applies to the whole frame, slots in use plus those
  // asked for, and going over it returns 0 with nothing changed. Raising the frame's top
  // afterwards lets the pushes that follow skip the slow path in pushslot.
  if (size < 0) size = 0;
  if ((L->top - L->base) + size > LUA_MAXCSTACK) return 0;
  luaD_checkstack(L, size);
  if (L->ci->top < L->top + size) L->ci->top = L->top + size;
  return 1;
}

void lua_xmove(lua_State *from, lua_State *to, int n) {
  if (from == to || n <= 0) return;
  // The source top drops first, so the values to copy are the n slots just above it. Copying
  // upward keeps their order on the other thread.
  from->top -= n;
  for (int i = 0; i < n; i++) {
    pushslot(to);
    setobj2s(to->top, from->top + i);
    incrtop(to);
  }
}

lua_State *lua_newthread(lua_State *L) {
  // Collecting before creation means no collection is started here between making the thread and
  // anchoring it in its stack slot.
  luaC_checkGC(L);
  pushslot(L);
  lua_State *L1 = luaE_newthread(L);
  setthvalue(L->top, L1);
  incrtop(L);
  return L1;
}

int lua_gettop(lua_State *L) { return static_cast<int>(L->top - L->base); }

// A target above the present top fills the new slots with nil. Negative values count from the top:
// -1 changes nothing, -2 pops one value, and going below the base empties the frame. The loop
// works out base + idx anew each time because pushslot may move the stack.
void lua_settop(lua_State *L, int idx) {
  if (idx >= 0) {
    while (L->top < L->base + idx) {
      pushslot(L);
      setnilvalue(L->top++);
    }
    L->top = L->base + idx;
  } else {
    StkId nt = L->top + idx + 1;
    L->top = nt < L->base ? L->base : nt;
  }
}

void lua_remove(lua_State *L, int idx) {
  StkId p = index2adr(L, idx);
  if (p == NULL || p >= L->top) return;
  while (++p < L->top) setobjs2s(p - 1, p);
  L->top--;
}

// Moves the top value down to idx, using the free slot at the top as scratch. With a, b, c and idx
// 1, shifting leaves a, a, b, c, and copying the scratch slot to position 1 gives c, a, b.
void lua_insert(lua_State *L, int idx) {
  StkId p = index2adr(L, idx);
  if (p == NULL || p >= L->top) return;
  for (StkId q = L->top; q > p; q--) setobjs2s(q, q - 1);
  setobjs2s(p, L->top);
}

void lua_replace(lua_State *L, int idx) {
  TObject *o = index2adr(L, idx);
  // Registry reference slots are refused, and the globals can be replaced only by a table. The
  // value is popped even when nothing is stored, so the stack height is the same either way.
  if (o != NULL && idx > LUA_REFINDEXBASE && !(idx == LUA_GLOBALSINDEX && !ttistable(L->top - 1)))
    setobj(o, L->top - 1);
  L->top--;
}

// An index without a value pushes nil, so the stack grows by exactly one in every case.
void lua_pushvalue(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  luaA_pushobject(L, o ? o : &luaO_nilobject);
}

// ---- access functions ----

int lua_type(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  return o == NULL ? LUA_TNONE : ttype(o);
}

const char *lua_typename(lua_State *L, int t) {
  (void)L;
  if (t == LUA_TNONE) return "no value";
  if (t >= 0 && t < NUM_TAGS) return luaT_typenames[t];
  return "?";
}

int lua_iscfunction(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  return o != NULL && iscfunction(o);
}

int lua_isnumber(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  lua_Number n;
  return o != NULL && tonumber_any(o, &n);
}

int lua_isstring(lua_State *L, int idx) {
  int t = lua_type(L, idx);
  return t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TWSTRING;
}

int lua_isuserdata(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  return o != NULL && (ttisuserdata(o) || ttislightuserdata(o));
}

// An index without a value equals nothing, not even itself.
int lua_rawequal(lua_State *L, int index1, int index2) {
  const TObject *o1 = index2adr(L, index1);
  const TObject *o2 = index2adr(L, index2);
  return o1 != NULL && o2 != NULL && luaO_rawequalObj(o1, o2);
}

int lua_lessthan(lua_State *L, int index1, int index2) {
  const TObject *o1 = index2adr(L, index1);
  const TObject *o2 = index2adr(L, index2);
  return o1 != NULL && o2 != NULL && luaV_lessthan(L, o1, o2);
}

// Returns 0 for anything that does not convert, so a caller that must tell this from a real 0 asks
// lua_isnumber first. The value in the stack keeps its type.
lua_Number lua_tonumber(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  lua_Number n;
  return o != NULL && tonumber_any(o, &n) ? n : 0;
}

int lua_toboolean(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  return o != NULL && !l_isfalse(o);
}

namespace {
// The value at idx as a string of kind tt (a number is converted in place); null otherwise.
TString *stringat(lua_State *L, int idx, int tt) {
  TObject *o = index2adr(L, idx);
  if (o == NULL) return NULL;
  if (ttype(o) == tt) return tsvalue(o);
  // A string of the other kind ends here too: narrow and wide strings are not converted into each
  // other.
  if (!ttisnumber(o)) return NULL;
  if (tt == LUA_TWSTRING) towstring_inplace(L, o);
  else tostring_inplace(L, o);
  TString *ts = tsvalue(o); // anchored by its slot through the collection below
  luaC_checkGC(L);
  return ts;
}
} // namespace

// A number at idx becomes a string in its slot. Doing this to the key during a lua_next traversal
// breaks the traversal, because the next step then looks up a different key. The returned pointer
// belongs to the string object and lasts only while that object is reachable.
const char *lua_tostring(lua_State *L, int idx) {
  TString *ts = stringat(L, idx, LUA_TSTRING);
  return ts ? getstr(ts) : NULL;
}

const lua_WChar *lua_towstring(lua_State *L, int idx) {
  TString *ts = stringat(L, idx, LUA_TWSTRING);
  return ts ? getwstr(ts) : NULL;
}

// Gives the stored length of either kind of string. A number is first converted in place to a
// narrow string, so asking for its length changes its type.
size_t lua_strlen(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  if (o == NULL) return 0;
  if (ttype(o) == LUA_TSTRING || ttype(o) == LUA_TWSTRING) return tsvalue(o)->tsv.len;
  TString *ts = stringat(L, idx, LUA_TSTRING);
  return ts ? ts->tsv.len : 0;
}

// On failure null is returned and *len is left untouched, so callers must test the pointer before
// reading the length.
const char *luaA_tolstring(lua_State *L, int idx, size_t *len) {
  const TObject *o = index2adr(L, idx);
  TString *ts = o != NULL && ttype(o) == LUA_TSTRING ? tsvalue(o) : stringat(L, idx, LUA_TSTRING);
  if (ts == NULL) return NULL;
  if (len) *len = ts->tsv.len;
  return getstr(ts);
}

void *lua_touserdata(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TUSERDATA: {
      Udata *u = uvalue(o);
      // An odd length is the mark set by lua_pushboxedpointer: the block then holds the pointer to
      // hand out, and is not itself the data.
      if (u->uv.len & 1) return *static_cast<void **>(udatamem(u)); // boxed pointer
      return udatamem(u);
    }
    case LUA_TLIGHTUSERDATA: return pvalue(o);
    default: return NULL;
  }
}

lua_State *lua_tothread(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  return o != NULL && ttisthread(o) ? thvalue(o) : NULL;
}

// Meant for identity, not access. Userdata goes through lua_touserdata, so a boxed pointer yields
// the outside pointer rather than its block; strings, numbers, booleans and nil yield null.
const void *lua_topointer(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TTABLE: return hvalue(o);
    case LUA_TFUNCTION: return clvalue(o);
    case LUA_TTHREAD: return thvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: return lua_touserdata(L, idx);
    default: return NULL;
  }
}

// ---- push functions ----

void lua_pushnil(lua_State *L) {
  pushslot(L);
  setnilvalue(L->top);
  incrtop(L);
}

void lua_pushnumber(lua_State *L, lua_Number n) {
  pushslot(L);
  setnvalue(L->top, n);
  incrtop(L);
}

// The order matters here and in the other pushes that allocate: the new object is stored and the
// top raised before the collection check, so the collector finds it on the stack and keeps it.
void lua_pushlstring(lua_State *L, const char *s, size_t len) {
  pushslot(L);
  setsvalue2s(L->top, luaS_newlstr(L, s, len));
  incrtop(L);
  luaC_checkGC(L);
}

void lua_pushstring(lua_State *L, const char *s) {
  // A null pointer pushes nil, not an empty string, and so still takes one slot.
  if (s == NULL) lua_pushnil(L);
  else lua_pushlstring(L, s, std::strlen(s));
}

void lua_pushlwstring(lua_State *L, const lua_WChar *s, size_t len) {
  pushslot(L);
  setwsvalue(L->top, luaS_newlwstr(L, s, len));
  incrtop(L);
  luaC_checkGC(L);
}

void lua_pushwstring(lua_State *L, const lua_WChar *s) {
  if (s == NULL) lua_pushnil(L);
  else lua_pushlwstring(L, s, luaS_wstrlen(s));
}

const char *lua_pushvfstring(lua_State *L, const char *fmt, va_list argp) {
  pushslot(L);
  const char *ret = luaO_pushvfstring(L, fmt, argp);
  luaC_checkGC(L);
  return ret;
}

const char *lua_pushfstring(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char *ret = lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  return ret;
}

void lua_pushcclosure(lua_State *L, lua_CFunction fn, int n) {
  if (n < 0) n = 0;
  if (n > 255) luaG_runerror(L, "too many upvalues");
  // The closure is allocated while its n values are still on the stack, which keeps them
  // reachable. Only then are they popped and copied, the deepest into upvalue[0]. The copies must
  // come before the closure is pushed, since for n > 0 it lands in the slot of the first value.
  Closure *cl = luaF_newCclosure(L, n);
  cl->c.f = fn;
  L->top -= n;
  for (int i = 0; i < n; i++) setobj2n(&cl->c.upvalue[i], L->top + i);
  pushslot(L);
  setclvalue(L->top, cl);
  incrtop(L);
  luaC_checkGC(L);
}

void lua_pushboolean(lua_State *L, int b) {
  pushslot(L);
  setbvalue(L->top, (b != 0));
  incrtop(L);
}

void lua_pushlightuserdata(lua_State *L, void *p) {
  pushslot(L);
  setpvalue(L->top, p);
  incrtop(L);
}

void lua_pushboxedpointer(lua_State *L, void *p) {
  pushslot(L);
  Udata *u = luaS_newudata(L, sizeof(void *));
  *static_cast<void **>(udatamem(u)) = p;
  u->uv.len = 1; // odd: the block holds an outside pointer
  setuvalue(L->top, u);
  incrtop(L);
  luaC_checkGC(L);
}

// ---- get functions ----

void lua_gettable(lua_State *L, int idx) {
  TObject *t = index2adr(L, idx);
  // The key's slot receives the result, so the stack height does not change. A missing container
  // is passed on as nil and treated like indexing nil.
  luaV_gettable(L, t ? t : &luaO_nilobject, L->top - 1, L->top - 1);
}

void lua_rawget(lua_State *L, int idx) {
  TObject *t = index2adr(L, idx);
  // Unlike lua_gettable, a value that is no table gives nil in place of the key.
  if (t == NULL || !ttistable(t)) {
    setnilvalue(L->top - 1);
    return;
  }
  setobj2s(L->top - 1, luaH_get(hvalue(t), L->top - 1));
}

void lua_rawgeti(lua_State *L, int idx, int n) {
  TObject *t = index2adr(L, idx);
  luaA_pushobject(L, t != NULL && ttistable(t) ? luaH_getnum(hvalue(t), n) : &luaO_nilobject);
}

void lua_newtable(lua_State *L) {
  pushslot(L);
  sethvalue(L->top, luaH_new(L, 0, 0));
  incrtop(L);
  luaC_checkGC(L);
}

void *lua_newuserdata(lua_State *L, size_t size) {
  pushslot(L);
  Udata *u = luaS_newudata(L, size);
  setuvalue(L->top, u);
  incrtop(L);
  luaC_checkGC(L);
  return udatamem(u);
}

// Pushes the metatable only when it returns 1; on 0 the stack is unchanged, so callers must pop
// only after success.
int lua_getmetatable(lua_State *L, int objindex) {
  const TObject *obj = index2adr(L, objindex);
  Table *mt = obj ? metatableof(L, obj) : NULL;
  if (mt == NULL) return 0;
  pushslot(L);
  sethvalue(L->top, mt);
  incrtop(L);
  return 1;
}

void lua_getfenv(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  // Only Lua functions have an environment of their own; everything else, native functions and bad
  // indices included, reports the thread's globals.
  luaA_pushobject(L, (o != NULL && isLfunction(o)) ? &clvalue(o)->l.g : gt(L));
}

void lua_gettypemetatable(lua_State *L, int tag) {
  luaA_pushobject(L, (tag >= 1 && tag < NUM_TYPEMETA) ? typemeta(L, tag) : &luaO_nilobject);
}

// ---- set functions ----

void lua_settable(lua_State *L, int idx) {
  TObject *t = index2adr(L, idx);
  luaV_settable(L, t ? t : &luaO_nilobject, L->top - 2, L->top - 1);
  // Key and value are popped only after the store, so they stay anchored on the stack while it
  // runs.
  L->top -= 2;
}

void lua_rawset(lua_State *L, int idx) {
  TObject *t = index2adr(L, idx);
  // A target that is no table is skipped silently, but key and value are popped all the same.
  if (t != NULL && ttistable(t)) setobj2t(luaH_set(L, hvalue(t), L->top - 2), L->top - 1);
  L->top -= 2;
}

void lua_rawseti(lua_State *L, int idx, int n) {
  TObject *t = index2adr(L, idx);
  if (t != NULL && ttistable(t)) setobj2t(luaH_setnum(L, hvalue(t), n), L->top - 1);
  L->top--;
}

// Pops the candidate in every case and returns 1 only if a metatable was set. Only tables and
// userdata are accepted; other types are served by lua_settypemetatable.
int lua_setmetatable(lua_State *L, int objindex) {
  TObject *obj = index2adr(L, objindex);
  const TObject *mt = L->top - 1;
  int res = 0;
  if (obj != NULL && (ttistable(obj) || ttisuserdata(obj))) {
    Table *m = NULL;
    // Nil selects the default metatable. Without a default, the object keeps the metatable it has
    // and the result is 0.
    if (ttisnil(mt)) m = ttistable(defaultmeta(L)) ? hvalue(defaultmeta(L)) : NULL;
    else if (ttistable(mt)) m = hvalue(mt);
    if (m != NULL) {
      if (ttistable(obj)) hvalue(obj)->metatable = m;
      else uvalue(obj)->uv.metatable = m;
      res = 1;
    }
  }
  L->top--;
  return res;
}

// Pops the value in every case; it takes effect only when a Lua function is given a table.
int lua_setfenv(lua_State *L, int idx) {
  TObject *o = index2adr(L, idx);
  int res = 0;
  if (o != NULL && isLfunction(o) && ttistable(L->top - 1)) {
    setobj(&clvalue(o)->l.g, L->top - 1);
    res = 1;
  }
  L->top--;
  return res;
}

// Affects every value of that type at once, as metatableof reads the same array. Anything but a
// table is popped and ignored, so nil does not clear an entry.
void lua_settypemetatable(lua_State *L, int tag) {
  if (tag >= 1 && tag < NUM_TYPEMETA && ttistable(L->top - 1)) setobj(typemeta(L, tag), L->top - 1);
  L->top--;
}

// ---- calls ----

void lua_call(lua_State *L, int nargs, int nresults) {
  // The function lies below its arguments: with two arguments it is at top - 3.
  StkId func = L->top - (nargs + 1);
  luaD_call(L, func, nresults);
}

namespace {
// Carries the call's parameters through luaD_pcall, which hands its callback a single untyped
// pointer.
struct CallS {
  StkId func;
  int nresults;
};

void f_call(lua_State *L, void *ud) {
  CallS *c = static_cast<CallS *>(ud);
  luaD_call(L, c->func, c->nresults);
}
} // namespace

// Runs the call through f_call under luaD_pcall. The function and the error handler are passed as
// stack offsets rather than addresses, because the stack may move during the call.
int lua_pcall(lua_State *L, int nargs, int nresults, int errfunc) {
  ptrdiff_t func = 0;
  if (errfunc != 0) {
    TObject *o = index2adr(L, errfunc);
    // Only a handler that lies in the stack can be expressed as an offset. Any other index leaves
    // func at 0, which means no handler.
    if (o != NULL && o >= L->stack && o < L->stack + L->stacksize) func = savestack(L, o);
  }
  CallS c;
  c.func = L->top - (nargs + 1);
  c.nresults = nresults;
  return luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
}

// ---- collector ----

namespace {
// Rounds down, so 2047 bytes report 1, and holds at INT_MAX instead of wrapping to a negative
// number.
int tokilobytes(lu_mem n) {
  lu_mem k = n >> 10;
  return k > static_cast<lu_mem>(INT_MAX) ? INT_MAX : static_cast<int>(k);
}
} // namespace

int lua_getgcthreshold(lua_State *L) { return tokilobytes(G(L)->GCthreshold); }

int lua_getgccount(lua_State *L) { return tokilobytes(G(L)->nblocks); }

void lua_setgcthreshold(lua_State *L, int newthreshold) {
  // Widening before the shift keeps large kilobyte counts from overflowing int; 64 becomes 65536
  // bytes.
  G(L)->GCthreshold = newthreshold <= 0 ? 0 : static_cast<lu_mem>(newthreshold) << 10;
  // A threshold at or below current use collects at once, so 0 or a negative value forces a full
  // collection.
  if (G(L)->nblocks >= G(L)->GCthreshold) luaC_collectgarbage(L);
}

// ---- miscellaneous ----

int lua_error(lua_State *L) {
  // The error value is the one on top of the stack. luaG_errormsg does not return, so no result is
  // ever produced.
  luaG_errormsg(L);
}

// Replaces the key on top with the next key and puts its value above it; a nil key starts the
// traversal. At the end, or when idx holds no table, the key is popped and 0 returned, leaving the
// stack as it was before the first key was pushed.
int lua_next(lua_State *L, int idx) {
  TObject *t = index2adr(L, idx);
  if (t == NULL || !ttistable(t)) {
    L->top--;
    return 0;
  }
  // The value is written above the key before the top is raised, so its slot must exist
  // beforehand.
  pushslot(L);
  int more = luaH_next(L, hvalue(t), L->top - 1);
  if (more) incrtop(L);
  else L->top--;
  return more;
}

void lua_concat(lua_State *L, int n) {
  if (n >= 2) {
    luaV_concat(L, n, static_cast<int>(L->top - L->base) - 1);
    // The result replaces the lowest operand, so n - 1 slots are dropped: three operands leave one
    // string. With n == 1 neither branch runs and the value stays as it is.
    L->top -= (n - 1);
    luaC_checkGC(L);
  } else if (n == 0) {
    pushslot(L);
    setsvalue2s(L->top, luaS_newlstr(L, NULL, 0));
    incrtop(L);
    luaC_checkGC(L);
  }
}

// Table sizes without an "n" or a stored size are counted on every call, so loops over
// table.getn(t) count the array part's slots directly and look keys up one by one only past
// its end.
int luaA_countfromone(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  if (o == NULL || !ttistable(o)) return 0;
  Table *t = hvalue(o);
  int n = 0;
  while (n < t->sizearray && !ttisnil(&t->array[n])) n++;
  // A nil inside the array part ends the count there. Only a completely filled part goes on to
  // keyed lookups: four filled slots and a value under key 5 give 5.
  if (n < t->sizearray) return n;
  while (n < INT_MAX && !ttisnil(luaH_getnum(t, n + 1))) n++;
  return n;
}

// A numeric "n" field decides the result outright; otherwise it is the largest positive numeric
// key holding a value, or 0. Gaps do not matter, unlike in luaA_countfromone: keys 1 and 10 give
// 10.
int lua_maxn(lua_State *L, int idx) {
  const TObject *o = index2adr(L, idx);
  if (o == NULL || !ttistable(o)) return 0;
  Table *t = hvalue(o);
  TString *nname = luaS_newliteral(L, "n");
  const TObject *n = luaH_getstr(t, nname);
  lua_Number m = 0;
  if (ttisnumber(n)) {
    m = nvalue(n);
  } else {
    // Scanning down from the end, the first slot in use is the array part's largest index.
    for (int i = t->sizearray; i > 0; i--) {
      if (!ttisnil(&t->array[i - 1])) {
        m = i;
        break;
      }
    }
    // The shared dummy node marks an empty hash part, so there is nothing to scan. Otherwise keys
    // there can only raise m; fractional keys count too, and 2.5 ends up as 2 after truncation.
    if (t->node != G(L)->dummynode) {
      for (int i = 0; i < sizenode(t); i++) {
        Node *nd = gnode(t, i);
        if (ttisnumber(gkey(nd)) && !ttisnil(gval(nd)) && nvalue(gkey(nd)) > m) m = nvalue(gkey(nd));
      }
    }
  }
  // Truncated toward zero; out-of-range values saturate instead of overflowing.
  m = std::trunc(m);
  // Only NaN differs from itself. It has to be caught here, since it would fail both range tests
  // below and reach a cast whose result is undefined.
  if (!(m == m)) return 0;
  if (m >= INT_MAX) return INT_MAX;
  if (m <= INT_MIN) return INT_MIN;
  return static_cast<int>(m);
}
