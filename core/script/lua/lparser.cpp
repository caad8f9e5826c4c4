// Parser: statements and expressions of the dialect (continue, loop counts, bitwise operators, size hints).
#include "core/script/lua/lparser.h"

#include <cmath>

#include "core/script/lua/lcode.h"
#include "core/script/lua/ldebug.h"
#include "core/script/lua/ldo.h"
#include "core/script/lua/lfunc.h"
#include "core/script/lua/llex.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lopcodes.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"

// Compiles source text to bytecode in one pass: recursive descent routines consume tokens and emit
// instructions as they go, without building a syntax tree. The LexState carries the current token
// and points to the FuncState of the function being compiled, which links to its enclosing
// function. Expressions travel as expdesc descriptions and are put into registers as late as
// possible, while jumps with unknown targets wait in lists until patched. Active locals occupy the
// lowest registers and temporaries sit above them, so freereg and nactvar must agree at block
// boundaries. Syntax errors do not return to the caller.
#define MAXPARAMS 100
#define LUA_MAXPARSERLEVEL 200
// Capacity, in instructions, of the buffers that hold a while condition during its move; whilestat
// reports an error above it.
#define MAXEXPWHILE 100
#define MAXLOOPCOUNT 100

// Compile-time record of one lexical block. The records live in the C++ frames of the parsing
// routines and are chained through previous, with fs->bl as the innermost, so enterblock and
// leaveblock must pair up before the owning routine returns.
struct BlockCnt {
  BlockCnt *previous;
  int breaklist;     // jumps leaving the loop
  int continuelist;  // jumps to the loop's continue point
  int nactvar;       // active locals when the block was entered
  // Set by markupval when an inner function refers to the local, which can be after jumps out of
  // the block were already emitted.
  lu_byte upval;     // some local of this block is captured by an inner function
  lu_byte isloop;    // the body block of a loop
  // A break or continue decides on closing upvalues when it is compiled, but a closure
  // written after it in an enclosing loop body may still capture a local it leaves.
  // Such jumps are closed at their target when the body turns out to capture.
  lu_byte innerupval;       // this block or one inside it captured a local
  lu_byte unclosedbreak;    // a break left locals without closing them
  lu_byte unclosedcontinue; // likewise for continue
};

namespace {

// Targets of a multiple assignment, linked from the last back to the first.
struct LHS_assign {
  // Points into the frame of the calling assignment(), so the chain is valid just while the
  // recursion is active.
  LHS_assign *prev;
  expdesc v;
};

// State of a table constructor. The newest list item is held back in v instead of going straight
// to a register, because if it turns out to be the last one and a call, its results must stay
// open.
struct ConsControl {
  expdesc v;   // last list item read
  expdesc *t;  // the table
  int nh;      // record items
  int na;      // list items
  int tostore; // list items waiting for a SETLIST
};

// An operator is taken when its left priority exceeds the current limit, and its right priority
// becomes the limit for its right operand. Equal values group to the left: in a - b - c the second
// minus has 6, not above 6, so it is left to the outer loop. With 10 and 9, a ^ b ^ c groups to
// the right, since 10 > 9.
struct Priority {
  lu_byte left, right;
};

// Indexed by BinOpr, so the rows must keep the order of that enumeration. Bitwise operators bind
// tighter than arithmetic ones here: a + b & c is a + (b & c).
const Priority priority[] = {
    {6, 6}, {6, 6}, {7, 7}, {7, 7},   // + - * /
    {8, 8}, {8, 8}, {8, 8}, {8, 8},   // & | << >>
    {10, 9},                          // ^ (right associative)
    {5, 4},                           // .. (right associative)
    {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3},  // comparisons
    {2, 2}, {1, 1}                    // and, or
};

// Below the left priority of ^ and equal to that of the bitwise operators: -a ^ b is -(a ^ b),
// because 10 > 8, but -a & b is (-a) & b, because 8 > 8 fails.
constexpr int UNARY_PRIORITY = 8;

void chunk(LexState *ls);
void expr(LexState *ls, expdesc *v);
BinOpr subexpr(LexState *ls, expdesc *v, int limit);

// ---- tokens ----

void next(LexState *ls) {
  // Saved before reading on, so that lastline is the line of the token just consumed; funcargs
  // compares it with the line of an opening parenthesis.
  ls->lastline = ls->linenumber;
  if (ls->lookahead.token != TK_EOS) {
    ls->t = ls->lookahead;
    ls->lookahead.token = TK_EOS;
  } else {
    ls->t.token = luaX_lex(ls, &ls->t.seminfo);
  }
}

// Peeks one token past the current one. TK_EOS in the slot means it is empty, and the assertion
// forbids a second peek before next() has taken the first.
void lookahead(LexState *ls) {
  lua_assert(ls->lookahead.token == TK_EOS);
  ls->lookahead.token = luaX_lex(ls, &ls->lookahead.seminfo);
}

[[noreturn]] void error_expected(LexState *ls, int token) {
  luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "`%s' expected", luaX_token2str(ls, token)));
}

bool testnext(LexState *ls, int c) {
  if (ls->t.token == c) {
    next(ls);
    return true;
  }
  return false;
}

void check(LexState *ls, int c) {
  if (ls->t.token != c) error_expected(ls, c);
}

void checknext(LexState *ls, int c) {
  check(ls, c);
  next(ls);
}

void check_condition(LexState *ls, bool c, const char *msg) {
  if (!c) luaX_syntaxerror(ls, msg);
}

// Expects the token that closes a construct opened by who at line where. When both are on one line
// the short message is enough; otherwise the message names the opener and its line, as the missing
// end may be far away.
void check_match(LexState *ls, int what, int who, int where) {
  if (!testnext(ls, what)) {
    if (where == ls->linenumber) error_expected(ls, what);
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "`%s' expected (to close `%s' at line %d)",
                                          luaX_token2str(ls, what), luaX_token2str(ls, who), where));
  }
}

TString *str_checkname(LexState *ls) {
  check_condition(ls, ls->t.token == TK_NAME, "<name> expected");
  // Taken before next(), which overwrites the token and its string.
  TString *ts = ls->t.seminfo.ts;
  next(ls);
  return ts;
}

void init_exp(expdesc *e, expkind k, int i) {
  // Both jump lists start empty. An expdesc that skips init_exp has undefined lists, which matters
  // as soon as it is converted to a value.
  e->f = e->t = NO_JUMP;
  e->k = k;
  e->info = i;
  e->aux = 0;
}

void codestring(LexState *ls, expdesc *e, TString *s) { init_exp(e, VK, luaK_stringK(ls->fs, s)); }

void checkname(LexState *ls, expdesc *e) { codestring(ls, e, str_checkname(ls)); }

