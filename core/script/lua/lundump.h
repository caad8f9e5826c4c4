// Precompiled chunks: reading (with verification), writing, and the source/chunk loading entry.
#ifndef lundump_h
#define lundump_h

#include "core/script/lua/lobject.h"
#include "core/script/lua/lzio.h"

Proto *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff);
int luaU_endianness(void);
void luaU_dump(lua_State *L, const Proto *Main, lua_Chunkwriter w, void *data);
// As luaU_dump, with flags: LUA_DUMP_SWAP writes the opposite byte order (for big-endian
// readers and tests), LUA_DUMP_STRIP leaves out line numbers, local and upvalue names.
#define LUA_DUMP_SWAP 1
#define LUA_DUMP_STRIP 2
void luaU_dumpx(lua_State *L, const Proto *Main, lua_Chunkwriter w, void *data, int flags);
// Writes a human-readable listing of a prototype and its nested functions.
void luaU_print(const Proto *f, void (*out)(const char *line, void *ud), void *ud);

// Chunk loading entry: bin says the stream starts with the chunk signature byte.
int luaD_protectedparser(lua_State *L, ZIO *z, int bin);

#define LUA_SIGNATURE "\033Lua"
#define LUAC_VERSION 0x50
#define LUAC_VERSION0 0x50
#define LUAC_TEST_NUMBER ((lua_Number)3.14159265358979323846E7)

#endif
