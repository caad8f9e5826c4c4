// Memory management of the script core: the one allocator, checked sizes, growing arrays, the scratch buffer.
#ifndef lmem_h
#define lmem_h

#include <cstddef>

#include "core/script/lua/llimits.h"
#include "core/script/lua/lua.h"

#define MEMERRMSG "not enough memory"

// The process-wide allocator: (user value, block, old size, new size, flags (always 0), hint) -> block.
// A new size of 0 frees the block and returns null. hint is 1 while a scratch buffer grows.
typedef void *(*lua_Alloc)(void *ud, void *block, size_t osize, size_t nsize, int flags, int hint);

void *luaM_defaultalloc(void *ud, void *block, size_t osize, size_t nsize, int flags, int hint);

// Every size change of an interpreter object. Raises "block too big" or the memory error.
void *luaM_realloc(lua_State *L, void *block, lu_mem oldsize, lu_mem size);

// Grows *size (doubling, at least 4, at most limit); errormsg is raised when full.
void *luaM_growaux(lua_State *L, void *block, int *size, int size_elem, int limit, const char *errormsg);

// Checked element-count times element-size; raises the memory error on overflow.
lu_mem luaM_arraysize(lua_State *L, lu_mem n, lu_mem elemsize);

#define luaM_free(L, b, s) luaM_realloc(L, (b), (s), 0)
#define luaM_freelem(L, b) luaM_realloc(L, (b), sizeof(*(b)), 0)
#define luaM_freearray(L, b, n, t) luaM_realloc(L, (b), luaM_arraysize(L, (lu_mem)(n), sizeof(t)), 0)

#define luaM_malloc(L, t) luaM_realloc(L, NULL, 0, (t))
#define luaM_new(L, t) cast(t *, luaM_malloc(L, sizeof(t)))
#define luaM_newvector(L, n, t) cast(t *, luaM_malloc(L, luaM_arraysize(L, (lu_mem)(n), sizeof(t))))

#define luaM_growvector(L, v, nelems, size, t, limit, e) \
  if (((nelems) + 1) > (size)) ((v) = cast(t *, luaM_growaux(L, v, &(size), sizeof(t), limit, e)))

#define luaM_reallocvector(L, v, oldn, n, t) \
  ((v) = cast(t *, luaM_realloc(L, v, luaM_arraysize(L, (lu_mem)(oldn), sizeof(t)), luaM_arraysize(L, (lu_mem)(n), sizeof(t)))))

// Scratch buffer of a state (concatenation, lexer). It lives here so that the
// stream reader's header and the state share one definition.
struct Mbuffer {
  char *buffer;
  size_t buffsize;
};

#define luaZ_initbuffer(L, buff) ((buff)->buffer = NULL, (buff)->buffsize = 0)
#define luaZ_sizebuffer(buff) ((buff)->buffsize)
#define luaZ_buffer(buff) ((buff)->buffer)
#define luaZ_resizebuffer(L, buff, size) \
  (luaM_reallocvector(L, (buff)->buffer, (buff)->buffsize, size, char), (buff)->buffsize = size)
#define luaZ_freebuffer(L, buff) luaZ_resizebuffer(L, buff, 0)

// Makes room for at least n bytes in the buffer (growth runs with allocation hint 1); defined with the stream reader.
char *luaZ_openspace(lua_State *L, Mbuffer *buff, size_t n);

#endif
