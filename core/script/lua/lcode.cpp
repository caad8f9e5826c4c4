// Code generator: emits instructions for the parser, manages registers, constants and jump lists.
#include "core/script/lua/lcode.h"

#include <cmath>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"

namespace {

bool hasjumps(const expdesc *e) { return e->t != e->f; }

// ---- jump lists: pending jumps are chained through their sBx offsets ----

int getjump(FuncState *fs, int pc) {
  int offset = GETARG_sBx(fs->f->code[pc]);
  return offset == NO_JUMP ? NO_JUMP : (pc + 1) + offset;
}

void fixjump(FuncState *fs, int pc, int dest) {
  int offset = dest - (pc + 1);
  if (offset > MAXARG_sBx || offset < -MAXARG_sBx) luaX_syntaxerror(fs->ls, "control structure too long");
  SETARG_sBx(fs->f->code[pc], offset);
}

// The instruction deciding whether the jump at pc is taken: a preceding test, else the jump itself.
Instruction *jumpcontrol(FuncState *fs, int pc) {
  Instruction *pi = &fs->f->code[pc];
  if (pc >= 1 && testOpMode(GET_OPCODE(pi[-1]), OpModeT)) return pi - 1;
  return pi;
}

// A test still waiting for its target register can deliver the value it tests. Once its
// register is fixed (A = B) it is a plain conditional jump: after a `not' the tested value is
// no longer the expression's value, even where the jump's sense matches its list again.
bool delivers_value(Instruction i) { return GET_OPCODE(i) == OP_TEST && GETARG_A(i) == NO_REG; }

// True when some jump of the list does not deliver the expression's value by itself.
bool need_value(FuncState *fs, int list, int cond) {
  for (; list != NO_JUMP; list = getjump(fs, list)) {
    Instruction i = *jumpcontrol(fs, list);
    if (!delivers_value(i) || GETARG_C(i) != cond) return true;
  }
  return false;
}

void settestreg(Instruction *i, int reg) {
  if (reg == NO_REG) reg = GETARG_B(*i);
  SETARG_A(*i, reg);
}

// Patches every jump of a list: a value-producing test that jumps on true goes to ttarget
// and stores into treg, one that jumps on false to ftarget/freg, any other jump to dtarget.
void patchlistaux(FuncState *fs, int list, int ttarget, int treg, int ftarget, int freg, int dtarget) {
  while (list != NO_JUMP) {
    int nextj = getjump(fs, list);
    Instruction *i = jumpcontrol(fs, list);
    if (!delivers_value(*i)) {
      fixjump(fs, list, dtarget);
    } else if (GETARG_C(*i)) {
      settestreg(i, treg);
      fixjump(fs, list, ttarget);
    } else {
      settestreg(i, freg);
      fixjump(fs, list, ftarget);
    }
    list = nextj;
  }
}

void dischargejpc(FuncState *fs) {
  patchlistaux(fs, fs->jpc, fs->pc, NO_REG, fs->pc, NO_REG, fs->pc);
  fs->jpc = NO_JUMP;
}

void invertjump(FuncState *fs, expdesc *e) {
  Instruction *pc = jumpcontrol(fs, e->info);
  SETARG_A(*pc, !(GETARG_A(*pc)));
}

// Turns every value-delivering test of a list into a plain conditional jump.
void removevalues(FuncState *fs, int list) {
  for (; list != NO_JUMP; list = getjump(fs, list)) {
    Instruction *i = jumpcontrol(fs, list);
    if (delivers_value(*i)) settestreg(i, NO_REG);
  }
}

int condjump(FuncState *fs, OpCode op, int A, int B, int C) {
  luaK_codeABC(fs, op, A, B, C);
  return luaK_jump(fs);
}

// ---- registers ----

void freereg(FuncState *fs, int reg) {
  if (reg >= fs->nactvar && reg < MAXSTACK) {
    fs->freereg--;
    lua_assert(reg == fs->freereg);
  }
}

void freeexp(FuncState *fs, expdesc *e) {
  if (e->k == VNONRELOC) freereg(fs, e->info);
}

// ---- constants ----

int addk(FuncState *fs, TObject *key, TObject *value) {
  lua_State *L = fs->L;
  const TObject *idx = luaH_get(fs->h, key);
  if (ttisnumber(idx)) return cast(int, nvalue(idx));
  Proto *f = fs->f;
  if (fs->nk >= MAXARG_Bx) luaX_syntaxerror(fs->ls, "constant table overflow");
  int oldsize = f->sizek;
  luaM_growvector(L, f->k, fs->nk, f->sizek, TObject, MAXARG_Bx, "constant table overflow");
  while (oldsize < f->sizek) setnilvalue(&f->k[oldsize++]);
  setobj(&f->k[fs->nk], value);
  TObject *slot = luaH_set(L, fs->h, key);
  setnvalue(slot, cast(lua_Number, fs->nk));
  return fs->nk++;
}

int nilK(FuncState *fs) {
  TObject k, v{};
  setnilvalue(&v);
  sethvalue(&k, fs->h);  // nil cannot be a key: the lookup table stands for it
  return addk(fs, &k, &v);
}

// ---- discharging expressions into registers ----

int code_label(FuncState *fs, int A, int b, int jump) {
  luaK_getlabel(fs);  // these instructions are jump targets
  return luaK_codeABC(fs, OP_LOADBOOL, A, b, jump);
}

void discharge2reg(FuncState *fs, expdesc *e, int reg) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
      luaK_nil(fs, reg, 1);
      break;
    case VFALSE:
    case VTRUE:
      luaK_codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0);
      break;
    case VK:
      luaK_codeABx(fs, OP_LOADK, reg, e->info);
      break;
    case VRELOCABLE:
      SETARG_A(getcode(fs, e), reg);
      break;
    case VNONRELOC:
      if (reg != e->info) luaK_codeABC(fs, OP_MOVE, reg, e->info, 0);
      break;
    default:
      lua_assert(e->k == VVOID || e->k == VJMP);
      return;  // nothing to do
  }
  e->info = reg;
  e->k = VNONRELOC;
}

