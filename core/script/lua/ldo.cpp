// Calls and frames, stack growth, errors unwinding to protected calls, and coroutine resume and yield.
#include "core/script/lua/ldo.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/lfunc.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lopcodes.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "core/script/lua/ltm.h"
#include "core/script/lua/lvm.h"

// A recovery point: one per protected run, chained through the thread.
struct lua_longjmp {
  lua_longjmp *previous;
  int status;
};

namespace {

// The one exception type that carries a raised error to its protected run.
struct LuaError {
  lua_longjmp *target; // the recovery point it unwinds to
};

void seterrorobj(lua_State *L, int errcode, StkId oldtop) {
  switch (errcode) {
    case LUA_ERRMEM: setsvalue2s(oldtop, luaS_newliteral(L, MEMERRMSG)); break;
    case LUA_ERRERR: setsvalue2s(oldtop, luaS_newliteral(L, "error in error handling")); break;
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN: setobjs2s(oldtop, L->top - 1); break;
    default: setnilvalue(oldtop); break;
  }
  L->top = oldtop + 1;
}

// After an overflow was handled, the call records shrink back to the limit.
void restore_stack_limit(lua_State *L) {
  if (L->size_ci > LUA_MAXCALLS) {
    int inuse = static_cast<int>(L->ci - L->base_ci);
    if (inuse + 1 < LUA_MAXCALLS) luaD_reallocCI(L, LUA_MAXCALLS);
  }
}

void correctstack(lua_State *L, TObject *oldstack) {
  L->top = (L->top - oldstack) + L->stack;
  for (GCObject *up = L->openupval; up != NULL; up = up->gch.next) gcotouv(up)->v = (gcotouv(up)->v - oldstack) + L->stack;
  for (CallInfo *ci = L->base_ci; ci <= L->ci; ci++) {
    ci->top = (ci->top - oldstack) + L->stack;
    ci->base = (ci->base - oldstack) + L->stack;
  }
  L->base = L->ci->base;
}

CallInfo *growCI(lua_State *L) {
  if (L->size_ci > LUA_MAXCALLS) luaD_throw(L, LUA_ERRERR); // overflow while handling overflow
  luaD_reallocCI(L, 2 * L->size_ci);
  if (L->size_ci > LUA_MAXCALLS) luaG_runerror(L, "stack overflow");
  return ++L->ci;
}

inline CallInfo *next_ci(lua_State *L) { return L->ci == L->end_ci ? growCI(L) : ++L->ci; }

// Collects the extra arguments of a vararg function into the table `arg' (with field n).
void adjust_varargs(lua_State *L, int nfixargs, StkId base) {
  int actual = static_cast<int>(L->top - base);
  if (actual < nfixargs) {
    luaD_checkstack(L, nfixargs - actual);
    for (; actual < nfixargs; ++actual) setnilvalue(L->top++);
  }
  int nvar = actual - nfixargs;
  Table *htab = luaH_new(L, nvar, 1);
  for (int i = 0; i < nvar; i++) setobj2n(luaH_setnum(L, htab, i + 1), L->top - nvar + i);
  TObject nname;
  setsvalue(&nname, luaS_newliteral(L, "n"));
  setnvalue(luaH_set(L, htab, &nname), static_cast<lua_Number>(nvar));
  L->top -= nvar;
  sethvalue(L->top, htab);
  incr_top(L);
}

// A called value that is not a function: its "__call" goes in front of the arguments.
StkId tryfuncTM(lua_State *L, StkId func) {
  const TObject *tm = luaT_gettmbyobj(L, func, TM_CALL);
  ptrdiff_t funcr = savestack(L, func);
  if (!ttisfunction(tm)) luaG_typeerror(L, func, "call");
  TObject f;
  setobj(&f, tm); // the metamethod may live in a table the stack growth does not move, but copy anyway
  luaD_checkstack(L, 1);
  func = restorestack(L, funcr);
  for (StkId p = L->top; p > func; p--) setobjs2s(p, p - 1);
  incr_top(L);
  setobj2s(func, &f);
  return func;
}

void callrethooks(lua_State *L, StkId firstResult, ptrdiff_t *fr) {
  *fr = savestack(L, firstResult);
  luaD_callhook(L, LUA_HOOKRET, -1);
  if (!(L->ci->state & CI_C)) { // script function: report the calls lost to tail calls
    while (L->ci->u.l.tailcalls--) luaD_callhook(L, LUA_HOOKTAILRET, -1);
  }
}

} // namespace

void luaD_throw(lua_State *L, int errcode) {
  if (L->errorJmp) {
    L->errorJmp->status = errcode;
    throw LuaError{L->errorJmp};
  }
  // No protected call: the panic function, then the process ends.
  if (G(L) && G(L)->panic) G(L)->panic(L);
  const char *msg = "?";
  if (errcode == LUA_ERRMEM) msg = MEMERRMSG;
  else if (errcode == LUA_ERRERR) msg = "error in error handling";
  else if (L->top && L->stack && L->top > L->stack && ttisstring(L->top - 1)) msg = svalue(L->top - 1);
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", msg);
  std::fflush(stderr);
  std::exit(EXIT_FAILURE);
}