// Counts nesting in chunk, subexpr and multiple assignment together. These recurse on the C++
// stack, so the limit turns deeply nested source into a syntax error instead of a stack overflow.
void enterlevel(LexState *ls) {
  if (++ls->nestlevel > LUA_MAXPARSERLEVEL) luaX_syntaxerror(ls, "too many syntax levels");
}

void leavelevel(LexState *ls) { ls->nestlevel--; }

// ---- variables ----

int registerlocalvar(LexState *ls, TString *varname) {
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  // Kept so that the slots added by growth can be cleared; the array must not hold indeterminate
  // name pointers while it is reachable through the prototype.
  int oldsize = f->sizelocvars;
  luaM_growvector(ls->L, f->locvars, fs->nlocvars, f->sizelocvars, LocVar, MAX_INT, "too many local variables");
  while (oldsize < f->sizelocvars) f->locvars[oldsize++].varname = nullptr;
  f->locvars[fs->nlocvars].varname = varname;
  f->locvars[fs->nlocvars].startpc = 0;
  f->locvars[fs->nlocvars].endpc = 0;
  return fs->nlocvars++;
}

// The reference points into locvars, which registerlocalvar may reallocate, so do not keep it
// across the declaration of another variable.
LocVar &getlocvar(FuncState *fs, int i) { return fs->f->locvars[fs->actvar[i]]; }

// Declares the n-th pending local without making it visible: nactvar stays put until
// adjustlocalvars. That is why in local x = x the right side still finds an outer x.
void new_localvar(LexState *ls, TString *name, int n) {
  FuncState *fs = ls->fs;
  luaX_checklimit(ls, fs->nactvar + n + 1, MAXVARS, "local variables");
  fs->actvar[fs->nactvar + n] = registerlocalvar(ls, name);
}

void new_localvarstr(LexState *ls, const char *name, int n) { new_localvar(ls, luaS_new(ls->L, name), n); }

// Activates the pending locals, whose scope starts at the next instruction. With nactvar going
// from 2 to 4, the loop visits indices 2 and 3.
void adjustlocalvars(LexState *ls, int nvars) {
  FuncState *fs = ls->fs;
  fs->nactvar += nvars;
  for (; nvars; nvars--) getlocvar(fs, fs->nactvar - nvars).startpc = fs->pc;
}

void removevars(LexState *ls, int tolevel) {
  FuncState *fs = ls->fs;
  while (fs->nactvar > tolevel) getlocvar(fs, --fs->nactvar).endpc = fs->pc;
}

// Finds or adds an upvalue of fs. The pair of kind and index in v says where the enclosing
// function keeps the variable, so two uses of one variable share an entry even though names could
// repeat in different scopes.
int indexupvalue(FuncState *fs, TString *name, expdesc *v) {
  Proto *f = fs->f;
  for (int i = 0; i < f->nups; i++) {
    if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->info) return i;
  }
  luaX_checklimit(fs->ls, f->nups + 1, MAXUPVALUES, "upvalues");
  int oldsize = f->sizeupvalues;
  luaM_growvector(fs->L, f->upvalues, f->nups, f->sizeupvalues, TString *, MAX_INT, "too many upvalues");
  while (oldsize < f->sizeupvalues) f->upvalues[oldsize++] = nullptr;
  f->upvalues[f->nups] = name;
  // Copied while v still describes the enclosing function's view; the caller turns v into VUPVAL
  // afterwards, and pushclosure reads this copy to emit the capture.
  fs->upvalues[f->nups] = *v;
  return f->nups++;
}

// Searches from the newest local back, so an inner declaration hides an outer one of the same
// name. Names are compared by pointer, which relies on equal names sharing one string object. The
// result doubles as the register number.
int searchvar(FuncState *fs, TString *n) {
  for (int i = fs->nactvar - 1; i >= 0; i--) {
    if (n == getlocvar(fs, i).varname) return i;
  }
  return -1;
}

// Walks out to the block that declared the local: the innermost one whose nactvar on entry is not
// above level. Locals at function level belong to no block, so there is nothing to mark for them.
void markupval(FuncState *fs, int level) {
  BlockCnt *bl = fs->bl;
  while (bl && bl->nactvar > level) bl = bl->previous;
  if (bl) bl->upval = 1;
}

// Resolves a name from the innermost function outwards; base is true just for the function that
// uses it. Take a local in register 0 of A, used in C, which is nested in B, which is nested in A.
// A yields VLOCAL 0, B records that as its upvalue 0, and C records VUPVAL 0 as its own. B thus
// carries the variable even if it does not use it.
void singlevaraux(FuncState *fs, TString *n, expdesc *var, bool base) {
  if (fs == nullptr) {
    init_exp(var, VGLOBAL, NO_REG);
    return;
  }
  int v = searchvar(fs, n);
  if (v >= 0) {
    init_exp(var, VLOCAL, v);
    if (!base) markupval(fs, v);  // captured by an inner function
    return;
  }
  singlevaraux(fs->prev, n, var, false);
  if (var->k == VGLOBAL) {
    // The name constant belongs to the function that emits the access, so the outer levels of the
    // recursion leave it alone.
    if (base) var->info = luaK_stringK(fs, n);
  } else {
    var->info = indexupvalue(fs, n, var);
    var->k = VUPVAL;
  }
}

void singlevar(LexState *ls, expdesc *var, bool base) { singlevaraux(ls->fs, str_checkname(ls), var, base); }

// Matches nexps values to nvars targets, where e is the last expression and the earlier ones are
// already in registers. For local a, b, c = 1, f() extra is 3 - 2 = 1, then 2 with the call
// counted, so f is asked for two results. For local a, b, c = 1 the two missing values are filled
// with nil.
void adjust_assign(LexState *ls, int nvars, int nexps, expdesc *e) {
  FuncState *fs = ls->fs;
  int extra = nvars - nexps;
  if (e->k == VCALL) {
    extra++;  // the call itself counts
    if (extra <= 0) extra = 0;
    luaK_setcallreturns(fs, e, extra);
    // The call already holds one register for its first result, so one fewer is reserved.
    if (extra > 1) luaK_reserveregs(fs, extra - 1);
  } else {
    if (e->k != VVOID) luaK_exp2nextreg(fs, e);
    if (extra > 0) {
      int reg = fs->freereg;
      luaK_reserveregs(fs, extra);
      luaK_nil(fs, reg, extra);
    }
  }
}

// ---- blocks and functions ----

