// Reading precompiled chunks (either byte order, verified before use) and the chunk loading entry.
#include "core/script/lua/lundump.h"

#include <cstring>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/ldo.h"
#include "core/script/lua/lfunc.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lopcodes.h"
#include "core/script/lua/lparser.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"

namespace {

// Sizes as they appear in a chunk (fixed by the format, not by this machine).
constexpr int CHUNK_INT = 4;
constexpr int CHUNK_SIZET = 4;
constexpr int CHUNK_INSTRUCTION = 4;
constexpr int CHUNK_NUMBER = 8;

// Arrays grow while they are read, so a forged count costs no more memory than the
// input really holds.
constexpr int READ_STEP = 256;

// Context handed to each loader. The scratch buffer b is shared, so bytes read into it must be
// turned into a string object before the next string is loaded.
struct LoadState {
  lua_State *L;
  ZIO *Z;
  Mbuffer *b;
  bool swap;
  const char *name;
};

// Does not return, so the loaders pass no status back and their callers can use each result at
// once.
[[noreturn]] void unexpectedEnd(LoadState *S) { luaG_runerror(S->L, "unexpected end of file in %s", S->name); }

void LoadBlock(LoadState *S, void *b, size_t size) {
  if (luaZ_read(S->Z, b, size) != 0) unexpectedEnd(S);
}

void reverse(char *p, size_t n) {
  // Needs n of at least 1, since n - 1 is unsigned. For n = 4 it swaps bytes 0 and 3, then 1 and
  // 2.
  for (size_t i = 0, j = n - 1; i < j; i++, j--) {
    char t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

// n elements of the given size, each reversed in swap mode.
void LoadVector(LoadState *S, void *b, int n, size_t size) {
  LoadBlock(S, b, size_t(n) * size);
  if (S->swap && size > 1) {
    char *p = static_cast<char *>(b);
    for (int i = 0; i < n; i++, p += size) reverse(p, size);
  }
}

int LoadByte(LoadState *S) {
  int c = zgetc(S->Z);
  if (c == EOZ) unexpectedEnd(S);
  return c;
}

int LoadInt(LoadState *S) {
  int32_t x;
  LoadVector(S, &x, 1, sizeof x);
  // Most values read here are counts or sizes, so refusing negatives lets the loops and growarray
  // rely on n >= 0.
  if (x < 0) luaG_runerror(S->L, "bad integer in %s", S->name);
  return int(x);
}

uint32_t LoadSize(LoadState *S) {
  uint32_t x;
  LoadVector(S, &x, 1, sizeof x);
  return x;
}

lua_Number LoadNumber(LoadState *S) {
  double x;
  LoadVector(S, &x, 1, sizeof x);
  return x;
}

// Reads count units of the given size into the scratch buffer, growing it as data arrives.
char *LoadIntoBuffer(LoadState *S, size_t count, size_t unit) {
  size_t have = 0;
  size_t total = count * unit;
  char *buffer = luaZ_openspace(S->L, S->b, total < 4096 ? total : 4096);
  while (have < total) {
    size_t piece = total - have;
    if (piece > 65536) piece = 65536;
    // Growth doubles but is raised to what this piece needs and capped at the total. From a
    // 4096-byte buffer, a total of 200000 grows it to 65536, 131072 and then 200000. Bytes already
    // read must survive each growth, because reading goes on at buffer + have.
    if (have + piece > luaZ_sizebuffer(S->b)) {
      size_t want = luaZ_sizebuffer(S->b) * 2;
      if (want < have + piece) want = have + piece;
      if (want > total) want = total;
      buffer = luaZ_openspace(S->L, S->b, want);
    }
    LoadBlock(S, buffer + have, piece);
    have += piece;
  }
  return buffer;
}

TString *LoadString(LoadState *S) {
  uint32_t size = LoadSize(S);
  // The stored size counts the terminator, so 0 means no string at all, 1 means an empty string,
  // and "abc" is stored as 4.
  if (size == 0) return nullptr;
  char *s = LoadIntoBuffer(S, size, 1);
  return luaS_newlstr(S->L, s, size - 1);  // the terminator is not part of the string
}

TString *LoadWString(LoadState *S) {
  // Here the size counts 16-bit units, terminator included, not bytes. Swapping therefore works on
  // each pair of bytes.
  uint32_t size = LoadSize(S);
  if (size == 0) return nullptr;
  char *s = LoadIntoBuffer(S, size, sizeof(lua_WChar));
  if (S->swap) {
    for (uint32_t i = 0; i < size; i++) reverse(s + 2 * i, 2);
  }
  return luaS_newlwstr(S->L, reinterpret_cast<const lua_WChar *>(s), size - 1);
}

// Grows a prototype array (kept consistent with its recorded size for the collector).
template <typename T, typename Init>
void growarray(LoadState *S, T *&v, int &size, int needed, int total, Init init) {
  // With a total of 1000, the size goes from 0 to 256, 512 and then 1000, since 1024 is capped.
  // Once the last element is requested the array has exactly total slots.
  if (needed <= size) return;
  int newsize = size * 2;
  if (newsize < READ_STEP) newsize = READ_STEP;
  if (newsize > total) newsize = total;
  if (newsize < needed) newsize = needed;
  luaM_reallocvector(S->L, v, size, newsize, T);
  // New slots get a harmless value before the size covers them, because loading an element can
  // allocate while the rest of the array is still unread.
  for (int i = size; i < newsize; i++) init(v[i]);
  size = newsize;
}

void LoadCode(LoadState *S, Proto *f) {
  int n = LoadInt(S);
  for (int done = 0; done < n;) {
    // Code is read in pieces of up to 1024 instructions: 3000 of them arrive as 1024, 1024 and
    // 952, and the array grows only after the previous piece was really there.
    int piece = (n - done < READ_STEP * 4) ? n - done : READ_STEP * 4;
    growarray(S, f->code, f->sizecode, done + piece, n, [](Instruction &i) { i = 0; });
    LoadVector(S, f->code + done, piece, sizeof(Instruction));
    done += piece;
  }
}

void LoadLines(LoadState *S, Proto *f) {
  // A count of 0 is accepted and leaves the array empty, as in a chunk stripped of line numbers.
  int n = LoadInt(S);
  for (int done = 0; done < n;) {
    int piece = (n - done < READ_STEP * 4) ? n - done : READ_STEP * 4;
    growarray(S, f->lineinfo, f->sizelineinfo, done + piece, n, [](int &l) { l = 0; });
    LoadVector(S, f->lineinfo + done, piece, sizeof(int));
    done += piece;
  }
}

void LoadLocals(LoadState *S, Proto *f) {
  int n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    growarray(S, f->locvars, f->sizelocvars, i + 1, n, [](LocVar &v) {
      v.varname = nullptr;
      v.startpc = v.endpc = 0;
    });
    f->locvars[i].varname = LoadString(S);
    f->locvars[i].startpc = LoadInt(S);
    f->locvars[i].endpc = LoadInt(S);
  }
}

void LoadUpvalues(LoadState *S, Proto *f) {
  int n = LoadInt(S);
  // Names are optional, but when present there must be one for each upvalue. LoadFunction must
  // have read nups before this check.
  if (n != 0 && n != f->nups)
    luaG_runerror(S->L, "bad nupvalues in %s: read %d; expected %d", S->name, n, f->nups);
  for (int i = 0; i < n; i++) {
    growarray(S, f->upvalues, f->sizeupvalues, i + 1, n, [](TString *&s) { s = nullptr; });
    f->upvalues[i] = LoadString(S);
  }
}

// Declared ahead because the two functions recurse: LoadConstants also reads the nested
// prototypes, each through LoadFunction.
Proto *LoadFunction(LoadState *S, TString *p);

void LoadConstants(LoadState *S, Proto *f) {
  int n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    growarray(S, f->k, f->sizek, i + 1, n, [](TObject &o) { setnilvalue(&o); });
    TObject *o = &f->k[i];
    int t = LoadByte(S);
    switch (t) {
      case LUA_TNUMBER:
        setnvalue(o, LoadNumber(S));
        break;
      case LUA_TSTRING: {
        TString *s = LoadString(S);
        // Unlike a debug name, a string constant may not be absent, so the null result for size 0
        // is an error here.
        if (s == nullptr) luaG_runerror(S->L, "bad constant type (%d) in %s", t, S->name);
        setsvalue2n(o, s);
        break;
      }
      case LUA_TWSTRING: {
        TString *s = LoadWString(S);
        if (s == nullptr) luaG_runerror(S->L, "bad constant type (%d) in %s", t, S->name);
        setwsvalue(o, s);
        break;
      }
      case LUA_TNIL:
        setnilvalue(o);
        break;
      default:
        luaG_runerror(S->L, "bad constant type (%d) in %s", t, S->name);
    }
  }
  // A second count follows the constants, for the nested functions. Each one gets this function's
  // source as its fallback.
  n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    growarray(S, f->p, f->sizep, i + 1, n, [](Proto *&q) { q = nullptr; });
    f->p[i] = LoadFunction(S, f->source);
  }
}

