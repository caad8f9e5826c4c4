// Virtual machine: the instruction loop with the dialect's bitwise, exclusive-or and wide-string rules.
#include "core/script/lua/lvm.h"

#include <cmath>
#include <cstring>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/ldo.h"
#include "core/script/lua/lfunc.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/lopcodes.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "core/script/lua/ltm.h"

// Steps of a chain of __index / __newindex tables before giving up.
#define MAXTAGLOOP 100

const TObject *luaV_tonumber(const TObject *obj, TObject *n) {
  lua_Number num;
  if (ttisnumber(obj)) return obj;
  if (ttisstring(obj) && luaO_str2d(svalue(obj), &num)) {
    setnvalue(n, num);
    return n;
  }
  if (ttiswstring(obj) && luaO_wstr2d(wsvalue(obj), &num)) {
    setnvalue(n, num);
    return n;
  }
  return nullptr;
}

int luaV_tostring(lua_State *L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[LUAI_MAXNUMBER2STR];
  int len = lua_number2str(s, nvalue(obj));
  setsvalue2s(obj, luaS_newlstr(L, s, size_t(len)));
  return 1;
}

int luaV_towstring(lua_State *L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[LUAI_MAXNUMBER2STR];
  lua_WChar w[LUAI_MAXNUMBER2STR];
  int len = lua_number2str(s, nvalue(obj));
  for (int i = 0; i < len; i++) w[i] = static_cast<unsigned char>(s[i]);
  setwsvalue(obj, luaS_newlwstr(L, w, size_t(len)));
  return 1;
}

namespace {

// Calls f(p1, p2) and stores its first result in res (which may move with the stack).
void callTMres(lua_State *L, const TObject *f, const TObject *p1, const TObject *p2, StkId res) {
  ptrdiff_t result = savestack(L, res);
  setobj2s(L->top, f);  // the spare slots above the top hold these before the check
  setobj2s(L->top + 1, p1);
  setobj2s(L->top + 2, p2);
  luaD_checkstack(L, 3);
  L->top += 3;
  luaD_call(L, L->top - 3, 1);
  res = restorestack(L, result);
  L->top--;
  setobjs2s(res, L->top);
}

void callTM(lua_State *L, const TObject *f, const TObject *p1, const TObject *p2, const TObject *p3) {
  setobj2s(L->top, f);
  setobj2s(L->top + 1, p1);
  setobj2s(L->top + 2, p2);
  setobj2s(L->top + 3, p3);
  luaD_checkstack(L, 4);
  L->top += 4;
  luaD_call(L, L->top - 4, 0);
}

// The first operand's metamethod, else the second's; the operation fails unless it is a function.
bool call_binTM(lua_State *L, const TObject *p1, const TObject *p2, StkId res, TMS event) {
  const TObject *tm = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm)) tm = luaT_gettmbyobj(L, p2, event);
  if (!ttisfunction(tm)) return false;
  callTMres(L, tm, p1, p2, res);
  return true;
}

const TObject *get_compTM(lua_State *L, Table *mt1, Table *mt2, TMS event) {
  const TObject *tm1 = fasttm(L, mt1, event);
  if (tm1 == nullptr) return nullptr;
  if (mt1 == mt2) return tm1;
  const TObject *tm2 = fasttm(L, mt2, event);
  if (tm2 == nullptr) return nullptr;
  if (luaO_rawequalObj(tm1, tm2)) return tm1;
  return nullptr;
}

// Order through a metamethod shared by both operands: -1 when there is none.
int call_orderTM(lua_State *L, const TObject *p1, const TObject *p2, TMS event) {
  const TObject *tm1 = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm1)) return -1;
  const TObject *tm2 = luaT_gettmbyobj(L, p2, event);
  if (!luaO_rawequalObj(tm1, tm2)) return -1;
  callTMres(L, tm1, p1, p2, L->top);
  return !l_isfalse(L->top);
}