void enterblock(FuncState *fs, BlockCnt *bl, bool isloop) {
  bl->breaklist = NO_JUMP;
  bl->continuelist = NO_JUMP;
  bl->isloop = isloop;
  bl->nactvar = fs->nactvar;
  bl->upval = 0;
  bl->innerupval = 0;
  bl->unclosedbreak = 0;
  bl->unclosedcontinue = 0;
  bl->previous = fs->bl;
  fs->bl = bl;
  lua_assert(fs->freereg == fs->nactvar);
}

// Ends the innermost block: its locals die, captured ones are closed and their registers are
// released. The order of the CLOSE and the break list matters. Breaks land behind the first CLOSE,
// because a break that knew of a capture emitted its own; the second CLOSE serves those that did
// not.
void leaveblock(FuncState *fs) {
  BlockCnt *bl = fs->bl;
  fs->bl = bl->previous;
  removevars(fs->ls, bl->nactvar);
  if (bl->upval) luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
  lua_assert(bl->nactvar == fs->nactvar);
  fs->freereg = fs->nactvar;
  // Passed outwards so that an enclosing loop learns of captures made in blocks that are already
  // gone from the chain.
  if ((bl->upval || bl->innerupval) && bl->previous) bl->previous->innerupval = 1;
  luaK_patchtohere(fs, bl->breaklist);
  if (bl->unclosedbreak && bl->innerupval && bl->breaklist != NO_JUMP)
    luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
}

// Lands the loop's continue jumps here (the continue point).
void patchcontinue(FuncState *fs, BlockCnt *bl) {
  // The pending jumps land on the next instruction emitted, so a CLOSE that follows becomes their
  // target.
  luaK_patchtohere(fs, bl->continuelist);
  if (bl->unclosedcontinue && bl->innerupval && bl->continuelist != NO_JUMP)
    luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
}

// Keeps the objects of a function being compiled reachable for the collector.
void anchor(lua_State *L, GCObject *o, int tt) {
  L->top->tt = tt;
  L->top->value.gc = o;
  incr_top(L);
}

// Starts a function and makes it current. Its prototype and constant table stay on the Lua stack
// until close_func pops both, so the two calls must be balanced.
void open_func(LexState *ls, FuncState *fs) {
  lua_State *L = ls->L;
  Proto *f = luaF_newproto(L);
  fs->f = f;
  fs->prev = ls->fs;
  fs->ls = ls;
  fs->L = L;
  ls->fs = fs;
  fs->pc = 0;
  fs->lasttarget = 0;
  fs->jpc = NO_JUMP;
  fs->freereg = 0;
  fs->nk = 0;
  fs->np = 0;
  fs->nlocvars = 0;
  fs->nactvar = 0;
  fs->bl = nullptr;
  f->source = ls->source;
  f->maxstacksize = 2;  // registers 0 and 1 are always valid
  // Must come before luaH_new, since that allocation could otherwise let the collector free a
  // prototype nothing refers to yet.
  anchor(L, valtogco(f), LUA_TPROTO);
  fs->h = luaH_new(L, 0, 0);
  anchor(L, valtogco(fs->h), LUA_TTABLE);
}

// Finishes the current function: the arrays grown with spare room are cut to the used length,
// which also makes the size fields exact for code that walks them. The enclosing function becomes
// current again.
void close_func(LexState *ls) {
  lua_State *L = ls->L;
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  removevars(ls, 0);
  // B is the value count plus one, so 1 returns nothing. It is emitted even after an explicit
  // return, so the code cannot run off its end.
  luaK_codeABC(fs, OP_RETURN, 0, 1, 0);  // final return
  luaM_reallocvector(L, f->code, f->sizecode, fs->pc, Instruction);
  f->sizecode = fs->pc;
  luaM_reallocvector(L, f->lineinfo, f->sizelineinfo, fs->pc, int);
  f->sizelineinfo = fs->pc;
  luaM_reallocvector(L, f->k, f->sizek, fs->nk, TObject);
  f->sizek = fs->nk;
  luaM_reallocvector(L, f->p, f->sizep, fs->np, Proto *);
  f->sizep = fs->np;
  luaM_reallocvector(L, f->locvars, f->sizelocvars, fs->nlocvars, LocVar);
  f->sizelocvars = fs->nlocvars;
  luaM_reallocvector(L, f->upvalues, f->sizeupvalues, f->nups, TString *);
  f->sizeupvalues = f->nups;
  lua_assert(luaG_checkcode(f));
  ls->fs = fs->prev;
  L->top -= 2;  // the prototype and the constant table
}

// Must run after close_func, when ls->fs is the enclosing function again. It stores the finished
// prototype there and emits the CLOSURE.
void pushclosure(LexState *ls, FuncState *func, expdesc *v) {
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  if (fs->np >= MAXARG_Bx) luaX_syntaxerror(ls, "constant table overflow");
  int oldsize = f->sizep;
  luaM_growvector(ls->L, f->p, fs->np, f->sizep, Proto *, MAXARG_Bx, "constant table overflow");
  while (oldsize < f->sizep) f->p[oldsize++] = nullptr;
  f->p[fs->np++] = func->f;
  init_exp(v, VRELOCABLE, luaK_codeABx(fs, OP_CLOSURE, 0, fs->np - 1));
  // One pseudo-instruction per upvalue follows the CLOSURE and tells it where to capture from:
  // MOVE names a register of the enclosing function, GETUPVAL one of its upvalues. Nothing may be
  // emitted between them.
  for (int i = 0; i < func->f->nups; i++) {
    OpCode o = (func->upvalues[i].k == VLOCAL) ? OP_MOVE : OP_GETUPVAL;
    luaK_codeABC(fs, o, 0, func->upvalues[i].info, 0);
  }
}

// ---- expressions ----

void luaY_field(LexState *ls, expdesc *v) {
  FuncState *fs = ls->fs;
  expdesc key;
  // The table must be in a register before the key is read, because the key may itself use
  // registers.
  luaK_exp2anyreg(fs, v);
  next(ls);  // skip the dot or colon
  checkname(ls, &key);
  luaK_indexed(fs, v, &key);
}

void luaY_index(LexState *ls, expdesc *v) {
  next(ls);  // skip '['
  expr(ls, v);
  luaK_exp2val(ls->fs, v);
  checknext(ls, ']');
}

// Compiles name = value or [key] = value and stores it at once with a SETTABLE. Registers used for
// key and value are released at the end, which keeps waiting list items consecutive right after
// the table.
void recfield(LexState *ls, ConsControl *cc) {
  FuncState *fs = ls->fs;
  int reg = fs->freereg;
  expdesc key, val;
  if (ls->t.token == TK_NAME) {
    luaX_checklimit(ls, cc->nh, MAX_INT, "items in a constructor");
    cc->nh++;
    checkname(ls, &key);
  } else {
    luaY_index(ls, &key);
  }
  checknext(ls, '=');
  int rkkey = luaK_exp2RK(fs, &key);
  expr(ls, &val);
  luaK_codeABC(fs, OP_SETTABLE, cc->t->info, rkkey, luaK_exp2RK(fs, &val));
  fs->freereg = reg;
}