Proto *LoadFunction(LoadState *S, TString *p) {
  lua_State *L = S->L;
  if (++L->nCcalls > LUA_MAXCCALLS) luaG_runerror(L, "bad code in %s", S->name);  // nesting bound
  Proto *f = luaF_newproto(L);
  L->top->tt = LUA_TPROTO;  // reachable while its parts are read
  L->top->value.gc = valtogco(f);
  incr_top(L);
  f->source = LoadString(S);
  // A function without a source of its own takes its parent's, and the outermost one falls back to
  // "=?".
  if (f->source == nullptr) f->source = p ? p : luaS_newliteral(L, "=?");
  f->lineDefined = LoadInt(S);
  f->nups = cast(lu_byte, LoadByte(S));
  f->numparams = cast(lu_byte, LoadByte(S));
  f->is_vararg = cast(lu_byte, LoadByte(S));
  f->maxstacksize = cast(lu_byte, LoadByte(S));
  // The order of these calls is the layout of the chunk, so it cannot change without changing the
  // format.
  LoadLines(S, f);
  LoadLocals(S, f);
  LoadUpvalues(S, f);
  LoadConstants(S, f);
  LoadCode(S, f);
  // The check runs once every part is in place. Nested functions have already passed their own
  // check inside LoadConstants.
  if (!luaG_checkcode(f)) luaG_runerror(L, "bad code in %s", S->name);
  // From here the prototype is off the stack, so the caller must store or push it before
  // allocating anything.
  L->top--;
  L->nCcalls--;
  return f;
}

