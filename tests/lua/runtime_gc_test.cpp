// Collector: weak tables, finalisers, closing a state, roots that no script references.
#include "core/script/lua/lgc.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "runtime_fixture.h"

namespace {

class GcTest : public RuntimeTest {
 protected:
  // Pushes a new table whose metatable has __mode = mode.
  void PushWeakTable(const char *mode) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, mode);
    RawSetField(lua_gettop(L) - 1, "__mode");
    lua_setmetatable(L, -2);
  }
  int CountEntries(int idx) {
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      lua_pop(L, 1);
      n++;
    }
    return n;
  }
  bool OnGeneralList(const void *p) {
    for (GCObject *o = G(L)->rootgc; o; o = o->gch.next)
      if (static_cast<const void *>(o) == p) return true;
    return false;
  }
};

TEST_F(GcTest, WeakKeysDropUnreachableObjectsButKeepStrings) {
  PushWeakTable("k"); // 1
  lua_newtable(L);    // 2: a key kept alive on the stack
  lua_pushvalue(L, 2);
  lua_pushnumber(L, 1);
  lua_rawset(L, 1);
  lua_newtable(L); // an unreachable key
  lua_pushnumber(L, 2);
  lua_rawset(L, 1);
  PushW("wide");
  lua_pushnumber(L, 3);
  lua_rawset(L, 1);
  lua_pushstring(L, "narrow");
  lua_pushnumber(L, 4);
  lua_rawset(L, 1);
  lua_pushnumber(L, 5); // numbers are never collected
  lua_pushnumber(L, 5);
  lua_rawset(L, 1);
  luaC_collectgarbage(L);
  EXPECT_EQ(CountEntries(1), 4);
  PushW("wide");
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 3);
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 1);
}

TEST_F(GcTest, WeakValuesClearCollectedObjects) {
  PushWeakTable("v"); // 1
  lua_newtable(L);    // 2: reachable value
  lua_pushvalue(L, 2);
  lua_rawseti(L, 1, 1);
  lua_newtable(L);
  lua_rawseti(L, 1, 2); // unreachable value in the array part
  lua_pushstring(L, "x");
  lua_newtable(L);
  lua_rawset(L, 1); // unreachable value in the hash part
  PushW("s");
  lua_rawseti(L, 1, 3);
  luaC_collectgarbage(L);
  lua_rawgeti(L, 1, 1);
  EXPECT_TRUE(lua_rawequal(L, -1, 2));
  lua_rawgeti(L, 1, 2);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_rawgeti(L, 1, 3);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  lua_pushstring(L, "x");
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
}

int finalised = 0;

int CountingGc(lua_State *L) {
  finalised++;
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_type(L, 1), LUA_TUSERDATA);
  return 0;
}

// Stores its userdata in the registry: the object comes back to life.
int ResurrectingGc(lua_State *L) {
  finalised++;
  lua_pushstring(L, "saved");
  lua_pushvalue(L, 1);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

void PushUserdataWithGc(lua_State *L, lua_CFunction gc) {
  lua_newuserdata(L, 16);
  lua_newtable(L);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, gc);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
}

TEST_F(GcTest, FinaliserRunsOnceForUnreachableUserdata) {
  finalised = 0;
  PushUserdataWithGc(L, CountingGc);
  luaC_collectgarbage(L);
  EXPECT_EQ(finalised, 0); // still on the stack
  lua_pop(L, 1);
  luaC_collectgarbage(L);
  EXPECT_EQ(finalised, 1);
  luaC_collectgarbage(L);
  EXPECT_EQ(finalised, 1);
}

TEST_F(GcTest, ResurrectedUserdataSurvivesAndIsNotFinalisedAgain) {
  finalised = 0;
  PushUserdataWithGc(L, ResurrectingGc);
  void *block = lua_touserdata(L, -1);
  lua_pop(L, 1);
  luaC_collectgarbage(L);
  EXPECT_EQ(finalised, 1);
  lua_pushstring(L, "saved");
  lua_rawget(L, LUA_REGISTRYINDEX);
  EXPECT_EQ(lua_touserdata(L, -1), block);
  lua_pop(L, 1);
  luaC_collectgarbage(L);
  luaC_collectgarbage(L);
  EXPECT_EQ(finalised, 1);
  // Dropping it again frees it without a second call.
  lua_pushstring(L, "saved");
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  luaC_collectgarbage(L);
  EXPECT_EQ(finalised, 1);
}