// Called when another item follows, so the held item is now known not to be the last and is
// reduced to one value. After 32 items they are flushed: the first SETLIST has Bx = 31, the
// zero-based index of its last item, and the registers after the table are free again.
void closelistfield(FuncState *fs, ConsControl *cc) {
  if (cc->v.k == VVOID) return;
  luaK_exp2nextreg(fs, &cc->v);
  cc->v.k = VVOID;
  if (cc->tostore == LFIELDS_PER_FLUSH) {
    luaK_codeABx(fs, OP_SETLIST, cc->t->info, cc->na - 1);
    cc->tostore = 0;
    fs->freereg = cc->t->info + 1;
  }
}

// Stores what remains after the closing brace. A call in last place keeps all its results and uses
// SETLISTO; v is VVOID if a record item came last, when the list items are already in registers.
void lastlistfield(FuncState *fs, ConsControl *cc) {
  if (cc->tostore == 0) return;
  if (cc->v.k == VCALL) {
    luaK_setcallreturns(fs, &cc->v, LUA_MULTRET);
    luaK_codeABx(fs, OP_SETLISTO, cc->t->info, cc->na - 1);
  } else {
    if (cc->v.k != VVOID) luaK_exp2nextreg(fs, &cc->v);
    luaK_codeABx(fs, OP_SETLIST, cc->t->info, cc->na - 1);
  }
  fs->freereg = cc->t->info + 1;
}

void listfield(LexState *ls, ConsControl *cc) {
  expr(ls, &cc->v);
  luaX_checklimit(ls, cc->na, MAXARG_Bx, "items in a constructor");
  cc->na++;
  cc->tostore++;
}

// A size hint after '&': a numeral, truncated toward zero, bounded by what a table can hold.
int sizehint(LexState *ls) {
  if (ls->t.token != TK_NUMBER)
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "size expected following & (line %d)", ls->linenumber));
  // Truncation comes first, so a hint of 7.9 counts as 7.
  lua_Number n = std::trunc(ls->t.seminfo.r);
  // Written in negated form so that a NaN is refused too, before the conversion to int.
  if (!(n <= lua_Number(MAXARRAYKEY))) luaX_syntaxerror(ls, "table overflow");
  next(ls);
  return int(n);
}

// Emits NEWTABLE with empty size operands, keeps its position in pc, and fills in the sizes once
// the items have been counted. Optional hints come first, hash size before array size: {&8&100}
// asks for 8 and 100.
void constructor(LexState *ls, expdesc *t) {
  FuncState *fs = ls->fs;
  int line = ls->linenumber;
  int pc = luaK_codeABC(fs, OP_NEWTABLE, 0, 0, 0);
  ConsControl cc;
  cc.na = cc.nh = cc.tostore = 0;
  cc.t = t;
  init_exp(t, VRELOCABLE, pc);
  init_exp(&cc.v, VVOID, 0);
  luaK_exp2nextreg(fs, t);  // the table sits at the top of the stack
  checknext(ls, '{');
  int hinthash = 0, hintarray = 0;
  if (testnext(ls, '&')) {
    hinthash = sizehint(ls);
    if (testnext(ls, '&')) hintarray = sizehint(ls);
  }
  do {
    lua_assert(cc.v.k == VVOID || cc.tostore > 0);
    testnext(ls, ';');
    // Tested before closelistfield, so a trailing separator leaves the last item held: {f(),}
    // still takes all results of f.
    if (ls->t.token == '}') break;
    closelistfield(fs, &cc);
    switch (ls->t.token) {
      case TK_NAME:
        // A name may begin either a record item or an expression such as {x + 1}; the token after
        // it decides.
        lookahead(ls);
        if (ls->lookahead.token != '=')
          listfield(ls, &cc);
        else
          recfield(ls, &cc);
        break;
      case '[':
        recfield(ls, &cc);
        break;
      default:
        listfield(ls, &cc);
        break;
    }
  } while (testnext(ls, ',') || testnext(ls, ';'));
  check_match(ls, '}', '{', line);
  lastlistfield(fs, &cc);
  // Hints can raise the counted sizes but not lower them.
  if (hinthash > cc.nh) cc.nh = hinthash;
  if (hintarray > cc.na) cc.na = hintarray;
  if (cc.na > 0) SETARG_B(fs->f->code[pc], luaO_int2fb(cast(unsigned int, cc.na)));
  // C holds a base-2 exponent: 5 record items give 2 + 1 = 3, and an empty hash part gives 0.
  int lhash = cc.nh > 0 ? luaO_log2(cast(unsigned int, cc.nh)) + 1 : 0;
  if (lhash > MAXHBITS) luaX_syntaxerror(ls, "table overflow");
  SETARG_C(fs->f->code[pc], lhash);
}

void parlist(LexState *ls) {
  int nparams = 0;
  bool dots = false;
  if (ls->t.token != ')') {
    do {
      switch (ls->t.token) {
        case TK_DOTS:
          next(ls);
          dots = true;
          break;
        case TK_NAME:
          new_localvar(ls, str_checkname(ls), nparams++);
          break;
        default:
          luaX_syntaxerror(ls, "<name> or `...' expected");
      }
    } while (!dots && testnext(ls, ','));
  }
  FuncState *fs = ls->fs;
  adjustlocalvars(ls, nparams);
  luaX_checklimit(ls, fs->nactvar, MAXPARAMS, "parameters");
  // Set before arg is declared, so the count includes self but not arg. A method with parameters
  // (a, ...) has numparams 2 but uses three registers.
  fs->f->numparams = cast(lu_byte, fs->nactvar);
  fs->f->is_vararg = dots;
  if (dots) {
    new_localvarstr(ls, "arg", 0);
    adjustlocalvars(ls, 1);
  }
  // Covers self as well, since body activates it without reserving its register.
  luaK_reserveregs(fs, fs->nactvar);
}

void body(LexState *ls, expdesc *e, bool needself, int line) {
  FuncState new_fs;
  open_func(ls, &new_fs);
  new_fs.f->lineDefined = line;
  checknext(ls, '(');
  if (needself) {
    new_localvarstr(ls, "self", 0);
    adjustlocalvars(ls, 1);
  }
  parlist(ls);
  checknext(ls, ')');
  chunk(ls);
  check_match(ls, TK_END, TK_FUNCTION, line);
  close_func(ls);
  pushclosure(ls, &new_fs, e);
}