void TestSize(LoadState *S, int s, const char *what) {
  int r = LoadByte(S);
  if (r != s)
    luaG_runerror(S->L, "virtual machine mismatch in %s: size of %s is %d but read %d", S->name, what, s, r);
}

void LoadHeader(LoadState *S) {
  const char *s = LUA_SIGNATURE;
  while (*s != 0 && LoadByte(S) == static_cast<unsigned char>(*s)) ++s;
  // The loop stops at the first differing byte, leaving *s nonzero; only a full match reaches the
  // terminator.
  if (*s != 0) luaG_runerror(S->L, "bad signature in %s", S->name);
  // The high four bits hold the major version and the low four the minor, so 0x50 is 5.0. Both
  // bounds are 0x50 at present, so no other version passes.
  int version = LoadByte(S);
  if (version > LUAC_VERSION)
    luaG_runerror(S->L, "%s too new: read version %d.%d; expected at most %d.%d", S->name, version >> 4,
                  version & 15, LUAC_VERSION >> 4, LUAC_VERSION & 15);
  if (version < LUAC_VERSION0)
    luaG_runerror(S->L, "%s too old: read version %d.%d; expected at least %d.%d", S->name, version >> 4,
                  version & 15, LUAC_VERSION0 >> 4, LUAC_VERSION0 & 15);
  // Must be settled before the first multi-byte value, which is the test number below. The size
  // checks read single bytes and do not depend on it.
  S->swap = (luaU_endianness() != LoadByte(S));
  TestSize(S, CHUNK_INT, "int");
  TestSize(S, CHUNK_SIZET, "size_t");
  TestSize(S, CHUNK_INSTRUCTION, "Instruction");
  TestSize(S, SIZE_OP, "OP");
  TestSize(S, SIZE_A, "A");
  TestSize(S, SIZE_B, "B");
  TestSize(S, SIZE_C, "C");
  TestSize(S, CHUNK_NUMBER, "number");
  lua_Number x = LoadNumber(S);
  // The range test comes first because converting an out-of-range double to int32_t is undefined;
  // its negated form also rejects NaN. Only the whole part is compared, 31415926 for the test
  // number.
  if (!(x > -2147483648.0 && x < 2147483648.0) || int32_t(x) != int32_t(LUAC_TEST_NUMBER))
    luaG_runerror(S->L, "unknown number format in %s", S->name);
}