void discharge2anyreg(FuncState *fs, expdesc *e) {
  if (e->k != VNONRELOC) {
    luaK_reserveregs(fs, 1);
    discharge2reg(fs, e, fs->freereg - 1);
  }
}

void exp2reg(FuncState *fs, expdesc *e, int reg) {
  discharge2reg(fs, e, reg);
  if (e->k == VJMP) luaK_concat(fs, &e->t, e->info);
  if (hasjumps(e)) {
    int p_f = NO_JUMP;  // LOADBOOL false, when some jump needs it
    int p_t = NO_JUMP;  // LOADBOOL true
    if (need_value(fs, e->t, 1) || need_value(fs, e->f, 0)) {
      int fj = (e->k == VJMP) ? NO_JUMP : luaK_jump(fs);
      p_f = code_label(fs, reg, 0, 1);
      p_t = code_label(fs, reg, 1, 0);
      luaK_patchtohere(fs, fj);
    }
    int final = luaK_getlabel(fs);
    patchlistaux(fs, e->f, p_f, NO_REG, final, reg, p_f);
    patchlistaux(fs, e->t, final, reg, p_t, NO_REG, p_t);
  }
  e->f = e->t = NO_JUMP;
  e->info = reg;
  e->k = VNONRELOC;
}

int jumponcond(FuncState *fs, expdesc *e, int cond) {
  if (e->k == VRELOCABLE) {
    Instruction ie = getcode(fs, e);
    if (GET_OPCODE(ie) == OP_NOT) {
      fs->pc--;  // drop the NOT and test its operand with the opposite condition
      return condjump(fs, OP_TEST, NO_REG, GETARG_B(ie), !cond);
    }
  }
  discharge2anyreg(fs, e);
  freeexp(fs, e);
  return condjump(fs, OP_TEST, NO_REG, e->info, cond);
}

void codenot(FuncState *fs, expdesc *e) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      e->k = VTRUE;
      break;
    case VK:
    case VTRUE:
      e->k = VFALSE;
      break;
    case VJMP:
      invertjump(fs, e);
      break;
    case VRELOCABLE:
    case VNONRELOC:
      discharge2anyreg(fs, e);
      freeexp(fs, e);
      e->info = luaK_codeABC(fs, OP_NOT, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    default:
      lua_assert(0);
      break;
  }
  removevalues(fs, e->f);
  removevalues(fs, e->t);
  int temp = e->f;
  e->f = e->t;
  e->t = temp;
}