// Collation order, piece by piece across embedded zero bytes; a prefix sorts first.
int l_strcmp(const TString *ls, const TString *rs) {
  const char *l = getstr(ls);
  size_t ll = ls->tsv.len;
  const char *r = getstr(rs);
  size_t lr = rs->tsv.len;
  for (;;) {
    int temp = std::strcoll(l, r);
    if (temp != 0) return temp;
    size_t len = std::strlen(l);  // equal up to the first zero byte
    if (len == lr) return (len == ll) ? 0 : 1;
    if (len == ll) return -1;
    len++;  // step over the zero byte
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

int lessequal(lua_State *L, const TObject *l, const TObject *r) {
  if (ttype(l) != ttype(r)) return luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) <= nvalue(r);
  if (ttisstring(l)) return l_strcmp(tsvalue(l), tsvalue(r)) <= 0;
  int res = call_orderTM(L, l, r, TM_LE);
  if (res != -1) return res;
  res = call_orderTM(L, r, l, TM_LT);  // a <= b as not (b < a)
  if (res != -1) return !res;
  return luaG_ordererror(L, l, r);
}

// Low 32 bits of a number truncated toward zero; 0 beyond the 64-bit range (and NaN).
uint32_t tobits(lua_Number d) {
  lua_Number t = std::trunc(d);
  if (!(t > -9223372036854775808.0 && t < 9223372036854775808.0)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(t));
}

void arith(lua_State *L, StkId ra, const TObject *rb, const TObject *rc, TMS op) {
  TObject tempb, tempc;
  const TObject *b, *c;
  if ((b = luaV_tonumber(rb, &tempb)) != nullptr && (c = luaV_tonumber(rc, &tempc)) != nullptr) {
    switch (op) {
      case TM_ADD: setnvalue(ra, nvalue(b) + nvalue(c)); break;
      case TM_SUB: setnvalue(ra, nvalue(b) - nvalue(c)); break;
      case TM_MUL: setnvalue(ra, nvalue(b) * nvalue(c)); break;
      case TM_DIV: setnvalue(ra, nvalue(b) / nvalue(c)); break;
      default: lua_assert(0); break;
    }
  } else if (!call_binTM(L, rb, rc, ra, op)) {
    luaG_aritherror(L, rb, rc);
  }
}

// "^": exclusive or of two numbers; otherwise power through the global __pow.
void xorpow(lua_State *L, StkId ra, const TObject *rb, const TObject *rc) {
  if (ttisnumber(rb) && ttisnumber(rc)) {
    setnvalue(ra, lua_Number(tobits(nvalue(rb)) ^ tobits(nvalue(rc))));
    return;
  }
  TObject tempb, tempc;
  const TObject *b, *c;
  if ((b = luaV_tonumber(rb, &tempb)) != nullptr && (c = luaV_tonumber(rc, &tempc)) != nullptr) {
    TObject nb, nc;
    setobj(&nb, b);
    setobj(&nc, c);
    const TObject *f = luaH_getstr(hvalue(gt(L)), luaS_newliteral(L, "__pow"));
    if (!ttisfunction(f)) luaG_runerror(L, "`__pow' (`^' operator) is not a function");
    callTMres(L, f, &nb, &nc, ra);
  } else if (!call_binTM(L, rb, rc, ra, TM_POW)) {
    luaG_aritherror(L, rb, rc);
  }
}

void bitwise(lua_State *L, StkId ra, const TObject *rb, const TObject *rc, int op) {
  if (!ttisnumber(rb)) luaG_typeerror(L, rb, "perform arithmetic on");
  if (!ttisnumber(rc)) luaG_typeerror(L, rc, "perform arithmetic on");
  uint32_t b = tobits(nvalue(rb));
  uint32_t c = tobits(nvalue(rc));
  uint32_t r;
  switch (op) {
    case OP_BAND: r = b & c; break;
    case OP_BOR: r = b | c; break;
    case OP_SHL: r = b << (c & 31u); break;
    default: r = b >> (c & 31u); break;
  }
  setnvalue(ra, lua_Number(r));
}

// A concatenation operand of the mode's kind: a string of that kind or a number.
inline bool concatable(const TObject *o, bool wide) {
  return ttisnumber(o) || (wide ? ttiswstring(o) : ttisstring(o));
}

// In-place conversion of an acceptable operand to a string of the mode's kind.
inline void makestring(lua_State *L, StkId o, bool wide) {
  if (ttisnumber(o)) {
    if (wide)
      luaV_towstring(L, o);
    else
      luaV_tostring(L, o);
  }
}

void traceexec(lua_State *L) {
  lu_byte mask = L->hookmask;
  if (mask & LUA_MASKCOUNT) {
    if (L->hookcount == 0) {
      resethookcount(L);
      luaD_callhook(L, LUA_HOOKCOUNT, -1);
      return;
    }
  }
  if (mask & LUA_MASKLINE) {
    CallInfo *ci = L->ci;
    Proto *p = ci_func(ci)->l.p;
    int npc = pcRel(*ci->u.l.pc, p);
    int newline = luaG_getline(p, npc);
    if (!L->hookinit) {
      luaG_inithooks(L);
      return;
    }
    if (npc == 0) ci->u.l.savedpc = *ci->u.l.pc;  // tracing may start here
    // a new line, or a jump backwards (a loop), reports the line
    if (*ci->u.l.pc <= ci->u.l.savedpc || newline != luaG_getline(p, pcRel(ci->u.l.savedpc, p))) {
      luaD_callhook(L, LUA_HOOKLINE, newline);
      ci = L->ci;
    }
    ci->u.l.savedpc = *ci->u.l.pc;
  }
}

}  // namespace

