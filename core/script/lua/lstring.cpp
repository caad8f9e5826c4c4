// The intern table shared by narrow and wide strings, and creation of full userdata.
#include "core/script/lua/lstring.h"

#include <cstring>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lstate.h"

// Which mark bit on userdata says "not finalised yet".
#define UDATA_PENDINGBIT 1

// Frees the bucket array alone, so the strings must be gone already, as the assert on nuse
// demands. With size at 0 there is no bucket to pick, so no string may be created afterwards
// unless luaS_resize builds a table first.
void luaS_freeall(lua_State *L) {
  lua_assert(G(L)->strt.nuse == 0);
  luaM_freearray(L, G(L)->strt.hash, G(L)->strt.size, TString *);
  G(L)->strt.hash = NULL;
  G(L)->strt.size = 0;
}

void luaS_resize(lua_State *L, int newsize) {
  stringtable *tb = &G(L)->strt;
  // Allocated before the table is touched, so a failed allocation leaves the old buckets intact.
  GCObject **newhash = luaM_newvector(L, newsize, GCObject *);
  for (int i = 0; i < newsize; i++) newhash[i] = NULL;
  // Strings keep their hash, so moving them is a relink.
  for (int i = 0; i < tb->size; i++) {
    GCObject *p = tb->hash[i];
    while (p) {
      // Read before relinking, because p->gch.next is about to point into the new chain.
      GCObject *next = p->gch.next;
      lu_hash h = gcotots(p)->tsv.hash;
      int h1 = lmod(h, newsize);
      p->gch.next = newhash[h1];
      newhash[h1] = p;
      p = next;
    }
  }
  luaM_freearray(L, tb->hash, tb->size, TString *);
  tb->size = newsize;
  tb->hash = newhash;
}

// Seeds with the length and mixes in at most 31 characters, from the end backwards: length 31 has
// step 1 and reads them all, length 32 has step 2 and reads 16. Long texts that differ only at
// skipped positions therefore get the same hash.
lu_hash luaS_hash(const char *str, size_t l) {
  lu_hash h = static_cast<lu_hash>(l);
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step)
    h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(str[l1 - 1]));
  return h;
}

// Samples as luaS_hash does but over whole units, so plain ASCII text hashes alike in both kinds
// and intern has to compare tt as well.
lu_hash luaS_whash(const lua_WChar *str, size_t l) {
  lu_hash h = static_cast<lu_hash>(l);
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step) h = h ^ ((h << 5) + (h >> 2) + str[l1 - 1]);
  return h;
}

size_t luaS_wstrlen(const lua_WChar *s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

namespace {

// Looks the text up in its bucket, or creates and links a new string of kind tt.
TString *intern(lua_State *L, const void *chars, size_t l, lu_hash h, int tt) {
  size_t unit = tt == LUA_TWSTRING ? sizeof(lua_WChar) : 1;
  stringtable *tb = &G(L)->strt;
  for (GCObject *o = tb->hash[lmod(h, tb->size)]; o != NULL; o = o->gch.next) {
    TString *ts = gcotots(o);
    if (ts->tsv.tt == tt && ts->tsv.len == l && std::memcmp(chars, ts + 1, l * unit) == 0) return ts;
  }
  if (l >= MAX_STRLEN) luaG_runerror(L, "string size overflow");
  // The extra unit holds the terminator: a wide text of 3 units takes the header plus 4 units.
  lu_mem size = sizeof(TString) + (static_cast<lu_mem>(l) + 1) * unit;
  TString *ts = static_cast<TString *>(luaM_malloc(L, size));
  ts->tsv.len = l;
  ts->tsv.hash = h;
  ts->tsv.marked = 0;
  ts->tsv.tt = static_cast<lu_byte>(tt);
  ts->tsv.reserved = 0;
  char *dst = reinterpret_cast<char *>(ts + 1);
  if (l > 0) std::memcpy(dst, chars, l * unit);
  std::memset(dst + l * unit, 0, unit);
  int h1 = lmod(h, tb->size);
  ts->tsv.next = tb->hash[h1];
  tb->hash[h1] = valtogco(ts);
  tb->nuse++;
  // The table doubles once strings outnumber buckets; a size of 2^30 stays, since twice that would
  // overflow int. The new string is already linked, so it moves with the rest.
  if (tb->nuse > static_cast<ls_nstr>(tb->size) && tb->size <= (1 << 30) - 1) luaS_resize(L, tb->size * 2);
  return ts;
}

} // namespace

TString *luaS_newlstr(lua_State *L, const char *str, size_t l) {
  return intern(L, str, l, luaS_hash(str, l), LUA_TSTRING);
}

TString *luaS_newlwstr(lua_State *L, const lua_WChar *str, size_t l) {
  return intern(L, str, l, luaS_whash(str, l), LUA_TWSTRING);
}

TString *luaS_newwstr(lua_State *L, const lua_WChar *str) { return luaS_newlwstr(L, str, luaS_wstrlen(str)); }

// The block behind the header is left uninitialised, and the recorded length is the rounded one: a
// request for 5 bytes is stored as 6.
Udata *luaS_newudata(lua_State *L, size_t s) {
  if (s >= MAX_BLOCKSIZE) luaG_runerror(L, "memory allocation error: block too big");
  size_t len = s + (s & 1); // ordinary blocks have even lengths; odd marks a boxed pointer
  Udata *u = static_cast<Udata *>(luaM_malloc(L, sizeudata(len)));
  u->uv.marked = 1 << UDATA_PENDINGBIT;
  u->uv.tt = LUA_TUSERDATA;
  u->uv.len = len;
  const TObject *mt = typemeta(L, LUA_TUSERDATA);
  u->uv.metatable = ttistable(mt) ? hvalue(mt) : NULL;
  u->uv.next = G(L)->rootudata;
  G(L)->rootudata = valtogco(u);
  return u;
}
