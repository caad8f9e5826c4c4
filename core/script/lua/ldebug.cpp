// Debug queries, runtime error messages naming the offending variable, and the loaded-code verifier.
#include "core/script/lua/ldebug.h"

#include <cstdarg>
#include <cstring>

#include "core/script/lua/ldo.h"
#include "core/script/lua/lfunc.h"
#include "core/script/lua/lopcodes.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "core/script/lua/ltm.h"
#include "core/script/lua/lvm.h"

namespace {

const char *typename_of(const TObject *o) {
  int t = ttype(o);
  return (t >= 0 && t < NUM_TAGS) ? luaT_typenames[t] : "?";
}

int currentpc(CallInfo *ci) {
  if (!isLua(ci)) return -1;
  if (ci->state & CI_HASFRAME) ci->u.l.savedpc = *ci->u.l.pc;  // the loop's live position
  return pcRel(ci->u.l.savedpc, ci_func(ci)->l.p);
}

int currentline(CallInfo *ci) {
  int pc = currentpc(ci);
  if (pc < 0) return -1;
  return luaG_getline(ci_func(ci)->l.p, pc);
}

// ---- naming a register by symbolic execution ----

// The last instruction before lastpc that set register reg; jumps forward within the
// range are followed so that code skipped over is not counted. Returns -1 when none.
int lastsetter(const Proto *pt, int lastpc, int reg) {
  int last = -1;
  for (int pc = 0; pc < lastpc; pc++) {
    Instruction i = pt->code[pc];
    int op = GET_OPCODE(i);
    int a = GETARG_A(i);
    switch (op) {
      case OP_LOADNIL:
        if (a <= reg && reg <= GETARG_B(i)) last = pc;
        break;
      case OP_CALL:
      case OP_TAILCALL:
        if (reg >= a) last = pc;
        break;
      case OP_TFORLOOP:
        if (reg >= a + 2) last = pc;
        break;
      case OP_JMP: {
        int dest = pc + 1 + GETARG_sBx(i);
        if (pc < dest && dest <= lastpc) pc += GETARG_sBx(i);
        break;
      }
      case OP_CLOSURE:
        if (a == reg) last = pc;
        pc += pt->p[GETARG_Bx(i)]->nups;  // the upvalue pseudo-instructions
        break;
      default:
        if (testOpMode(op, OpModesetA) && a == reg) last = pc;
        break;
    }
  }
  return last;
}

const char *kname(const Proto *p, int c) {
  if (ISK(c) && ttisstring(&p->k[c - MAXSTACK])) return svalue(&p->k[c - MAXSTACK]);
  return "?";
}

const char *getobjname(CallInfo *ci, int stackpos, const char **name, int depth = 0) {
  if (!isLua(ci) || depth > MAXSTACK) return nullptr;
  const Proto *p = ci_func(ci)->l.p;
  int pc = currentpc(ci);
  *name = luaF_getlocalname(p, stackpos + 1, pc);
  if (*name) return "local";
  int setter = lastsetter(p, pc, stackpos);
  if (setter < 0) return nullptr;
  Instruction i = p->code[setter];
  switch (GET_OPCODE(i)) {
    case OP_GETGLOBAL: {
      const TObject *k = &p->k[GETARG_Bx(i)];
      if (!ttisstring(k)) return nullptr;
      *name = svalue(k);
      return "global";
    }
    case OP_MOVE: {
      int b = GETARG_B(i);
      if (b < GETARG_A(i)) return getobjname(ci, b, name, depth + 1);
      return nullptr;
    }
    case OP_GETTABLE:
      *name = kname(p, GETARG_C(i));
      return "field";
    case OP_SELF:
      *name = kname(p, GETARG_C(i));
      return "method";
    default:
      return nullptr;
  }
}

const char *getfuncname(CallInfo *ci, const char **name) {
  if ((isLua(ci) && ci->u.l.tailcalls > 0) || !isLua(ci - 1)) return nullptr;
  ci--;  // the caller
  Instruction i = ci_func(ci)->l.p->code[currentpc(ci)];
  if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL) return getobjname(ci, GETARG_A(i), name);
  return nullptr;
}