// Compiles a comma-separated list and returns its length. Earlier expressions go to consecutive
// registers, but the last stays in v unplaced, so that the caller can decide how many results a
// final call yields.
int explist1(LexState *ls, expdesc *v) {
  int n = 1;
  expr(ls, v);
  while (testnext(ls, ',')) {
    luaK_exp2nextreg(ls->fs, v);
    expr(ls, v);
    n++;
  }
  return n;
}

// Compiles the arguments and the call itself. The function must already sit in a fixed register,
// with its arguments following directly.
void funcargs(LexState *ls, expdesc *f) {
  FuncState *fs = ls->fs;
  expdesc args;
  int line = ls->linenumber;
  switch (ls->t.token) {
    case '(':
      // A parenthesis on a new line could begin another statement, so it is refused instead of
      // guessed at.
      if (line != ls->lastline) luaX_syntaxerror(ls, "ambiguous syntax (function call x new statement)");
      next(ls);
      if (ls->t.token == ')') {
        args.k = VVOID;
      } else {
        explist1(ls, &args);
        luaK_setcallreturns(fs, &args, LUA_MULTRET);
      }
      check_match(ls, ')', '(', line);
      break;
    case '{':
      constructor(ls, &args);
      break;
    case TK_STRING:
      codestring(ls, &args, ls->t.seminfo.ts);
      next(ls);
      break;
    case TK_WSTRING:
      init_exp(&args, VK, luaK_wstringK(fs, ls->t.seminfo.ts));
      next(ls);
      break;
    default:
      luaX_syntaxerror(ls, "function arguments expected");
  }
  lua_assert(f->k == VNONRELOC);
  int base = f->info;
  int nparams;
  if (args.k == VCALL) {
    nparams = LUA_MULTRET;
  } else {
    if (args.k != VVOID) luaK_exp2nextreg(fs, &args);
    // After a method call's self this count includes the object. With the function in register 3
    // and arguments in 4 and 5, freereg is 6 and nparams is 6 - 4 = 2, so B becomes 3.
    nparams = fs->freereg - (base + 1);
  }
  init_exp(f, VCALL, luaK_codeABC(fs, OP_CALL, base, nparams + 1, 2));
  luaK_fixline(fs, line);
  fs->freereg = base + 1;  // the call leaves one result by default
}

void prefixexp(LexState *ls, expdesc *v) {
  switch (ls->t.token) {
    case '(': {
      int line = ls->linenumber;
      next(ls);
      expr(ls, v);
      check_match(ls, ')', '(', line);
      // Turns a variable or call into a plain value: (f()) yields a single result, and (a) can no
      // longer be assigned to.
      luaK_dischargevars(ls->fs, v);
      return;
    }
    case TK_NAME:
      singlevar(ls, v, true);
      return;
    default:
      luaX_syntaxerror(ls, "unexpected symbol");
  }
}

// Applies suffixes from left to right, with v describing the result so far. The final kind matters
// to exprstat, which tells a call from an assignable variable by it.
void primaryexp(LexState *ls, expdesc *v) {
  FuncState *fs = ls->fs;
  prefixexp(ls, v);
  for (;;) {
    switch (ls->t.token) {
      case '.':
        luaY_field(ls, v);
        break;
      case '[': {
        expdesc key;
        luaK_exp2anyreg(fs, v);
        luaY_index(ls, &key);
        luaK_indexed(fs, v, &key);
        break;
      }
      case ':': {
        expdesc key;
        next(ls);
        checkname(ls, &key);
        luaK_self(fs, v, &key);
        funcargs(ls, v);
        break;
      }
      case '(':
      case TK_STRING:
      case TK_WSTRING:
      case '{':
        luaK_exp2nextreg(fs, v);
        funcargs(ls, v);
        break;
      default:
        return;
    }
  }
}

void simpleexp(LexState *ls, expdesc *v) {
  switch (ls->t.token) {
    case TK_NUMBER:
      init_exp(v, VK, luaK_numberK(ls->fs, ls->t.seminfo.r));
      break;
    case TK_STRING:
      codestring(ls, v, ls->t.seminfo.ts);
      break;
    case TK_WSTRING:
      init_exp(v, VK, luaK_wstringK(ls->fs, ls->t.seminfo.ts));
      break;
    case TK_NIL:
      init_exp(v, VNIL, 0);
      break;
    case TK_TRUE:
      init_exp(v, VTRUE, 0);
      break;
    case TK_FALSE:
      init_exp(v, VFALSE, 0);
      break;
    case '{':
      constructor(ls, v);
      return;
    case TK_FUNCTION:
      next(ls);
      // By now the current token follows the keyword, so the recorded line is that of the token
      // after it.
      body(ls, v, false, ls->linenumber);
      return;
    default:
      primaryexp(ls, v);
      return;
  }
  next(ls);
}

UnOpr getunopr(int op) {
  switch (op) {
    case TK_NOT: return OPR_NOT;
    case '-': return OPR_MINUS;
    default: return OPR_NOUNOPR;
  }
}

BinOpr getbinopr(int op) {
  switch (op) {
    case '+': return OPR_ADD;
    case '-': return OPR_SUB;
    case '*': return OPR_MULT;
    case '/': return OPR_DIV;
    case '&': return OPR_BAND;
    case '|': return OPR_BOR;
    case TK_SHL: return OPR_SHL;
    case TK_SHR: return OPR_SHR;
    case '^': return OPR_POW;
    case TK_CONCAT: return OPR_CONCAT;
    case TK_NE: return OPR_NE;
    case TK_EQ: return OPR_EQ;
    case '<': return OPR_LT;
    case TK_LE: return OPR_LE;
    case '>': return OPR_GT;
    case TK_GE: return OPR_GE;
    case TK_AND: return OPR_AND;
    case TK_OR: return OPR_OR;
    default: return OPR_NOBINOPR;
  }
}

// subexpr -> (simpleexp | unop subexpr) { binop subexpr }, binding tighter than limit.
BinOpr subexpr(LexState *ls, expdesc *v, int limit) {
  // Parses 1 + 2 * 3 as follows: plus has 6 > -1 and is taken, the recursive call runs with limit
  // 6, and there times has 7 > 6, so it takes 2 * 3 first. The operator that ended the inner call
  // is returned unconsumed, for the outer loop to judge.
  enterlevel(ls);
  UnOpr uop = getunopr(ls->t.token);
  if (uop != OPR_NOUNOPR) {
    next(ls);
    subexpr(ls, v, UNARY_PRIORITY);
    luaK_prefix(ls->fs, uop, v);
  } else {
    simpleexp(ls, v);
  }
  BinOpr op = getbinopr(ls->t.token);
  while (op != OPR_NOBINOPR && priority[op].left > limit) {
    expdesc v2;
    next(ls);
    // Must precede the second operand: the first is prepared here, and for and/or the jump that
    // skips the second operand is emitted at this point.
    luaK_infix(ls->fs, op, v);
    BinOpr nextop = subexpr(ls, &v2, priority[op].right);
    luaK_posfix(ls->fs, op, v, &v2);
    op = nextop;
  }
  leavelevel(ls);
  return op;
}

