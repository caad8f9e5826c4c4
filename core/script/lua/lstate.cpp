// Opening and closing a state, and creating and freeing its coroutine threads.
#include "core/script/lua/lstate.h"

#include "core/script/lua/ldebug.h"
#include "core/script/lua/ldo.h"
#include "core/script/lua/lfunc.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/llex.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "core/script/lua/ltm.h"

namespace {

void stack_init(lua_State *L1, lua_State *L) {
  L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TObject);
  L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
  for (int i = 0; i < L1->stacksize; i++) setnilvalue(L1->stack + i);
  L1->top = L1->stack;
  L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
  L1->base_ci = luaM_newvector(L, BASIC_CI_SIZE, CallInfo);
  L1->ci = L1->base_ci;
  L1->ci->state = CI_C; // the base frame counts as a native one
  L1->ci->u.l.savedpc = NULL;
  L1->ci->u.l.pc = NULL;
  L1->ci->u.l.tailcalls = 0;
  setnilvalue(L1->top++); // function slot of the base frame
  L1->base = L1->ci->base = L1->top;
  L1->ci->top = L1->top + LUA_MINSTACK;
  L1->size_ci = BASIC_CI_SIZE;
  L1->end_ci = L1->base_ci + L1->size_ci - 1;
}

void freestack(lua_State *L, lua_State *L1) {
  if (L1->base_ci) luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
  if (L1->stack) luaM_freearray(L, L1->stack, L1->stacksize, TObject);
  L1->base_ci = NULL;
  L1->stack = NULL;
}

void preinit_state(lua_State *L) {
  L->next = NULL;
  L->tt = LUA_TTHREAD;
  L->marked = 0;
  L->stack = NULL;
  L->stacksize = 0;
  L->stack_last = NULL;
  L->top = L->base = NULL;
  L->l_G = NULL;
  L->errorJmp = NULL;
  L->hook = NULL;
  L->hookmask = 0;
  L->hookinit = 0;
  L->basehookcount = 0;
  L->allowhook = 1;
  L->allochint = 0;
  L->hookcount = 0;
  L->openupval = NULL;
  L->gclist = NULL;
  L->size_ci = 0;
  L->nCcalls = 0;
  L->base_ci = L->ci = L->end_ci = NULL;
  L->errfunc = 0;
  setnilvalue(gt(L));
}

void f_luaopen(lua_State *L, void *ud) {
  (void)ud;
  global_State *g = luaM_new(L, global_State); // not counted: no global record yet
  L->l_G = g;
  g->mainthread = L;
  g->GCthreshold = MAX_LUMEM; // no collection until the state is complete
  g->strt.size = 0;
  g->strt.nuse = 0;
  g->strt.hash = NULL;
  g->frealloc = luaM_defaultalloc;
  g->ud = NULL;
  g->rootgc = NULL;
  g->rootudata = NULL;
  g->tmudata = NULL;
  luaZ_initbuffer(L, &g->buff);
  g->panic = NULL;
  g->nresumes = 0;
  g->gcfinalizing = 0;
  setnilvalue(registry(L));
  setnilvalue(defaultmeta(L));
  for (int i = 0; i < NUM_TYPEMETA; i++) setnilvalue(typemeta(L, i));
  setnilvalue(gkey(g->dummynode));
  setnilvalue(gval(g->dummynode));
  g->dummynode->next = NULL;
  for (int i = 0; i < TM_N; i++) g->tmname[i] = NULL;
  g->nblocks = sizeof(lua_State) + sizeof(global_State);
  stack_init(L, L);
  // The shared default table is its own metatable; every per-type table uses it.
  Table *def = luaH_new(L, 0, 0);
  def->metatable = def;
  sethvalue(defaultmeta(L), def);
  for (int tag = 1; tag < NUM_TYPEMETA; tag++) {
    Table *t = luaH_new(L, 0, 0);
    t->metatable = def;
    sethvalue(typemeta(L, tag), t);
  }
  sethvalue(gt(L), luaH_new(L, 0, 4));
  sethvalue(registry(L), luaH_new(L, 4, 4));
  luaS_resize(L, MINSTRTABSIZE);
  luaT_init(L);
  luaX_init(L);
  luaS_fix(luaS_newliteral(L, MEMERRMSG));
  g->GCthreshold = 4 * g->nblocks;
}

void close_state(lua_State *L) {
  global_State *g = G(L);
  if (g != NULL) {
    luaF_close(L, L->stack); // close all upvalues of the main thread
    luaC_sweep(L, 1);        // frees every object, fixed ones included
    lua_assert(g->rootgc == NULL && g->rootudata == NULL);
    luaS_freeall(L);
    luaZ_freebuffer(L, &g->buff);
    freestack(L, L);
    lua_assert(g->nblocks == sizeof(lua_State) + sizeof(global_State)); // every byte was counted back
    luaM_defaultalloc(NULL, g, sizeof(global_State), 0, 0, 0);
  }
  luaM_defaultalloc(NULL, L, sizeof(lua_State), 0, 0, 0);
}

void callallgcTM(lua_State *L, void *ud) {
  (void)ud;
  luaC_callGCTM(L);
}

} // namespace

lua_State *luaE_newthread(lua_State *L) {
  lua_State *L1 = luaM_new(L, lua_State);
  preinit_state(L1);
  luaC_link(L, valtogco(L1), LUA_TTHREAD);
  L1->l_G = G(L);
  stack_init(L1, L);
  setobj2n(gt(L1), gt(L));
  return L1;
}

void luaE_freethread(lua_State *L, lua_State *L1) {
  // Only reached with open cells when the whole state is closing.
  while (L1->openupval != NULL) {
    UpVal *uv = gcotouv(L1->openupval);
    L1->openupval = uv->next;
    luaM_freelem(L, uv);
  }
  freestack(L, L1);
  luaM_freelem(L, L1);
}

lua_State *lua_open(void) {
  lua_State *L = static_cast<lua_State *>(luaM_defaultalloc(NULL, NULL, 0, sizeof(lua_State), 0, 0));
  if (L == NULL) return NULL;
  preinit_state(L);
  if (luaD_rawrunprotected(L, f_luaopen, NULL) != 0) {
    close_state(L);
    return NULL;
  }
  return L;
}

void lua_close(lua_State *L) {
  L = G(L)->mainthread; // only the main thread can be closed
  luaF_close(L, L->stack);
  luaC_separateudata(L);
  L->errfunc = 0;
  do { // repeat until no finaliser fails
    L->ci = L->base_ci;
    L->base = L->top = L->ci->base;
    L->nCcalls = 0;
  } while (luaD_rawrunprotected(L, callallgcTM, NULL) != 0);
  close_state(L);
}
