// Handles on script values (plain, tables, functions, threads) and the compiled-chunk asset.
#include <cstring>

#include "core/script/scriptbind.h"
#include "core/script/tluafunction.h"
#include "core/script/tluatable.h"
#include "core/script/tluathread.h"
#include "core/script/tscriptcode.h"
#include "script_fixture.h"

namespace {

// Exercises the handle classes against a live interpreter. A value is pushed on the Lua stack, the
// handle's constructor takes it off and keeps it alive, and later reads go through the handle.
// Stack depth is checked along the way, since a leftover value would shift whatever the caller
// pushes next. The last tests use the plain script fixture to load compiled chunks as shared
// assets.
class HandleTest : public ScriptTest {
 protected:
  // A handle on the value of a script expression.
  std::unique_ptr<TLuaTable> Table(const char* expression)
  {
    // Asks for one result, which stays on the stack for the TLuaTable constructor to take.
    host.DoLuaString(TString("return ") + expression, -1, 1);
    return std::make_unique<TLuaTable>(L);
  }

  TScript host;
  lua_State* L = host.GetState();
};

} // namespace

TEST_F(HandleTest, TypedReads)
{
  auto t = Table("setmetatable({s = 'text', n = 4, inner = {}, [2] = 'two', [3] = 7, color = 1,"
                 " [5] = {0.5}, [6] = {0.1, 0.2, 0.3, 0.4}}, {__index = {inherited = 9}})");
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(t->GetNumberField("inherited", 0), 9); // through "__index"
  EXPECT_EQ(t->GetNumberField("n", 0), 4);
  // The key exists but holds non-numeric text, so the result is 0. The default of 3 is only for
  // missing keys.
  EXPECT_EQ(t->GetNumberField("s", 3), 0);         // does not convert
  EXPECT_EQ(t->GetNumberField("missing", 3), 3);
  EXPECT_EQ(t->GetStringField("s", "d"), TString("text"));
  // Text reads are more lenient than number reads: a number is returned in its written form.
  EXPECT_EQ(t->GetStringField("n", "d"), TString("4"));
  EXPECT_EQ(t->GetStringField("inner", "d"), TString("")); // a table: empty, not the default
  EXPECT_EQ(t->GetStringField("missing", "d"), TString("d"));
  EXPECT_EQ(t->GetStringAt(2, "d"), TString("two"));
  EXPECT_EQ(t->GetNumberAt(3, 0), 7);
  EXPECT_EQ(t->GetTableAt(2), nullptr);
  EXPECT_NE(t->GetTableAt(5), nullptr);

  const TVec4 white(1, 1, 1, 1);
  // The list has only one component, so x is 0.5 and the others come from the default colour.
  const TVec4 partial = t->GetColorAt(5, white);
  EXPECT_FLOAT_EQ(partial.x, 0.5f);
  EXPECT_FLOAT_EQ(partial.y, 1.f);
  EXPECT_FLOAT_EQ(partial.w, 1.f);
  const TVec4 full = t->GetColorAt(6, white);
  EXPECT_FLOAT_EQ(full.w, 0.4f);
  EXPECT_FLOAT_EQ(t->GetColorAt(3, white).x, 1.f); // not a table: the default

  // On success the value is left on the stack for the caller to remove. On failure, as with index
  // 99 below, nothing is pushed.
  EXPECT_TRUE(t->PushField("s"));
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
  EXPECT_FALSE(t->PushAt(99));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HandleTest, ErroringIndexReadsAsMissingAndIsLogged)
{
  // Even a plain read can run script code through "__index". The error must be caught inside the
  // read, which then gives the default and leaves the stack level.
  auto t = Table("setmetatable({}, {__index = function() error('index broke') end})");
  EXPECT_EQ(t->GetNumberField("x", 7), 7);
  EXPECT_EQ(t->GetStringAt(1, "d"), TString("d"));
  EXPECT_TRUE(Logged("index broke"));
  EXPECT_EQ(lua_gettop(L), 0);

  // A handle on nil (a nil table argument) reads as empty without complaint.
  log.Clear();
  auto none = Table("nil");
  EXPECT_EQ(none->GetNumberField("x", 3), 3);
  EXPECT_EQ(none->GetTableAt(1), nullptr);
  std::unique_ptr<TLuaObjectWrapper> key;
  EXPECT_EQ(none->Next(key), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HandleTest, NextVisitsEveryEntryAndLeavesNoKey)
{
  // A null key starts the walk. Each call replaces it with the key of the returned entry, and it
  // is null again at the end, so the same variable can start another walk.
  std::unique_ptr<TLuaObjectWrapper> key;
  EXPECT_EQ(Table("{}")->Next(key), nullptr);
  EXPECT_EQ(key, nullptr);

  auto t = Table("{10, 20, x = 30}");
  double sum = 0;
  int count = 0;
  while (std::unique_ptr<TLuaObjectWrapper> value = t->Next(key)) {
    ASSERT_NE(key, nullptr);
    // Pushes the value for the caller, who has to pop it. Without the pop below, the stack would
    // grow by one per entry.
    value->PushObject();
    sum += lua_tonumber(L, -1);
    lua_pop(L, 1);
    ++count;
  }
  EXPECT_EQ(count, 3);
  // The array part and the named entry are both visited: 10 + 20 + 30.
  EXPECT_EQ(sum, 60);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HandleTest, HandleKeepsValueThroughCollectionsAndReleasesIt)
{
  // The weak table shows whether the value is still alive without keeping it alive itself.
  host.DoLuaString("keep = {v = 42}; weak = setmetatable({}, {__mode = 'v'}); weak[1] = keep");
  auto t = Table("keep");
  // From here the handle holds the only strong reference, so surviving the collection is its
  // doing.
  host.DoLuaString("keep = nil");
  Collect(L);
  EXPECT_EQ(Eval(host, "type(weak[1])"), "table");
  EXPECT_EQ(t->GetNumberField("v", 0), 42);
  // With the handle gone nothing strong is left, and the next collection clears the weak entry.
  t.reset();
  Collect(L);
  EXPECT_EQ(Eval(host, "type(weak[1])"), "nil");
}

TEST_F(HandleTest, CallWithAlert)
{
  // Stands for values a caller already has on the stack. Every call below must leave it in place.
  lua_pushliteral(L, "keep me");
  const int saved = lua_gettop(L);

  host.DoLuaString("function f() calls = (calls or 0) + 1; return 'r' end;"
                   "function failing() error('in callback') end");
  lua_pushnumber(L, 5);
  // The constructor accepts any value and takes it off the stack. That it is not a function shows
  // only when it is called, as -1 with nothing pushed.
  TLuaFunction notFunction(L);
  EXPECT_EQ(notFunction.CallWithAlert(), -1);
  EXPECT_EQ(lua_gettop(L), saved);

  // (A chunk returning a function would start it as the host's coroutine.)
  lua_pushliteral(L, "f");
  lua_gettable(L, LUA_GLOBALSINDEX);
  TLuaFunction f(L);
  EXPECT_EQ(f.CallWithAlert(), 0);
  // A successful call leaves two values, the alert function below the result, which the caller has
  // to drop by restoring the saved depth.
  EXPECT_EQ(lua_gettop(L), saved + 2);
  EXPECT_STREQ(lua_tostring(L, -1), "r");
  EXPECT_TRUE(lua_isfunction(L, -2)); // the copy of "_ALERT"
  lua_settop(L, saved);
  EXPECT_STREQ(lua_tostring(L, saved), "keep me"); // the caller's values are where they were

  lua_pushliteral(L, "failing");
  lua_gettable(L, LUA_GLOBALSINDEX);
  TLuaFunction failing(L);
  EXPECT_NE(failing.CallWithAlert(), 0);
  EXPECT_TRUE(Logged("Lua error: "));
  EXPECT_TRUE(Logged("in callback"));
  // Restores the depth without relying on how many values a failed call leaves behind.
  lua_settop(L, saved);
  EXPECT_STREQ(lua_tostring(L, saved), "keep me");
}

TEST_F(HandleTest, ThreadRecordKeepsCoroutineUntilDeleted)
{
  // Yields at once and records its tag only when resumed, so ran shows which coroutines went on.
  host.DoLuaString("function parked(tag) coroutine.yield(); ran = (ran or '') .. tag end");
  auto park = [](lua_State* T, const char* tag) {
    lua_pushliteral(T, "parked");
    lua_gettable(T, LUA_GLOBALSINDEX);
    lua_pushstring(T, tag);
    // The function and its argument go on the thread's own stack. This Lua returns 0 for a yield
    // as well as for a normal finish.
    return lua_resume(T, 1);
  };
  auto kept = std::make_unique<TLuaThread>(L);
  auto dropped = std::make_unique<TLuaThread>(L);
  ASSERT_NE(kept->GetThread(), nullptr);
  ASSERT_NE(dropped->GetThread(), nullptr);
  EXPECT_EQ(park(kept->GetThread(), "k"), 0);
  EXPECT_EQ(park(dropped->GetThread(), "d"), 0);

  dropped.reset();
  // Only the coroutine whose record was deleted may go. The other is reachable from no script
  // variable and depends on its record.
  Collect(L);
  EXPECT_EQ(lua_resume(kept->GetThread(), 0), 0); // survived the collection
  EXPECT_EQ(Eval(host, "ran"), "k");               // the dropped one never ran on
  kept.reset();
  Collect(L);
}

TEST_F(ScriptTest, ScriptCodeLoadCachesAndKeepsZeroBytes)
{
  AddFile("scripts/code.lua", "value = 'compiled'\n");
  TString error;
  // The returned pointer is kept so that the asset stays loaded and the second Load can return the
  // same object.
  auto first = TScriptCode::Load("scripts/code.lua", "", &error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(error, TString(""));
  EXPECT_EQ(TScriptCode::Load("scripts/code.lua", "", nullptr), first); // held: not compiled again
  EXPECT_TRUE(first->IsKindOf(&TScriptCode::ClassId));
  EXPECT_TRUE(first->IsKindOf(&TAsset::ClassId));
  EXPECT_STREQ(first->GetClassName(), "TScriptCode");
  EXPECT_EQ(TScriptCode::FromAsset(first.get()), first);
  EXPECT_EQ(TScriptCode::FromAsset(nullptr), nullptr);

  const std::vector<char> bytes = TScriptCode::GetCode(first);
  EXPECT_EQ(static_cast<int>(bytes.size()), first->GetSize());
  EXPECT_NE(std::memchr(bytes.data(), 0, bytes.size()), nullptr); // a chunk holds zero bytes

  // The length is passed explicitly because measuring the text would stop at the zero byte and
  // give 1.
  TScriptCode raw("a\0b", 3);
  EXPECT_EQ(raw.GetSize(), 3);

  TScript host;
  ASSERT_TRUE(host.RunScript("scripts/code.lua"));
  EXPECT_EQ(Eval(host, "value"), "compiled");
}

TEST_F(ScriptTest, ScriptCodeLoadFailures)
{
  TString error;
  EXPECT_EQ(TScriptCode::Load("scripts/absent.lua", "", &error), nullptr);
  // Searching backwards from position 0 can match only at the start, so this tests the message's
  // prefix.
  EXPECT_EQ(std::string(error.CStr()).rfind("cannot read ", 0), 0u) << error.CStr();
  EXPECT_EQ(assets.GetCount(), 1); // the empty result is registered too

  AddFile("scripts/broken.lua", "x = = 1\n");
  EXPECT_EQ(TScriptCode::Load("scripts/broken.lua", "", &error), nullptr);
  // The compile error has to name the script it came from.
  EXPECT_NE(std::string(error.CStr()).find("broken.lua"), std::string::npos) << error.CStr();
  EXPECT_EQ(TScriptCode::Load("", "", &error), nullptr);
}

TEST_F(ScriptTest, AssetMapLoadsScriptsThroughTheLoader)
{
  TScript host; // registers the loader
  AddFile("scripts/asset.lua", "return 1\n");
  TAssetMap map;
  map.AddAsset("scripts/asset.lua");
  ASSERT_TRUE(map.HasAsset("scripts/asset.lua"));
  auto code = TScriptCode::FromAsset(map.GetAsset("scripts/asset.lua").get());
  ASSERT_NE(code, nullptr);
  // The map and a direct Load share one registered asset, so the script is not compiled twice.
  EXPECT_EQ(TScriptCode::Load("scripts/asset.lua", "", nullptr), code);
}
