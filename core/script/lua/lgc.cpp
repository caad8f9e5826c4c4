// The collector: marks from the roots with explicit work lists, clears weak tables, finalises userdata, sweeps.
#include "core/script/lua/lgc.h"

#include <cstring>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/ldo.h"
#include "core/script/lua/lfunc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "core/script/lua/ltm.h"

// Mark-byte bits.
#define MARKBIT 0
#define PENDINGBIT 1 // userdata: not finalised yet
#define KEYWEAKBIT 1 // tables
#define VALUEWEAKBIT 2
// FIXEDBIT (4) comes from lstring.h

#define KEYWEAK (1 << KEYWEAKBIT)
#define VALUEWEAK (1 << VALUEWEAKBIT)

#define ismarked(x) ((x)->gch.marked & ((1 << MARKBIT) | (1 << FIXEDBIT)))
#define setmark(x) ((x)->gch.marked |= (1 << MARKBIT))
#define unmark(x) ((x)->gch.marked &= static_cast<lu_byte>(~(1 << MARKBIT)))

#define ispending(u) ((u)->uv.marked & (1 << PENDINGBIT))
#define markfinalized(u) ((u)->uv.marked &= static_cast<lu_byte>(~(1 << PENDINGBIT)))

// Dead keys of removed weak entries keep their node but no longer compare equal to anything.
#define LUA_TDEADKEY LUA_TNONE