void expr(LexState *ls, expdesc *v) { subexpr(ls, v, -1); }

// ---- statements ----

bool block_follow(int token) {
  switch (token) {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_UNTIL:
    case TK_EOS:
      return true;
    default:
      return false;
  }
}

void block(LexState *ls) {
  FuncState *fs = ls->fs;
  BlockCnt bl;
  enterblock(fs, &bl, false);
  chunk(ls);
  // Breaks attach to loop blocks, so a plain block must have none pending.
  lua_assert(bl.breaklist == NO_JUMP);
  leaveblock(fs);
}

// In a multiple assignment, a local assigned later may be the table or key of an earlier
// indexed target: that target then reads a copy made before the assignment.
void check_conflict(LexState *ls, LHS_assign *lh, expdesc *v) {
  FuncState *fs = ls->fs;
  // The copy goes to the next free register. If the local serves as both table and key, or in
  // several targets, one copy serves them all: in t[i], i = 1, 2 the key of the first target is
  // redirected to the copy of i.
  int extra = fs->freereg;
  bool conflict = false;
  for (; lh; lh = lh->prev) {
    if (lh->v.k == VINDEXED) {
      if (lh->v.info == v->info) {
        conflict = true;
        lh->v.info = extra;
      }
      if (lh->v.aux == v->info) {
        conflict = true;
        lh->v.aux = extra;
      }
    }
  }
  if (conflict) {
    // Emitted while the targets are still being read, before the right side is compiled, so the
    // copy holds the old value.
    luaK_codeABC(fs, OP_MOVE, fs->freereg, v->info, 0);
    luaK_reserveregs(fs, 1);
  }
}

// Recurses once per target, so the stores happen on the way back, from the last target to the
// first. For a, b = 1, 2 the value 1 goes to a register, 2 is stored to b directly, and the outer
// level then stores the top register to a.
void assignment(LexState *ls, LHS_assign *lh, int nvars) {
  expdesc e;
  check_condition(ls, VLOCAL <= lh->v.k && lh->v.k <= VINDEXED, "syntax error");
  if (testnext(ls, ',')) {
    LHS_assign nv;
    nv.prev = lh;
    primaryexp(ls, &nv.v);
    if (nv.v.k == VLOCAL) check_conflict(ls, lh, &nv.v);
    enterlevel(ls);  // each further target recurses: bound it like any nesting
    assignment(ls, &nv, nvars + 1);
    leavelevel(ls);
  } else {
    checknext(ls, '=');
    int nexps = explist1(ls, &e);
    if (nexps != nvars) {
      adjust_assign(ls, nvars, nexps, &e);
      if (nexps > nvars) ls->fs->freereg -= nexps - nvars;  // drop the extra values
    } else {
      // With equal counts the last value needs no register of its own; it goes straight to the
      // last target.
      luaK_setcallreturns(ls->fs, &e, 1);
      luaK_storevar(ls->fs, &lh->v, &e);
      return;
    }
  }
  // The value for this target is the topmost temporary, and storing it frees that register for the
  // next level out.
  init_exp(&e, VNONRELOC, ls->fs->freereg - 1);
  luaK_storevar(ls->fs, &lh->v, &e);
}

// Compiles a condition and returns the list of jumps taken when it is false; execution falls
// through when it is true.
int cond(LexState *ls) {
  expdesc v;
  expr(ls, &v);
  if (v.k == VNIL) v.k = VFALSE;  // all false values are equal here
  luaK_goiftrue(ls->fs, &v);
  return v.f;
}

// The N after break or continue: 1 when absent.
int loopcount(LexState *ls) {
  if (ls->t.token != TK_NUMBER) return 1;
  lua_Number n = ls->t.seminfo.r;
  if (n != std::floor(n)) luaX_syntaxerror(ls, "loop block number must be integer");
  if (n < 1 || n > MAXLOOPCOUNT) luaX_syntaxerror(ls, "loop block number out of range");
  next(ls);
  return int(n);
}

// break [N] and continue [N]: jump out of, or to the continue point of, the N-th enclosing loop.
void loopjump(LexState *ls, bool isbreak) {
  FuncState *fs = ls->fs;
  next(ls);  // skip the keyword
  int n = loopcount(ls);
  BlockCnt *bl = fs->bl;
  bool upval = false;
  for (;;) {
    if (bl == nullptr) luaX_syntaxerror(ls, isbreak ? "no loop to break" : "no loop to continue");
    // Checked before the loop test, so captures in the target loop's own block count too. For
    // break 2 the inner loop lowers n to 1 and the next loop out lowers it to 0 and stops the
    // walk.
    upval = upval || bl->upval;
    if (bl->isloop && --n == 0) break;
    bl = bl->previous;
  }
  if (upval)
    luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
  else if (fs->nactvar > bl->nactvar)
    (isbreak ? bl->unclosedbreak : bl->unclosedcontinue) = 1;
  luaK_concat(fs, isbreak ? &bl->breaklist : &bl->continuelist, luaK_jump(fs));
}

// Places the condition behind the body, so an iteration runs one conditional jump back instead of
// two jumps. The condition is read first, so its instructions are copied aside, dropped, and
// emitted again after the body.
void whilestat(LexState *ls, int line) {
  FuncState *fs = ls->fs;
  Instruction codeexp[MAXEXPWHILE];
  int lineexp[MAXEXPWHILE];
  BlockCnt bl;
  next(ls);  // skip WHILE
  int whileinit = luaK_jump(fs);  // enters the condition, which moves behind the body
  int expinit = luaK_getlabel(fs);
  expdesc v;
  expr(ls, &v);
  if (v.k == VK) v.k = VTRUE;  // every constant is true here
  if (v.k == VNIL) v.k = VFALSE;
  luaK_goiffalse(fs, &v);  // v.t: jumps back into the body; falling through leaves
  // Exits from within the condition are pending on the next instruction. They must be taken off
  // fs->jpc, or they would be patched to the start of the body.
  int exitlist = fs->jpc;
  fs->jpc = NO_JUMP;
  int sizeexp = fs->pc - expinit;
  if (sizeexp > MAXEXPWHILE) luaX_syntaxerror(ls, "`while' condition too complex");
  for (int i = 0; i < sizeexp; i++) {
    codeexp[i] = fs->f->code[expinit + i];
    lineexp[i] = fs->f->lineinfo[expinit + i];
  }
  fs->pc = expinit;  // drop the condition's code here
  enterblock(fs, &bl, true);
  checknext(ls, TK_DO);
  int blockinit = luaK_getlabel(fs);
  block(ls);
  luaK_patchtohere(fs, whileinit);
  patchcontinue(fs, &bl);
  // Distance by which the condition moved. If it began at 5 and the body ends at 20, a jump at 7
  // is now at 22, so the list heads shift by 15. Jumps inside the condition are relative and need
  // no change.
  int delta = fs->pc - expinit;
  for (int i = 0; i < sizeexp; i++) luaK_code(fs, codeexp[i], lineexp[i]);
  if (v.t != NO_JUMP) v.t += delta;
  if (exitlist != NO_JUMP) exitlist += delta;
  check_match(ls, TK_END, TK_WHILE, line);
  leaveblock(fs);
  luaK_patchlist(fs, v.t, blockinit);
  luaK_patchtohere(fs, exitlist);
}