void codebinop(FuncState *fs, expdesc *res, BinOpr op, int o1, int o2) {
  if (op <= OPR_POW) {
    res->info = luaK_codeABC(fs, OpCode(int(op) + int(OP_ADD)), 0, o1, o2);
    res->k = VRELOCABLE;
    return;
  }
  static const OpCode ops[] = {OP_EQ, OP_EQ, OP_LT, OP_LE, OP_LT, OP_LE};  // ~= == < <= > >=
  int cond = 1;
  if (op >= OPR_GT) {  // exchange the operands: a > b is b < a
    int temp = o1;
    o1 = o2;
    o2 = temp;
  } else if (op == OPR_NE) {
    cond = 0;
  }
  res->info = condjump(fs, ops[op - OPR_NE], cond, o1, o2);
  res->k = VJMP;
}

}  // namespace

// ---- emitting ----

int luaK_code(FuncState *fs, Instruction i, int line) {
  Proto *f = fs->f;
  lua_State *L = fs->L;
  dischargejpc(fs);  // pending jumps land on this instruction
  if (fs->pc >= MAX_INT) luaX_syntaxerror(fs->ls, "code size overflow");
  luaM_growvector(L, f->code, fs->pc, f->sizecode, Instruction, MAX_INT, "code size overflow");
  f->code[fs->pc] = i;
  luaM_growvector(L, f->lineinfo, fs->pc, f->sizelineinfo, int, MAX_INT, "code size overflow");
  f->lineinfo[fs->pc] = line;
  return fs->pc++;
}

int luaK_codeABC(FuncState *fs, OpCode o, int a, int b, int c) {
  lua_assert(getOpMode(o) == iABC);
  return luaK_code(fs, CREATE_ABC(o, a, b, c), fs->ls->lastline);
}

int luaK_codeABx(FuncState *fs, OpCode o, int a, unsigned int bc) {
  lua_assert(getOpMode(o) == iABx || getOpMode(o) == iAsBx);
  return luaK_code(fs, CREATE_ABx(o, a, int(bc)), fs->ls->lastline);
}

void luaK_fixline(FuncState *fs, int line) { fs->f->lineinfo[fs->pc - 1] = line; }

void luaK_nil(FuncState *fs, int from, int n) {
  if (fs->pc > fs->lasttarget && fs->pc > 0) {  // no jump lands here: try to extend the previous LOADNIL
    Instruction *previous = &fs->f->code[fs->pc - 1];
    if (GET_OPCODE(*previous) == OP_LOADNIL) {
      int pfrom = GETARG_A(*previous);
      int pto = GETARG_B(*previous);
      if (pfrom <= from && from <= pto + 1) {
        if (from + n - 1 > pto) SETARG_B(*previous, from + n - 1);
        return;
      }
    }
  }
  luaK_codeABC(fs, OP_LOADNIL, from, from + n - 1, 0);
}

int luaK_jump(FuncState *fs) {
  int jpc = fs->jpc;  // jumps pending to here continue to this jump's target
  fs->jpc = NO_JUMP;
  removevalues(fs, jpc);  // ...without the values they test, which are not this jump's value
  int j = luaK_codeAsBx(fs, OP_JMP, 0, NO_JUMP);
  luaK_concat(fs, &j, jpc);
  return j;
}

int luaK_getlabel(FuncState *fs) {
  fs->lasttarget = fs->pc;
  return fs->pc;
}

void luaK_patchlist(FuncState *fs, int list, int target) {
  if (target == fs->pc) {
    luaK_patchtohere(fs, list);
  } else {
    lua_assert(target < fs->pc);
    patchlistaux(fs, list, target, NO_REG, target, NO_REG, target);
  }
}

void luaK_patchtohere(FuncState *fs, int list) {
  luaK_getlabel(fs);
  luaK_concat(fs, &fs->jpc, list);
}

void luaK_concat(FuncState *fs, int *l1, int l2) {
  if (l2 == NO_JUMP) return;
  if (*l1 == NO_JUMP) {
    *l1 = l2;
    return;
  }
  int list = *l1;
  int nextj;
  while ((nextj = getjump(fs, list)) != NO_JUMP) list = nextj;
  fixjump(fs, list, l2);
}

void luaK_checkstack(FuncState *fs, int n) {
  int newstack = fs->freereg + n;
  if (newstack > fs->f->maxstacksize) {
    if (newstack >= MAXSTACK) luaX_syntaxerror(fs->ls, "function or expression too complex");
    fs->f->maxstacksize = cast(lu_byte, newstack);
  }
}