void luaV_gettable(lua_State *L, const TObject *t, TObject *key, StkId val) {
  TObject umt;  // a userdata's metatable as a value
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TObject *tm;
    if (ttistable(t)) {
      Table *h = hvalue(t);
      const TObject *res = luaH_get(h, key);
      if (!ttisnil(res)) {
        setobj2s(val, res);
        return;
      }
      tm = fasttm(L, h->metatable, TM_INDEX);
      if (tm == nullptr || ttisnil(tm)) {
        setnilvalue(val);
        return;
      }
    } else {
      tm = luaT_gettmbyobj(L, t, TM_INDEX);
      if (ttisnil(tm)) {
        // No __index: read through the value's own metatable (userdata) or its type's table.
        const TObject *mt = typemeta(L, ttype(t));
        if (ttisuserdata(t)) {
          sethvalue(&umt, uvalue(t)->uv.metatable);
          mt = &umt;
        }
        if (mt == nullptr || !ttistable(mt)) luaG_typeerror(L, t, "index");
        t = mt;
        continue;
      }
    }
    if (ttisfunction(tm)) {
      callTMres(L, tm, t, key, val);
      return;
    }
    t = tm;
  }
  luaG_runerror(L, "loop in gettable");
}

void luaV_settable(lua_State *L, const TObject *t, TObject *key, StkId val) {
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TObject *tm;
    if (ttistable(t)) {
      Table *h = hvalue(t);
      TObject *oldval = luaH_set(L, h, key);
      if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == nullptr || ttisnil(tm)) {
        setobj2t(oldval, val);
        h->flags = 0;
        return;
      }
    } else {
      tm = luaT_gettmbyobj(L, t, TM_NEWINDEX);
      if (ttisnil(tm)) luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      callTM(L, tm, t, key, val);
      return;
    }
    t = tm;
  }
  luaG_runerror(L, "loop in settable");
}

int luaV_lessthan(lua_State *L, const TObject *l, const TObject *r) {
  if (ttype(l) != ttype(r)) return luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) < nvalue(r);
  if (ttisstring(l)) return l_strcmp(tsvalue(l), tsvalue(r)) < 0;
  int res = call_orderTM(L, l, r, TM_LT);
  if (res != -1) return res;
  return luaG_ordererror(L, l, r);
}

int luaV_equalObj(lua_State *L, const TObject *t1, const TObject *t2) {
  const TObject *tm;
  lua_assert(ttype(t1) == ttype(t2));
  switch (ttype(t1)) {
    case LUA_TNIL: return 1;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
      if (uvalue(t1) == uvalue(t2)) return 1;
      tm = get_compTM(L, uvalue(t1)->uv.metatable, uvalue(t2)->uv.metatable, TM_EQ);
      break;
    case LUA_TTABLE:
      if (hvalue(t1) == hvalue(t2)) return 1;
      tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;
    default:
      return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == nullptr || ttisnil(tm)) return 0;
  callTMres(L, tm, t1, t2, L->top);
  return !l_isfalse(L->top);
}

void luaV_concat(lua_State *L, int total, int last) {
  // The last string operand, narrow or wide, decides the kind of the result.
  bool wide = false;
  for (StkId o = L->base + last; o > L->base + last - total; o--) {
    if (ttisanystring(o)) {
      wide = ttiswstring(o);
      break;
    }
  }
  do {
    StkId top = L->base + last + 1;
    int n = 2;  // operands joined in this step
    if (!concatable(top - 2, wide) || !concatable(top - 1, wide)) {
      if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT))
        luaG_typeerror(L, concatable(top - 2, wide) ? top - 1 : top - 2, "concatenate");
    } else {
      makestring(L, top - 1, wide);
      makestring(L, top - 2, wide);
      if (tsvalue(top - 1)->tsv.len > 0) {
        size_t tl = tsvalue(top - 1)->tsv.len;
        for (n = 1; n < total && concatable(top - n - 1, wide); n++) {
          makestring(L, top - n - 1, wide);
          size_t l = tsvalue(top - n - 1)->tsv.len;
          if (l >= MAX_STRLEN - tl) luaG_runerror(L, "string size overflow");
          tl += l;
        }
        size_t unit = wide ? sizeof(lua_WChar) : 1;
        char *buffer = luaZ_openspace(L, &G(L)->buff, tl * unit);
        size_t pos = 0;
        for (int i = n; i > 0; i--) {
          TString *ts = tsvalue(top - i);
          size_t l = ts->tsv.len * unit;
          std::memcpy(buffer + pos, getstr(ts), l);
          pos += l;
        }
        if (wide) {
          setwsvalue(top - n, luaS_newlwstr(L, reinterpret_cast<const lua_WChar *>(buffer), tl));
        } else {
          setsvalue2s(top - n, luaS_newlstr(L, buffer, tl));
        }
      }
      // an empty upper operand leaves the lower one (as a string) as the result
    }
    total -= n - 1;
    last -= n - 1;
  } while (total > 1);
}