TEST_F(GcTest, WeakValueToFinalisedUserdataIsCleared) {
  finalised = 0;
  PushWeakTable("v"); // 1
  PushUserdataWithGc(L, CountingGc);
  lua_rawseti(L, 1, 1);
  luaC_collectgarbage(L);
  EXPECT_EQ(finalised, 1);
  lua_rawgeti(L, 1, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(GcTest, TypeDefaultsSurviveWithoutReferences) {
  lua_gettypemetatable(L, LUA_TNUMBER);
  lua_pushnumber(L, 99);
  RawSetField(1, "marker");
  lua_settop(L, 0);
  for (int i = 0; i < 3; i++) luaC_collectgarbage(L);
  lua_gettypemetatable(L, LUA_TNUMBER);
  lua_pushstring(L, "marker");
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 99);
}

TEST_F(GcTest, UnreachableWeakTableIsFreed) {
  PushWeakTable("kv");
  const void *t = lua_topointer(L, -1);
  luaC_collectgarbage(L);
  EXPECT_TRUE(OnGeneralList(t));
  lua_pop(L, 1);
  luaC_collectgarbage(L);
  EXPECT_FALSE(OnGeneralList(t));
}

TEST_F(GcTest, ThresholdIsTwiceTheLiveBytes) {
  lua_settop(L, 0);
  lua_setgcthreshold(L, 0); // collects at once
  EXPECT_EQ(G(L)->GCthreshold, 2 * G(L)->nblocks);
  EXPECT_EQ(lua_getgcthreshold(L), static_cast<int>(G(L)->GCthreshold >> 10));
  EXPECT_EQ(lua_getgccount(L), static_cast<int>(G(L)->nblocks >> 10));
}

TEST_F(GcTest, ClosuresKeepUpvaluesAndCyclesAreCollected) {
  // A cycle of tables through a native closure's upvalue, unreachable as a whole.
  lua_newtable(L);
  const void *t = lua_topointer(L, -1);
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, [](lua_State *) { return 0; }, 1);
  lua_pushstring(L, "f");
  lua_insert(L, -2);
  lua_rawset(L, 1);
  luaC_collectgarbage(L);
  EXPECT_TRUE(OnGeneralList(t));
  lua_settop(L, 0);
  luaC_collectgarbage(L);
  EXPECT_FALSE(OnGeneralList(t));
}

int closeorder = 0;
int ErrorGc(lua_State *L) {
  closeorder++;
  lua_pushstring(L, "boom");
  lua_error(L);
  return 0;
}

TEST(RuntimeClose, RunsEveryPendingFinaliserEvenWhenOneFails) {
  lua_State *L = lua_open();
  finalised = 0;
  closeorder = 0;
  for (int i = 0; i < 3; i++) PushUserdataWithGc(L, CountingGc);
  PushUserdataWithGc(L, ErrorGc);
  for (int i = 0; i < 3; i++) PushUserdataWithGc(L, CountingGc);
  lua_close(L);
  EXPECT_EQ(finalised, 6);
  EXPECT_EQ(closeorder, 1);
}

// Finalisers that allocate and force a collection of their own; the second and third also fail.
// A finaliser that does not fail must also run to its end: another's error may not unwind it.
int nestedruns[4];
int nestedends[4];
template <int N>
int NestingGc(lua_State *L) {
  nestedruns[N]++;
  lua_newtable(L);
  lua_setgcthreshold(L, 0); // a collection inside the finaliser
  if (N == 1 || N == 2) {
    lua_pushstring(L, "boom");
    lua_error(L);
  }
  nestedends[N]++;
  return 0;
}

void ExpectEveryFinaliserRanOnce() {
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(nestedruns[i], 1) << i;
    EXPECT_EQ(nestedends[i], (i == 1 || i == 2) ? 0 : 1) << i;
  }
}

void PushNestingFinalisers(lua_State *L) {
  for (int &n : nestedruns) n = 0;
  for (int &n : nestedends) n = 0;
  PushUserdataWithGc(L, NestingGc<0>);
  PushUserdataWithGc(L, NestingGc<1>);
  PushUserdataWithGc(L, NestingGc<2>);
  PushUserdataWithGc(L, NestingGc<3>);
}

TEST(RuntimeClose, EveryFinaliserRunsOnceWhenOthersNestCollectionsAndFail) {
  lua_State *L = lua_open();
  PushNestingFinalisers(L);
  lua_close(L);
  ExpectEveryFinaliserRanOnce();
}

TEST_F(GcTest, FailingFinalisersDoNotStopThePendingOnesAndTheErrorStillArrives) {
  // Kept in the registry until the protected call drops them: under collector stress any
  // allocation collects, and an unprotected failing finaliser would panic.
  lua_pushstring(L, "keep");
  lua_newtable(L);
  PushNestingFinalisers(L);
  for (int i = 4; i >= 1; i--) lua_rawseti(L, -1 - i, i);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pushcfunction(L, [](lua_State *S) {
    lua_pushstring(S, "keep");
    lua_pushnil(S);
    lua_rawset(S, LUA_REGISTRYINDEX);
    lua_setgcthreshold(S, 0);
    return 0;
  });
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "boom");
  ExpectEveryFinaliserRanOnce();
  lua_settop(L, 0);
  luaC_collectgarbage(L);
  ExpectEveryFinaliserRanOnce();
}

TEST(RuntimeClose, FreesEverythingIncludingFixedStrings) {
  lua_State *L = lua_open();
  lua_State *co = lua_newthread(L);
  lua_pushstring(co, "on the coroutine");
  lua_newtable(L);
  lua_pushboxedpointer(L, nullptr);
  lua_close(L); // AddressSanitizer's leak check would report anything left
  SUCCEED();
}

} // namespace