int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud) {
  lua_longjmp lj;
  lj.status = 0;
  lj.previous = L->errorJmp;
  L->errorJmp = &lj;
  try {
    f(L, ud);
  } catch (const LuaError &e) {
    if (e.target != &lj) {
      // Raised on another thread (one with its own recovery point further out): pass it on.
      L->errorJmp = lj.previous;
      throw;
    }
  } catch (const std::bad_alloc &) {
    lj.status = LUA_ERRMEM; // native code that ran out of memory
  }
  L->errorJmp = lj.previous;
  return lj.status;
}

void luaD_resetprotection(lua_State *L) { L->errorJmp = NULL; }

void luaD_reallocstack(lua_State *L, int newsize) {
  TObject *oldstack = L->stack;
  int realsize = newsize + 1 + EXTRA_STACK;
  luaM_reallocvector(L, L->stack, L->stacksize, realsize, TObject);
  for (int i = L->stacksize; i < realsize; i++) setnilvalue(L->stack + i);
  L->stacksize = realsize;
  L->stack_last = L->stack + newsize;
  correctstack(L, oldstack);
}

void luaD_reallocCI(lua_State *L, int newsize) {
  CallInfo *oldci = L->base_ci;
  luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
  L->size_ci = static_cast<unsigned short>(newsize);
  L->ci = (L->ci - oldci) + L->base_ci;
  L->end_ci = L->base_ci + L->size_ci - 1;
}

void luaD_growstack(lua_State *L, int n) {
  lu_mem want = n <= L->stacksize ? 2 * static_cast<lu_mem>(L->stacksize)
                                  : static_cast<lu_mem>(L->stacksize) + static_cast<lu_mem>(n) + EXTRA_STACK;
  if (n < 0 || want > static_cast<lu_mem>(INT_MAX / 2)) luaG_runerror(L, "stack overflow");
  luaD_reallocstack(L, static_cast<int>(want));
}

void luaD_callhook(lua_State *L, int event, int line) {
  lua_Hook hook = L->hook;
  if (!hook || !L->allowhook) return;
  ptrdiff_t top = savestack(L, L->top);
  ptrdiff_t ci_top = savestack(L, L->ci->top);
  lua_Debug ar;
  ar.event = event;
  ar.currentline = line;
  ar.i_ci = event == LUA_HOOKTAILRET ? 0 : static_cast<int>(L->ci - L->base_ci);
  luaD_checkstack(L, LUA_MINSTACK);
  L->ci->top = L->top + LUA_MINSTACK;
  L->allowhook = 0;
  struct Restore {
    lua_State *L;
    ~Restore() { L->allowhook = 1; }
  } restore{L};
  (*hook)(L, &ar);
  L->ci->top = restorestack(L, ci_top);
  L->top = restorestack(L, top);
}

StkId luaD_precall(lua_State *L, StkId func) {
  if (!ttisfunction(func)) func = tryfuncTM(L, func);
  ptrdiff_t funcr = savestack(L, func);
  if (L->hookmask & LUA_MASKCALL && isLua(L->ci) && L->ci->u.l.pc != NULL && (L->ci->state & CI_HASFRAME))
    L->ci->u.l.savedpc = *L->ci->u.l.pc; // position for the hook
  LClosure *cl = &clvalue(func)->l;
  if (!cl->isC) {
    Proto *p = cl->p;
    if (p->is_vararg) adjust_varargs(L, p->numparams, func + 1);
    luaD_checkstack(L, p->maxstacksize);
    func = restorestack(L, funcr);
    CallInfo *ci = next_ci(L);
    StkId base = func + 1;
    L->base = ci->base = base;
    ci->top = base + p->maxstacksize;
    ci->u.l.savedpc = p->code;
    ci->u.l.pc = NULL;
    ci->u.l.tailcalls = 0;
    ci->state = CI_SAVEDPC;
    while (L->top < ci->top) setnilvalue(L->top++);
    L->top = ci->top;
    return NULL;
  }
  luaD_checkstack(L, LUA_MINSTACK);
  CallInfo *ci = next_ci(L);
  L->base = L->ci->base = restorestack(L, funcr) + 1;
  ci->top = L->top + LUA_MINSTACK;
  ci->state = CI_C;
  if (L->hookmask & LUA_MASKCALL) luaD_callhook(L, LUA_HOOKCALL, -1);
  int n = (*clvalue(L->base - 1)->c.f)(L);
  // n == -1 (a yield) gives a position above the top, which callers read as "yielded".
  return L->top - n;
}

