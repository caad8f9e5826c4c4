// Calls, stack frames, errors and protected execution, coroutine resume and yield.
#ifndef ldo_h
#define ldo_h

#include <cstddef>

#include "core/script/lua/lobject.h"
#include "core/script/lua/lstate.h"

struct Zio;
typedef struct Zio ZIO; // stream reader (lzio.h)

// Grants n more free slots above L->top.
#define luaD_checkstack(L, n) \
  if ((char *)L->stack_last - (char *)L->top <= (ptrdiff_t)(n) * (ptrdiff_t)sizeof(TObject)) luaD_growstack(L, n);

#define incr_top(L) { luaD_checkstack(L, 1); L->top++; }

#define savestack(L, p) ((char *)(p) - (char *)L->stack)
#define restorestack(L, n) ((TObject *)((char *)L->stack + (n)))

#define saveci(L, p) ((char *)(p) - (char *)L->base_ci)
#define restoreci(L, n) ((CallInfo *)((char *)L->base_ci + (n)))

// Type of protected functions, run by luaD_rawrunprotected.
typedef void (*Pfunc)(lua_State *L, void *ud);

void luaD_resetprotection(lua_State *L);
// Compiles or undumps the stream (bin: first byte is 27) and pushes the function; defined with the compiler.
int luaD_protectedparser(lua_State *L, ZIO *z, int bin);
void luaD_callhook(lua_State *L, int event, int line);
// Enters a call of the value at func. Script function: pushes its frame and returns
// NULL (the caller runs luaV_execute). Native function: runs it and returns its
// first result (results end at L->top; finish with luaD_poscall); a native function
// that yielded returns a pointer above L->top.
StkId luaD_precall(lua_State *L, StkId func);
void luaD_call(lua_State *L, StkId func, int nResults);
int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t oldtop, ptrdiff_t ef);
// Leaves the current call record and moves its results (firstResult..top) to the function's slot,
// adjusted to wanted (LUA_MULTRET keeps all).
void luaD_poscall(lua_State *L, int wanted, StkId firstResult);
void luaD_reallocCI(lua_State *L, int newsize);
void luaD_reallocstack(lua_State *L, int newsize);
void luaD_growstack(lua_State *L, int n);

// Raises an error with a status: unwinds to the nearest protected call (or panics).
[[noreturn]] void luaD_throw(lua_State *L, int errcode);
int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud);

#endif
