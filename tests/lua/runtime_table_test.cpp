// Tables: main positions, array sizing on rehash, traversal order, key kinds, lua_maxn and key errors.
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "core/script/lua/lgc.h"
#include "core/script/lua/lobject.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "runtime_fixture.h"

namespace {

// Exercises the array and hash parts of tables, both through the internal luaH_ calls and through
// the stack interface. The numeric helpers work on a Table directly, so a test can compare its
// contents with its internal sizes. A table made by NewTable lives only as long as its stack slot,
// so a test pops it after the last use. Traversal tests follow the lua_next protocol of keeping
// the key and popping the value. Key errors are provoked in native functions run under lua_pcall,
// and a random test compares a table with a std::map.
class TableTest : public RuntimeTest {
 protected:
  Table *NewTable(int narray, int lnhash) {
    // The first size counts array slots, the second is a base-two logarithm: 3 asks for 8 nodes.
    Table *t = luaH_new(L, narray, lnhash);
    sethvalue(L->top, t); // anchored on the stack
    L->top++;
    return t;
  }
  void SetNum(Table *t, lua_Number k, lua_Number v) {
    TObject key;
    setnvalue(&key, k);
    // luaH_set returns the slot to write, creating the key if needed. Creating one may resize the
    // table, so slot pointers from earlier calls must not be kept.
    setnvalue(luaH_set(L, t, &key), v);
  }
  // A missing key gives a pointer to a nil value, not a null pointer, so callers test it with
  // ttisnil.
  const TObject *GetNum(Table *t, lua_Number k) {
    TObject key;
    setnvalue(&key, k);
    return luaH_get(t, &key);
  }
};

TEST_F(TableTest, MainPositions) {
  Table *t = NewTable(0, 3); // 8 nodes
  // Recomputes the number hash. Adding 1 turns 0.0 and -0.0 into the same bits, as equal keys
  // need. The two halves are then summed with wraparound and reduced by an odd divisor: (8 - 1) |
  // 1 = 7 here, and 1 for a single node, which avoids dividing by zero.
  auto numpos = [](double d, unsigned size) {
    double m = d + 1;
    lu_int32 a[2];
    std::memcpy(a, &m, sizeof a);
    return (a[0] + a[1]) % ((size - 1) | 1);
  };
  for (double d : {0.0, -0.0, 1.0, 2.5, -7.0, 1e300, 123456.0}) {
    TObject k;
    setnvalue(&k, d);
    EXPECT_EQ(luaH_mainposition(t, &k) - t->node, numpos(d, 8)) << d;
  }
  TString *s = luaS_newliteral(L, "key");
  TObject ks;
  setsvalue(&ks, s);
  // Strings are masked with size - 1, unlike numbers and pointers, which use the remainder.
  EXPECT_EQ(luaH_mainposition(t, &ks) - t->node, static_cast<long>(s->tsv.hash & 7));
  TObject kb;
  setbvalue(&kb, 1);
  EXPECT_EQ(luaH_mainposition(t, &kb) - t->node, 1);
  setbvalue(&kb, 0);
  EXPECT_EQ(luaH_mainposition(t, &kb) - t->node, 0);
  TObject kt;
  sethvalue(&kt, t);
  // Aligned addresses have equal low bits, so a mask would pile them onto few nodes; the remainder
  // by 7 spreads them.
  EXPECT_EQ(static_cast<std::uintptr_t>(luaH_mainposition(t, &kt) - t->node), reinterpret_cast<std::uintptr_t>(t) % 7);
}

TEST_F(TableTest, CollidingKeysAllStayReachable) {
  Table *t = NewTable(0, 0);
  // Many keys in a small table force collisions, moves out of foreign main positions and rehashes.
  for (int i = 0; i < 500; i++) SetNum(t, i * 0.5 + 1000, i);
  for (int i = 0; i < 500; i++) {
    const TObject *v = GetNum(t, i * 0.5 + 1000);
    ASSERT_TRUE(ttisnumber(v)) << i;
    EXPECT_EQ(nvalue(v), i);
  }
  // The even steps give the integers 1000 to 1249, but an array reaching 1249 would need 2048
  // slots with more than half in use, so they stay in the hash part.
  EXPECT_EQ(t->sizearray, 0);
  EXPECT_GE(sizenode(t), 500);
  EXPECT_TRUE(ttisnil(GetNum(t, 5)));
}

TEST_F(TableTest, RehashSizesTheArrayPart) {
  // The array takes the largest power of two n for which more than half of the slots 1 to n are
  // used. With keys 1 to 5, 5 > 4 gives 8; with 1 and 100, 128 slots would need more than 64 keys,
  // so the size stays 1. Zero, negative and fractional keys never count.
  struct Case {
    std::vector<double> keys;
    int sizearray;
  } cases[] = {
      {{1, 2, 3, 4}, 4},
      {{1, 2, 4}, 4},          // 3 of 4 in use
      {{1, 2, 3, 4, 5}, 8},    // 5 of 8
      {{1, 100}, 1},           // 100 is too sparse
      {{2.5, 3.5}, 0},         // not integers
      {{16777216, 16777217}, 0},
      {{-1, 0}, 0},
  };
  for (const Case &c : cases) {
    Table *t = NewTable(0, 0);
    for (double k : c.keys) SetNum(t, k, 1);
    // The last insertion may not have rehashed; a final rehash is forced by filling the free slots.
    for (double k : c.keys) EXPECT_TRUE(ttisnumber(GetNum(t, k))) << k;
    EXPECT_EQ(t->sizearray, c.sizearray) << c.keys.size();
    // Drops the anchor, after which the collector may free t.
    L->top--;
  }
  Table *big = NewTable(0, 0);
  for (int i = 1; i <= 100; i++) setnvalue(luaH_setnum(L, big, i), i);
  // Key 65 triggers the last growth: 65 is more than half of 128. The remaining keys fit without
  // another rehash.
  EXPECT_EQ(big->sizearray, 128);
  // An empty hash part points to the shared dummy node instead of owning one.
  EXPECT_EQ(big->node, G(L)->dummynode);
}

TEST_F(TableTest, NextVisitsArrayThenHash) {
  lua_newtable(L);
  for (int i = 1; i <= 3; i++) {
    lua_pushnumber(L, i * 10);
    lua_rawseti(L, 1, i);
  }
  lua_pushstring(L, "a");
  lua_pushnumber(L, 1);
  lua_rawset(L, 1);
  lua_pushboolean(L, 1);
  lua_pushnumber(L, 2);
  lua_rawset(L, 1);
  std::vector<std::string> order;
  std::set<std::string> hashkeys;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    // The key is checked by type and read with lua_tonumber. lua_tostring would turn a numeric key
    // into a string in place, and lua_next could no longer find it.
    if (lua_type(L, -2) == LUA_TNUMBER) {
      order.push_back(std::to_string(static_cast<int>(lua_tonumber(L, -2))));
    } else {
      order.push_back("h");
      hashkeys.insert(lua_type(L, -2) == LUA_TSTRING ? "a" : "true");
    }
    lua_pop(L, 1);
  }
  // The order within the hash part is unspecified, so those keys are recorded as "h" here and
  // identified through the set.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "h", "h"}));
  EXPECT_EQ(hashkeys, (std::set<std::string>{"a", "true"}));
  // The call that ends a traversal pops the key and pushes nothing.
  EXPECT_EQ(lua_gettop(L), 1);
  // An empty table ends at once.
  lua_newtable(L);
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, -2), 0);
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(TableTest, NarrowAndWideKeysAreDistinct) {
  lua_newtable(L);
  lua_pushstring(L, "k");
  lua_pushnumber(L, 1);
  lua_rawset(L, 1);
  PushW("k");
  lua_pushnumber(L, 2);
  lua_rawset(L, 1);
  lua_pushstring(L, "k");
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  PushW("k");
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 2);
  lua_pushstring(L, "k");
  PushW("k");
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  // The first stack slot, the same table as index 1.
  Table *t = hvalue(L->base);
  EXPECT_EQ(nvalue(luaH_getstr(t, luaS_newliteral(L, "k"))), 1);
  const lua_WChar wk[] = {'k'};
  EXPECT_EQ(nvalue(luaH_getwstr(t, luaS_newlwstr(L, wk, 1))), 2);
}

