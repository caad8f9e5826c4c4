// Per-type metatables: defaults reported for every value, replacing them, and metamethod lookup by type.
#include "core/script/lua/lgc.h"
#include "core/script/lua/lstring.h"
#include "core/script/lua/ltable.h"
#include "core/script/lua/ltm.h"
#include "runtime_fixture.h"

namespace {

TEST_F(RuntimeTest, EveryValueButNilReportsItsTypeDefault) {
  lua_newtable(L);
  ASSERT_EQ(lua_getmetatable(L, -1), 1);
  ASSERT_EQ(lua_type(L, -1), LUA_TTABLE);
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, -2), 0); // the default is empty
  lua_gettypemetatable(L, LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);

  lua_pushnil(L);
  EXPECT_EQ(lua_getmetatable(L, -1), 0);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_getmetatable(L, 5), 0); // no value

  // Each tag 1..10 has its own default, all sharing one default table as metatable.
  lua_settop(L, 0);
  lua_gettypemetatable(L, LUA_TNUMBER);
  ASSERT_EQ(lua_getmetatable(L, -1), 1);
  ASSERT_EQ(lua_getmetatable(L, -1), 1);
  EXPECT_TRUE(lua_rawequal(L, -1, -2)); // the shared default is its own metatable
  for (int tag = 1; tag <= 10; tag++) {
    lua_gettypemetatable(L, tag);
    ASSERT_EQ(lua_type(L, -1), LUA_TTABLE) << tag;
    ASSERT_EQ(lua_getmetatable(L, -1), 1);
    EXPECT_TRUE(lua_rawequal(L, -1, 3)) << tag;
    lua_pop(L, 2);
  }
  lua_settop(L, 0);
  lua_gettypemetatable(L, LUA_TNUMBER);
  lua_gettypemetatable(L, LUA_TSTRING);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  lua_pushnumber(L, 3);
  ASSERT_EQ(lua_getmetatable(L, -1), 1);
  EXPECT_TRUE(lua_rawequal(L, -1, 1));
}

TEST_F(RuntimeTest, ReplacingATypeDefaultAffectsOnlyLaterTables) {
  lua_newtable(L); // 1: before
  lua_newtable(L); // 2: the new default
  lua_pushvalue(L, 2);
  lua_settypemetatable(L, LUA_TTABLE);
  EXPECT_EQ(lua_gettop(L), 2);
  lua_newtable(L); // 3: after
  ASSERT_TRUE(lua_getmetatable(L, 3));
  EXPECT_TRUE(lua_rawequal(L, -1, 2));
  lua_pop(L, 1);
  ASSERT_TRUE(lua_getmetatable(L, 1));
  EXPECT_FALSE(lua_rawequal(L, -1, 2));
  lua_pop(L, 1);
  // Only a table can become a default; tag 0 has none.
  lua_pushnumber(L, 1);
  lua_settypemetatable(L, LUA_TTABLE);
  lua_gettypemetatable(L, LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(L, -1, 2));
  lua_pop(L, 1);
  lua_newtable(L);
  lua_settypemetatable(L, LUA_TNIL);
  lua_pushnil(L);
  EXPECT_EQ(lua_getmetatable(L, -1), 0);
  EXPECT_EQ(lua_gettop(L), 4);
}

TEST_F(RuntimeTest, SetMetatableRules) {
  lua_newtable(L); // 1
  lua_newtable(L); // 2: a metatable
  lua_pushvalue(L, 2);
  EXPECT_EQ(lua_setmetatable(L, 1), 1);
  ASSERT_TRUE(lua_getmetatable(L, 1));
  EXPECT_TRUE(lua_rawequal(L, -1, 2));
  lua_pop(L, 1);
  // nil sets the shared default table.
  lua_pushnil(L);
  EXPECT_EQ(lua_setmetatable(L, 1), 1);
  ASSERT_TRUE(lua_getmetatable(L, 1));
  lua_gettypemetatable(L, LUA_TNUMBER);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  EXPECT_TRUE(lua_rawequal(L, -1, -3));
  lua_settop(L, 2);
  // Other values are refused and the top is popped anyway.
  lua_pushnumber(L, 1);
  lua_pushvalue(L, 2);
  EXPECT_EQ(lua_setmetatable(L, 3), 0);
  EXPECT_EQ(lua_gettop(L), 3);
  void *u = lua_newuserdata(L, 4);
  (void)u;
  lua_pushvalue(L, 2);
  EXPECT_EQ(lua_setmetatable(L, 4), 1);
  ASSERT_TRUE(lua_getmetatable(L, 4));
  EXPECT_TRUE(lua_rawequal(L, -1, 2));
}