// ---- the loading entry ----

struct SParser {
  // Carries the arguments through the single void pointer that luaD_pcall passes on. The buffer
  // lives here, outside f_parser, so it can still be freed after an error.
  ZIO *z;
  Mbuffer buff;
  int bin;
};

void f_parser(lua_State *L, void *ud) {
  SParser *p = static_cast<SParser *>(ud);
  luaC_checkGC(L);
  // Only text is tested for the mark. Its two bytes are consumed before wide is set, so they are
  // still read one at a time.
  if (!p->bin && luaZ_lookahead16(p->z) == 0xFEFF) {  // UTF-16LE byte-order mark
    zgetc(p->z);
    zgetc(p->z);
    p->z->wide = 1;
  }
  Proto *tf = p->bin ? luaU_undump(L, p->z, &p->buff) : luaY_parser(L, p->z, &p->buff);
  // The prototype is pushed before the closure is allocated, to keep it reachable. The closure
  // then takes over the same stack slot.
  L->top->tt = LUA_TPROTO;
  L->top->value.gc = valtogco(tf);
  incr_top(L);
  Closure *cl = luaF_newLclosure(L, tf->nups, gt(L));
  cl->l.p = tf;
  // Cleared first, because the loop that fills these slots allocates while the closure is already
  // on the stack.
  for (int i = 0; i < tf->nups; i++) cl->l.upvals[i] = nullptr;
  setclvalue(L->top - 1, cl);
  // A chunk made from a function with upvalues: each gets a closed cell holding nil.
  for (int i = 0; i < tf->nups; i++) {
    UpVal *uv = luaM_new(L, UpVal);
    luaC_link(L, valtogco(uv), LUA_TUPVAL);
    setnilvalue(&uv->value);
    // A closed cell points at its own value field instead of at a stack slot.
    uv->v = &uv->value;
    cl->l.upvals[i] = uv;
  }
}

}  // namespace

int luaU_endianness(void) {
  int x = 1;
  // Looks at the lowest-addressed byte of the integer 1: it is 1 on a little-endian machine and 0
  // on a big-endian one.
  return *reinterpret_cast<char *>(&x);
}

Proto *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff) {
  LoadState S;
  // This name appears in error messages: a leading '@' or '=' is dropped, and a chunk named by its
  // own binary content is shown as "binary string".
  const char *s = zname(Z);
  if (*s == '@' || *s == '=')
    S.name = s + 1;
  else if (*s == LUA_SIGNATURE[0])
    S.name = "binary string";
  else
    S.name = s;
  S.L = L;
  S.Z = Z;
  S.b = buff;
  S.swap = false;
  LoadHeader(&S);
  return LoadFunction(&S, nullptr);
}

int luaD_protectedparser(lua_State *L, ZIO *z, int bin) {
  SParser p;
  p.z = z;
  p.bin = bin;
  luaZ_initbuffer(L, &p.buff);
  // Errors raised while loading end up here as a status, so the buffer is freed on both paths. The
  // stack top is passed as an offset because the stack may move.
  int status = luaD_pcall(L, f_parser, &p, savestack(L, L->top), L->errfunc);
  luaZ_freebuffer(L, &p.buff);
  return status;
}

int lua_load(lua_State *L, lua_Chunkreader reader, void *data, const char *chunkname) {
  ZIO z;
  if (!chunkname) chunkname = "?";
  luaZ_init(L, &z, reader, data, chunkname);
  // Only peeks, so the signature byte is still in the stream when LoadHeader checks it. Any other
  // first byte selects the source parser.
  int c = luaZ_lookahead(&z);
  return luaD_protectedparser(L, &z, c == static_cast<unsigned char>(LUA_SIGNATURE[0]));
}

int lua_loadtext(lua_State *L, lua_Chunkreader reader, void *data, const char *chunkname) {
  ZIO z;
  if (!chunkname) chunkname = "?";
  luaZ_init(L, &z, reader, data, chunkname);
  return luaD_protectedparser(L, &z, 0);  // a leading escape byte is refused by the lexer
}