void luaD_poscall(lua_State *L, int wanted, StkId firstResult) {
  if (L->hookmask & LUA_MASKRET) {
    ptrdiff_t fr;
    callrethooks(L, firstResult, &fr);
    firstResult = restorestack(L, fr);
  }
  StkId res = L->base - 1; // the function's slot receives the first result
  L->ci--;
  L->base = L->ci->base;
  while (wanted != 0 && firstResult < L->top) {
    setobjs2s(res++, firstResult++);
    wanted--;
  }
  while (wanted-- > 0) setnilvalue(res++);
  L->top = res;
}

void luaD_call(lua_State *L, StkId func, int nResults) {
  if (++L->nCcalls >= LUA_MAXCCALLS) {
    if (L->nCcalls == LUA_MAXCCALLS) {
      luaG_runerror(L, "C stack overflow");
    } else if (L->nCcalls >= (LUA_MAXCCALLS + (LUA_MAXCCALLS >> 3))) {
      luaD_throw(L, LUA_ERRERR); // error while handling stack error
    }
  }
  StkId firstResult = luaD_precall(L, func);
  if (firstResult == NULL) firstResult = luaV_execute(L);
  luaD_poscall(L, nResults, firstResult);
  L->nCcalls--;
  luaC_checkGC(L);
}

int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t old_top, ptrdiff_t ef) {
  unsigned short oldnCcalls = L->nCcalls;
  ptrdiff_t old_ci = saveci(L, L->ci);
  lu_byte old_allowhooks = L->allowhook;
  ptrdiff_t old_errfunc = L->errfunc;
  L->errfunc = ef;
  int status = luaD_rawrunprotected(L, func, u);
  if (status != 0) {
    StkId oldtop = restorestack(L, old_top);
    luaF_close(L, oldtop);
    seterrorobj(L, status, oldtop);
    L->nCcalls = oldnCcalls;
    L->ci = restoreci(L, old_ci);
    L->base = L->ci->base;
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  L->errfunc = old_errfunc;
  return status;
}

// ---- coroutines ----

namespace {

void resume(lua_State *L, void *ud) {
  int nargs = *static_cast<int *>(ud);
  CallInfo *ci = L->ci;
  StkId firstResult;
  if (ci == L->base_ci) { // first resume: call the function below the arguments
    firstResult = luaD_precall(L, L->top - (nargs + 1));
    if (firstResult == NULL) {
      firstResult = luaV_execute(L);
    } else if (firstResult > L->top) {
      return; // a native body yielded
    }
  } else {
    ci->state &= ~CI_YIELD;
    if (ci->state & CI_C) {
      // Finish the script call that the native function's yield interrupted:
      // the resume's arguments are its results.
      CallInfo *caller = ci - 1;
      int nresults = LUA_MULTRET;
      if ((caller->state & CI_SAVEDPC) && caller->u.l.savedpc != NULL)
        nresults = GETARG_C(*(caller->u.l.savedpc - 1)) - 1;
      luaD_poscall(L, nresults, L->top - nargs);
      if (nresults >= 0) L->top = L->ci->top;
    }
    firstResult = luaV_execute(L);
  }
  if (firstResult != NULL) luaD_poscall(L, LUA_MULTRET, firstResult);
}

int resume_error(lua_State *L, const char *msg) {
  L->top = L->ci->base;
  setsvalue2s(L->top, luaS_new(L, msg));
  incr_top(L);
  return LUA_ERRRUN;
}

} // namespace

int lua_resume(lua_State *L, int nargs) {
  lu_byte old_allowhooks = L->allowhook;
  if (L->ci == L->base_ci) {
    if (nargs >= L->top - L->base) return resume_error(L, "cannot resume dead coroutine");
  } else if (!(L->ci->state & CI_YIELD)) {
    return resume_error(L, "cannot resume non-suspended coroutine");
  }
  // Each nested resume runs on the native stack; bound the nesting like native calls.
  if (G(L)->nresumes >= LUA_MAXCCALLS) return resume_error(L, "C stack overflow");
  struct ResumeCount {
    global_State *g;
    explicit ResumeCount(global_State *gs) : g(gs) { g->nresumes++; }
    ~ResumeCount() { g->nresumes--; }
  } count(G(L));
  int status = luaD_rawrunprotected(L, resume, &nargs);
  if (status != 0) { // the coroutine is dead, its error the only value left
    L->ci = L->base_ci;
    L->base = L->ci->base;
    L->nCcalls = 0;
    luaF_close(L, L->base);
    seterrorobj(L, status, L->base);
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  return status;
}

int lua_yield(lua_State *L, int nresults) {
  CallInfo *ci = L->ci;
  if (L->nCcalls > 0) luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  if (ci->state & CI_C) {
    if ((ci - 1)->state & CI_C) luaG_runerror(L, "cannot yield a C function");
    if (L->top - nresults > L->base) { // move the yielded values down to the frame's base
      for (int i = 0; i < nresults; i++) setobjs2s(L->base + i, L->top - nresults + i);
      L->top = L->base + nresults;
    }
  }
  ci->state |= CI_YIELD;
  return -1;
}
