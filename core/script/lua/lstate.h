// Interpreter state: threads (lua_State), call records, and the global record shared by a state's threads.
#ifndef lstate_h
#define lstate_h

#include "core/script/lua/lmem.h"
#include "core/script/lua/lobject.h"
#include "core/script/lua/ltm.h"
#include "core/script/lua/lua.h"

struct lua_longjmp; // current error recovery point (ldo.cpp)

// Table of globals of a thread.
#define gt(L) (&L->_gt)
// Registry.
#define registry(L) (&G(L)->_registry)
// Shared default table (its own metatable).
#define defaultmeta(L) (&G(L)->_defaultmeta)
// Per-type metatable value of a tag 0..10.
#define typemeta(L, tag) (&G(L)->_typemeta[tag])

// Intern table of narrow and wide strings.
struct stringtable {
  GCObject **hash;
  ls_nstr nuse; // number of elements
  int size;
};

// Call-record state bits.
#define CI_C (1 << 0)        // native function
#define CI_HASFRAME (1 << 1) // the interpreter loop runs this frame (u.l.pc is valid)
#define CI_CALLING (1 << 2)  // calling another script function from this frame
#define CI_SAVEDPC (1 << 3)  // u.l.savedpc holds the position
#define CI_YIELD (1 << 4)    // yielded

// One call record.
struct CallInfo {
  StkId base; // base of the function's frame
  StkId top;  // top of the frame
  int state;
  union {
    struct { // script functions
      const Instruction *savedpc;
      const Instruction **pc; // points at the interpreter loop's pc
      int tailcalls;          // calls lost to tail calls
    } l;
    struct { // native functions
      int dummy;
    } c;
  } u;
};

#define curr_func(L) (clvalue(L->base - 1))
#define ci_func(ci) (clvalue((ci)->base - 1))

#define f_isLua(ci) (!ci_func(ci)->c.isC)
#define isLua(ci) (!((ci)->state & CI_C) && f_isLua(ci))

// Record shared by a main thread and its coroutines.
struct global_State {
  stringtable strt;
  lua_Alloc frealloc; // the allocator
  void *ud;           // its user value (null)
  GCObject *rootgc;    // general list: tables, closures, protos, threads, closed upvalues
  GCObject *rootudata; // userdata
  GCObject *tmudata;   // userdata waiting for "__gc"
  Mbuffer buff;        // scratch buffer
  lu_mem GCthreshold;
  lu_mem nblocks; // bytes in use
  lua_CFunction panic;
  TObject _registry;
  TObject _defaultmeta;
  struct lua_State *mainthread;
  Node dummynode[1]; // shared empty hash part
  TString *tmname[TM_N];
  TObject _typemeta[NUM_TYPEMETA]; // per-type metatables of tags 0..10
  unsigned short nresumes; // coroutine resumes nested on the native stack
  lu_byte gcfinalizing;    // a loop of finalisers is running
};

// One thread.
struct lua_State {
  CommonHeader;
  StkId top;  // first free slot
  StkId base; // base of the current function
  global_State *l_G;
  CallInfo *ci; // current call record
  StkId stack_last; // last usable slot (EXTRA_STACK spare slots follow)
  StkId stack;
  int stacksize;
  CallInfo *end_ci;
  CallInfo *base_ci;
  unsigned short size_ci;
  unsigned short nCcalls; // nested native calls
  lu_byte hookmask;
  lu_byte allowhook;
  lu_byte hookinit;
  lu_byte allochint; // 1 while a scratch buffer grows
  int basehookcount;
  int hookcount;
  lua_Hook hook;
  TObject _gt; // globals table
  GCObject *openupval; // open upvalue cells, highest stack level first
  GCObject *gclist;
  struct lua_longjmp *errorJmp;
  ptrdiff_t errfunc; // stack offset of the current error function
};

#define G(L) (L->l_G)

// Any collectable object.
union GCObject {
  GCheader gch;
  union TString ts;
  union Udata u;
  union Closure cl;
  struct Table h;
  struct Proto p;
  struct UpVal uv;
  struct lua_State th;
};

// Conversions between GCObject and the typed objects.
#define gcotots(o) check_exp((o)->gch.tt == LUA_TSTRING || (o)->gch.tt == LUA_TWSTRING, &((o)->ts))
#define gcotou(o) check_exp((o)->gch.tt == LUA_TUSERDATA, &((o)->u))
#define gcotocl(o) check_exp((o)->gch.tt == LUA_TFUNCTION, &((o)->cl))
#define gcotoh(o) check_exp((o)->gch.tt == LUA_TTABLE, &((o)->h))
#define gcotop(o) check_exp((o)->gch.tt == LUA_TPROTO, &((o)->p))
#define gcotouv(o) check_exp((o)->gch.tt == LUA_TUPVAL, &((o)->uv))
#define ngcotouv(o) check_exp((o) == NULL || (o)->gch.tt == LUA_TUPVAL, &((o)->uv))
#define gcototh(o) check_exp((o)->gch.tt == LUA_TTHREAD, &((o)->th))

#define valtogco(v) (reinterpret_cast<GCObject *>(v))

lua_State *luaE_newthread(lua_State *L);
void luaE_freethread(lua_State *L, lua_State *L1);

#endif