// A global whose value is the function, found by scanning the globals table.
const char *globalname(lua_State *L, const TObject *f) {
  Table *g = hvalue(gt(L));
  int size = sizenode(g);
  for (int i = 0; i < size; i++) {
    Node *n = gnode(g, i);
    if (ttisstring(gkey(n)) && luaO_rawequalObj(gval(n), f)) return getstr(tsvalue(gkey(n)));
  }
  return nullptr;
}

bool isinstack(CallInfo *ci, const TObject *o) {
  for (StkId p = ci->base; p < ci->top; p++) {
    if (o == p) return true;
  }
  return false;
}

void funcinfo(lua_Debug *ar, StkId func) {
  Closure *cl = clvalue(func);
  if (cl->c.isC) {
    ar->source = "=[C]";
    ar->linedefined = -1;
    ar->what = "C";
  } else {
    ar->source = getstr(cl->l.p->source);
    ar->linedefined = cl->l.p->lineDefined;
    ar->what = (ar->linedefined == 0) ? "main" : "Lua";
  }
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

void info_tailcall(lua_State *L, lua_Debug *ar, bool pushf) {
  ar->name = ar->namewhat = "";
  ar->what = "tail";
  ar->linedefined = ar->currentline = -1;
  ar->source = "=(tail call)";
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
  ar->nups = 0;
  if (pushf) {
    setnilvalue(L->top);
    incr_top(L);
  }
}

int auxgetinfo(lua_State *L, const char *what, lua_Debug *ar, StkId f, CallInfo *ci) {
  int status = 1;
  if (f == nullptr) {
    info_tailcall(L, ar, std::strchr(what, 'f') != nullptr);
    return status;
  }
  for (; *what; what++) {
    switch (*what) {
      case 'S':
        funcinfo(ar, f);
        break;
      case 'l':
        ar->currentline = (ci) ? currentline(ci) : -1;
        break;
      case 'u':
        ar->nups = clvalue(f)->c.nupvalues;
        break;
      case 'n':
        ar->namewhat = (ci) ? getfuncname(ci, &ar->name) : nullptr;
        if (ar->namewhat == nullptr) {
          ar->name = globalname(L, f);
          ar->namewhat = ar->name ? "global" : "";
        }
        break;
      case 'f':
        setobj2s(L->top, f);
        incr_top(L);
        break;
      default:
        status = 0;
    }
  }
  return status;
}

void addinfo(lua_State *L, const char *msg) {
  CallInfo *ci = L->ci;
  if (isLua(ci)) {
    char buff[LUA_IDSIZE];
    int line = currentline(ci);
    luaO_chunkid(buff, getstr(ci_func(ci)->l.p->source), LUA_IDSIZE);
    luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
  }
}

// ---- the verifier ----

struct Verifier {
  const Proto *pt;
  int maxstack;

  bool reg(int r) const { return r >= 0 && r < maxstack; }
  bool rk(int x) const { return ISK(x) ? (x - MAXSTACK) < pt->sizek : reg(x); }
  bool target(int pc, int offset) const {
    int dest = pc + 1 + offset;
    return dest >= 0 && dest < pt->sizecode;
  }

  bool run() const {
    if (pt->maxstacksize > MAXSTACK) return false;
    if (pt->numparams + (pt->is_vararg ? 1 : 0) > pt->maxstacksize) return false;
    if (pt->sizelineinfo != 0 && pt->sizelineinfo != pt->sizecode) return false;
    if (pt->sizeupvalues != 0 && pt->sizeupvalues != pt->nups) return false;
    if (pt->sizecode <= 0 || GET_OPCODE(pt->code[pt->sizecode - 1]) != OP_RETURN) return false;
    for (int pc = 0; pc < pt->sizecode; pc++) {
      Instruction i = pt->code[pc];
      int op = GET_OPCODE(i);
      if (op >= NUM_OPCODES) return false;
      int a = GETARG_A(i);
      int b = GETARG_B(i);
      int c = GETARG_C(i);
      int bx = GETARG_Bx(i);
      int sbx = GETARG_sBx(i);
      if (!reg(a)) return false;
      switch (getOpMode(op)) {
        case iABC:
          if (testOpMode(op, OpModeBreg) && !reg(b)) return false;
          if (testOpMode(op, OpModeBrk) && !rk(b)) return false;
          if (testOpMode(op, OpModeCrk) && !rk(c)) return false;
          break;
        case iABx:
          if (testOpMode(op, OpModeK) && bx >= pt->sizek) return false;
          break;
        case iAsBx:
          break;
      }
      if (testOpMode(op, OpModeT)) {
        if (pc + 1 >= pt->sizecode || GET_OPCODE(pt->code[pc + 1]) != OP_JMP) return false;
      }
      switch (op) {
        case OP_LOADBOOL:
          if (c && pc + 2 >= pt->sizecode) return false;
          break;
        case OP_GETUPVAL:
        case OP_SETUPVAL:
          if (b >= pt->nups) return false;
          break;
        case OP_GETGLOBAL:
        case OP_SETGLOBAL:
          if (!ttisstring(&pt->k[bx])) return false;
          break;
        case OP_SELF:
          if (!reg(a + 1)) return false;
          break;
        case OP_NEWTABLE: {
          int e = b >> 3;
          if (e > MAXHBITS || ((b & 7) << e) > MAXARRAYKEY || c > MAXHBITS) return false;
          break;
        }
        case OP_CONCAT:
          if (c >= MAXSTACK || b >= c) return false;
          break;
        case OP_CALL:
        case OP_TAILCALL:
          if (b != 0 && !reg(a + b - 1)) return false;
          if (c == 0) {
            if (pc + 1 >= pt->sizecode) return false;
            Instruction n = pt->code[pc + 1];
            int nop = GET_OPCODE(n);
            bool open = ((nop == OP_CALL || nop == OP_TAILCALL || nop == OP_RETURN) && GETARG_B(n) == 0) ||
                        nop == OP_SETLISTO;
            if (!open) return false;
            // The consumer reads from its own register up to the top the call left: a consumer
            // above the call's register would read (and the VM size its frame) past the results.
            if (GETARG_A(n) > a) return false;
          } else if (c >= 2 && !reg(a + c - 2)) {
            return false;
          }
          break;
        case OP_RETURN:
          if (b >= 2 && !reg(a + b - 2)) return false;
          break;
        case OP_JMP:
          if (!target(pc, sbx)) return false;
          break;
        case OP_FORLOOP:
          if (!reg(a + 2) || !target(pc, sbx)) return false;
          break;
        case OP_TFORPREP:
          if (!reg(a + 1) || !target(pc, sbx)) return false;
          break;
        case OP_TFORLOOP:
          if (!reg(a + c + 5)) return false;
          break;
        case OP_SETLIST:
          if (!reg(a + (bx & (LFIELDS_PER_FLUSH - 1)) + 1)) return false;
          break;
        case OP_SETLISTO:
          break;
        case OP_CLOSURE: {
          if (bx >= pt->sizep || pt->p[bx] == nullptr) return false;
          int nup = pt->p[bx]->nups;
          if (pc + nup >= pt->sizecode) return false;
          for (int j = 1; j <= nup; j++) {
            Instruction u = pt->code[pc + j];
            if (GET_OPCODE(u) == OP_GETUPVAL) {
              if (GETARG_B(u) >= pt->nups) return false;
            } else if (GET_OPCODE(u) == OP_MOVE) {
              if (!reg(GETARG_B(u))) return false;
            } else {
              return false;
            }
          }
          break;
        }
        default:
          break;
      }
    }
    return true;
  }
};

}  // namespace

