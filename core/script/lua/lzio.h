// Buffered input streams (8-bit or UTF-16LE) and growable byte buffers for the compiler and loader.
#ifndef lzio_h
#define lzio_h

#include <cstddef>

#include "core/script/lua/lmem.h"
#include "core/script/lua/lua.h"

#define EOZ (-1)  // end of stream

struct Zio {
  size_t n;                // bytes still unread in the current block
  const char *p;           // current position in the block
  lua_Chunkreader reader;
  void *data;              // the reader's user data
  const char *name;        // chunk name
  lua_State *L;            // passed to the reader
  int wide;                // 1: the lexer reads 16-bit little-endian units
  // A look-ahead across a block boundary parks the old block's last byte here and
  // the new block in nextp/nextn until the parked byte has been read.
  char hold[1];
  const char *nextp;
  size_t nextn;
};
typedef Zio ZIO;

void luaZ_init(lua_State *L, ZIO *z, lua_Chunkreader reader, void *data, const char *name);
int luaZ_fill(ZIO *z);  // refills and returns the next byte, or EOZ
int luaZ_lookahead(ZIO *z);
int luaZ_lookahead16(ZIO *z);  // next two bytes, first low; EOZ when fewer are left
size_t luaZ_read(ZIO *z, void *b, size_t n);  // bytes left unread: 0 on success

inline int zgetc(ZIO *z) {
  if (z->n > 0) {
    z->n--;
    return static_cast<unsigned char>(*z->p++);
  }
  return luaZ_fill(z);
}
#define zname(z) ((z)->name)

// Mbuffer, its macros and luaZ_openspace are declared with the allocator (lmem.h).

#endif
