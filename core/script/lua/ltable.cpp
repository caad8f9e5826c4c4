// Tables: an array part for keys 1..n and a chained hash part placed by main positions, with rehash and traversal.
#include "core/script/lua/ltable.h"

#include <cmath>
#include <cstring>

#include "core/script/lua/ldebug.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lstate.h"

// Key count bins for 1, 2, 3..4, 5..8, ..., up to 2^MAXARRAYBITS.
#define MAXARRAYBITS 24

namespace {

// Tables without a hash part share this one node, so it must be neither written nor freed.
bool isdummy(lua_State *L, const Table *t) { return t->node == G(L)->dummynode; }

// An integer key that may live in the array part: 1..2^24; 0 otherwise.
int arrayindex(const TObject *key) {
  if (ttisnumber(key)) {
    lua_Number n = nvalue(key);
    // The range test keeps the cast defined, and the round trip below rejects fractions: 2.5
    // becomes 2, which does not match.
    if (n >= 1 && n <= MAXARRAYKEY) {
      int k = static_cast<int>(n);
      if (static_cast<lua_Number>(k) == n) return k;
    }
  }
  return 0;
}

Node *hashmod(const Table *t, std::uintptr_t n) {
  // The modulus is forced odd, which keeps it nonzero for a single node and lets the higher bits
  // of aligned pointers matter: 8 nodes give n % 7, one node gives n % 1.
  return gnode(t, n % static_cast<std::uintptr_t>((sizenode(t) - 1) | 1));
}

Node *hashnum(const Table *t, lua_Number n) {
  // +1 folds -0 and 0 together; the two 32-bit halves of the double are summed.
  lua_Number m = n + 1;
  lu_int32 a[sizeof(lua_Number) / sizeof(lu_int32)];
  std::memcpy(a, &m, sizeof(a));
  lu_int32 h = 0;
  for (lu_int32 part : a) h += part;
  return hashmod(t, h);
}

} // namespace

Node *luaH_mainposition(const Table *t, const TObject *key) {
  switch (ttype(key)) {
    case LUA_TNUMBER: return hashnum(t, nvalue(key));
    case LUA_TSTRING:
    case LUA_TWSTRING: return gnode(t, lmod(tsvalue(key)->tsv.hash, sizenode(t)));
    case LUA_TBOOLEAN: return gnode(t, lmod(static_cast<unsigned>(bvalue(key)), sizenode(t)));
    case LUA_TLIGHTUSERDATA: return hashmod(t, reinterpret_cast<std::uintptr_t>(pvalue(key)));
    default: return hashmod(t, reinterpret_cast<std::uintptr_t>(key->value.gc));
  }
}

const TObject *luaH_getnum(Table *t, int key) {
  if (key >= 1 && key <= t->sizearray) return &t->array[key - 1];
  lua_Number nk = static_cast<lua_Number>(key);
  for (Node *n = hashnum(t, nk); n != NULL; n = gnext(n)) {
    if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == nk) return gval(n);
  }
  return &luaO_nilobject;
}

namespace {
const TObject *getstring(Table *t, TString *key, int tt) {
  for (Node *n = gnode(t, lmod(key->tsv.hash, sizenode(t))); n != NULL; n = gnext(n)) {
    // Strings are matched by address, so equal strings of one type must be the same object.
    if (ttype(gkey(n)) == tt && tsvalue(gkey(n)) == key) return gval(n);
  }
  return &luaO_nilobject;
}

const TObject *getany(Table *t, const TObject *key) {
  for (Node *n = luaH_mainposition(t, key); n != NULL; n = gnext(n)) {
    if (luaO_rawequalObj(gkey(n), key)) return gval(n);
  }
  return &luaO_nilobject;
}
} // namespace

const TObject *luaH_getstr(Table *t, TString *key) { return getstring(t, key, LUA_TSTRING); }

const TObject *luaH_getwstr(Table *t, TString *key) { return getstring(t, key, LUA_TWSTRING); }