void luaG_inithooks(lua_State *L) {
  for (CallInfo *ci = L->ci; ci != L->base_ci; ci--) currentpc(ci);  // refresh every savedpc
  L->hookinit = 1;
}

int lua_sethook(lua_State *L, lua_Hook func, int mask, int count) {
  if (func == nullptr || mask == 0) {
    mask = 0;
    func = nullptr;
  }
  L->hook = func;
  L->basehookcount = count;
  resethookcount(L);
  L->hookmask = cast(lu_byte, mask);
  L->hookinit = 0;
  return 1;
}

lua_Hook lua_gethook(lua_State *L) { return L->hook; }
int lua_gethookmask(lua_State *L) { return L->hookmask; }
int lua_gethookcount(lua_State *L) { return L->basehookcount; }

int lua_getstack(lua_State *L, int level, lua_Debug *ar) {
  CallInfo *ci;
  for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
    level--;
    if (!(ci->state & CI_C)) level -= ci->u.l.tailcalls;  // frames lost to tail calls count too
  }
  if (level > 0 || ci == L->base_ci) return 0;
  ar->i_ci = (level < 0) ? 0 : cast(int, ci - L->base_ci);
  return 1;
}

static const char *localname(lua_State *L, const lua_Debug *ar, int n, CallInfo **pci) {
  if (ar->i_ci == 0) return nullptr;
  CallInfo *ci = L->base_ci + ar->i_ci;
  *pci = ci;
  if (!isLua(ci)) return nullptr;
  return luaF_getlocalname(ci_func(ci)->l.p, n, currentpc(ci));
}