namespace {

struct GCState {
  global_State *g;
  GCObject *tmark; // marked, not yet traversed
  GCObject *wk;    // tables with weak keys only
  GCObject *wv;    // weak values only
  GCObject *wkv;   // both
};

void markobject(GCState *st, GCObject *o);

void markvalue(GCState *st, const TObject *o) {
  if (iscollectable(o) && !ismarked(o->value.gc)) markobject(st, o->value.gc);
}

void marktable(GCState *st, Table *h) {
  if (h && !ismarked(valtogco(h))) markobject(st, valtogco(h));
}

void markobject(GCState *st, GCObject *o) {
  setmark(o);
  switch (o->gch.tt) {
    case LUA_TSTRING:
    case LUA_TWSTRING: break;
    case LUA_TUSERDATA: marktable(st, gcotou(o)->uv.metatable); break;
    case LUA_TFUNCTION:
      gcotocl(o)->c.gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TTABLE:
      gcotoh(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TTHREAD:
      gcototh(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TPROTO:
      gcotop(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TUPVAL: {
      UpVal *uv = gcotouv(o);
      markvalue(st, uv->v);
      break;
    }
    default: lua_assert(0);
  }
}

void markstring(TString *s) {
  if (s) s->tsv.marked |= (1 << MARKBIT);
}

bool isstringobj(const TObject *o) { return ttisstring(o) || ttiswstring(o); }

void traversetable(GCState *st, Table *h) {
  marktable(st, h->metatable);
  bool weakkey = false, weakvalue = false;
  const TObject *mode = h->metatable ? gfasttm(st->g, h->metatable, TM_MODE) : NULL;
  if (mode && ttisstring(mode)) {
    weakkey = std::strchr(svalue(mode), 'k') != NULL;
    weakvalue = std::strchr(svalue(mode), 'v') != NULL;
  }
  h->marked &= static_cast<lu_byte>(~(KEYWEAK | VALUEWEAK));
  if (weakkey || weakvalue) {
    h->marked |= static_cast<lu_byte>((weakkey ? KEYWEAK : 0) | (weakvalue ? VALUEWEAK : 0));
    GCObject **list = weakkey && weakvalue ? &st->wkv : weakkey ? &st->wk : &st->wv;
    h->gclist = *list;
    *list = valtogco(h);
  }
  // Strings are values, never weak references: they are marked either way.
  for (int i = 0; i < h->sizearray; i++) {
    if (!weakvalue || isstringobj(&h->array[i])) markvalue(st, &h->array[i]);
  }
  if (h->node == st->g->dummynode) return;
  for (int i = sizenode(h) - 1; i >= 0; i--) {
    Node *n = gnode(h, i);
    if (ttisnil(gval(n))) continue;
    if (!weakkey || isstringobj(gkey(n))) markvalue(st, gkey(n));
    if (!weakvalue || isstringobj(gval(n))) markvalue(st, gval(n));
  }
}

void traverseproto(GCState *st, Proto *f) {
  markstring(f->source);
  for (int i = 0; f->k && i < f->sizek; i++) {
    if (isstringobj(&f->k[i])) markstring(tsvalue(&f->k[i]));
  }
  for (int i = 0; f->upvalues && i < f->sizeupvalues; i++) markstring(f->upvalues[i]);
  for (int i = 0; f->p && i < f->sizep; i++) {
    if (f->p[i] && !ismarked(valtogco(f->p[i]))) markobject(st, valtogco(f->p[i]));
  }
  for (int i = 0; f->locvars && i < f->sizelocvars; i++) markstring(f->locvars[i].varname);
}

void traverseclosure(GCState *st, Closure *cl) {
  if (cl->c.isC) {
    for (int i = 0; i < cl->c.nupvalues; i++) markvalue(st, &cl->c.upvalue[i]);
    return;
  }
  markvalue(st, &cl->l.g);
  if (cl->l.p && !ismarked(valtogco(cl->l.p))) markobject(st, valtogco(cl->l.p));
  for (int i = 0; i < cl->l.nupvalues; i++) {
    UpVal *u = cl->l.upvals[i];
    if (u == NULL) continue;
    if (u->v != &u->value) {
      // Open cell: its slot may belong to a thread that is itself unreachable,
      // so the value is kept alive from here as well.
      markvalue(st, u->v);
    } else if (!ismarked(valtogco(u))) {
      setmark(valtogco(u));
      markvalue(st, &u->value);
    }
  }
}

void checkstacksizes(lua_State *L, StkId max) {
  if (L->size_ci > LUA_MAXCALLS) return; // leave the arrays alone while an overflow is handled
  int ci_used = static_cast<int>(L->ci - L->base_ci);
  if (4 * ci_used < L->size_ci && 2 * BASIC_CI_SIZE < L->size_ci) luaD_reallocCI(L, L->size_ci / 2);
  int s_used = static_cast<int>(max - L->stack);
  if (4 * s_used < L->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < L->stacksize)
    luaD_reallocstack(L, L->stacksize / 2);
}

void traversestack(GCState *st, lua_State *L1) {
  markvalue(st, gt(L1));
  if (L1->stack == NULL) return; // thread still being created
  StkId lim = L1->top;
  for (CallInfo *ci = L1->base_ci; ci <= L1->ci; ci++) {
    if (lim < ci->top) lim = ci->top;
  }
  if (lim > L1->stack_last + EXTRA_STACK) lim = L1->stack_last + EXTRA_STACK;
  StkId o;
  for (o = L1->stack; o < L1->top; o++) markvalue(st, o);
  for (; o < lim; o++) setnilvalue(o); // dead slots must not revive old values
  checkstacksizes(L1, lim);
}

void propagatemarks(GCState *st) {
  while (st->tmark) {
    GCObject *o = st->tmark;
    switch (o->gch.tt) {
      case LUA_TTABLE: {
        Table *h = gcotoh(o);
        st->tmark = h->gclist;
        traversetable(st, h);
        break;
      }
      case LUA_TFUNCTION: {
        Closure *cl = gcotocl(o);
        st->tmark = cl->c.gclist;
        traverseclosure(st, cl);
        break;
      }
      case LUA_TTHREAD: {
        lua_State *th = gcototh(o);
        st->tmark = th->gclist;
        traversestack(st, th);
        break;
      }
      case LUA_TPROTO: {
        Proto *p = gcotop(o);
        st->tmark = p->gclist;
        traverseproto(st, p);
        break;
      }
      default: lua_assert(0); st->tmark = NULL;
    }
  }
}

bool iscleared(const TObject *o) {
  if (!iscollectable(o)) return false;
  if (isstringobj(o)) {
    markstring(tsvalue(o));
    return false;
  }
  return !ismarked(o->value.gc);
}

void removekey(Node *n) {
  setnilvalue(gval(n));
  if (iscollectable(gkey(n))) setttype(gkey(n), LUA_TDEADKEY);
}

// Clears the weak values (and, with keys, the weak keys) of a list of tables.
void cleartables(GCState *st, GCObject *l, bool keystoo) {
  for (; l != NULL; l = gcotoh(l)->gclist) {
    Table *h = gcotoh(l);
    bool wk = keystoo && (h->marked & KEYWEAK);
    bool wv = (h->marked & VALUEWEAK) != 0;
    if (wv) {
      for (int i = 0; i < h->sizearray; i++) {
        if (iscleared(&h->array[i])) setnilvalue(&h->array[i]);
      }
    }
    if (h->node == st->g->dummynode) continue;
    for (int i = sizenode(h) - 1; i >= 0; i--) {
      Node *n = gnode(h, i);
      if (ttisnil(gval(n))) continue;
      if ((wk && iscleared(gkey(n))) || (wv && iscleared(gval(n)))) removekey(n);
    }
  }
}

void freeobj(lua_State *L, GCObject *o) {
  switch (o->gch.tt) {
    case LUA_TPROTO: luaF_freeproto(L, gcotop(o)); break;
    case LUA_TFUNCTION: luaF_freeclosure(L, gcotocl(o)); break;
    case LUA_TUPVAL: luaM_freelem(L, gcotouv(o)); break;
    case LUA_TTABLE: luaH_free(L, gcotoh(o)); break;
    case LUA_TTHREAD:
      lua_assert(gcototh(o) != L && gcototh(o) != G(L)->mainthread);
      luaE_freethread(L, gcototh(o));
      break;
    case LUA_TSTRING:
    case LUA_TWSTRING:
      G(L)->strt.nuse--;
      luaM_free(L, o, sizeanystring(gcotots(o)));
      break;
    case LUA_TUSERDATA: luaM_free(L, o, sizeudataobj(gcotou(o))); break;
    default: lua_assert(0);
  }
}

int sweeplist(lua_State *L, GCObject **p, int all) {
  int freed = 0;
  GCObject *curr;
  while ((curr = *p) != NULL) {
    if (!all && ismarked(curr)) {
      unmark(curr);
      p = &curr->gch.next;
    } else {
      *p = curr->gch.next;
      freeobj(L, curr);
      freed++;
    }
  }
  return freed;
}

void sweepstrings(lua_State *L, int all) {
  for (int i = 0; i < G(L)->strt.size; i++) sweeplist(L, &G(L)->strt.hash[i], all);
}

// Open upvalue cells of threads about to be freed are closed before the sweep so that
// the sweep never has to link new objects into the list it is walking.
void closedeadthreads(lua_State *L) {
  for (GCObject *o = G(L)->rootgc; o != NULL; o = o->gch.next) {
    if (o->gch.tt != LUA_TTHREAD || ismarked(o)) continue;
    lua_State *th = gcototh(o);
    while (th->openupval != NULL) {
      UpVal *uv = gcotouv(th->openupval);
      setobj(&uv->value, uv->v);
      uv->v = &uv->value;
      th->openupval = uv->next;
      uv->next = G(L)->rootgc;
      uv->marked = 1 << MARKBIT; // survives this sweep; collected later when unreferenced
      G(L)->rootgc = valtogco(uv);
    }
  }
}

void checkSizes(lua_State *L) {
  global_State *g = G(L);
  if (g->strt.nuse < static_cast<ls_nstr>(g->strt.size / 4) && g->strt.size > MINSTRTABSIZE * 2)
    luaS_resize(L, g->strt.size / 2);
  if (luaZ_sizebuffer(&g->buff) > LUA_MINBUFFER * 2) {
    size_t newsize = luaZ_sizebuffer(&g->buff) / 2;
    luaZ_resizebuffer(L, &g->buff, newsize);
  }
}

void markroot(GCState *st, lua_State *L) {
  global_State *g = st->g;
  markvalue(st, defaultmeta(L));
  for (int i = 0; i < NUM_TYPEMETA; i++) markvalue(st, typemeta(L, i));
  markvalue(st, registry(L));
  if (!ismarked(valtogco(g->mainthread))) markobject(st, valtogco(g->mainthread));
  if (L != g->mainthread && !ismarked(valtogco(L))) markobject(st, valtogco(L));
}

void marktmu(GCState *st) {
  // Entries left from an interrupted finalisation keep their old mark: mark them all again.
  for (GCObject *u = st->g->tmudata; u != NULL; u = u->gch.next) markobject(st, u);
}

// Hooks stay off while finalisers run, whatever happens inside them.
struct HookGuard {
  lua_State *L;
  lu_byte old;
  explicit HookGuard(lua_State *l) : L(l), old(l->allowhook) { L->allowhook = 0; }
  ~HookGuard() { L->allowhook = old; }
};

} // namespace

size_t luaC_separateudata(lua_State *L) {
  size_t deudata = 0;
  GCObject **p = &G(L)->rootudata;
  GCObject **lastcollected = &G(L)->tmudata;
  while (*lastcollected) lastcollected = &(*lastcollected)->gch.next;
  GCObject *curr;
  while ((curr = *p) != NULL) {
    Udata *u = gcotou(curr);
    if (ismarked(curr) || !ispending(u)) {
      p = &curr->gch.next;
    } else if (fasttm(L, u->uv.metatable, TM_GC) == NULL) {
      markfinalized(u); // nothing to call
      p = &curr->gch.next;
    } else {
      deudata += sizeudataobj(u);
      *p = curr->gch.next;
      curr->gch.next = NULL;
      *lastcollected = curr;
      lastcollected = &curr->gch.next;
    }
  }
  return deudata;
}

namespace {

void runfinaliser(lua_State *L, void *ud) {
  luaD_call(L, restorestack(L, *static_cast<ptrdiff_t *>(ud)), 0);
}

// One loop of finalisers at a time per state: a collection started inside a finaliser leaves the
// userdata it separates to the loop already running.
struct FinalisingGuard {
  global_State *g;
  explicit FinalisingGuard(global_State *gs) : g(gs) { g->gcfinalizing = 1; }
  ~FinalisingGuard() { g->gcfinalizing = 0; }
};

} // namespace

// Each finaliser runs protected, so one that fails neither skips nor cuts short the others; the
// first failure is raised again once every pending finaliser has run.
void luaC_callGCTM(lua_State *L) {
  global_State *g = G(L);
  if (g->gcfinalizing) return;
  FinalisingGuard finalising(g);
  HookGuard guard(L);
  luaD_checkstack(L, 4);
  StkId firsterror = L->top;
  setnilvalue(firsterror);
  L->top += 2; // the first error object, then the userdata kept anchored while its finaliser runs
  const ptrdiff_t errorslot = savestack(L, firsterror);
  int status = 0;
  while (g->tmudata != NULL) {
    GCObject *o = g->tmudata;
    Udata *udata = gcotou(o);
    g->tmudata = udata->uv.next;
    udata->uv.next = g->rootudata;
    g->rootudata = o;
    setuvalue(L->top - 1, udata);
    unmark(o);
    markfinalized(udata);
    const TObject *tm = fasttm(L, udata->uv.metatable, TM_GC);
    if (tm != NULL) {
      luaD_checkstack(L, 2);
      ptrdiff_t func = savestack(L, L->top);
      setobj2s(L->top, tm);
      setuvalue(L->top + 1, udata);
      L->top += 2;
      int result = luaD_pcall(L, runfinaliser, &func, func, L->errfunc);
      if (result != 0 && status == 0) {
        status = result;
        setobjs2s(restorestack(L, errorslot), L->top - 1);
      }
      L->top = restorestack(L, func);
    }
  }
  L->top -= 2;
  if (status != 0) {
    setobjs2s(L->top, restorestack(L, errorslot));
    L->top++;
    luaD_throw(L, status);
  }
}

void luaC_sweep(lua_State *L, int all) {
  sweeplist(L, &G(L)->rootudata, all);
  sweepstrings(L, all);
  sweeplist(L, &G(L)->rootgc, all);
}

void luaC_collectgarbage(lua_State *L) {
  global_State *g = G(L);
  GCState st{g, NULL, NULL, NULL, NULL};
  unmark(valtogco(g->mainthread)); // the main thread is on no swept list
  markroot(&st, L);
  propagatemarks(&st);
  cleartables(&st, st.wv, false);
  cleartables(&st, st.wkv, false);
  size_t deudata = luaC_separateudata(L);
  marktmu(&st);
  propagatemarks(&st);
  cleartables(&st, st.wk, true);
  cleartables(&st, st.wv, true);
  cleartables(&st, st.wkv, true);
  closedeadthreads(L);
  luaC_sweep(L, 0);
  checkSizes(L);
  g->GCthreshold = 2 * g->nblocks - deudata;
  luaC_callGCTM(L);
}

void luaC_link(lua_State *L, GCObject *o, lu_byte tt) {
  o->gch.next = G(L)->rootgc;
  G(L)->rootgc = o;
  o->gch.marked = 0;
  o->gch.tt = tt;
}
