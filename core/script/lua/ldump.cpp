// Writing precompiled chunks in this machine's byte order (or reversed), and lua_dump.
#include <cstring>

#include "core/script/lua/lopcodes.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lundump.h"

namespace {

// Serialises a compiled function and its nested prototypes as a binary chunk, handed piece by
// piece to the caller's writer. The entry points fill one DumpState that every helper receives:
// the header goes out first, then the main prototype, whose constants step recurses into its
// children. Values wider than a byte go through DumpVector, the one place where bytes are
// reversed. Nothing marks where a field starts, so a reader has to consume them in exactly this
// order.
struct DumpState {
  lua_State *L;
  lua_Chunkwriter writer;
  void *data;
  bool swap;   // write the opposite byte order
  bool strip;  // leave out the debug information
};

void DumpBlock(DumpState *D, const void *b, size_t size) { (*D->writer)(D->L, b, size, D->data); }

void DumpByte(DumpState *D, int y) {
  char x = static_cast<char>(y);
  DumpBlock(D, &x, 1);
}

// n elements of the given size, each reversed when writing the other byte order.
void DumpVector(DumpState *D, const void *b, int n, size_t size) {
  if (!D->swap || size == 1) {
    DumpBlock(D, b, size_t(n) * size);
    return;
  }
  const char *p = static_cast<const char *>(b);
  char tmp[512];
  // Swapped data leaves in chunks of at most 512 bytes: 300 four-byte instructions go out as 128,
  // 128 and 44.
  size_t per = sizeof tmp / size;
  while (n > 0) {
    size_t m = size_t(n) < per ? size_t(n) : per;
    for (size_t e = 0; e < m; e++)
      for (size_t j = 0; j < size; j++) tmp[e * size + j] = p[e * size + (size - 1 - j)];
    DumpBlock(D, tmp, m * size);
    p += m * size;
    n -= int(m);
  }
}

void DumpInt(DumpState *D, int x) {
  int32_t v = x;
  DumpVector(D, &v, 1, sizeof v);
}

void DumpSize(DumpState *D, size_t x) {
  uint32_t v = static_cast<uint32_t>(x);
  DumpVector(D, &v, 1, sizeof v);
}

void DumpNumber(DumpState *D, lua_Number x) { DumpVector(D, &x, 1, sizeof x); }

void DumpString(DumpState *D, const TString *s) {
  if (s == nullptr) {
    DumpSize(D, 0);
    return;
  }
  // Counting the terminator keeps two cases apart: a null string has size 0, an empty one size 1.
  size_t size = s->tsv.len + 1;  // with the terminator
  DumpSize(D, size);
  DumpBlock(D, getstr(s), size);
}

void DumpWString(DumpState *D, const TString *s) {
  size_t size = s->tsv.len + 1;
  DumpSize(D, size);
  DumpVector(D, getwstr(s), int(size), sizeof(lua_WChar));
}

void DumpFunction(DumpState *D, const Proto *f, const TString *p);

void DumpConstants(DumpState *D, const Proto *f) {
  DumpInt(D, f->sizek);
  for (int i = 0; i < f->sizek; i++) {
    const TObject *o = &f->k[i];
    // The tag tells the reader which payload follows; nil has none.
    DumpByte(D, ttype(o));
    switch (ttype(o)) {
      case LUA_TNUMBER: DumpNumber(D, nvalue(o)); break;
      case LUA_TSTRING: DumpString(D, tsvalue(o)); break;
      case LUA_TWSTRING: DumpWString(D, tsvalue(o)); break;
      default: break;  // nil
    }
  }
  DumpInt(D, f->sizep);
  for (int i = 0; i < f->sizep; i++) DumpFunction(D, f->p[i], f->source);
}

void DumpFunction(DumpState *D, const Proto *f, const TString *p) {
  // A source shared with the parent is written as null. The main function is given a null parent,
  // so its own source is written even when stripping.
  DumpString(D, (f->source == p) ? nullptr : f->source);
  DumpInt(D, f->lineDefined);
  DumpByte(D, f->nups);
  DumpByte(D, f->numparams);
  DumpByte(D, f->is_vararg);
  DumpByte(D, f->maxstacksize);
  // Stripping writes a count of 0 instead of dropping the field, which keeps the layout the same.
  int nlines = D->strip ? 0 : f->sizelineinfo;
  DumpInt(D, nlines);
  DumpVector(D, f->lineinfo, nlines, sizeof(int));
  int nlocals = D->strip ? 0 : f->sizelocvars;
  DumpInt(D, nlocals);
  for (int i = 0; i < nlocals; i++) {
    DumpString(D, f->locvars[i].varname);
    DumpInt(D, f->locvars[i].startpc);
    DumpInt(D, f->locvars[i].endpc);
  }
  int nupnames = D->strip ? 0 : f->sizeupvalues;
  DumpInt(D, nupnames);
  for (int i = 0; i < nupnames; i++) DumpString(D, f->upvalues[i]);
  DumpConstants(D, f);
  DumpInt(D, f->sizecode);
  DumpVector(D, f->code, f->sizecode, sizeof(Instruction));
}

void DumpHeader(DumpState *D) {
  DumpBlock(D, LUA_SIGNATURE, 4);
  DumpByte(D, LUAC_VERSION);
  // The flag describes the order of the output, not of this machine, hence the flip when swapping.
  DumpByte(D, D->swap ? !luaU_endianness() : luaU_endianness());
  DumpByte(D, 4);  // int
  DumpByte(D, 4);  // size
  DumpByte(D, 4);  // instruction
  DumpByte(D, SIZE_OP);
  DumpByte(D, SIZE_A);
  DumpByte(D, SIZE_B);
  DumpByte(D, SIZE_C);
  DumpByte(D, 8);  // number
  DumpNumber(D, LUAC_TEST_NUMBER);
}

}  // namespace

void luaU_dumpx(lua_State *L, const Proto *Main, lua_Chunkwriter w, void *data, int flags) {
  DumpState D;
  D.L = L;
  D.writer = w;
  D.data = data;
  D.swap = (flags & LUA_DUMP_SWAP) != 0;
  D.strip = (flags & LUA_DUMP_STRIP) != 0;
  DumpHeader(&D);
  DumpFunction(&D, Main, nullptr);
}

void luaU_dump(lua_State *L, const Proto *Main, lua_Chunkwriter w, void *data) { luaU_dumpx(L, Main, w, data, 0); }

int lua_dump(lua_State *L, lua_Chunkwriter writer, void *data) {
  const TObject *o = L->top - 1;
  // A native function, or one with upvalues, gives 0 and nothing is written. The function stays on
  // the stack either way.
  if (isLfunction(o) && clvalue(o)->l.nupvalues == 0) {
    luaU_dump(L, clvalue(o)->l.p, writer, data);
    return 1;
  }
  return 0;
}