void luaK_reserveregs(FuncState *fs, int n) {
  luaK_checkstack(fs, n);
  fs->freereg += n;
}

int luaK_stringK(FuncState *fs, TString *s) {
  TObject o;
  setsvalue(&o, s);
  return addk(fs, &o, &o);
}

int luaK_wstringK(FuncState *fs, TString *s) {
  TObject o;
  setwsvalue(&o, s);
  return addk(fs, &o, &o);
}

int luaK_numberK(FuncState *fs, lua_Number r) {
  TObject o;
  setnvalue(&o, r);  // numerals and their negations are never NaN
  return addk(fs, &o, &o);
}

void luaK_setcallreturns(FuncState *fs, expdesc *e, int nresults) {
  if (e->k == VCALL) {
    SETARG_C(getcode(fs, e), nresults + 1);
    if (nresults == 1) {
      e->k = VNONRELOC;
      e->info = GETARG_A(getcode(fs, e));
    }
  }
}

void luaK_dischargevars(FuncState *fs, expdesc *e) {
  switch (e->k) {
    case VLOCAL:
      e->k = VNONRELOC;
      break;
    case VUPVAL:
      e->info = luaK_codeABC(fs, OP_GETUPVAL, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    case VGLOBAL:
      e->info = luaK_codeABx(fs, OP_GETGLOBAL, 0, e->info);
      e->k = VRELOCABLE;
      break;
    case VINDEXED:
      freereg(fs, e->aux);
      freereg(fs, e->info);
      e->info = luaK_codeABC(fs, OP_GETTABLE, 0, e->info, e->aux);
      e->k = VRELOCABLE;
      break;
    case VCALL:
      luaK_setcallreturns(fs, e, 1);
      break;
    default:
      break;  // already a value
  }
}

void luaK_exp2nextreg(FuncState *fs, expdesc *e) {
  luaK_dischargevars(fs, e);
  freeexp(fs, e);
  luaK_reserveregs(fs, 1);
  exp2reg(fs, e, fs->freereg - 1);
}

int luaK_exp2anyreg(FuncState *fs, expdesc *e) {
  luaK_dischargevars(fs, e);
  if (e->k == VNONRELOC) {
    if (!hasjumps(e)) return e->info;
    if (e->info >= fs->nactvar) {  // a temporary: the value can go to its own register
      exp2reg(fs, e, e->info);
      return e->info;
    }
  }
  luaK_exp2nextreg(fs, e);
  return e->info;
}

void luaK_exp2val(FuncState *fs, expdesc *e) {
  if (hasjumps(e))
    luaK_exp2anyreg(fs, e);
  else
    luaK_dischargevars(fs, e);
}

int luaK_exp2RK(FuncState *fs, expdesc *e) {
  luaK_exp2val(fs, e);
  switch (e->k) {
    case VNIL:
      if (fs->nk + MAXSTACK <= MAXARG_C) {
        e->info = nilK(fs);
        e->k = VK;
        return e->info + MAXSTACK;
      }
      break;
    case VK:
      if (e->info + MAXSTACK <= MAXARG_C) return e->info + MAXSTACK;
      break;
    default:
      break;
  }
  return luaK_exp2anyreg(fs, e);
}

void luaK_storevar(FuncState *fs, expdesc *var, expdesc *ex) {
  switch (var->k) {
    case VLOCAL:
      freeexp(fs, ex);
      exp2reg(fs, ex, var->info);
      return;
    case VUPVAL: {
      int e = luaK_exp2anyreg(fs, ex);
      luaK_codeABC(fs, OP_SETUPVAL, e, var->info, 0);
      break;
    }
    case VGLOBAL: {
      int e = luaK_exp2anyreg(fs, ex);
      luaK_codeABx(fs, OP_SETGLOBAL, e, var->info);
      break;
    }
    case VINDEXED: {
      int e = luaK_exp2RK(fs, ex);
      luaK_codeABC(fs, OP_SETTABLE, var->info, var->aux, e);
      break;
    }
    default:
      lua_assert(0);
      break;
  }
  freeexp(fs, ex);
}

void luaK_self(FuncState *fs, expdesc *e, expdesc *key) {
  luaK_exp2anyreg(fs, e);
  freeexp(fs, e);
  int func = fs->freereg;
  luaK_reserveregs(fs, 2);
  luaK_codeABC(fs, OP_SELF, func, e->info, luaK_exp2RK(fs, key));
  freeexp(fs, key);
  e->info = func;
  e->k = VNONRELOC;
}

void luaK_indexed(FuncState *fs, expdesc *t, expdesc *k) {
  t->aux = luaK_exp2RK(fs, k);
  t->k = VINDEXED;
}

void luaK_goiftrue(FuncState *fs, expdesc *e) {
  int pc;  // jump taken when the expression is false
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VK:
    case VTRUE:
      pc = NO_JUMP;  // always true
      break;
    case VFALSE:
      pc = luaK_jump(fs);  // always false
      break;
    case VJMP:
      invertjump(fs, e);
      pc = e->info;
      break;
    default:
      pc = jumponcond(fs, e, 0);
      break;
  }
  luaK_concat(fs, &e->f, pc);
  luaK_patchtohere(fs, e->t);
  e->t = NO_JUMP;
}

