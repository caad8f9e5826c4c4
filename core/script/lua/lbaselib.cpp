// Base library (global functions, loading, packages) and the coroutine library.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lualib.h"

namespace {

// Writes wide text as UTF-8: the host console of this port is a byte stream.
void write_wide(const lua_WChar *w, size_t n) {
  // Holds 256 of the longest, four-byte sequences, so text goes out in blocks and not byte by
  // byte.
  char out[4 * 256];
  size_t used = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned long c = w[i];
    // A high surrogate is joined with the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600, written as F0 9F 98 80. A surrogate without its partner falls through and
    // is written as an ordinary three-byte value.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      i++;
    }
    if (c < 0x80) {
      out[used++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[used++] = static_cast<char>(0xC0 | (c >> 6));
      out[used++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[used++] = static_cast<char>(0xE0 | (c >> 12));
      out[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[used++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[used++] = static_cast<char>(0xF0 | (c >> 18));
      out[used++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[used++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    // Flushing as soon as fewer than four bytes remain means the next pass can store its longest
    // sequence without a bounds check of its own.
    if (used + 4 > sizeof(out)) {
      std::fwrite(out, 1, used, stdout);
      used = 0;
    }
  }
  if (used) std::fwrite(out, 1, used, stdout);
}

// Both converters are looked up in the globals on every call, so a script that replaces tostring
// or towstring changes what print shows. They sit just above the n arguments, at n + 1 and n + 2,
// and each result is popped before the next argument.
int luaB_print(lua_State *L) {
  int n = lua_gettop(L);
  lua_pushliteral(L, "tostring");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_pushliteral(L, "towstring");
  lua_gettable(L, LUA_GLOBALSINDEX);
  int tostring_idx = n + 1, towstring_idx = n + 2;
  for (int i = 1; i <= n; i++) {
    bool wide = lua_type(L, i) == LUA_TWSTRING;
    lua_pushvalue(L, wide ? towstring_idx : tostring_idx);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (i > 1) std::fputc('\t', stdout);
    if (wide) {
      // A replaced converter may return anything. Numbers pass because the call below turns them
      // into text in their stack slot.
      if (lua_type(L, -1) != LUA_TWSTRING && lua_type(L, -1) != LUA_TNUMBER)
        return luaL_error(L, "`towstring' must return a wstring to `print'");
      // The conversion has to come before the length is read, so that the length counts wide units
      // of the converted text.
      const lua_WChar *w = lua_towstring(L, -1);
      write_wide(w, lua_strlen(L, -1));
    } else {
      if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)
        return luaL_error(L, "`tostring' must return a string to `print'");
      const char *s = lua_tostring(L, -1);
      std::fwrite(s, 1, lua_strlen(L, -1), stdout);
    }
    lua_pop(L, 1);
  }
  std::fputc('\n', stdout);
  return 0;
}

// Pushes v's text as tostring shows it, without consulting "__tostring".
void push_plain_text(lua_State *L, int idx) {
  const char *kind = nullptr;
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER:
      // lua_tostring rewrites a number in place, so a copy is converted and the caller's value
      // stays a number.
      lua_pushvalue(L, idx);
      lua_tostring(L, -1);
      return;
    case LUA_TSTRING:
      lua_pushvalue(L, idx);
      return;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false");
      return;
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      return;
    case LUA_TWSTRING: {
      luaL_Buffer b;
      const lua_WChar *w = lua_towstring(L, idx);
      size_t n = lua_strlen(L, idx);
      luaL_buffinit(L, &b);
      // Only the low byte of each unit survives: 0x0141 comes out as 0x41, the letter A.
      for (size_t i = 0; i < n; i++) luaL_putchar(&b, static_cast<char>(w[i] & 0xFF));
      luaL_pushresult(&b);
      return;
    }
    case LUA_TTABLE: kind = "table"; break;
    case LUA_TFUNCTION: kind = "function"; break;
    case LUA_TTHREAD: kind = "thread"; break;
    default: kind = "userdata"; break;
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%s: %p", kind, lua_topointer(L, idx));
  lua_pushstring(L, text);
}

// The result of a "__tostring" handler is passed on as it is, whatever its type; print does its
// own check for that reason.
int luaB_tostring(lua_State *L) {
  luaL_checkany(L, 1);
  if (luaL_callmeta(L, 1, "__tostring")) return 1;
  push_plain_text(L, 1);
  return 1;
}

// Widens bytes by sign extension, as the original runtime did with its signed char.
void push_widened(lua_State *L, const char *s, size_t n) {
  // The caller must keep the source string on the stack while this runs, because s points into it.
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  for (size_t i = 0; i < n; i++) {
    // Byte 0xE9 becomes -23, whose low byte is still 0xE9, so the narrowing in push_plain_text
    // gets the same byte back. Bytes below 0x80 keep their value.
    lua_WChar u = static_cast<lua_WChar>(static_cast<int>(static_cast<signed char>(s[i])));
    luaL_addlwstring(&b, &u, 1);
  }
  luaL_pushresult(&b);
}

// Unlike tostring, this never looks at "__tostring", and it refuses booleans and light userdata
// with an argument error.
int luaB_towstring(lua_State *L) {
  switch (lua_type(L, 1)) {
    case LUA_TNONE:
    case LUA_TBOOLEAN:
    case LUA_TLIGHTUSERDATA:
      return luaL_argerror(L, 1, "value expected");
    case LUA_TNIL: {
      static const lua_WChar nil_text[] = {'n', 'i', 'l'};
      lua_pushlwstring(L, nil_text, 3);
      return 1;
    }
    case LUA_TNUMBER:
      lua_pushvalue(L, 1);
      lua_towstring(L, -1);
      return 1;
    case LUA_TWSTRING:
      lua_pushvalue(L, 1);
      return 1;
    case LUA_TSTRING: {
      size_t n;
      const char *s = lua_tostring(L, 1);
      n = lua_strlen(L, 1);
      push_widened(L, s, n);
      return 1;
    }
    // The narrow text stays on the stack under its widened form; returning 1 hands over only the
    // top value.
    default: {
      push_plain_text(L, 1);
      push_widened(L, lua_tostring(L, -1), lua_strlen(L, -1));
      return 1;
    }
  }
}

// Base 10 goes through Lua's own conversion, so numbers and numeric strings both work. Any other
// base parses digits with strtoul. Text that does not convert reaches the nil at the end instead
// of raising an error.
int luaB_tonumber(lua_State *L) {
  int base = luaL_optint(L, 2, 10);
  if (base == 10) {
    luaL_checkany(L, 1);
    if (lua_isnumber(L, 1)) {
      lua_pushnumber(L, lua_tonumber(L, 1));
      return 1;
    }
  } else {
    char narrowed[100];
    const char *s1;
    if (lua_type(L, 1) == LUA_TWSTRING) {
      const lua_WChar *w = lua_towstring(L, 1);
      size_t n = lua_strlen(L, 1);
      luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
      // One slot is kept for the terminator, so up to 99 units are parsed and longer text gives
      // nil.
      if (n >= sizeof(narrowed)) {
        lua_pushnil(L);
        return 1;
      }
      for (size_t i = 0; i < n; i++) narrowed[i] = static_cast<char>(w[i] & 0xFF);
      narrowed[n] = '\0';
      s1 = narrowed;
    } else {
      // A number is accepted here and read by its digits: tonumber(10, 2) parses "10" in base 2
      // and gives 2.
      s1 = luaL_checkstring(L, 1);
      // The check must precede strtoul, for which base 0 means guessing the base from the prefix.
      luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    }
    char *s2;
    unsigned long n = std::strtoul(s1, &s2, base);
    // Equal pointers mean that no digit was read. After the digits only white space may follow: in
    // base 16 "ff " gives 255, while "12z" stops at the z and gives nil.
    if (s1 != s2) {
      while (std::isspace(static_cast<unsigned char>(*s2))) s2++;
      if (*s2 == '\0') {
        lua_pushnumber(L, static_cast<lua_Number>(n));
        return 1;
      }
    }
  }
  lua_pushnil(L);
  return 1;
}

int luaB_type(lua_State *L) {
  // Tells a missing argument from nil: type() is an error, type(nil) gives "nil".
  luaL_checkany(L, 1);
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

// Puts the position of the given level in front of a string message.
void add_position(lua_State *L, int level) {
  int t = lua_type(L, -1);
  // Tables and other error objects are left untouched, so a handler receives the very value that
  // was raised.
  if (t != LUA_TSTRING && t != LUA_TNUMBER && t != LUA_TWSTRING) return;
  luaL_where(L, level);
  if (t == LUA_TWSTRING) {
    // A wide message gets a wide prefix so the two can be joined.
    push_widened(L, lua_tostring(L, -1), lua_strlen(L, -1));
    lua_remove(L, -2);
  }
  // The message was on top before the position was pushed; swapping them makes the concatenation
  // read position first.
  lua_insert(L, -2);
  lua_concat(L, 2);
}

int luaB_error(lua_State *L) {
  int level = luaL_optint(L, 2, 1);
  // Drops the level so that the message is on top, where both add_position and lua_error expect
  // it. A missing message becomes nil.
  lua_settop(L, 1);
  // Level 1 is the function that called error; level 0 leaves the message without a position.
  if (level > 0) add_position(L, level);
  return lua_error(L);
}

int luaB_getmetatable(lua_State *L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  luaL_getmetafield(L, 1, "__metatable");
  return 1;
}

int luaB_setmetatable(lua_State *L) {
  // A missing second argument has type LUA_TNONE and is refused, so removing a metatable takes an
  // explicit nil.
  int t = lua_type(L, 2);
  luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
  luaL_checktype(L, 1, LUA_TTABLE);
  if (luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "cannot change a protected metatable");
  // With extra arguments gone, the new metatable is on top; setting it pops it and leaves the
  // table as the result.
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

// Pushes the function that getfenv/setfenv address: the argument itself or a stack level.
void push_target_function(lua_State *L) {
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
    return;
  }
  lua_Debug ar;
  // Level 0 is the running library function itself and level 1, the default, is its caller.
  int level = luaL_optint(L, 1, 1);
  luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
  if (lua_getstack(L, level, &ar) == 0) luaL_argerror(L, 1, "invalid level");
  lua_getinfo(L, "f", &ar);
  // A level lost to a tail call has no function to push, only nil.
  if (lua_isnil(L, -1))
    luaL_error(L, "no function environment for tail call at level %d", level);
}

int luaB_getfenv(lua_State *L) {
  push_target_function(L);
  if (lua_iscfunction(L, -1))
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  else
    lua_getfenv(L, -1);
  lua_pushliteral(L, "__fenv");
  lua_rawget(L, -2);
  // A "__fenv" field in the environment is returned in place of the environment; without one, the
  // nil is popped and the environment is on top again.
  if (lua_isnil(L, -1)) lua_pop(L, 1);
  return 1;
}

int luaB_setfenv(lua_State *L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  push_target_function(L);
  if (lua_iscfunction(L, -1))
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  else
    lua_getfenv(L, -1);
  lua_pushliteral(L, "__fenv");
  lua_rawget(L, -2);
  // The same "__fenv" field that getfenv reports also locks the environment against replacement.
  if (!lua_isnil(L, -1)) luaL_error(L, "`setfenv' cannot change a protected environment");
  lua_pop(L, 2);
  lua_pushvalue(L, 2);
  // Level 0 replaces the global table of the running thread and not the environment of one
  // function. It needs its own branch, since the function found at that level is setfenv itself, a
  // C function, which the next branch rejects.
  if (lua_type(L, 1) == LUA_TNUMBER && lua_tonumber(L, 1) == 0) {
    lua_replace(L, LUA_GLOBALSINDEX);
  } else if (lua_iscfunction(L, -2) || lua_setfenv(L, -2) == 0) {
    luaL_error(L, "`setfenv' cannot change environment of given function");
  }
  return 0;
}

int luaB_next(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // A missing key becomes nil, which starts the traversal, and the key ends up on top, where
  // lua_next takes it.
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int luaB_pairs(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // The iterator is read from the globals at the time of the call, so pairs uses a replaced next.
  lua_pushliteral(L, "next");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

int ipairs_step(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int i = luaL_checkint(L, 2);
  // Ends the loop before the increment could overflow a signed int.
  if (i == INT32_MAX) return 0;
  i++;
  lua_pushnumber(L, i);
  lua_rawgeti(L, 1, i);
  // The first nil ends the loop, so {10, nil, 30} yields only index 1.
  return lua_isnil(L, -1) ? 0 : 2;
}

int luaB_ipairs(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushcfunction(L, ipairs_step);
  lua_pushvalue(L, 1);
  // Starts at 0 because ipairs_step increments before it reads.
  lua_pushnumber(L, 0);
  return 3;
}

// On success all arguments come back, so a call can be wrapped in assert without losing its
// results. The message goes through "%s", which keeps percent signs in it literal.
int luaB_assert(lua_State *L) {
  luaL_checkany(L, 1);
  if (!lua_toboolean(L, 1))
    return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
  return lua_gettop(L);
}

int luaB_unpack(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int n = luaL_getn(L, 1);
  // A C function is only guaranteed a small number of stack slots, so room for all n values is
  // claimed before the first push.
  luaL_checkstack(L, n, "table too big to unpack");
  for (int i = 1; i <= n; i++) lua_rawgeti(L, 1, i);
  return n;
}

int luaB_rawequal(lua_State *L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int luaB_rawget(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int luaB_rawset(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_settop(L, 3);
  lua_rawset(L, 1);
  // The raw set pops key and value, which leaves the table itself as the result.
  return 1;
}

int luaB_pcall(lua_State *L) {
  luaL_checkany(L, 1);
  // The function and its arguments are consumed, so afterwards the stack holds just the results,
  // or the single error value. The status then goes in below them at index 1.
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

int luaB_xpcall(lua_State *L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_insert(L, 1); // the handler goes below the function
  int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  // The handler's slot at index 1 is reused for the status, with the results already in place
  // above it.
  lua_replace(L, 1);
  return lua_gettop(L);
}

int luaB_collectgarbage(lua_State *L) {
  // A threshold at or below current use starts a collection at once, so calling without an
  // argument, which sets 0, forces one.
  lua_setgcthreshold(L, luaL_optint(L, 1, 0));
  return 0;
}

int luaB_gcinfo(lua_State *L) {
  lua_pushnumber(L, lua_getgccount(L));
  lua_pushnumber(L, lua_getgcthreshold(L));
  return 2;
}

// Result of a load: the function, or nil and the message.
int load_result(lua_State *L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  // Puts the nil below the message that the loader left on top.
  lua_insert(L, -2);
  return 2;
}

int luaB_loadstring(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  // Without a name, the source text itself names the chunk in messages.
  const char *chunkname = luaL_optstring(L, 2, s);
  return load_result(L, luaL_loadtextbuffer(L, s, l, chunkname));
}

// There is no standard input to read a chunk from, so a file name is required.
int luaB_loadfile(lua_State *L) {
  const char *fname = luaL_checkstring(L, 1);
  return load_result(L, luaL_loadfile(L, fname));
}

int luaB_dofile(lua_State *L) {
  const char *fname = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (luaL_loadfile(L, fname) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  // Index 1 still holds the file name; everything above it is a result.
  return lua_gettop(L) - 1;
}

// --- require ------------------------------------------------------------------------------

void push_search_path(lua_State *L) {
  lua_pushliteral(L, "LUA_PATH");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // Only a real string counts; for anything else the environment variable is tried, then the
  // built-in default.
  if (lua_type(L, -1) == LUA_TSTRING) return;
  lua_pop(L, 1);
  const char *env = std::getenv("LUA_PATH");
  lua_pushstring(L, env ? env : "?;?.lua");
}

// Pushes template [from, to) with every "?" replaced by the package name at index 1.
void push_candidate(lua_State *L, const char *from, const char *to) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (const char *c = from; c < to; c++) {
    // With the name "net", "?.lua" becomes "net.lua". A template without a mark is used as it
    // stands for every package.
    if (*c == '?') {
      size_t nl;
      const char *name = lua_tostring(L, 1);
      nl = lua_strlen(L, 1);
      luaL_addlstring(&b, name, nl);
    } else {
      luaL_putchar(&b, *c);
    }
  }
  luaL_pushresult(&b);
}

int luaB_require(lua_State *L) {
  luaL_checkstring(L, 1);
  // Fixes the layout used below: name at 1, path at 2, the table of loaded packages at 3. The path
  // must stay on the stack, since the loop walks pointers into it.
  lua_settop(L, 1);
  push_search_path(L); // 2
  lua_pushliteral(L, "_LOADED");
  lua_gettable(L, LUA_GLOBALSINDEX); // 3
  if (!lua_istable(L, 3)) return luaL_error(L, "`_LOADED' is not a table");
  lua_pushvalue(L, 1);
  lua_rawget(L, 3);
  // A stored false counts as not loaded, so such a package runs again.
  if (lua_toboolean(L, -1)) return 1; // already loaded: the stored result
  lua_pop(L, 1);
  int status = LUA_ERRFILE;
  const char *path = lua_tostring(L, 2);
  size_t path_len = lua_strlen(L, 2);
  const char *end = path + path_len;
  const char *item = path;
  // Only a file that cannot be read moves the search on; a file that is found but fails to compile
  // ends it. For "?;?.lua" the first item is [0, 1), the second starts at 2 and runs to the end at
  // 7, and item then becomes 8, past the end. Empty items are skipped.
  while (status == LUA_ERRFILE && item <= end) {
    const char *sep = static_cast<const char *>(std::memchr(item, ';', end - item));
    const char *item_end = sep ? sep : end;
    if (item_end > item) {
      push_candidate(L, item, item_end);
      status = luaL_loadfile(L, lua_tostring(L, -1));
      lua_remove(L, -2); // the file name
      if (status == LUA_ERRFILE) lua_pop(L, 1);
    }
    item = item_end + 1;
  }
  if (status == LUA_ERRFILE)
    return luaL_error(L, "could not load package `%s' from path `%s'", lua_tostring(L, 1),
                      lua_tostring(L, 2));
  if (status != 0)
    return luaL_error(L, "error loading package `%s' (%s)", lua_tostring(L, 1),
                      lua_isstring(L, -1) && !lua_iswstring(L, -1) ? lua_tostring(L, -1) : "?");
  // Run the chunk with "_REQUIREDNAME" set, then restore the previous name.
  lua_pushliteral(L, "_REQUIREDNAME");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // Keeps the previous name below the chunk, where it survives the call.
  lua_insert(L, -2);
  lua_pushliteral(L, "_REQUIREDNAME");
  lua_pushvalue(L, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  lua_call(L, 0, 1);
  // Brings the previous name above the result; the key is then slipped in under it, as
  // lua_settable wants key, then value.
  lua_insert(L, -2);
  lua_pushliteral(L, "_REQUIREDNAME");
  lua_insert(L, -2);
  lua_settable(L, LUA_GLOBALSINDEX);
  // A chunk that returns nothing is recorded as true, or the next require would load it again.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, -2);
  lua_rawset(L, 3);
  return 1;
}

// --- newproxy -----------------------------------------------------------------------------

int luaB_newproxy(lua_State *L) {
  // Pins the argument at index 1, so the new userdata is at index 2. Nil or false gives a bare
  // userdata without a metatable.
  lua_settop(L, 1);
  lua_newuserdata(L, 0);
  if (!lua_toboolean(L, 1)) return 1;
  if (lua_isboolean(L, 1)) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, lua_upvalueindex(1)); // remember it as a proxy metatable
  } else {
    // Only metatables recorded by an earlier newproxy(true) are accepted, so a script cannot
    // borrow the metatable of some other userdata. Proxies made from one another share a single
    // metatable.
    bool valid = false;
    if (lua_getmetatable(L, 1)) {
      lua_rawget(L, lua_upvalueindex(1));
      valid = lua_toboolean(L, -1);
      lua_pop(L, 1);
    }
    luaL_argcheck(L, valid, 1, "boolean or proxy expected");
    // Fetched again because the raw lookup above replaced the first copy with its answer.
    lua_getmetatable(L, 1);
  }
  lua_setmetatable(L, 2);
  return 1;
}

const luaL_reg base_funcs[] = {
    {"error", luaB_error},
    {"getmetatable", luaB_getmetatable},
    {"setmetatable", luaB_setmetatable},
    {"getfenv", luaB_getfenv},
    {"setfenv", luaB_setfenv},
    {"next", luaB_next},
    {"ipairs", luaB_ipairs},
    {"pairs", luaB_pairs},
    {"print", luaB_print},
    {"tonumber", luaB_tonumber},
    {"tostring", luaB_tostring},
    {"towstring", luaB_towstring},
    {"type", luaB_type},
    {"assert", luaB_assert},
    {"unpack", luaB_unpack},
    {"rawequal", luaB_rawequal},
    {"rawget", luaB_rawget},
    {"rawset", luaB_rawset},
    {"pcall", luaB_pcall},
    {"xpcall", luaB_xpcall},
    {"collectgarbage", luaB_collectgarbage},
    {"gcinfo", luaB_gcinfo},
    {"loadfile", luaB_loadfile},
    {"dofile", luaB_dofile},
    {"loadstring", luaB_loadstring},
    {"require", luaB_require},
    {nullptr, nullptr},
};

// --- coroutines ---------------------------------------------------------------------------

// Moves narg arguments into co and resumes it; the results (or the error value) come back
// onto L. Returns the result count, or -1 on failure.
int auxresume(lua_State *L, lua_State *co, int narg) {
  if (!lua_checkstack(co, narg)) luaL_error(L, "too many arguments to resume");
  lua_xmove(L, co, narg);
  int status = lua_resume(co, narg);
  // A yield and a normal return both arrive here; in either case the whole stack of co is the
  // result list.
  if (status == 0) {
    int nres = lua_gettop(co);
    if (!lua_checkstack(L, nres)) luaL_error(L, "too many results to resume");
    lua_xmove(co, L, nres);
    return nres;
  }
  // After a failure only the error value is moved across.
  lua_xmove(co, L, 1);
  return -1;
}

int luaB_coresume(lua_State *L) {
  lua_State *co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  int r = auxresume(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  // Puts true below the results: with r = 2 the insert at -3 turns a, b, true into true, a, b.
  lua_insert(L, -(r + 1));
  return r + 1;
}

// The coroutine lives in the closure's upvalue, so every stack slot is an argument to pass on.
// Where resume returns false and the error, this raises the error again in the caller, with a
// position added to text messages.
int auxwrap(lua_State *L) {
  lua_State *co = lua_tothread(L, lua_upvalueindex(1));
  int r = auxresume(L, co, lua_gettop(L));
  if (r < 0) {
    add_position(L, 1);
    lua_error(L);
  }
  return r;
}

int luaB_cocreate(lua_State *L) {
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_State *NL = lua_newthread(L);
  lua_pushvalue(L, 1);
  // The body waits on the new thread's own stack until the first resume, while the thread stays on
  // L as the result.
  lua_xmove(L, NL, 1);
  return 1;
}

int luaB_cowrap(lua_State *L) {
  // Called as a plain C++ function on the same stack, so its argument check applies here too and
  // the thread it leaves becomes the upvalue.
  luaB_cocreate(L);
  lua_pushcclosure(L, auxwrap, 1);
  return 1;
}

// The value of lua_yield has to be returned directly, for that is how the interpreter learns of
// the yield.
int luaB_yield(lua_State *L) { return lua_yield(L, lua_gettop(L)); }

int luaB_costatus(lua_State *L) {
  lua_State *co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  if (L == co) {
    lua_pushliteral(L, "running");
  } else {
    lua_Debug ar;
    // A coroutine that has not started has no active call either, but its body is still on its
    // stack, so it counts as suspended. Once finished, auxresume has moved its results away and
    // the stack is empty.
    if (lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0)
      lua_pushliteral(L, "dead");
    else
      lua_pushliteral(L, "suspended");
  }
  return 1;
}

const luaL_reg co_funcs[] = {
    {"create", luaB_cocreate},
    {"wrap", luaB_cowrap},
    {"resume", luaB_coresume},
    {"yield", luaB_yield},
    {"status", luaB_costatus},
    {nullptr, nullptr},
};

// The name for a type tag is at index tag - 1, so the order must follow the LUA_T constants from
// LUA_TBOOLEAN to LUA_TWSTRING.
const char *const type_registry_names[] = {"_boolean", "_lightuserdata", "_number",
                                           "_string",  "_table",         "_function",
                                           "_userdata", "_thread",       "_wstring"};

} // namespace

int luaopen_base(lua_State *L) {
  // Remembered so that the stack can be put back at the end, whatever the steps between leave on
  // it.
  int top = lua_gettop(L);
  lua_pushliteral(L, "_G");
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_settable(L, LUA_GLOBALSINDEX);
  // Stays on the stack as the target of the registrations below, up to the matching pop.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  luaL_openlib(L, nullptr, base_funcs, 0);
  lua_pushliteral(L, "_VERSION");
  lua_pushliteral(L, LUA_VERSION);
  lua_rawset(L, -3);
  // newproxy keeps its valid metatables in a weak-keyed table that is its own metatable.
  lua_pushliteral(L, "newproxy");
  // Becomes the upvalue of newproxy, which is why that function is registered here and not through
  // base_funcs. Weak keys let a recorded metatable be collected once nothing else refers to it.
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  lua_pushcclosure(L, luaB_newproxy, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  luaL_openlib(L, LUA_COLIBNAME, co_funcs, 0);
  lua_pop(L, 1);
  // require raises an error unless this global is a table, so it is created empty here.
  lua_pushliteral(L, "_LOADED");
  lua_newtable(L);
  lua_settable(L, LUA_GLOBALSINDEX);
  for (int tag = LUA_TBOOLEAN; tag <= LUA_TWSTRING; tag++) {
    lua_pushstring(L, type_registry_names[tag - 1]);
    lua_gettypemetatable(L, tag);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_settop(L, top);
  return 0;
}
