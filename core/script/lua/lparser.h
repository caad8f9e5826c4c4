// Parser: the dialect's grammar, driving the code generator to build one prototype per chunk.
#ifndef lparser_h
#define lparser_h

#include "core/script/lua/llimits.h"
#include "core/script/lua/lobject.h"
#include "core/script/lua/lzio.h"

// Kinds of expression descriptors; the numbers are fixed.
enum expkind {
  VVOID,       // no value
  VNIL,
  VTRUE,
  VFALSE,
  VK,          // info = constant index
  VLOCAL,      // info = local register
  VUPVAL,      // info = upvalue index
  VGLOBAL,     // info = constant index of the name
  VINDEXED,    // info = table register, aux = key (RK)
  VJMP,        // info = pc of the jump
  VRELOCABLE,  // info = pc of the instruction whose A is still free
  VNONRELOC,   // info = result register
  VCALL        // info = pc of the call (open results)
};

struct expdesc {
  expkind k;
  int info, aux;
  int t;  // jumps taken when the expression is true
  int f;  // jumps taken when it is false
};

struct BlockCnt;

// One function being compiled.
struct FuncState {
  Proto *f;
  Table *h;              // constant value -> index
  FuncState *prev;       // enclosing function
  struct LexState *ls;
  lua_State *L;
  BlockCnt *bl;          // innermost block
  int pc;                // next instruction
  int lasttarget;        // pc of the last jump target
  int jpc;               // pending jumps to pc
  int freereg;           // first free register
  int nk;                // constants used
  int np;                // nested prototypes used
  int nlocvars;          // entries used in f->locvars
  int nactvar;           // active locals
  expdesc upvalues[MAXUPVALUES];
  int actvar[MAXVARS];   // index into f->locvars of each active local
};

Proto *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff);

#endif