const TObject *luaH_get(Table *t, const TObject *key) {
  switch (ttype(key)) {
    case LUA_TNIL: return &luaO_nilobject;
    case LUA_TSTRING: return luaH_getstr(t, tsvalue(key));
    case LUA_TWSTRING: return luaH_getwstr(t, tsvalue(key));
    case LUA_TNUMBER: {
      lua_Number n = nvalue(key);
      if (n >= INT_MIN && n <= INT_MAX) {
        int k = static_cast<int>(n);
        if (static_cast<lua_Number>(k) == n) return luaH_getnum(t, k);
      }
      return getany(t, key);
    }
    default: return getany(t, key);
  }
}

// ---- resizing ----

namespace {

void setarrayvector(lua_State *L, Table *t, int size) {
  luaM_reallocvector(L, t->array, t->sizearray, size, TObject);
  for (int i = t->sizearray; i < size; i++) setnilvalue(&t->array[i]);
  t->sizearray = size;
}

// A fresh node vector of 2^lsize nodes, or the shared empty node when lsize < 0.
Node *newnodevector(lua_State *L, int lsize) {
  if (lsize < 0) return G(L)->dummynode;
  if (lsize > MAXHBITS) luaG_runerror(L, "table overflow");
  int size = twoto(lsize);
  Node *nodes = luaM_newvector(L, size, Node);
  for (int i = 0; i < size; i++) {
    nodes[i].next = NULL;
    setnilvalue(gkey(&nodes[i]));
    setnilvalue(gval(&nodes[i]));
  }
  return nodes;
}

void installnodes(lua_State *L, Table *t, Node *nodes, int lsize) {
  t->node = nodes;
  t->lsizenode = static_cast<lu_byte>(lsize < 0 ? 0 : lsize);
  // The free pointer starts one past the last node because getfreepos steps down before it looks.
  t->firstfree = nodes == G(L)->dummynode ? nodes : nodes + sizenode(t);
}

// log2 of the node vector for nhsize entries; -1 for none.
int hashbits(int nhsize) {
  if (nhsize <= 0) return -1;
  // Five entries give 3, that is 8 nodes. The loop stops at MAXHBITS + 1 at the latest, a value
  // that newnodevector rejects.
  int l = 0;
  while (twoto(l) < nhsize && l <= MAXHBITS) l++;
  return l;
}

void freenodes(lua_State *L, Node *nodes, int lsize) {
  if (nodes != G(L)->dummynode) luaM_freearray(L, nodes, twoto(lsize), Node);
}

// nhsize must cover the live entries that will not fit the new array part, plus any key about to
// be added. Reinsertion then finds free nodes and does not start another rehash halfway through.
void resize(lua_State *L, Table *t, int nasize, int nhsize) {
  int lsize = hashbits(nhsize);
  Node *nold = t->node;
  int oldlsize = t->lsizenode;
  int oldasize = t->sizearray;
  // The new nodes are allocated and the array is grown before the old nodes are replaced. If
  // growing throws, the new nodes are freed and the table still has its old contents.
  Node *nnew = newnodevector(L, lsize);
  if (nasize > oldasize) {
    try {
      setarrayvector(L, t, nasize);
    } catch (...) {
      freenodes(L, nnew, lsize);
      throw;
    }
  }
  installnodes(L, t, nnew, lsize);
  if (nasize < oldasize) {
    // Slots that leave the array part move into the hash part.
    t->sizearray = nasize;
    // With sizearray already lowered, luaH_setnum no longer finds these slots and puts their keys
    // into the new nodes. The array memory keeps its old length until the loop is done.
    for (int i = nasize; i < oldasize; i++) {
      if (!ttisnil(&t->array[i])) setobjt2t(luaH_setnum(L, t, i + 1), &t->array[i]);
    }
    luaM_reallocvector(L, t->array, oldasize, nasize, TObject);
  }
  if (nold != G(L)->dummynode) {
    for (int i = twoto(oldlsize) - 1; i >= 0; i--) {
      Node *old = nold + i;
      // Entries with a nil value are dropped here, which is how removed keys give up their nodes.
      // Integer keys that now fit the array part land there.
      if (!ttisnil(gval(old))) setobjt2t(luaH_set(L, t, gkey(old)), gval(old));
    }
    freenodes(L, nold, oldlsize);
  }
}

void countint(const TObject *key, int *nums) {
  int k = arrayindex(key);
  // Key 7 gives log2(6) + 1 = 3, the bin for 5..8. Key 1 belongs in bin 0, which relies on
  // luaO_log2(0) being -1.
  if (k != 0) nums[luaO_log2(static_cast<unsigned>(k - 1)) + 1]++;
}

// Picks the array size: the largest n = 2^i with more than n/2 of the keys 1..n in use.
int computesizes(const int *nums, int *narray) {
  int a = 0, na = 0, n = 0;
  for (int i = 0, twotoi = 1; i <= MAXARRAYBITS; i++, twotoi *= 2) {
    a += nums[i];
    // For keys 1, 2, 3 and 5 the running totals 1, 2, 3, 4 meet the halves 0, 1, 2, 4. The last
    // test fails, so n is 4, na is 3 and key 5 goes to the hash part.
    if (a > twotoi / 2) {
      n = twotoi;
      na = a;
    }
  }
  *narray = n;
  return na;
}

void rehash(lua_State *L, Table *t, const TObject *extrakey) {
  int nums[MAXARRAYBITS + 1] = {0};
  int totaluse = 0;
  // Array part, by slices (2^(i-1), 2^i].
  for (int i = 0; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      nums[luaO_log2(static_cast<unsigned>(i)) + 1]++;
      totaluse++;
    }
  }
  if (!isdummy(L, t)) {
    for (int i = sizenode(t) - 1; i >= 0; i--) {
      Node *n = gnode(t, i);
      if (!ttisnil(gval(n))) {
        countint(gkey(n), nums);
        totaluse++;
      }
    }
  }
  // The key being inserted is not stored yet, so it is counted separately to make room for it in
  // one part or the other.
  countint(extrakey, nums);
  totaluse++;
  int narray;
  int na = computesizes(nums, &narray);
  resize(L, t, narray, totaluse - na);
}

