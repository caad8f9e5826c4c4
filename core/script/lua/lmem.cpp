// The interpreter's allocator: every block passes through luaM_realloc, which checks sizes and counts bytes.
#include "core/script/lua/lmem.h"

#include <cstdlib>
#include <cstring>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/ldo.h"
#include "core/script/lua/lstate.h"

// Smallest array that luaM_growaux creates.
#define MINSIZEARRAY 4

// Resizes, creates and frees blocks through the hook in the global state, or through this
// realloc-based default when none is set. luaM_growaux picks a larger array size, has
// luaM_arraysize turn counts into bytes, and passes both byte sizes to luaM_realloc, which raises
// an error instead of returning a failed allocation.
void *luaM_defaultalloc(void *ud, void *block, size_t osize, size_t nsize, int flags, int hint) {
  (void)ud;
  (void)osize;
  (void)flags;
  (void)hint;
  if (nsize == 0) {
    std::free(block);
    return NULL;
  }
  return std::realloc(block, nsize);
}

void *luaM_realloc(lua_State *L, void *block, lu_mem oldsize, lu_mem size) {
  if (size >= MAX_BLOCKSIZE) luaG_runerror(L, "memory allocation error: block too big");
  global_State *g = G(L);
  lua_Alloc f = (g && g->frealloc) ? g->frealloc : luaM_defaultalloc;
  void *ud = g ? g->ud : NULL;
  void *nb = f(ud, block, oldsize, size, 0, L->allochint);
  // Null is the normal answer to a free, so only a nonzero size counts as failure. The throw comes
  // before the byte count changes.
  if (nb == NULL && size > 0) luaD_throw(L, LUA_ERRMEM);
  if (g) g->nblocks = g->nblocks - oldsize + size;
  return nb;
}

lu_mem luaM_arraysize(lua_State *L, lu_mem n, lu_mem elemsize) {
  // Dividing the limit avoids forming a product that could wrap.
  if (elemsize != 0 && n > MAX_BLOCKSIZE / elemsize) luaG_runerror(L, "memory allocation error: block too big");
  return n * elemsize;
}

void *luaM_growaux(lua_State *L, void *block, int *size, int size_elem, int limit, const char *errormsg) {
  int oldsize = *size;
  int newsize;
  // With limit 100, size 40 grows to 80, 50 goes straight to 100, and 96 or more raises the error.
  if (oldsize >= limit / 2) {
    if (oldsize >= limit - MINSIZEARRAY) luaG_runerror(L, "%s", errormsg);
    newsize = limit;
  } else {
    newsize = oldsize * 2;
    if (newsize < MINSIZEARRAY) newsize = MINSIZEARRAY;
  }
  lu_mem oldbytes = luaM_arraysize(L, static_cast<lu_mem>(oldsize), static_cast<lu_mem>(size_elem));
  lu_mem newbytes = luaM_arraysize(L, static_cast<lu_mem>(newsize), static_cast<lu_mem>(size_elem));
  char *nb = static_cast<char *>(luaM_realloc(L, block, oldbytes, newbytes));
  // Cleared so that the collector can walk arrays that are still being filled.
  std::memset(nb + oldbytes, 0, newbytes - oldbytes);
  *size = newsize;
  return nb;
}