// ---- the interpreter loop ----

namespace {

// Table read without the metamethod path: inline for string keys and the array part.
inline const TObject *fastget(Table *h, const TObject *key) {
  if (ttisstring(key)) {
    TString *ts = tsvalue(key);
    for (Node *n = gnode(h, lmod(ts->tsv.hash, sizenode(h))); n != nullptr; n = gnext(n)) {
      if (ttisstring(gkey(n)) && tsvalue(gkey(n)) == ts) return gval(n);
    }
    return &luaO_nilobject;
  }
  if (ttisnumber(key)) {
    lua_Number d = nvalue(key);
    if (d >= 1 && d <= h->sizearray) {
      int n = static_cast<int>(d);
      if (static_cast<lua_Number>(n) == d) return &h->array[n - 1];
    }
  }
  return luaH_get(h, key);
}

// Line and count hooks before an instruction, kept out of the loop's way; true when the hook yielded.
[[gnu::noinline]] bool hookstep(lua_State *L) {
  if (--L->hookcount == 0 || (L->hookmask & LUA_MASKLINE)) {
    traceexec(L);
    return (L->ci->state & CI_YIELD) != 0;
  }
  return false;
}

}  // namespace

#define RA(i) (base + GETARG_A(i))
#define XRA(i) (L->base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
#define RKB(i) ((GETARG_B(i) < MAXSTACK) ? RB(i) : k + GETARG_B(i) - MAXSTACK)
#define RC(i) (base + GETARG_C(i))
#define RKC(i) ((GETARG_C(i) < MAXSTACK) ? RC(i) : k + GETARG_C(i) - MAXSTACK)
#define KBx(i) (k + GETARG_Bx(i))

#define dojump(pc, offset) ((pc) += (offset))

// The loop keeps pc and base in registers. Whatever may look at the running frame's position
// (errors, hooks, the debug library, any call) reads the cell ci->u.l.pc points at, so it is
// brought up to date first; whatever may move the stack is followed by a reload of base.
#define SAVEPC() (pcmem = pc)
#define Protect(x) { SAVEPC(); x; base = L->base; }

// A test instruction is always followed by its jump (the verifier holds chunks to that). Without
// line or count hooks the jump is taken here; with them it runs as an instruction of its own.
#define NOHOOKSTEP(L) (!((L)->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)))
#define condjump(cond) \
  { \
    if (cond) { \
      if (NOHOOKSTEP(L)) dojump(pc, GETARG_sBx(*pc) + 1); \
    } else { \
      pc++; \
    } \
  }

#if defined(__GNUC__) && !defined(MG_LUA_SWITCH_DISPATCH)
#define MG_LUA_THREADED 1
#endif

#ifdef MG_LUA_THREADED
// Threaded dispatch: each instruction jumps straight to the next one's code.
#define vmdispatch(o) goto *disptab[o];
#define vmcase(op) L_##op:
#define vmbreak vmnext
#else
#define vmdispatch(o) switch (o)
#define vmcase(op) case op:
#define vmbreak break
#endif