const char *lua_getlocal(lua_State *L, const lua_Debug *ar, int n) {
  CallInfo *ci = nullptr;
  const char *name = localname(L, ar, n, &ci);
  if (name) {
    setobj2s(L->top, ci->base + (n - 1));
    incr_top(L);
  }
  return name;
}

const char *lua_setlocal(lua_State *L, const lua_Debug *ar, int n) {
  CallInfo *ci = nullptr;
  const char *name = localname(L, ar, n, &ci);
  L->top--;  // the value is popped in any case
  if (name) setobjs2s(ci->base + (n - 1), L->top);
  return name;
}

int lua_getinfo(lua_State *L, const char *what, lua_Debug *ar) {
  int status;
  if (*what == '>') {
    StkId func = L->top - 1;
    if (!ttisfunction(func)) luaG_runerror(L, "value for `lua_getinfo' is not a function");
    TObject f;
    setobj(&f, func);
    L->top--;
    status = auxgetinfo(L, what + 1, ar, &f, nullptr);
  } else if (ar->i_ci != 0) {
    CallInfo *ci = L->base_ci + ar->i_ci;
    status = auxgetinfo(L, what, ar, ci->base - 1, ci);
  } else {
    status = auxgetinfo(L, what, ar, nullptr, nullptr);
  }
  return status;
}

void luaG_typeerror(lua_State *L, const TObject *o, const char *op) {
  const char *name = nullptr;
  const char *t = typename_of(o);
  const char *kind = isinstack(L->ci, o) ? getobjname(L->ci, cast(int, o - L->base), &name) : nullptr;
  if (kind) luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, t);
  luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State *L, StkId p1, StkId p2) {
  if (ttisanystring(p1) || ttisnumber(p1)) p1 = p2;
  luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State *L, const TObject *p1, const TObject *p2) {
  TObject temp;
  if (luaV_tonumber(p1, &temp) == nullptr) p2 = p1;  // the first operand is the culprit
  luaG_typeerror(L, p2, "perform arithmetic on");
}

int luaG_ordererror(lua_State *L, const TObject *p1, const TObject *p2) {
  const char *t1 = typename_of(p1);
  const char *t2 = typename_of(p2);
  if (std::strcmp(t1, t2) == 0) luaG_runerror(L, "attempt to compare two %s values", t1);
  luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

void luaG_errormsg(lua_State *L) {
  if (L->errfunc != 0) {
    StkId errfunc = restorestack(L, L->errfunc);
    if (!ttisfunction(errfunc)) luaD_throw(L, LUA_ERRERR);
    setobjs2s(L->top, L->top - 1);  // the message moves up
    setobjs2s(L->top - 1, errfunc);  // the handler goes below it
    incr_top(L);
    luaD_call(L, L->top - 2, 1);
  }
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char *msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  addinfo(L, msg);
  luaG_errormsg(L);
}

int luaG_checkcode(const Proto *pt) { return Verifier{pt, pt->maxstacksize}.run(); }
