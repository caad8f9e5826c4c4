// Auxiliary library: the helpers every standard library and the framework build on.
#include "core/script/lua/lauxlib.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/script/lua/lapi.h"

namespace {

// Positive indices and pseudo-indices stay as they are; negative ones become absolute so they
// survive the pushes a helper makes.
int abs_index(lua_State *L, int i) {
  // With five values on the stack, -1 becomes 5 + (-1) + 1 = 5. Indices at or below
  // LUA_REGISTRYINDEX are pseudo-indices, not stack positions, so no offset applies to them.
  return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1;
}

// Raises the type error for a basic tag by turning the tag into its type name. Like the other
// error helpers it ends in lua_error and does not return; the int result only lets callers write
// "return".
int tag_error(lua_State *L, int narg, int tag) {
  return luaL_typerror(L, narg, lua_typename(L, tag));
}

// --- default file hooks over stdio -------------------------------------------------------

void *std_open(const char *name, int mode) {
  // Mode 1 allows the platform's text translation, such as line ends on Windows; mode 0 delivers
  // the bytes unchanged.
  return std::fopen(name, mode == 1 ? "r" : "rb");
}
void std_close(void *f) { std::fclose(static_cast<FILE *>(f)); }
size_t std_read(void *f, void *dest, size_t size) {
  return std::fread(dest, 1, size, static_cast<FILE *>(f));
}
int std_getchar(void *f) {
  int c = std::getc(static_cast<FILE *>(f));
  // EOF is only guaranteed to be some negative int, while the hook contract promises exactly -1.
  return c == EOF ? -1 : c;
}
void std_ungetchar(void *f, int c) {
  if (c >= 0) std::ungetc(c, static_cast<FILE *>(f));
}
int std_eof(void *f) { return std::feof(static_cast<FILE *>(f)); }
int std_error(void *f) { return std::ferror(static_cast<FILE *>(f)); }

// The last entry, errortext, is null, which makes file_error fall back to errno.
const luaL_FileHooks std_hooks = {std_open, std_close, std_read, std_getchar,
                                  std_ungetchar, std_eof, std_error, nullptr};
// One set of hooks for the whole process, not one per lua_State; never null, since
// luaL_setfilehooks turns null into std_hooks.
const luaL_FileHooks *file_hooks = &std_hooks;

// --- table sizes --------------------------------------------------------------------------

// Registry key of the weak table holding sizes of tables that have no field "n".
char sizes_key;

// A number field as a size; -1 when the value is not a number.
int size_field(lua_State *L, int idx) {
  // Tests the tag rather than convertibility, so a string such as "3" does not count as a size.
  if (lua_type(L, idx) != LUA_TNUMBER) return -1;
  int n = luaL_num2int(lua_tonumber(L, idx));
  // Negative numbers count as "no size" too, which leaves -1 free as the only marker callers must
  // test.
  return n < 0 ? -1 : n;
}

// Pushes the weak size table, creating it on first use.
void push_sizes(lua_State *L) {
  // The address of sizes_key is the registry key, so no string key or other module's key can
  // collide with it.
  lua_pushlightuserdata(L, &sizes_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_type(L, -1) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  // The assignment consumes only the copy; the table itself stays on top for the __mode entry
  // below. Weak keys let a sized table be collected even though it has an entry here.
  lua_setmetatable(L, -2); // its own metatable, with weak keys
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  lua_pushlightuserdata(L, &sizes_key);
  // The registry entry takes a copy, so the new table is still on top at the end, just as on the
  // early return.
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// --- loading ------------------------------------------------------------------------------

struct FileReader {
  void *file;
  char area[LUAL_BUFFERSIZE];
};

// Feeds lua_load one block at a time. The same area is refilled on each call, so a block is valid
// only until the next one is requested. A read error also yields zero bytes and looks like the end
// of the file here; luaL_loadfile tells the two apart afterwards with the error hook.
const char *file_reader(lua_State *, void *ud, size_t *size) {
  FileReader *r = static_cast<FileReader *>(ud);
  if (file_hooks->eof(r->file)) return nullptr;
  *size = file_hooks->read(r->file, r->area, sizeof(r->area));
  return *size > 0 ? r->area : nullptr;
}

// Hands a caller's memory to the loader without copying, so the memory must stay valid for the
// whole load.
struct BufferReader {
  const char *s;
  size_t size;
};

const char *buffer_reader(lua_State *, void *ud, size_t *size) {
  BufferReader *r = static_cast<BufferReader *>(ud);
  if (r->size == 0) return nullptr;
  *size = r->size;
  // Zeroing the size makes the next call report the end, so the buffer is delivered exactly once.
  // An empty buffer ends at the first call.
  r->size = 0;
  return r->s;
}

// Replaces the "@name" string at fnameindex with the error message. Expects that string to be on
// top of the stack, so the net effect for the caller of luaL_loadfile is one pushed value.
int file_error(lua_State *L, int fnameindex) {
  const char *why = file_hooks->errortext ? file_hooks->errortext() : nullptr;
  if (why == nullptr || *why == '\0') why = std::strerror(errno);
  // Skips the "@" that luaL_loadfile put in front of the name.
  const char *filename = lua_tostring(L, fnameindex) + 1;
  lua_pushfstring(L, "cannot read %s: %s", filename, why);
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

// Reports a failed load or run through "_ALERT", else on standard error; pops the error.
void alert_failure(lua_State *L, int status) {
  if (status == 0) return;
  lua_pushliteral(L, "_ALERT");
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (lua_isfunction(L, -1)) {
    // Moves the handler below the error value, which then becomes its only argument. The call is
    // unprotected, so an error raised by the handler passes on to the caller.
    lua_insert(L, -2);
    lua_call(L, 1, 0);
  } else {
    // The non-function found under "_ALERT" is on top, so the error value is at -2; both are
    // popped below.
    const char *msg = lua_tostring(L, -2);
    std::fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
    lua_pop(L, 2);
  }
}

// --- buffers ------------------------------------------------------------------------------

// The 5.0 joining rule: fold the newest pieces together while they are longer than the piece
// below them or while too many are waiting, so the stack stays shallow.
constexpr int kBufferPieceLimit = LUA_MINSTACK / 2;

size_t buffer_used(const luaL_Buffer *B) { return static_cast<size_t>(B->p - B->buffer); }
size_t buffer_free(const luaL_Buffer *B) { return LUAL_BUFFERSIZE - buffer_used(B); }

// Turns the bytes waiting in the area into one string on the Lua stack and empties the area.
// Returns 0 and pushes nothing when the area is empty. B->level counts the pieces on the stack,
// which must stay contiguous and on top whenever a buffer function runs.
int flush_area(luaL_Buffer *B) {
  size_t used = buffer_used(B);
  if (used == 0) return 0;
  if (B->wide) {
    lua_WChar units[LUAL_BUFFERSIZE / 2];
    std::memcpy(units, B->buffer, used & ~static_cast<size_t>(1));
    // A wide piece is measured in 16-bit units, so 512 used bytes become a string of 256 units.
    lua_pushlwstring(B->L, units, used / 2);
  } else {
    lua_pushlstring(B->L, B->buffer, used);
  }
  B->p = B->buffer;
  B->level++;
  return 1;
}

// With pieces of 100, 30 and 50 bytes (newest last) and the piece limit not reached, 50 > 30 folds
// two into 80; 80 > 100 fails, so the loop stops. Two pieces of 100 and 80 remain and level goes
// from 3 to 3 - 2 + 1 = 2. Keeping larger pieces below smaller ones avoids recopying long text on
// every flush.
void join_pieces(luaL_Buffer *B) {
  if (B->level <= 1) return;
  lua_State *L = B->L;
  int toget = 1;
  size_t toplen = lua_strlen(L, -1);
  do {
    size_t l = lua_strlen(L, -(toget + 1));
    // The left side is the number of pieces that would remain if folding stopped now.
    if (B->level - toget + 1 >= kBufferPieceLimit || toplen > l) {
      toplen += l;
      toget++;
    } else {
      break;
    }
  } while (toget < B->level);
  lua_concat(L, toget);
  B->level = B->level - toget + 1;
}

} // namespace

// --- conversions --------------------------------------------------------------------------

int64_t luaL_num2int64(lua_Number n) {
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
  if (std::isnan(n)) return 0;
  // As a double this constant rounds up to 2^63, the first value that no longer fits, so >= is
  // needed to keep it away from the cast.
  if (n >= 9223372036854775807.0) return INT64_MAX;
  if (n <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(n);
}

int luaL_num2int(lua_Number n) {
  if (std::isnan(n)) return 0;
  // Fractions beyond the limit saturate as well: 2147483647.5 gives INT32_MAX. In range the cast
  // truncates, so -3.9 gives -3.
  if (n >= 2147483647.0) return INT32_MAX;
  if (n <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(n);
}

// --- errors -------------------------------------------------------------------------------

void luaL_where(lua_State *L, int level) {
  // Pushes exactly one string in every case, "source:line: " or an empty one, so luaL_error can
  // concatenate two values unconditionally. A level without line information, such as a C
  // function, takes the empty case.
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

int luaL_error(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  // Level 1 is the function that called the running C function, so the message points at the
  // script line making the call.
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_concat(L, 2);
  return lua_error(L);
}

int luaL_argerror(lua_State *L, int narg, const char *extramsg) {
  lua_Debug ar;
  // Level 0 is the running C function itself; its call information supplies the name the script
  // used.
  if (!lua_getstack(L, 0, &ar)) return luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
  lua_getinfo(L, "n", &ar);
  if (ar.namewhat != nullptr && std::strcmp(ar.namewhat, "method") == 0) {
    // In a call such as obj:f(x), self occupies argument 1 but the script writer does not count
    // it. Stack argument 2 is therefore reported as #1, and argument 1 becomes 0, the bad self
    // case.
    narg--;
    if (narg == 0)
      return luaL_error(L, "calling `%s' on bad self (%s)", ar.name ? ar.name : "?", extramsg);
  }
  return luaL_error(L, "bad argument #%d to `%s' (%s)", narg, ar.name ? ar.name : "?", extramsg);
}

int luaL_typerror(lua_State *L, int narg, const char *tname) {
  const char *msg =
      lua_pushfstring(L, "%s expected, got %s", tname, lua_typename(L, lua_type(L, narg)));
  // The message string stays on the stack, which keeps msg valid while luaL_argerror formats it.
  return luaL_argerror(L, narg, msg);
}

void luaL_checkstack(lua_State *L, int space, const char *mes) {
  if (!lua_checkstack(L, space)) luaL_error(L, "stack overflow (%s)", mes);
}

void luaL_checktype(lua_State *L, int narg, int t) {
  if (lua_type(L, narg) != t) tag_error(L, narg, t);
}

void luaL_checkany(lua_State *L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

const char *luaL_checklstring(lua_State *L, int narg, size_t *len) {
  // Numbers are accepted and become strings in their stack slot, so a later type check of the same
  // argument sees a string.
  const char *s = luaA_tolstring(L, narg, len);
  if (s == nullptr) tag_error(L, narg, LUA_TSTRING);
  return s;
}

const char *luaL_optlstring(lua_State *L, int narg, const char *def, size_t *len) {
  if (lua_isnoneornil(L, narg)) {
    // The default may be null; its length is then 0.
    if (len) *len = def ? std::strlen(def) : 0;
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

const lua_WChar *luaL_checklwstring(lua_State *L, int narg, size_t *len) {
  const lua_WChar *s = lua_towstring(L, narg);
  if (s == nullptr) tag_error(L, narg, LUA_TWSTRING);
  // Measured after the conversion, so the length is that of the wide string, in units rather than
  // bytes.
  if (len) *len = lua_strlen(L, narg);
  return s;
}

lua_Number luaL_checknumber(lua_State *L, int narg) {
  lua_Number d = lua_tonumber(L, narg);
  // lua_tonumber gives 0 for values that are not numbers, so only a zero needs the second test: 5
  // returns at once, a real 0 passes lua_isnumber, and "abc" raises the error.
  if (d == 0 && !lua_isnumber(L, narg)) tag_error(L, narg, LUA_TNUMBER);
  return d;
}

lua_Number luaL_optnumber(lua_State *L, int narg, lua_Number def) {
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checknumber(L, narg);
}

int luaL_checkint(lua_State *L, int narg) { return luaL_num2int(luaL_checknumber(L, narg)); }

int luaL_optint(lua_State *L, int narg, int def) {
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checkint(L, narg);
}

// --- metatables and registration ----------------------------------------------------------

int luaL_getmetafield(lua_State *L, int obj, const char *event) {
  if (!lua_getmetatable(L, obj)) return 0;
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_remove(L, -2);
  return 1;
}

int luaL_callmeta(lua_State *L, int obj, const char *event) {
  // The metamethod is pushed before the object is copied, which would shift a negative index.
  obj = abs_index(L, obj);
  if (!luaL_getmetafield(L, obj, event)) return 0;
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

// Expects nup upvalues on top of the stack; with a null libname the target table must lie just
// below them. Pops the upvalues and leaves the library table on top. A global already stored under
// libname is reused, so repeated calls can add functions to one library.
void luaL_openlib(lua_State *L, const char *libname, const luaL_reg *l, int nup) {
  if (libname) {
    lua_pushstring(L, libname);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, libname);
      lua_pushvalue(L, -2);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
    lua_insert(L, -(nup + 1)); // library table below the upvalues
  }
  for (; l->name; l++) {
    lua_pushstring(L, l->name);
    // The index stays fixed while the stack grows, so each push copies the next upvalue in order.
    // With nup = 2, -3 is the first upvalue while the name is on top, then the second once one
    // copy is pushed.
    for (int i = 0; i < nup; i++) lua_pushvalue(L, -(nup + 1));
    lua_pushcclosure(L, l->func, nup);
    // Counting down from the top: closure, name, nup upvalues, then the table.
    lua_settable(L, -(nup + 3));
  }
  lua_pop(L, nup);
}

// --- sizes --------------------------------------------------------------------------------

int luaL_getn(lua_State *L, int t) {
  t = abs_index(L, t);
  lua_pushliteral(L, "n");
  lua_rawget(L, t);
  int n = size_field(L, -1);
  lua_pop(L, 1);
  if (n >= 0) return n;
  push_sizes(L);
  lua_pushvalue(L, t);
  lua_rawget(L, -2);
  n = size_field(L, -1);
  lua_pop(L, 2);
  if (n >= 0) return n;
  return luaA_countfromone(L, t);
}

void luaL_setn(lua_State *L, int t, int n) {
  t = abs_index(L, t);
  lua_pushliteral(L, "n");
  lua_rawget(L, t);
  // A table already carrying a valid "n" has it updated, since luaL_getn looks there first; others
  // get an entry in the weak table, so no visible field is added to a script's table.
  bool has_field = size_field(L, -1) >= 0;
  lua_pop(L, 1);
  if (has_field) {
    lua_pushliteral(L, "n");
    lua_pushnumber(L, n);
    lua_rawset(L, t);
  } else {
    push_sizes(L);
    lua_pushvalue(L, t);
    lua_pushnumber(L, n);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

// --- buffers ------------------------------------------------------------------------------

void luaL_buffinit(lua_State *L, luaL_Buffer *B) {
  B->L = L;
  B->p = B->buffer;
  B->level = 0;
  B->wide = 0;
}

void luaL_wbuffinit(lua_State *L, luaL_Buffer *B) {
  luaL_buffinit(L, B);
  B->wide = 1;
}

// Empties the area and returns its start, with LUAL_BUFFERSIZE bytes to write. A caller writing
// there directly must then advance B->p by the amount written, as luaL_addsize does.
char *luaL_prepbuffer(luaL_Buffer *B) {
  if (flush_area(B)) join_pieces(B);
  return B->buffer;
}

// Splits long input over several pieces. With 500 bytes used, 1000 new ones go in as 12, 512 and
// 476, with a flush before the second and third copy.
void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l) {
  while (l > 0) {
    size_t room = buffer_free(B);
    if (room == 0) {
      luaL_prepbuffer(B);
      room = LUAL_BUFFERSIZE;
    }
    size_t n = l < room ? l : room;
    std::memcpy(B->p, s, n);
    B->p += n;
    s += n;
    l -= n;
  }
}

void luaL_addstring(luaL_Buffer *B, const char *s) { luaL_addlstring(B, s, std::strlen(s)); }

void luaL_addlwstring(luaL_Buffer *B, const lua_WChar *s, size_t l) {
  while (l > 0) {
    // Flushes when not even one whole unit fits, so a unit is never split between two pieces.
    if (buffer_free(B) < sizeof(lua_WChar)) luaL_prepbuffer(B);
    size_t room = buffer_free(B) / sizeof(lua_WChar);
    size_t n = l < room ? l : room;
    std::memcpy(B->p, s, n * sizeof(lua_WChar));
    B->p += n * sizeof(lua_WChar);
    s += n;
    l -= n;
  }
}

void luaL_pushresult(luaL_Buffer *B) {
  flush_area(B);
  // No piece exists, so the empty string is pushed explicitly; the result is one string even for a
  // buffer that received nothing.
  if (B->level == 0) {
    if (B->wide) {
      static const lua_WChar empty[1] = {0};
      lua_pushlwstring(B->L, empty, 0);
    }
    else
      lua_pushlstring(B->L, "", 0);
  } else if (B->level > 1) {
    lua_concat(B->L, B->level);
  }
  // The result now counts as the single piece on the stack.
  B->level = 1;
}

// Consumes the value on top of the stack, which must lie directly above the buffer's pieces.
void luaL_addvalue(luaL_Buffer *B) {
  lua_State *L = B->L;
  // Convert first: a number becomes a string of the buffer's kind in place.
  const void *text = B->wide ? static_cast<const void *>(lua_towstring(L, -1))
                             : static_cast<const void *>(lua_tostring(L, -1));
  if (text == nullptr) { // not text of the buffer's kind: nothing to add
    lua_pop(L, 1);
    return;
  }
  size_t vl = lua_strlen(L, -1);
  size_t bytes = B->wide ? vl * sizeof(lua_WChar) : vl;
  if (bytes <= buffer_free(B)) {
    if (bytes) std::memcpy(B->p, text, bytes);
    B->p += bytes;
    lua_pop(L, 1);
  } else {
    if (flush_area(B)) lua_insert(L, -2); // keep the value above the flushed piece
    // The value becomes a piece as it stands, without passing through the area, so its length is
    // not bound by LUAL_BUFFERSIZE.
    B->level++;
    join_pieces(B);
  }
}

// --- loading ------------------------------------------------------------------------------

const luaL_FileHooks *luaL_setfilehooks(const luaL_FileHooks *hooks) {
  const luaL_FileHooks *old = file_hooks;
  // Only the pointer is kept, so the hooks structure must outlive its use.
  file_hooks = hooks ? hooks : &std_hooks;
  return old;
}

// Pushes one value, the compiled chunk when the status is 0 and an error message otherwise. The
// name string stays at fnameindex during the load, because the chunk name passed to lua_load
// points into it.
int luaL_loadfile(lua_State *L, const char *filename) {
  lua_pushfstring(L, "@%s", filename);
  int fnameindex = lua_gettop(L);
  FileReader reader;
  // Cleared so that file_error does not report an error number left by an earlier, unrelated call.
  errno = 0;
  reader.file = file_hooks->open(filename, 1);
  if (reader.file == nullptr) return file_error(L, fnameindex);
  // Precompiled chunks and UTF-16 text begin with a byte that is neither blank nor printable;
  // they must be read without text-mode translation.
  int c = file_hooks->getchar(reader.file);
  // Returned so the loader sees the file from its first byte; an empty file gives -1, which skips
  // the reopening.
  file_hooks->ungetchar(reader.file, c);
  if (c >= 0 && !std::isspace(c) && !std::isprint(c)) {
    file_hooks->close(reader.file);
    reader.file = file_hooks->open(filename, 0);
    if (reader.file == nullptr) return file_error(L, fnameindex);
  }
  int status = lua_load(L, file_reader, &reader, lua_tostring(L, fnameindex));
  // Asked before closing, while the handle still exists.
  int broken = file_hooks->error(reader.file);
  file_hooks->close(reader.file);
  if (broken) {
    // A read error overrides the status of the load, even a successful one on truncated input.
    // Whatever lua_load pushed is dropped, leaving the name on top as file_error expects.
    lua_settop(L, fnameindex);
    return file_error(L, fnameindex);
  }
  lua_remove(L, fnameindex);
  return status;
}

int luaL_loadbuffer(lua_State *L, const char *buff, size_t size, const char *name) {
  BufferReader reader = {buff, size};
  return lua_load(L, buffer_reader, &reader, name);
}

int luaL_loadtextbuffer(lua_State *L, const char *buff, size_t size, const char *name) {
  BufferReader reader = {buff, size};
  return lua_loadtext(L, buffer_reader, &reader, name);
}

// On success the chunk's results stay on the stack, however many there are; on failure
// alert_failure consumes the error value and only the status is returned.
int lua_dobuffer(lua_State *L, const char *buff, size_t size, const char *name) {
  int status = luaL_loadbuffer(L, buff, size, name);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  alert_failure(L, status);
  return status;
}

int lua_dostring(lua_State *L, const char *str) {
  // The source text doubles as the chunk name. Its length comes from strlen, so the text ends at
  // the first zero byte.
  return lua_dobuffer(L, str, std::strlen(str), str);
}