TEST_F(TableTest, DeletedEntriesKeepTraversalWorking) {
  lua_newtable(L);
  for (int i = 0; i < 20; i++) {
    lua_pushfstring(L, "k%d", i);
    lua_pushnumber(L, i);
    lua_rawset(L, 1);
  }
  // Clearing every value during the traversal is allowed.
  int seen = 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pop(L, 1);
    // rawset consumes a key and a value, so it gets a copy and the original key stays for the next
    // lua_next.
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, 1);
    seen++;
  }
  EXPECT_EQ(seen, 20);
  lua_pushnil(L);
  // Entries with nil values are skipped, even where their keys still occupy nodes.
  EXPECT_EQ(lua_next(L, 1), 0);
}

TEST_F(TableTest, MaxnFollowsFieldNThenLargestNumericKey) {
  // {1, 2, nil, 4}
  lua_newtable(L);
  for (int i : {1, 2, 4}) {
    lua_pushnumber(L, i);
    lua_rawseti(L, -2, i);
  }
  // There is no field n, so the largest numeric key counts and the gap at 3 does not matter.
  EXPECT_EQ(lua_maxn(L, -1), 4);
  // {n = 7}
  lua_newtable(L);
  lua_pushnumber(L, 7);
  // With the value on top, gettop - 1 is the absolute index of the table below it.
  RawSetField(lua_gettop(L) - 1, "n");
  EXPECT_EQ(lua_maxn(L, -1), 7);
  // {[2.5] = true}
  lua_newtable(L);
  lua_pushnumber(L, 2.5);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  // The fractional key 2.5 is truncated to an int.
  EXPECT_EQ(lua_maxn(L, -1), 2);
  lua_newtable(L);
  EXPECT_EQ(lua_maxn(L, -1), 0);
  // n = -3.7 truncates toward zero; a huge n saturates.
  lua_newtable(L);
  lua_pushnumber(L, -3.7);
  RawSetField(lua_gettop(L) - 1, "n");
  EXPECT_EQ(lua_maxn(L, -1), -3);
  lua_pushnumber(L, 1e300);
  RawSetField(lua_gettop(L) - 1, "n");
  EXPECT_EQ(lua_maxn(L, -1), INT_MAX);
  lua_pushnumber(L, 5);
  EXPECT_EQ(lua_maxn(L, -1), 0); // not a table
}