Node *getfreepos(lua_State *L, Table *t) {
  if (isdummy(L, t)) return NULL;
  // The pointer only moves down until new nodes are installed. A node is free when its key is nil,
  // not merely its value, because a removed entry may still link a chain.
  while (t->firstfree > t->node) {
    t->firstfree--;
    if (ttisnil(gkey(t->firstfree))) return t->firstfree;
  }
  return NULL;
}

// Inserts a key that is not in the table. A colliding node that is not in its own main
// position is moved to a free slot so that the new key takes its main position.
TObject *newkey(lua_State *L, Table *t, const TObject *key) {
  Node *mp = luaH_mainposition(t, key);
  // The shared node has a nil value and would pass for a free position, so it is tested
  // separately. getfreepos then returns NULL and the rehash gives the table storage of its own.
  if (!ttisnil(gval(mp)) || isdummy(L, t)) {
    Node *n = getfreepos(L, t);
    if (n == NULL) {
      rehash(L, t, key);
      return luaH_set(L, t, key);
    }
    Node *othern = luaH_mainposition(t, gkey(mp));
    if (othern != mp) {
      while (gnext(othern) != mp) othern = gnext(othern);
      gnext(othern) = n;
      *n = *mp;
      // The copy in n took over the rest of the old chain, so mp now starts a new one.
      gnext(mp) = NULL;
      setnilvalue(gval(mp));
    } else {
      gnext(n) = gnext(mp);
      gnext(mp) = n;
      mp = n;
    }
  }
  setobj2t(gkey(mp), key);
  return gval(mp);
}

} // namespace