TEST_F(RuntimeTest, MetamethodLookupByType) {
  // A table or userdata answers with the raw entry of its metatable.
  lua_newtable(L); // 1
  lua_newtable(L); // 2: metatable
  lua_pushcfunction(L, [](lua_State *) { return 0; });
  RawSetField(2, "__add");
  lua_pushvalue(L, 2);
  lua_setmetatable(L, 1);
  const TObject *tm = luaT_gettmbyobj(L, L->base, TM_ADD);
  EXPECT_TRUE(ttisfunction(tm));
  EXPECT_TRUE(ttisnil(luaT_gettmbyobj(L, L->base, TM_SUB)));
  // Any other type answers with its per-type value itself, whatever the event.
  lua_pushnumber(L, 1); // 3
  for (TMS e : {TM_INDEX, TM_ADD, TM_CALL, TM_LT}) {
    const TObject *ntm = luaT_gettmbyobj(L, L->base + 2, e);
    EXPECT_EQ(ntm, typemeta(L, LUA_TNUMBER));
  }
  lua_pushnil(L);
  EXPECT_TRUE(ttisnil(luaT_gettmbyobj(L, L->top - 1, TM_INDEX)));
}

TEST_F(RuntimeTest, AbsentMetamethodsAreCachedUntilTheMetatableChanges) {
  lua_newtable(L);
  Table *mt = hvalue(L->top - 1);
  mt->flags = 0;
  EXPECT_EQ(fasttm(L, mt, TM_INDEX), nullptr);
  EXPECT_TRUE(mt->flags & (1u << TM_INDEX));
  EXPECT_EQ(fasttm(L, mt, TM_ADD), nullptr);
  EXPECT_FALSE(mt->flags & (1u << TM_ADD)); // only the first five events are cached
  lua_pushnumber(L, 1);
  RawSetField(1, "__index");
  EXPECT_EQ(mt->flags, 0);
  const TObject *tm = fasttm(L, mt, TM_INDEX);
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(nvalue(tm), 1);
}

TEST_F(RuntimeTest, CallThroughCallMetamethod) {
  lua_newtable(L); // 1: callable table
  lua_newtable(L); // 2: its metatable
  lua_pushcfunction(L, [](lua_State *L) {
    // Receives the table itself and then the arguments.
    lua_pushnumber(L, lua_gettop(L));
    lua_pushboolean(L, lua_istable(L, 1));
    return 2;
  });
  RawSetField(2, "__call");
  lua_setmetatable(L, 1);
  lua_pushvalue(L, 1);
  lua_pushnumber(L, 10);
  lua_pushnumber(L, 20);
  ASSERT_EQ(lua_pcall(L, 2, 2, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -2), 3);
  EXPECT_TRUE(lua_toboolean(L, -1));
}

TEST_F(RuntimeTest, EventNamesAreFixed) {
  const char *names[] = {"__index", "__newindex", "__gc", "__mode", "__eq", "__add", "__sub", "__mul",
                         "__div",   "__pow",      "__unm", "__lt",  "__le", "__concat", "__call"};
  for (int i = 0; i < TM_N; i++) {
    EXPECT_STREQ(getstr(G(L)->tmname[i]), names[i]);
    EXPECT_TRUE(G(L)->tmname[i]->tsv.marked & (1 << FIXEDBIT));
  }
  luaC_collectgarbage(L);
  EXPECT_EQ(luaS_new(L, "__index"), G(L)->tmname[TM_INDEX]);
}

} // namespace
