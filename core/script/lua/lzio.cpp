// Buffered input streams over a chunk reader, and growth of the scratch buffers.
#include "core/script/lua/lzio.h"

#include "core/script/lua/lstate.h"

void luaZ_init(lua_State *L, ZIO *z, lua_Chunkreader reader, void *data, const char *name) {
  z->n = 0;
  z->p = nullptr;
  z->reader = reader;
  z->data = data;
  z->name = name;
  z->L = L;
  z->wide = 0;
  z->hold[0] = 0;
  z->nextp = nullptr;
  z->nextn = 0;
}

// Makes the next block current; false at the end of the stream.
static bool nextblock(ZIO *z) {
  if (z->nextp != nullptr) {
    z->p = z->nextp;
    z->n = z->nextn;
    z->nextp = nullptr;
    z->nextn = 0;
    return z->n > 0;
  }
  if (z->reader == nullptr) return false;
  size_t size = 0;
  const char *buff = z->reader(z->L, z->data, &size);
  if (buff == nullptr || size == 0) {
    z->reader = nullptr;  // a finished reader is not asked again
    return false;
  }
  z->p = buff;
  z->n = size;
  return true;
}

int luaZ_fill(ZIO *z) {
  if (!nextblock(z)) return EOZ;
  z->n--;
  return static_cast<unsigned char>(*z->p++);
}

int luaZ_lookahead(ZIO *z) {
  if (z->n == 0) {
    if (!nextblock(z)) return EOZ;
  }
  return static_cast<unsigned char>(*z->p);
}

int luaZ_lookahead16(ZIO *z) {
  int first = luaZ_lookahead(z);
  if (first == EOZ) return EOZ;
  if (z->n >= 2) return first | (static_cast<unsigned char>(z->p[1]) << 8);
  // One byte left in this block: park it and peek into the next block.
  z->hold[0] = *z->p;
  z->n = 0;
  if (!nextblock(z)) {
    z->p = z->hold;
    z->n = 1;
    return EOZ;
  }
  int second = static_cast<unsigned char>(*z->p);
  z->nextp = z->p;
  z->nextn = z->n;
  z->p = z->hold;
  z->n = 1;
  return first | (second << 8);
}

size_t luaZ_read(ZIO *z, void *b, size_t n) {
  char *out = static_cast<char *>(b);
  while (n) {
    if (z->n == 0 && !nextblock(z)) return n;
    size_t m = (n <= z->n) ? n : z->n;
    for (size_t i = 0; i < m; i++) out[i] = z->p[i];
    z->n -= m;
    z->p += m;
    out += m;
    n -= m;
  }
  return 0;
}

char *luaZ_openspace(lua_State *L, Mbuffer *buff, size_t n) {
  if (n > buff->buffsize) {
    if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
    lu_byte oldhint = L->allochint;
    L->allochint = 1;
    luaZ_resizebuffer(L, buff, n);
    L->allochint = oldhint;
  }
  return buff->buffer;
}
