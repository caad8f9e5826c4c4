// Closures, upvalue cells (open on a stack, closed into the cell) and prototypes.
#include "core/script/lua/lfunc.h"

#include "core/script/lua/lgc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lstate.h"

// Builds and frees closures and prototypes, and manages the upvalue cells through which closures
// share variables. A cell starts open, pointing at a stack slot and listed in L->openupval;
// luaF_close copies the value into the cell and hands it to the collector's list. Closures and
// prototypes join that list before their fields are set, so no collection may run until those hold
// valid values.
Closure *luaF_newCclosure(lua_State *L, int nelems) {
  Closure *c = static_cast<Closure *>(luaM_malloc(L, sizeCclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->c.isC = 1;
  c->c.nupvalues = static_cast<lu_byte>(nelems);
  c->c.gclist = NULL;
  c->c.f = NULL;
  for (int i = 0; i < nelems; i++) setnilvalue(&c->c.upvalue[i]);
  return c;
}

Closure *luaF_newLclosure(lua_State *L, int nelems, TObject *e) {
  Closure *c = static_cast<Closure *>(luaM_malloc(L, sizeLclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->l.isC = 0;
  c->l.gclist = NULL;
  c->l.p = NULL;
  setobj(&c->l.g, e);
  // The count has to fit a lu_byte, because luaF_freeclosure recomputes the block size from it.
  c->l.nupvalues = static_cast<lu_byte>(nelems);
  for (int i = 0; i < nelems; i++) c->l.upvals[i] = NULL;
  return c;
}

// The open list runs from the highest slot down, one cell per slot. With cells at slots 9, 5 and
// 2, level 5 returns the existing cell and level 7 inserts one between 9 and 5.
UpVal *luaF_findupval(lua_State *L, StkId level) {
  GCObject **pp = &L->openupval;
  while (*pp != NULL) {
    UpVal *p = gcotouv(*pp);
    if (p->v < level) break;
    if (p->v == level) return p;
    pp = &p->next;
  }
  UpVal *v = luaM_new(L, UpVal);
  v->tt = LUA_TUPVAL;
  v->marked = 1; // open cells are kept alive by their stack, never swept
  v->v = level;
  setnilvalue(&v->value);
  v->next = *pp;
  *pp = valtogco(v);
  return v;
}

void luaF_close(lua_State *L, StkId level) {
  while (L->openupval != NULL) {
    UpVal *p = gcotouv(L->openupval);
    if (p->v < level) break;
    // The value must be copied while v still points at the stack slot.
    setobj(&p->value, p->v);
    p->v = &p->value;
    // Unlink first: luaC_link overwrites p->next.
    L->openupval = p->next;
    luaC_link(L, valtogco(p), LUA_TUPVAL);
  }
}

Proto *luaF_newproto(lua_State *L) {
  Proto *f = luaM_new(L, Proto);
  luaC_link(L, valtogco(f), LUA_TPROTO);
  // Null arrays with zero sizes let traverseproto and luaF_freeproto handle a prototype that is
  // only partly filled.
  f->k = NULL;
  f->sizek = 0;
  f->p = NULL;
  f->sizep = 0;
  f->code = NULL;
  f->sizecode = 0;
  f->sizelineinfo = 0;
  f->sizeupvalues = 0;
  f->nups = 0;
  f->upvalues = NULL;
  f->numparams = 0;
  f->is_vararg = 0;
  f->maxstacksize = 0;
  f->lineinfo = NULL;
  f->sizelocvars = 0;
  f->locvars = NULL;
  f->lineDefined = 0;
  f->source = NULL;
  f->gclist = NULL;
  return f;
}

void luaF_freeproto(lua_State *L, Proto *f) {
  luaM_freearray(L, f->code, f->sizecode, Instruction);
  luaM_freearray(L, f->p, f->sizep, Proto *);
  luaM_freearray(L, f->k, f->sizek, TObject);
  luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
  luaM_freearray(L, f->locvars, f->sizelocvars, LocVar);
  luaM_freearray(L, f->upvalues, f->sizeupvalues, TString *);
  luaM_freelem(L, f);
}

void luaF_freeclosure(lua_State *L, Closure *c) {
  lu_mem size = c->c.isC ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
  luaM_free(L, c, size);
}

// local_number counts from 1, and endpc is exclusive. With a in 0..10, b in 2..5 and c in 6..10,
// local 2 at pc 7 is c, since b has ended.
const char *luaF_getlocalname(const Proto *f, int local_number, int pc) {
  // Locals are recorded in order of activation; the n-th active one at pc is the answer.
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {
      local_number--;
      if (local_number == 0) return f->locvars[i].varname ? getstr(f->locvars[i].varname) : NULL;
    }
  }
  return NULL;
}