// The body is a block of its own inside the loop block, so its locals are gone before the
// condition is read: until cannot see them. A continue lands on the condition.
void repeatstat(LexState *ls, int line) {
  FuncState *fs = ls->fs;
  int repeat_init = luaK_getlabel(fs);
  BlockCnt bl;
  enterblock(fs, &bl, true);
  next(ls);  // skip REPEAT
  block(ls);
  patchcontinue(fs, &bl);
  check_match(ls, TK_UNTIL, TK_REPEAT, line);
  int flist = cond(ls);
  luaK_patchlist(fs, flist, repeat_init);
  leaveblock(fs);
}

void exp1(LexState *ls) {
  expdesc e;
  expr(ls, &e);
  luaK_exp2nextreg(ls->fs, &e);
}

// The loop block and its body; prep is the jump that enters the loop test.
void forbody(LexState *ls, int base, int line, int nvars, bool isnum, int prep) {
  FuncState *fs = ls->fs;
  BlockCnt bl;
  adjustlocalvars(ls, nvars);
  if (!isnum) {
    luaK_reserveregs(fs, nvars - 3);  // the declared variables after the first
    luaK_checkstack(fs, 3);           // room to call the generator
  }
  checknext(ls, TK_DO);
  enterblock(fs, &bl, true);
  int bodyinit = luaK_getlabel(fs);
  block(ls);
  // The entering jump and the continues both lead to the loop test, so the test also runs before
  // the first iteration.
  luaK_patchtohere(fs, prep);
  patchcontinue(fs, &bl);
  if (isnum) {
    // Steps the counter and jumps back to the body while the limit is not passed.
    int endfor = luaK_codeAsBx(fs, OP_FORLOOP, base, NO_JUMP);
    luaK_fixline(fs, line);
    luaK_patchlist(fs, endfor, bodyinit);
  } else {
    // TFORLOOP leaves the loop by skipping the jump back when the first result is nil.
    luaK_codeABC(fs, OP_TFORLOOP, base, 0, nvars - 3);
    luaK_fixline(fs, line);
    luaK_patchlist(fs, luaK_jump(fs), bodyinit);
    luaK_fixline(fs, line);
  }
  leaveblock(fs);
}

// Keeps counter, limit and step in three consecutive registers. They are declared first but become
// active in forbody, so the three expressions cannot see the loop variable.
void fornum(LexState *ls, TString *varname, int line) {
  FuncState *fs = ls->fs;
  int base = fs->freereg;
  new_localvar(ls, varname, 0);
  new_localvarstr(ls, "(for limit)", 1);
  new_localvarstr(ls, "(for step)", 2);
  checknext(ls, '=');
  exp1(ls);  // initial value
  checknext(ls, ',');
  exp1(ls);  // limit
  if (testnext(ls, ',')) {
    exp1(ls);  // step
  } else {
    luaK_codeABx(fs, OP_LOADK, fs->freereg, luaK_numberK(fs, 1));
    luaK_reserveregs(fs, 1);
  }
  // For i = 1, 10, 2 the counter starts at 1 - 2 = -1, and the first FORLOOP brings it to 1.
  luaK_codeABC(fs, OP_SUB, fs->freereg - 3, fs->freereg - 3, fs->freereg - 1);  // the loop adds it back
  int prep = luaK_jump(fs);
  forbody(ls, base, line, 3, true, prep);
}

// Registers from base hold the generator, the state and then the declared variables. For k, v that
// makes nvars 4, so forbody reserves one more register and TFORLOOP gets C = 1, which stands for
// two results.
void forlist(LexState *ls, TString *indexname) {
  FuncState *fs = ls->fs;
  expdesc e;
  int nvars = 0;
  int base = fs->freereg;
  new_localvarstr(ls, "(for generator)", nvars++);
  new_localvarstr(ls, "(for state)", nvars++);
  new_localvar(ls, indexname, nvars++);
  while (testnext(ls, ',')) new_localvar(ls, str_checkname(ls), nvars++);
  checknext(ls, TK_IN);
  int line = ls->linenumber;
  adjust_assign(ls, 3, explist1(ls, &e), &e);
  int prep = luaK_codeAsBx(fs, OP_TFORPREP, base, NO_JUMP);
  forbody(ls, base, line, nvars, false, prep);
}

void forstat(LexState *ls, int line) {
  FuncState *fs = ls->fs;
  BlockCnt bl;
  // Outside the loop block, so the loop variables survive from one iteration to the next, and
  // closures that capture them are closed after the loop.
  enterblock(fs, &bl, false);  // holds the control variables
  next(ls);                    // skip FOR
  TString *varname = str_checkname(ls);
  switch (ls->t.token) {
    case '=':
      fornum(ls, varname, line);
      break;
    case ',':
    case TK_IN:
      forlist(ls, varname);
      break;
    default:
      luaX_syntaxerror(ls, "`=' or `in' expected");
  }
  check_match(ls, TK_END, TK_FOR, line);
  leaveblock(fs);
}

int test_then_block(LexState *ls) {
  next(ls);  // skip IF or ELSEIF
  int flist = cond(ls);
  checknext(ls, TK_THEN);
  block(ls);
  return flist;
}

// Collects in escapelist the jumps that leave the finished branches, while flist leads from a
// failed condition to the next branch. Without an else, the last flist joins the exits.
void ifstat(LexState *ls, int line) {
  FuncState *fs = ls->fs;
  int escapelist = NO_JUMP;
  int flist = test_then_block(ls);
  while (ls->t.token == TK_ELSEIF) {
    luaK_concat(fs, &escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, flist);
    flist = test_then_block(ls);
  }
  if (ls->t.token == TK_ELSE) {
    luaK_concat(fs, &escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, flist);
    next(ls);
    block(ls);
  } else {
    luaK_concat(fs, &escapelist, flist);
  }
  luaK_patchtohere(fs, escapelist);
  check_match(ls, TK_END, TK_IF, line);
}