void luaK_goiffalse(FuncState *fs, expdesc *e) {
  int pc;  // jump taken when the expression is true
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      pc = NO_JUMP;
      break;
    case VTRUE:
      pc = luaK_jump(fs);
      break;
    case VJMP:
      pc = e->info;
      break;
    default:  // a constant too: its jump must carry the constant's value, not true
      pc = jumponcond(fs, e, 1);
      break;
  }
  luaK_concat(fs, &e->t, pc);
  luaK_patchtohere(fs, e->f);
  e->f = NO_JUMP;
}

void luaK_prefix(FuncState *fs, UnOpr op, expdesc *e) {
  if (op == OPR_MINUS) {
    luaK_exp2val(fs, e);
    if (e->k == VK && ttisnumber(&fs->f->k[e->info])) {
      e->info = luaK_numberK(fs, -nvalue(&fs->f->k[e->info]));
    } else {
      luaK_exp2anyreg(fs, e);
      freeexp(fs, e);
      e->info = luaK_codeABC(fs, OP_UNM, 0, e->info, 0);
      e->k = VRELOCABLE;
    }
  } else {
    codenot(fs, e);
  }
}

void luaK_infix(FuncState *fs, BinOpr op, expdesc *v) {
  switch (op) {
    case OPR_AND:
      luaK_goiftrue(fs, v);
      break;
    case OPR_OR:
      luaK_goiffalse(fs, v);
      break;
    case OPR_CONCAT:
      luaK_exp2nextreg(fs, v);  // operands of a concatenation must be consecutive
      break;
    default:
      luaK_exp2RK(fs, v);
      break;
  }
}

void luaK_posfix(FuncState *fs, BinOpr op, expdesc *e1, expdesc *e2) {
  switch (op) {
    case OPR_AND:
      lua_assert(e1->t == NO_JUMP);
      luaK_dischargevars(fs, e2);
      luaK_concat(fs, &e1->f, e2->f);
      e1->k = e2->k;
      e1->info = e2->info;
      e1->aux = e2->aux;
      e1->t = e2->t;
      break;
    case OPR_OR:
      lua_assert(e1->f == NO_JUMP);
      luaK_dischargevars(fs, e2);
      luaK_concat(fs, &e1->t, e2->t);
      e1->k = e2->k;
      e1->info = e2->info;
      e1->aux = e2->aux;
      e1->f = e2->f;
      break;
    case OPR_CONCAT:
      luaK_exp2val(fs, e2);
      if (e2->k == VRELOCABLE && GET_OPCODE(getcode(fs, e2)) == OP_CONCAT) {
        // a .. (b .. c): widen the existing concatenation down to e1's register
        lua_assert(e1->info == GETARG_B(getcode(fs, e2)) - 1);
        freeexp(fs, e1);
        SETARG_B(getcode(fs, e2), e1->info);
        e1->k = e2->k;
        e1->info = e2->info;
      } else {
        luaK_exp2nextreg(fs, e2);
        freeexp(fs, e2);
        freeexp(fs, e1);
        e1->info = luaK_codeABC(fs, OP_CONCAT, 0, e1->info, e2->info);
        e1->k = VRELOCABLE;
      }
      break;
    default: {
      int o1 = luaK_exp2RK(fs, e1);
      int o2 = luaK_exp2RK(fs, e2);
      freeexp(fs, e2);
      freeexp(fs, e1);
      codebinop(fs, e1, op, o1, o2);
      break;
    }
  }
}
