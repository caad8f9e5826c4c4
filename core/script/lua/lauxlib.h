// Auxiliary library: argument checks, library registration, table sizes, string buffers and loading.
#ifndef lauxlib_h
#define lauxlib_h

#include <cstddef>
#include <cstdint>

#include "core/script/lua/lua.h"

struct luaL_reg {
  const char *name;
  lua_CFunction func;
};

void luaL_openlib(lua_State *L, const char *libname, const luaL_reg *l, int nup);
int luaL_getmetafield(lua_State *L, int obj, const char *e);
int luaL_callmeta(lua_State *L, int obj, const char *e);
int luaL_typerror(lua_State *L, int narg, const char *tname);
int luaL_argerror(lua_State *L, int numarg, const char *extramsg);
const char *luaL_checklstring(lua_State *L, int numArg, size_t *l);
const char *luaL_optlstring(lua_State *L, int numArg, const char *def, size_t *l);
const lua_WChar *luaL_checklwstring(lua_State *L, int numArg, size_t *l);
lua_Number luaL_checknumber(lua_State *L, int numArg);
lua_Number luaL_optnumber(lua_State *L, int nArg, lua_Number def);

void luaL_checkstack(lua_State *L, int sz, const char *msg);
void luaL_checktype(lua_State *L, int narg, int t);
void luaL_checkany(lua_State *L, int narg);

void luaL_where(lua_State *L, int lvl);
int luaL_error(lua_State *L, const char *fmt, ...);

int luaL_getn(lua_State *L, int t);
void luaL_setn(lua_State *L, int t, int n);

int luaL_loadfile(lua_State *L, const char *filename);
int luaL_loadbuffer(lua_State *L, const char *buff, size_t sz, const char *name);
// As luaL_loadbuffer, source text only (loadstring).
int luaL_loadtextbuffer(lua_State *L, const char *buff, size_t sz, const char *name);

// Load and run, sending a failure to "_ALERT" (or standard error when there is none).
int lua_dobuffer(lua_State *L, const char *buff, size_t sz, const char *n);
int lua_dostring(lua_State *L, const char *str);

// Number to integer conversions used wherever a script number becomes a count, index or
// binary field: truncation toward zero, saturating at the ends of the range, NaN giving 0.
int64_t luaL_num2int64(lua_Number n);
int luaL_num2int(lua_Number n);

int luaL_checkint(lua_State *L, int numArg);
int luaL_optint(lua_State *L, int numArg, int def);
#define luaL_checklong luaL_checkint
#define luaL_optlong luaL_optint

#define luaL_argcheck(L, cond, numarg, extramsg) \
  do { if (!(cond)) luaL_argerror(L, numarg, extramsg); } while (0)
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), nullptr))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), nullptr))

// File access for luaL_loadfile. The default works on the operating system's files; a host
// installs its own set so that scripts are read through its path layer (prefixes, archives).
struct luaL_FileHooks {
  // mode 1: text read, mode 0: binary read; null when the file cannot be opened.
  void *(*open)(const char *name, int mode);
  void (*close)(void *file);
  size_t (*read)(void *file, void *dest, size_t size);
  int (*getchar)(void *file);          // next byte, or -1 at the end
  void (*ungetchar)(void *file, int c); // puts back the byte getchar returned
  int (*eof)(void *file);
  int (*error)(void *file);             // non-zero when the handle is broken
  // Text for the last failure ("No such file or directory"); null uses the C library's errno.
  const char *(*errortext)(void);
};

// Installs hooks (null restores the default); returns the previous set.
const luaL_FileHooks *luaL_setfilehooks(const luaL_FileHooks *hooks);

// String buffer. In wide mode the area holds 16-bit units and every piece is a wide string.
#define LUAL_BUFFERSIZE 512

struct luaL_Buffer {
  char *p;
  int level;
  int wide;
  lua_State *L;
  alignas(8) char buffer[LUAL_BUFFERSIZE];
};

#define luaL_putchar(B, c) \
  ((void)((B)->p < ((B)->buffer + LUAL_BUFFERSIZE) || luaL_prepbuffer(B)), \
   (*(B)->p++ = (char)(c)))
#define luaL_addsize(B, n) ((B)->p += (n))

void luaL_buffinit(lua_State *L, luaL_Buffer *B);
void luaL_wbuffinit(lua_State *L, luaL_Buffer *B);
char *luaL_prepbuffer(luaL_Buffer *B);
void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l);
void luaL_addstring(luaL_Buffer *B, const char *s);
void luaL_addlwstring(luaL_Buffer *B, const lua_WChar *s, size_t l);
void luaL_addvalue(luaL_Buffer *B);
void luaL_pushresult(luaL_Buffer *B);

#endif