// Reserves and activates the variable before compiling the body, so a recursive call inside
// captures this local instead of looking up a global.
void localfunc(LexState *ls) {
  FuncState *fs = ls->fs;
  expdesc v, b;
  new_localvar(ls, str_checkname(ls), 0);
  init_exp(&v, VLOCAL, fs->freereg);
  luaK_reserveregs(fs, 1);
  adjustlocalvars(ls, 1);  // visible inside its own body, for recursion
  body(ls, &b, false, ls->linenumber);
  luaK_storevar(fs, &v, &b);
  getlocvar(fs, fs->nactvar - 1).startpc = fs->pc;  // debug information sees it only now
}

void localstat(LexState *ls) {
  int nvars = 0;
  int nexps;
  expdesc e;
  do {
    new_localvar(ls, str_checkname(ls), nvars++);
  } while (testnext(ls, ','));
  if (testnext(ls, '=')) {
    nexps = explist1(ls, &e);
  } else {
    e.k = VVOID;
    nexps = 0;
  }
  adjust_assign(ls, nvars, nexps, &e);
  // Activated after the expressions are compiled, so they still refer to outer variables of the
  // same names.
  adjustlocalvars(ls, nvars);
}

bool funcname(LexState *ls, expdesc *v) {
  bool needself = false;
  singlevar(ls, v, true);
  while (ls->t.token == '.') luaY_field(ls, v);
  if (ls->t.token == ':') {
    needself = true;
    luaY_field(ls, v);
  }
  return needself;
}

void funcstat(LexState *ls, int line) {
  // The closure is built first and then stored in v, which may be a local, an upvalue, a global or
  // a table field.
  expdesc v, b;
  next(ls);  // skip FUNCTION
  bool needself = funcname(ls, &v);
  body(ls, &b, needself, line);
  luaK_storevar(ls->fs, &v, &b);
  luaK_fixline(ls->fs, line);
}

void exprstat(LexState *ls) {
  FuncState *fs = ls->fs;
  LHS_assign v;
  primaryexp(ls, &v.v);
  if (v.v.k == VCALL) {
    // C is the result count plus one, so this replaces the default of 2 set by funcargs.
    SETARG_C(getcode(fs, &v.v), 1);  // a call statement keeps no results
  } else {
    v.prev = nullptr;
    assignment(ls, &v, 1);
  }
}

void retstat(LexState *ls) {
  FuncState *fs = ls->fs;
  expdesc e;
  int first, nret;
  next(ls);  // skip RETURN
  if (block_follow(ls->t.token) || ls->t.token == ';') {
    first = nret = 0;
  } else {
    nret = explist1(ls, &e);
    if (e.k == VCALL) {
      luaK_setcallreturns(fs, &e, LUA_MULTRET);
      // Just a lone call qualifies as a tail call; in return a, f() the other values must be kept
      // in registers until f is done.
      if (nret == 1) {
        SET_OPCODE(getcode(fs, &e), OP_TAILCALL);
        lua_assert(GETARG_A(getcode(fs, &e)) == fs->nactvar);
      }
      first = fs->nactvar;
      nret = LUA_MULTRET;
    } else if (nret == 1) {
      // A single value is returned from wherever it lives, so returning a local needs no copy.
      first = luaK_exp2anyreg(fs, &e);
    } else {
      luaK_exp2nextreg(fs, &e);  // the values must be consecutive
      first = fs->nactvar;
      lua_assert(nret == fs->freereg - first);
    }
  }
  // With nactvar 3, return a, b puts the values in 3 and 4 and gives A = 3, B = 3. An open result
  // count, LUA_MULTRET or -1, gives B = 0.
  luaK_codeABC(fs, OP_RETURN, first, nret + 1, 0);
}

// Returns true for statements that must end their block.
bool statement(LexState *ls) {
  int line = ls->linenumber;
  switch (ls->t.token) {
    case TK_IF:
      ifstat(ls, line);
      return false;
    case TK_WHILE:
      whilestat(ls, line);
      return false;
    case TK_DO:
      next(ls);
      block(ls);
      check_match(ls, TK_END, TK_DO, line);
      return false;
    case TK_FOR:
      forstat(ls, line);
      return false;
    case TK_REPEAT:
      repeatstat(ls, line);
      return false;
    case TK_FUNCTION:
      funcstat(ls, line);
      return false;
    case TK_LOCAL:
      next(ls);
      if (testnext(ls, TK_FUNCTION))
        localfunc(ls);
      else
        localstat(ls);
      return false;
    case TK_RETURN:
      retstat(ls);
      return true;
    case TK_BREAK:
      loopjump(ls, true);
      return true;
    case TK_CONTINUE:
      loopjump(ls, false);
      return true;
    default:
      exprstat(ls);
      return false;
  }
}

// Compiles statements until a token that ends a block, or until a return, break or continue, which
// must come last. The closing token is left for the caller to check.
void chunk(LexState *ls) {
  bool islast = false;
  enterlevel(ls);
  while (!islast && !block_follow(ls->t.token)) {
    islast = statement(ls);
    testnext(ls, ';');
    lua_assert(ls->fs->f->maxstacksize >= ls->fs->freereg && ls->fs->freereg >= ls->fs->nactvar);
    ls->fs->freereg = ls->fs->nactvar;  // free the temporaries
  }
  leavelevel(ls);
}

}  // namespace

// Compiles a whole chunk into a prototype for its main function. The prototype is no longer on the
// stack on return, so the caller must make it reachable before doing anything that may run the
// collector.
Proto *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff) {
  LexState lexstate;
  FuncState funcstate;
  lexstate.buff = buff;
  lexstate.nestlevel = 0;
  lexstate.fs = nullptr;
  TString *source = luaS_new(L, zname(z));
  setsvalue(L->top, source);  // anchored until the prototype holds it
  incr_top(L);
  luaX_setinput(L, &lexstate, z, source);
  open_func(&lexstate, &funcstate);
  next(&lexstate);
  chunk(&lexstate);
  // Needed because chunk also stops at tokens such as a stray end, which must not pass for the end
  // of the source.
  check_condition(&lexstate, lexstate.t.token == TK_EOS, "<eof> expected");
  close_func(&lexstate);
  L->top--;  // the source name
  lua_assert(funcstate.prev == nullptr);
  // The main function has no enclosing function, so an unknown name resolves to a global and
  // cannot become an upvalue.
  lua_assert(funcstate.f->nups == 0);
  return funcstate.f;
}