StkId luaV_execute(lua_State *L) {
#ifdef MG_LUA_THREADED
  // Indexed by the 6-bit opcode field: numbers beyond the set go to the refusal.
  static const void *const disptab[64] = {
      &&L_OP_MOVE,     &&L_OP_LOADK,    &&L_OP_LOADBOOL, &&L_OP_LOADNIL,  &&L_OP_GETUPVAL, &&L_OP_GETGLOBAL,
      &&L_OP_GETTABLE, &&L_OP_SETGLOBAL, &&L_OP_SETUPVAL, &&L_OP_SETTABLE, &&L_OP_NEWTABLE, &&L_OP_SELF,
      &&L_OP_ADD,      &&L_OP_SUB,      &&L_OP_MUL,      &&L_OP_DIV,      &&L_OP_BAND,     &&L_OP_BOR,
      &&L_OP_SHL,      &&L_OP_SHR,      &&L_OP_XOR,      &&L_OP_UNM,      &&L_OP_NOT,      &&L_OP_CONCAT,
      &&L_OP_JMP,      &&L_OP_EQ,       &&L_OP_LT,       &&L_OP_LE,       &&L_OP_TEST,     &&L_OP_CALL,
      &&L_OP_TAILCALL, &&L_OP_RETURN,   &&L_OP_FORLOOP,  &&L_OP_TFORLOOP, &&L_OP_TFORPREP, &&L_OP_SETLIST,
      &&L_OP_SETLISTO, &&L_OP_CLOSE,    &&L_OP_CLOSURE,  &&L_badcode,     &&L_badcode,     &&L_badcode,
      &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,
      &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,
      &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode,
      &&L_badcode,     &&L_badcode,     &&L_badcode,     &&L_badcode};
  static_assert(NUM_OPCODES == 39, "the dispatch table lists every opcode");
#endif
  LClosure *cl;
  TObject *k;
  StkId base;
  StkId ra;
  Instruction i;
  const Instruction *pc;
  const Instruction *pcmem;  // the frame's position as others see it
  bool fresh = true;  // entered for a new call, not a return into it
retentry:
  L->ci->u.l.pc = &pcmem;
  L->ci->state = CI_HASFRAME;
  pc = pcmem = L->ci->u.l.savedpc;
  cl = &clvalue(L->base - 1)->l;
  k = cl->p->k;
  if (fresh && (L->hookmask & LUA_MASKCALL) && pc == cl->p->code) luaD_callhook(L, LUA_HOOKCALL, -1);
  fresh = false;
  base = L->base;

#define vmfetch() \
  { \
    i = *pc++; \
    if (L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) { \
      SAVEPC(); \
      if (hookstep(L)) { /* the hook yielded */ \
        L->ci->u.l.savedpc = pc - 1; \
        L->ci->state = CI_YIELD | CI_SAVEDPC; \
        return nullptr; \
      } \
      base = L->base; \
    } \
    ra = RA(i); \
  }
#ifdef MG_LUA_THREADED
#define vmnext \
  { \
    vmfetch(); \
    goto *disptab[GET_OPCODE(i)]; \
  }
#endif

  for (;;) {
    vmfetch();
    vmdispatch(GET_OPCODE(i)) {
      vmcase(OP_MOVE) {
        setobjs2s(ra, RB(i));
        vmbreak;
      }
      vmcase(OP_LOADK) {
        setobj2s(ra, KBx(i));
        vmbreak;
      }
      vmcase(OP_LOADBOOL) {
        setbvalue(ra, GETARG_B(i));
        if (GETARG_C(i)) pc++;
        vmbreak;
      }
      vmcase(OP_LOADNIL) {
        TObject *rb = RB(i);
        do {
          setnilvalue(rb--);
        } while (rb >= ra);
        vmbreak;
      }
      vmcase(OP_GETUPVAL) {
        setobj2s(ra, cl->upvals[GETARG_B(i)]->v);
        vmbreak;
      }
      vmcase(OP_GETGLOBAL) {
        TObject *rb = KBx(i);
        if (ttistable(&cl->g)) {
          const TObject *v = fastget(hvalue(&cl->g), rb);
          if (!ttisnil(v)) {
            setobj2s(ra, v);
            vmbreak;
          }
        }
        Protect(luaV_gettable(L, &cl->g, rb, ra));
        vmbreak;
      }
      vmcase(OP_GETTABLE) {
        StkId rb = RB(i);
        TObject *rc = RKC(i);
        if (ttistable(rb)) {
          const TObject *v = fastget(hvalue(rb), rc);
          if (!ttisnil(v)) {
            setobj2s(ra, v);
            vmbreak;
          }
        }
        Protect(luaV_gettable(L, rb, rc, ra));
        vmbreak;
      }
      vmcase(OP_SETGLOBAL) {
        Protect(luaV_settable(L, &cl->g, KBx(i), ra));
        vmbreak;
      }
      vmcase(OP_SETUPVAL) {
        UpVal *uv = cl->upvals[GETARG_B(i)];
        setobj(uv->v, ra);
        vmbreak;
      }
      vmcase(OP_SETTABLE) {
        TObject *rb = RKB(i);
        TObject *rc = RKC(i);
        if (ttistable(ra)) {
          // an existing non-nil value is overwritten in place: no __newindex applies
          Table *h = hvalue(ra);
          TObject *v = const_cast<TObject *>(fastget(h, rb));
          if (!ttisnil(v)) {
            setobj2t(v, rc);
            h->flags = 0;
            vmbreak;
          }
        }
        Protect(luaV_settable(L, ra, rb, rc));
        vmbreak;
      }
      vmcase(OP_NEWTABLE) {
        int b = GETARG_B(i);
        int e = b >> 3;
        int c = GETARG_C(i);
        SAVEPC();
        // sizes come from the chunk: bound them before shifting
        if (e > MAXHBITS || ((b & 7) << e) > MAXARRAYKEY || c > MAXHBITS) luaG_runerror(L, "table overflow");
        sethvalue(ra, luaH_new(L, (b & 7) << e, c));
        luaC_checkGC(L);
        base = L->base;
        vmbreak;
      }
      vmcase(OP_SELF) {
        StkId rb = RB(i);
        TObject *rc = RKC(i);
        setobjs2s(ra + 1, rb);
        if (ttistable(rb)) {
          const TObject *v = fastget(hvalue(rb), rc);
          if (!ttisnil(v)) {
            setobj2s(ra, v);
            vmbreak;
          }
        }
        Protect(luaV_gettable(L, ra + 1, rc, ra));
        vmbreak;
      }
      vmcase(OP_ADD) {
        TObject *rb = RKB(i);
        TObject *rc = RKC(i);
        if (ttisnumber(rb) && ttisnumber(rc)) {
          setnvalue(ra, nvalue(rb) + nvalue(rc));
        } else {
          Protect(arith(L, ra, rb, rc, TM_ADD));
        }
        vmbreak;
      }
      vmcase(OP_SUB) {
        TObject *rb = RKB(i);
        TObject *rc = RKC(i);
        if (ttisnumber(rb) && ttisnumber(rc)) {
          setnvalue(ra, nvalue(rb) - nvalue(rc));
        } else {
          Protect(arith(L, ra, rb, rc, TM_SUB));
        }
        vmbreak;
      }
      vmcase(OP_MUL) {
        TObject *rb = RKB(i);
        TObject *rc = RKC(i);
        if (ttisnumber(rb) && ttisnumber(rc)) {
          setnvalue(ra, nvalue(rb) * nvalue(rc));
        } else {
          Protect(arith(L, ra, rb, rc, TM_MUL));
        }
        vmbreak;
      }
      vmcase(OP_DIV) {
        TObject *rb = RKB(i);
        TObject *rc = RKC(i);
        if (ttisnumber(rb) && ttisnumber(rc)) {
          setnvalue(ra, nvalue(rb) / nvalue(rc));
        } else {
          Protect(arith(L, ra, rb, rc, TM_DIV));
        }
        vmbreak;
      }
      vmcase(OP_BAND)
      vmcase(OP_BOR)
      vmcase(OP_SHL)
      vmcase(OP_SHR) {
        Protect(bitwise(L, ra, RKB(i), RKC(i), GET_OPCODE(i)));
        vmbreak;
      }
      vmcase(OP_XOR) {
        Protect(xorpow(L, ra, RKB(i), RKC(i)));
        vmbreak;
      }
      vmcase(OP_UNM) {
        const TObject *rb = RB(i);
        TObject temp;
        if (ttisnumber(rb)) {
          setnvalue(ra, -nvalue(rb));
        } else if ((rb = luaV_tonumber(rb, &temp)) != nullptr) {
          setnvalue(ra, -nvalue(rb));
        } else {
          setnilvalue(&temp);
          Protect(if (!call_binTM(L, RB(i), &temp, ra, TM_UNM)) luaG_aritherror(L, RB(i), &temp));
        }
        vmbreak;
      }
      vmcase(OP_NOT) {
        int res = l_isfalse(RB(i));
        setbvalue(ra, res);
        vmbreak;
      }
      vmcase(OP_CONCAT) {
        int b = GETARG_B(i);
        int c = GETARG_C(i);
        SAVEPC();
        luaV_concat(L, c - b + 1, c);
        base = L->base;
        setobjs2s(RA(i), base + b);
        luaC_checkGC(L);
        base = L->base;
        vmbreak;
      }
      vmcase(OP_JMP) {
        dojump(pc, GETARG_sBx(i));
        vmbreak;
      }
      vmcase(OP_EQ) {
        TObject *rb = RKB(i);
        TObject *rc = RKC(i);
        int res;
        if (ttype(rb) != ttype(rc)) {
          res = 0;
        } else if (ttisnumber(rb)) {
          res = nvalue(rb) == nvalue(rc);
        } else if (ttisanystring(rb)) {
          res = gcvalue(rb) == gcvalue(rc);  // interned
        } else {
          Protect(res = luaV_equalObj(L, rb, rc));
        }
        condjump(res == GETARG_A(i));
        vmbreak;
      }
      vmcase(OP_LT) {
        TObject *rb = RKB(i);
        TObject *rc = RKC(i);
        int res;
        if (ttisnumber(rb) && ttisnumber(rc)) {
          res = nvalue(rb) < nvalue(rc);
        } else {
          Protect(res = luaV_lessthan(L, rb, rc));
        }
        condjump(res == GETARG_A(i));
        vmbreak;
      }
      vmcase(OP_LE) {
        TObject *rb = RKB(i);
        TObject *rc = RKC(i);
        int res;
        if (ttisnumber(rb) && ttisnumber(rc)) {
          res = nvalue(rb) <= nvalue(rc);
        } else {
          Protect(res = lessequal(L, rb, rc));
        }
        condjump(res == GETARG_A(i));
        vmbreak;
      }
      vmcase(OP_TEST) {
        TObject *rb = RB(i);
        if (l_isfalse(rb) == GETARG_C(i)) {
          pc++;  // the truth value differs from C: skip the jump
        } else {
          setobjs2s(ra, rb);
          if (NOHOOKSTEP(L)) dojump(pc, GETARG_sBx(*pc) + 1);
        }
        vmbreak;
      }
      vmcase(OP_CALL) {
        int b = GETARG_B(i);
        if (b != 0) L->top = ra + b;  // else the previous instruction set the top
        if (ttisfunction(ra) && !clvalue(ra)->c.isC && !(L->hookmask & LUA_MASKCALL)) {
          // A script function with fixed parameters and room to spare: enter its frame here.
          LClosure *ncl = &clvalue(ra)->l;
          Proto *p = ncl->p;
          CallInfo *ci = L->ci;
          if (!p->is_vararg && ci != L->end_ci &&
              (char *)L->stack_last - (char *)L->top > (ptrdiff_t)p->maxstacksize * (ptrdiff_t)sizeof(TObject)) {
            ci->u.l.savedpc = pc;  // resume here on return
            ci->state = CI_SAVEDPC | CI_CALLING;
            ci++;
            L->ci = ci;
            base = ra + 1;
            L->base = ci->base = base;
            StkId top = L->top;
            ci->top = base + p->maxstacksize;
            ci->u.l.tailcalls = 0;
            ci->u.l.pc = &pcmem;
            ci->state = CI_HASFRAME;
            while (top < ci->top) setnilvalue(top++);
            L->top = ci->top;
            cl = ncl;
            k = p->k;
            pc = pcmem = p->code;
            vmbreak;
          }
        }
        int nresults = GETARG_C(i) - 1;
        SAVEPC();
        StkId firstResult = luaD_precall(L, ra);
        if (firstResult) {
          if (firstResult > L->top) {  // a native function yielded
            (L->ci - 1)->u.l.savedpc = pc;
            (L->ci - 1)->state = CI_SAVEDPC;
            return nullptr;
          }
          luaD_poscall(L, nresults, firstResult);  // a native function ran: adjust its results
          if (nresults >= 0) L->top = L->ci->top;
          base = L->base;
          vmbreak;
        }
        (L->ci - 1)->u.l.savedpc = pc;  // resume here on return
        (L->ci - 1)->state = (CI_SAVEDPC | CI_CALLING);
        fresh = true;
        goto retentry;
      }
      vmcase(OP_TAILCALL) {
        int b = GETARG_B(i);
        if (b != 0) L->top = ra + b;  // else the previous instruction set the top
        int nresults = GETARG_C(i) - 1;
        SAVEPC();
        StkId firstResult = luaD_precall(L, ra);
        if (firstResult) {
          if (firstResult > L->top) {  // a native function yielded
            (L->ci - 1)->u.l.savedpc = pc;
            (L->ci - 1)->state = CI_SAVEDPC;
            return nullptr;
          }
          luaD_poscall(L, nresults, firstResult);  // a native function ran: adjust its results
          if (nresults >= 0) L->top = L->ci->top;
          base = L->base;
          vmbreak;
        }
        // tail call: the new frame replaces the caller's
        base = (L->ci - 1)->base;  // precall may have moved the stack
        ra = RA(i);
        if (L->openupval) luaF_close(L, base);
        int aux;
        for (aux = 0; ra + aux < L->top; aux++) setobjs2s(base + aux - 1, ra + aux);
        (L->ci - 1)->top = L->top = base + aux;
        (L->ci - 1)->u.l.savedpc = L->ci->u.l.savedpc;
        (L->ci - 1)->u.l.tailcalls++;
        (L->ci - 1)->state = CI_SAVEDPC;
        L->ci--;
        L->base = L->ci->base;
        fresh = true;
        goto retentry;
      }
      vmcase(OP_RETURN) {
        CallInfo *ci = L->ci - 1;  // the caller's record
        int b = GETARG_B(i);
        if (b != 0) L->top = ra + b - 1;
        if (L->openupval && gcotouv(L->openupval)->v >= base) luaF_close(L, base);
        L->ci->state = CI_SAVEDPC;
        L->ci->u.l.savedpc = pc;
        if (!(ci->state & CI_CALLING)) return ra;  // the caller is not running in this loop
        int nresults = GETARG_C(*(ci->u.l.savedpc - 1)) - 1;
        if (L->hookmask & LUA_MASKRET) {
          luaD_poscall(L, nresults, ra);
          if (nresults >= 0) L->top = L->ci->top;
          goto retentry;
        }
        // Back into the caller: the results go to the called function's slot.
        StkId res = base - 1;
        StkId top = L->top;
        int wanted = nresults;
        L->ci = ci;
        L->base = base = ci->base;
        while (wanted != 0 && ra < top) {
          setobjs2s(res, ra);
          res++;
          ra++;
          wanted--;
        }
        while (wanted-- > 0) setnilvalue(res++);
        L->top = (nresults >= 0) ? ci->top : res;
        ci->u.l.pc = &pcmem;
        ci->state = CI_HASFRAME;
        pc = pcmem = ci->u.l.savedpc;
        cl = &clvalue(base - 1)->l;
        k = cl->p->k;
        vmbreak;
      }
      vmcase(OP_FORLOOP) {
        if (ttisnumber(ra) && ttisnumber(ra + 1) && ttisnumber(ra + 2)) {
          lua_Number step = nvalue(ra + 2);
          lua_Number idx = nvalue(ra) + step;
          lua_Number limit = nvalue(ra + 1);
          if (step > 0 ? idx <= limit : idx >= limit) {
            dojump(pc, GETARG_sBx(i));
            chgnvalue(ra, idx);
          }
          vmbreak;
        }
        const TObject *plimit = ra + 1;
        const TObject *pstep = ra + 2;
        SAVEPC();
        if (!ttisnumber(ra)) luaG_runerror(L, "`for' initial value must be a number");
        if (!tonumber(plimit, ra + 1)) luaG_runerror(L, "`for' limit must be a number");
        if (!tonumber(pstep, ra + 2)) luaG_runerror(L, "`for' step must be a number");
        lua_Number step = nvalue(pstep);
        lua_Number idx = nvalue(ra) + step;
        lua_Number limit = nvalue(plimit);
        if (step > 0 ? idx <= limit : idx >= limit) {
          dojump(pc, GETARG_sBx(i));
          chgnvalue(ra, idx);
        }
        vmbreak;
      }
      vmcase(OP_TFORLOOP) {
        int nvar = GETARG_C(i) + 1;
        SAVEPC();
        // The results land above the frame (call base + nvar): make room for them first.
        luaD_checkstack(L, nvar + 3);
        ra = XRA(i);
        StkId cb = ra + nvar + 2;  // call base
        setobjs2s(cb, ra);
        setobjs2s(cb + 1, ra + 1);
        setobjs2s(cb + 2, ra + 2);
        L->top = cb + 3;  // generator, state, control
        luaD_call(L, cb, nvar);
        L->top = L->ci->top;
        base = L->base;
        ra = RA(i) + 2;  // the first variable
        cb = ra + nvar;  // where the results landed
        do {
          nvar--;
          setobjs2s(ra + nvar, cb + nvar);
        } while (nvar > 0);
        // The next instruction jumps back into the body; a nil first result skips it.
        if (ttisnil(ra)) pc++;
        vmbreak;
      }
      vmcase(OP_TFORPREP) {
        if (ttistable(ra)) {  // for k, v in t: iterate with next
          setobjs2s(ra + 1, ra);
          SAVEPC();
          setobj2s(ra, luaH_getstr(hvalue(gt(L)), luaS_newliteral(L, "next")));
        }
        dojump(pc, GETARG_sBx(i));
        vmbreak;
      }
      vmcase(OP_SETLIST)
      vmcase(OP_SETLISTO) {
        int bc = GETARG_Bx(i);
        int n;
        if (GET_OPCODE(i) == OP_SETLIST) {
          n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
        } else {
          n = cast(int, L->top - ra) - 1;
          L->top = L->ci->top;
        }
        bc &= ~(LFIELDS_PER_FLUSH - 1);
        SAVEPC();
        if (!ttistable(ra)) luaG_runerror(L, "bad code");  // only a forged chunk gets here
        Table *h = hvalue(ra);
        for (; n > 0; n--) {
          TObject *slot = luaH_setnum(L, h, bc + n);
          setobj2t(slot, ra + n);
        }
        vmbreak;
      }
      vmcase(OP_CLOSE) {
        luaF_close(L, ra);
        vmbreak;
      }
      vmcase(OP_CLOSURE) {
        Proto *p = cl->p->p[GETARG_Bx(i)];
        int nup = p->nups;
        SAVEPC();
        Closure *ncl = luaF_newLclosure(L, nup, &cl->g);
        ncl->l.p = p;
        for (int j = 0; j < nup; j++, pc++) {
          if (GET_OPCODE(*pc) == OP_GETUPVAL)
            ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
          else
            ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
        }
        setclvalue(ra, ncl);
        SAVEPC();
        luaC_checkGC(L);
        base = L->base;
        vmbreak;
      }
#ifdef MG_LUA_THREADED
    L_badcode:
#else
      default:
#endif
        SAVEPC();
        luaG_runerror(L, "bad code");  // opcodes beyond the set: refused by the verifier
    }
  }
}