// Returns the slot for the caller to write; for a new key it holds nil until then. Nil and NaN
// keys are never found by the lookup, so checking them only after a miss is enough.
TObject *luaH_set(lua_State *L, Table *t, const TObject *key) {
  const TObject *p = luaH_get(t, key);
  // The flags cache which metamethods are absent, and the key being set may name one. luaH_setnum
  // leaves them alone because metamethod names are strings.
  t->flags = 0;
  if (p != &luaO_nilobject) return const_cast<TObject *>(p);
  if (ttisnil(key)) luaG_runerror(L, "table index is nil");
  if (ttisnumber(key) && std::isnan(nvalue(key))) luaG_runerror(L, "table index is NaN");
  return newkey(L, t, key);
}

TObject *luaH_setnum(lua_State *L, Table *t, int key) {
  const TObject *p = luaH_getnum(t, key);
  if (p != &luaO_nilobject) return const_cast<TObject *>(p);
  TObject k;
  setnvalue(&k, static_cast<lua_Number>(key));
  return newkey(L, t, &k);
}

Table *luaH_new(lua_State *L, int narray, int lnhash) {
  if (narray < 0) narray = 0;
  if (narray > MAXARRAYKEY || lnhash > MAXHBITS) luaG_runerror(L, "table overflow");
  Table *t = luaM_new(L, Table);
  luaC_link(L, valtogco(t), LUA_TTABLE);
  // Until the per-type tables exist (state creation) a table is its own metatable.
  const TObject *mt = typemeta(L, LUA_TTABLE);
  t->metatable = ttistable(mt) ? hvalue(mt) : ttistable(defaultmeta(L)) ? hvalue(defaultmeta(L)) : t;
  t->flags = static_cast<lu_byte>(~0);
  t->array = NULL;
  t->sizearray = 0;
  t->gclist = NULL;
  // The shared node and the empty array make the table valid before the allocations below, which
  // may throw when it is already linked to the collector.
  installnodes(L, t, G(L)->dummynode, -1);
  setarrayvector(L, t, narray);
  if (lnhash > 0) installnodes(L, t, newnodevector(L, lnhash), lnhash);
  return t;
}

void luaH_free(lua_State *L, Table *t) {
  freenodes(L, t->node, t->lsizenode);
  luaM_freearray(L, t->array, t->sizearray, TObject);
  luaM_freelem(L, t);
}

// Replaces key with the next key and writes its value to key + 1, so both stack slots must be
// available. At the end it returns 0 and leaves them unchanged.
int luaH_next(lua_State *L, Table *t, StkId key) {
  int i; // position of the key: 0..sizearray-1 array, then nodes
  if (ttisnil(key)) {
    i = -1;
  } else {
    int k = arrayindex(key);
    if (k != 0 && k <= t->sizearray) {
      i = k - 1;
    } else {
      // The lookup also finds a node whose value has become nil, so an entry can be cleared during
      // a traversal.
      const TObject *v = luaH_get(t, key);
      if (v == &luaO_nilobject) luaG_runerror(L, "invalid key for `next'");
      const Node *n = reinterpret_cast<const Node *>(reinterpret_cast<const char *>(v) - offsetof(Node, i_val));
      i = static_cast<int>(n - t->node) + t->sizearray;
    }
  }
  for (i++; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(key, static_cast<lua_Number>(i + 1));
      setobj2s(key + 1, &t->array[i]);
      return 1;
    }
  }
  if (!isdummy(L, t)) {
    // Turns the combined position into a node index. With sizearray 4 and the last key in node 2,
    // i was 6, is now 7, and the scan resumes at node 3.
    for (i -= t->sizearray; i < sizenode(t); i++) {
      if (!ttisnil(gval(gnode(t, i)))) {
        setobj2s(key, gkey(gnode(t, i)));
        setobj2s(key + 1, gval(gnode(t, i)));
        return 1;
      }
    }
  }
  return 0;
}