// Random stores, deletions and traversals checked against a map; keys mix array-range
// integers, sparse and fractional numbers, narrow and wide strings.
TEST_F(TableTest, RandomOperationsMatchAModel) {
  // The fixed seed repeats the same sequence on every run, so a failing step can be reproduced.
  std::mt19937 rng(12345);
  std::map<std::string, double> model; // key text -> value
  lua_newtable(L);
  // Pushes a key and returns its name in the model. The prefix keeps the kinds apart: narrow "s7"
  // and wide "w7" must never share a model entry.
  auto pushkey = [&](int kind, int n) -> std::string {
    switch (kind) {
      // Folds n into 1 to 64, for example 70 to 7, so that these keys become dense enough for the
      // array part.
      case 0: lua_pushnumber(L, n % 64 + 1); return "i" + std::to_string(n % 64 + 1);
      case 1: lua_pushnumber(L, n * 1000 + 0.5); return "f" + std::to_string(n);
      case 2: lua_pushfstring(L, "s%d", n); return "s" + std::to_string(n);
      default: {
        std::string t = "w" + std::to_string(n);
        PushW(t.c_str());
        return t;
      }
    }
  };
  for (int step = 0; step < 3000; step++) {
    int kind = static_cast<int>(rng() % 4);
    int n = static_cast<int>(rng() % 200);
    int op = static_cast<int>(rng() % 10);
    if (op < 6) { // store
      std::string k = pushkey(kind, n);
      lua_pushnumber(L, step);
      lua_rawset(L, 1);
      model[k] = step;
    } else if (op < 8) { // delete
      std::string k = pushkey(kind, n);
      // Storing nil is the deletion; it is also allowed for a key that was never stored.
      lua_pushnil(L);
      lua_rawset(L, 1);
      model.erase(k);
    } else if (op < 9) { // read
      std::string k = pushkey(kind, n);
      lua_rawget(L, 1);
      auto it = model.find(k);
      if (it == model.end()) {
        EXPECT_TRUE(lua_isnil(L, -1)) << k;
      } else {
        EXPECT_EQ(lua_tonumber(L, -1), it->second) << k;
      }
      lua_pop(L, 1);
    } else { // full traversal sees every live entry exactly once
      size_t count = 0;
      double sum = 0;
      lua_pushnil(L);
      while (lua_next(L, 1)) {
        count++;
        sum += lua_tonumber(L, -1);
        lua_pop(L, 1);
      }
      double want = 0;
      for (auto &kv : model) want += kv.second;
      ASSERT_EQ(count, model.size()) << step;
      // The values are small integers, so the sums are exact in any order and can be compared
      // directly.
      EXPECT_EQ(sum, want);
    }
    // Every operation has to leave just the table, otherwise index 1 and the relative indices
    // would drift apart unnoticed.
    ASSERT_EQ(lua_gettop(L), 1);
  }
}

int RawSetNilKey(lua_State *L) {
  lua_newtable(L);
  lua_pushnil(L);
  lua_pushnumber(L, 1);
  lua_rawset(L, -3);
  return 0;
}

// NaN is not equal to itself, so an entry stored under it could never be found again.
int RawSetNaNKey(lua_State *L) {
  lua_newtable(L);
  lua_pushnumber(L, std::nan(""));
  lua_pushnumber(L, 1);
  lua_rawset(L, -3);
  return 0;
}

int NextWithForeignKey(lua_State *L) {
  lua_newtable(L);
  lua_pushstring(L, "absent");
  lua_next(L, -2);
  return 0;
}

int HugeTableHint(lua_State *L) {
  // The second size is an exponent, so this asks for 2^40 nodes.
  luaH_new(L, 0, 40);
  return 0;
}

TEST_F(TableTest, KeyErrorsAreRuntimeErrors) {
  struct Case {
    lua_CFunction f;
    const char *message;
  } cases[] = {{RawSetNilKey, "table index is nil"},
               {RawSetNaNKey, "table index is NaN"},
               {NextWithForeignKey, "invalid key for `next'"},
               {HugeTableHint, "table overflow"}};
  for (const Case &c : cases) {
    lua_pushcfunction(L, c.f);
    // The protected call turns the raised error into a status and leaves the message on the stack.
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(ToStr(-1), c.message);
    lua_pop(L, 1);
  }
  EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace
