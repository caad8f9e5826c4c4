// Table library: list operations over tables whose sizes come from luaL_getn.
#include <cstdint>
#include <cstring>

#include "core/script/lua/lapi.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lualib.h"

namespace {

int table_size(lua_State *L, int t) {
  luaL_checktype(L, t, LUA_TTABLE);
  return luaL_getn(L, t);
}

// Pushes t[k] and gives its length as text (and the text itself when asked for); a wide
// string or any other non-text value is refused.
size_t concat_item(lua_State *L, int k, const char **text) {
  lua_rawgeti(L, 1, k);
  int t = lua_type(L, -1);
  luaL_argcheck(L, t == LUA_TSTRING || t == LUA_TNUMBER, 1, "table contains non-strings");
  size_t l = 0;
  const char *s = luaA_tolstring(L, -1, &l);
  if (text) *text = s;
  return l;
}

// Two passes, sizes first, so the result is built once instead of through a chain of
// partial strings; no script code can run between the passes, so both see the same values.
int tab_concat(lua_State *L) {
  size_t lsep;
  const char *sep = luaL_optlstring(L, 2, "", &lsep);
  luaL_checktype(L, 1, LUA_TTABLE);
  int i = luaL_optint(L, 3, 1);
  int last = luaL_optint(L, 4, luaL_getn(L, 1));
  uint64_t total = 0;
  const char *text;
  for (long long k = i; k <= last; k++) {
    total += concat_item(L, static_cast<int>(k), nullptr);
    lua_pop(L, 1);
    if (k != last) total += lsep;
    if (total >= 4294967294ull) return luaL_error(L, "string size overflow");
  }
  if (total == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  char *out = static_cast<char *>(lua_newuserdata(L, static_cast<size_t>(total)));
  size_t used = 0;
  for (long long k = i; k <= last; k++) {
    size_t l = concat_item(L, static_cast<int>(k), &text);
    std::memcpy(out + used, text, l);
    used += l;
    lua_pop(L, 1);
    if (k != last) {
      std::memcpy(out + used, sep, lsep);
      used += lsep;
    }
  }
  lua_pushlstring(L, out, used);
  return 1;
}

int tab_foreach(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2); // result and value; the key stays for lua_next
  }
  return 0;
}

int tab_foreachi(lua_State *L) {
  int n = table_size(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, 2);
    lua_pushnumber(L, i);
    lua_rawgeti(L, 1, i);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int tab_getn(lua_State *L) {
  lua_pushnumber(L, table_size(L, 1));
  return 1;
}

int tab_setn(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_setn(L, 1, luaL_checkint(L, 2));
  return 0;
}

int tab_insert(lua_State *L) {
  int v = lua_gettop(L);
  long long n = static_cast<long long>(table_size(L, 1)) + 1;
  long long pos;
  if (v == 2) {
    pos = n;
  } else {
    pos = luaL_checkint(L, 2);
    // A position below 1 would shift the whole key range down to it, one entry at a time.
    luaL_argcheck(L, pos >= 1, 2, "position out of bounds");
    if (pos > n) n = pos;
    v = 3;
  }
  if (n > INT32_MAX) n = INT32_MAX; // sizes stay within int
  luaL_setn(L, 1, static_cast<int>(n));
  while (--n >= pos) {
    lua_rawgeti(L, 1, static_cast<int>(n));
    lua_rawseti(L, 1, static_cast<int>(n + 1));
  }
  lua_pushvalue(L, v);
  lua_rawseti(L, 1, static_cast<int>(pos));
  return 0;
}

int tab_remove(lua_State *L) {
  int n = table_size(L, 1);
  int pos = luaL_optint(L, 2, n);
  if (n <= 0) return 0;
  luaL_argcheck(L, pos >= 1, 2, "position out of bounds");
  luaL_setn(L, 1, n - 1);
  lua_rawgeti(L, 1, pos);
  for (; pos < n; pos++) {
    lua_rawgeti(L, 1, pos + 1);
    lua_rawseti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, n);
  return 1;
}

// --- sort ---------------------------------------------------------------------------------
// Quicksort over the table in place, median of three, recursing into the smaller part. The
// table is at index 1, the order function (or nil) at 2, the pivot at 3.

// Compares the values at stack indices a and b.
bool sort_less(lua_State *L, int a, int b) {
  if (lua_isnil(L, 2)) return lua_lessthan(L, a, b) != 0;
  lua_pushvalue(L, 2);
  lua_pushvalue(L, a - (a < 0 ? 1 : 0));
  lua_pushvalue(L, b - (b < 0 ? 2 : 0));
  lua_call(L, 2, 1);
  bool res = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return res;
}

// t[i] < t[j]
bool less_at(lua_State *L, int i, int j) {
  lua_rawgeti(L, 1, i);
  lua_rawgeti(L, 1, j);
  bool res = sort_less(L, -2, -1);
  lua_pop(L, 2);
  return res;
}

void swap_at(lua_State *L, int i, int j) {
  lua_rawgeti(L, 1, i);
  lua_rawgeti(L, 1, j);
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

[[noreturn]] void invalid_order(lua_State *L) {
  luaL_error(L, "invalid order function for sorting");
  for (;;) {
  }
}

void sort_range(lua_State *L, int lo, int hi) {
  while (lo < hi) {
    if (less_at(L, hi, lo)) swap_at(L, lo, hi);
    if (hi - lo == 1) return;
    int mid = lo + (hi - lo) / 2;
    if (less_at(L, mid, lo))
      swap_at(L, mid, lo);
    else if (less_at(L, hi, mid))
      swap_at(L, mid, hi);
    if (hi - lo == 2) return;
    // Now t[lo] <= t[mid] <= t[hi]; the pivot moves to hi - 1.
    lua_rawgeti(L, 1, mid);
    lua_replace(L, 3);
    swap_at(L, mid, hi - 1);
    int i = lo, j = hi - 1;
    for (;;) {
      for (;;) { // t[hi] >= pivot stops this scan for any consistent order
        lua_rawgeti(L, 1, ++i);
        bool lt = sort_less(L, -1, 3);
        lua_pop(L, 1);
        if (!lt) break;
        if (i >= hi - 1) invalid_order(L);
      }
      for (;;) { // t[lo] <= pivot stops this one
        lua_rawgeti(L, 1, --j);
        bool lt = sort_less(L, 3, -1);
        lua_pop(L, 1);
        if (!lt) break;
        if (j <= lo) invalid_order(L);
      }
      if (j < i) break;
      swap_at(L, i, j);
    }
    swap_at(L, hi - 1, i);
    if (i - lo < hi - i) {
      sort_range(L, lo, i - 1);
      lo = i + 1;
    } else {
      sort_range(L, i + 1, hi);
      hi = i - 1;
    }
  }
}

int tab_sort(lua_State *L) {
  int n = table_size(L, 1);
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  lua_pushnil(L); // pivot slot
  sort_range(L, 1, n);
  return 0;
}

const luaL_reg tab_funcs[] = {
    {"concat", tab_concat},
    {"foreach", tab_foreach},
    {"foreachi", tab_foreachi},
    {"getn", tab_getn},
    {"setn", tab_setn},
    {"sort", tab_sort},
    {"insert", tab_insert},
    {"remove", tab_remove},
    {nullptr, nullptr},
};

} // namespace

int luaopen_table(lua_State *L) {
  luaL_openlib(L, LUA_TABLIBNAME, tab_funcs, 0);
  return 1;
}
