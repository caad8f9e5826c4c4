// The script host: task lifecycle, running files and text, errors, the closure path, thread scripts, stack helpers.
#include <cmath>
#include <map>
#include <memory>

#include "core/base/ttask.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptprotect.h"
#include "core/script/tluatable.h"
#include "failingalloc.h"
#include "script_fixture.h"

namespace {

// The frame wait of the animation verbs: with a number the host is due that many ms later,
// without one it waits until something wakes it. The host is found by its thread.
struct Waiter {
  std::map<lua_State*, TScript*> hosts;

  int Wait(lua_State* L)
  {
    TScript* host = hosts[L];
    if (lua_gettop(L) >= 1)
      host->Schedule(static_cast<int32_t>(lua_tonumber(L, 1)), true, true, false);
    else
      host->Cancel();
    return lua_yield(L, 0);
  }

  void Bind(TScript& host)
  {
    hosts[host.GetState()] = &host;
    ScriptBindMethod(host.GetState(), "Wait", this, &Waiter::Wait);
  }
};

// The window script's way: the closure is resumed into the waiting coroutine.
class ClosureHost : public TScript {
 public:
  bool ResumeWithClosure() override
  {
    lua_pushnil(GetState());
    lua_insert(GetState(), -2);
    return Resume(2) == 0;
  }
};

class HostTest : public ScriptTest {
 protected:
  void SetUp() override
  {
    ScriptTest::SetUp();
    host = tasks.Add(std::make_unique<TScript>());
    waiter.Bind(*host);
  }

  TTaskList tasks;
  TScript* host = nullptr;
  Waiter waiter;
};

} // namespace

TEST_F(HostTest, NewHostIsNotDue)
{
  EXPECT_EQ(host->TimeSinceDue(), -1);
  tasks.Run(0);
  EXPECT_EQ(host->TimeSinceDue(), -1);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HostTest, ReturnedFunctionRunsAsCoroutineOncePerDueTick)
{
  AddFile("scripts/life.lua",
          "steps = 0\n"
          "return function() steps = 1; Wait(100); steps = 2; Wait(100); steps = 3 end\n");
  ASSERT_TRUE(host->RunScript("scripts/life.lua"));
  EXPECT_EQ(Eval(*host, "steps"), "1"); // started at once, up to its first wait
  EXPECT_TRUE(host->IsSuspended());

  tasks.Run(0);
  EXPECT_EQ(Eval(*host, "steps"), "1"); // not due yet
  timer.Advance(100);
  tasks.Run(0);
  EXPECT_EQ(Eval(*host, "steps"), "2");
  timer.Advance(100);
  tasks.Run(0);
  EXPECT_EQ(Eval(*host, "steps"), "3");
  EXPECT_FALSE(host->IsSuspended());
  EXPECT_EQ(host->TimeSinceDue(), -1); // finished: cancelled, still listed
  EXPECT_TRUE(tasks.Contains(host));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HostTest, FunctionEndingWithoutYieldFailsOnNextTickAndCancels)
{
  AddFile("scripts/once.lua", "return function() done = true end\n");
  ASSERT_TRUE(host->RunScript("scripts/once.lua"));
  EXPECT_EQ(Eval(*host, "tostring(done)"), "true");
  EXPECT_GE(host->TimeSinceDue(), 0);
  tasks.Run(0);
  EXPECT_TRUE(Logged("lua_resume ERROR: cannot resume dead coroutine"));
  EXPECT_EQ(host->TimeSinceDue(), -1);
}

TEST_F(HostTest, ErrorInsideCoroutineIsLoggedAndCancels)
{
  AddFile("scripts/fail.lua", "return function() Wait(10); error('boom') end\n");
  ASSERT_TRUE(host->RunScript("scripts/fail.lua"));
  timer.Advance(10);
  tasks.Run(0);
  EXPECT_TRUE(Logged("lua_resume ERROR: "));
  EXPECT_TRUE(Logged("boom"));
  EXPECT_EQ(host->TimeSinceDue(), -1);
  EXPECT_FALSE(host->IsSuspended());
  EXPECT_EQ(lua_gettop(host->GetState()), 0);
}

TEST_F(HostTest, WaitWithoutTimeSleepsUntilResumed)
{
  host->DoLuaString("return function() Wait(); woke = true end", -1, 1);
  host->PopString();
  EXPECT_TRUE(host->IsSuspended());
  timer.Advance(1000);
  tasks.Run(0);
  EXPECT_EQ(Eval(*host, "tostring(woke)"), "nil");
  EXPECT_EQ(host->Resume(0), 0);
  EXPECT_EQ(Eval(*host, "tostring(woke)"), "true");
}

TEST_F(ScriptTest, RunScriptFailures)
{
  TScript host;
  EXPECT_FALSE(host.RunScript("scripts/missing.lua"));
  EXPECT_FALSE(host.RunScript(""));
  EXPECT_TRUE(log.Lines().empty()); // a missing file is quiet

  AddFile("scripts/syntax.lua", "x = = 1\n");
  EXPECT_FALSE(host.RunScript("scripts/syntax.lua"));
  EXPECT_TRUE(Logged("Lua error: "));
  EXPECT_TRUE(Logged("scripts/syntax.lua"));

  log.Clear();
  AddFile("scripts/bad.lua", "error('bad thing')\n");
  EXPECT_FALSE(host.RunScript("scripts/bad.lua"));
  EXPECT_TRUE(Logged("bad thing"));
  EXPECT_TRUE(Logged("Failed to run script scripts/bad.lua: 1"));
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

TEST_F(ScriptTest, DoLuaStringSyntaxErrorReachesLuaErrorMessage)
{
  TScript host;
  host.DoLuaString("function LuaErrorMessage(m) got = m end");
  const int height = lua_gettop(host.GetState());
  host.DoLuaString("x = = 1");
  EXPECT_EQ(lua_gettop(host.GetState()), height + 1);
  lua_settop(host.GetState(), height);
  const std::string got = Eval(host, "got");
  EXPECT_EQ(got.rfind("Lua Error: ", 0), 0u) << got;
  EXPECT_NE(got.find("\n\twhen parsing"), std::string::npos);
  EXPECT_TRUE(Logged("DoLuaString Lua Error: "));
}

TEST_F(ScriptTest, DoLuaStringRuntimeErrorIsLoggedOnceThroughAlert)
{
  TScript host;
  host.DoLuaString("function LuaErrorMessage(m) got = m end");
  host.DoLuaString("error('at run time')");
  EXPECT_TRUE(Logged("Lua error: "));
  EXPECT_TRUE(Logged("at run time"));
  EXPECT_FALSE(Logged("DoLuaString"));
  lua_settop(host.GetState(), 0);
  EXPECT_EQ(Eval(host, "tostring(got)"), "nil");
}

TEST_F(ScriptTest, DoLuaStringResultsAndLength)
{
  TScript host;
  host.DoLuaString("return 1, 2", -1, 2);
  EXPECT_EQ(host.PopNumber(), 2);
  EXPECT_EQ(host.PopNumber(), 1);
  host.DoLuaString("v = 5 -- the rest is cut off", 5);
  EXPECT_EQ(Eval(host, "v"), "5");
  EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

// A broken handler or error hook, or an error value that is not text, is logged and the call fails.
TEST_F(ScriptTest, FaultyHandlersAndOddErrorValuesNeverEndTheProcess)
{
  TScript host;
  host.DoLuaString("error({})");
  EXPECT_TRUE(Logged("Lua error: (table value)"));
  host.DoLuaString("error(nil)");
  EXPECT_TRUE(Logged("Lua error: nil"));
  host.DoLuaString("error(L\"wide trouble\", 0)");
  EXPECT_TRUE(Logged("Lua error: wide trouble"));

  host.DoLuaString("function LuaErrorMessage() error('hook broke') end");
  host.DoLuaString("x = = 1");
  EXPECT_TRUE(Logged("\"LuaErrorMessage\" failed"));

  lua_settop(host.GetState(), 0);
  host.DoLuaString("_ALERT = function() error('alert broke') end");
  lua_pushliteral(host.GetState(), "error");
  lua_gettable(host.GetState(), LUA_GLOBALSINDEX);
  lua_pushliteral(host.GetState(), "boom");
  EXPECT_NE(host.RunFunction(1, 0), 0);
  EXPECT_TRUE(Logged("Lua error: the error handler failed"));

  AddFile("scripts/syntax2.lua", "x = = 1\n");
  EXPECT_FALSE(host.RunScript("scripts/syntax2.lua"));
  EXPECT_TRUE(Logged("\"_ALERT\" failed"));

  host.DoLuaString("_ALERT = nil");
  host.DoLuaString("error('no handler at all')");
  EXPECT_EQ(Eval(host, "1 + 1"), "2"); // still usable
}

TEST_F(ScriptTest, OutOfMemoryOutsideProtectedCallIsReportedNotFatal)
{
  TScript host;
  lua_State* L = host.GetState();
  SetAllocationsFail(L, true);
  host.SetGlobalString("key", "value");
  host.DoLuaString("y = {}");
  EXPECT_NE(host.RunScript("scripts/none.lua"), true);
  lua_pushnumber(L, 1);
  TLuaTable table(L);
  EXPECT_FALSE(table.PushField("x"));
  SetAllocationsFail(L, false);
  EXPECT_TRUE(Logged("not enough memory"));
  lua_settop(L, 0);
  EXPECT_EQ(Eval(host, "2 * 21"), "42");

  // Where even setting up the protected call fails, the failure is reported, not fatal.
  lua_State* bare = lua_open();
  SetAllocationsFail(bare, true);
  lua_pushnumber(bare, 1);
  EXPECT_EQ(ScriptProtect(bare, 1, 0, [](lua_State*) {}), LUA_ERRMEM);
  EXPECT_EQ(lua_gettop(bare), 1); // the error value (nil) in place of the argument
  EXPECT_TRUE(Logged("unprotected failure in the script interpreter"));
  SetAllocationsFail(bare, false);
  lua_close(bare);
}

TEST_F(ScriptTest, ScriptPathIsAValueNotScriptText)
{
  TScript host;
  TScript::SetScriptPath("it's/?;x' os = nil; '");
  host.DoLuaString("p = LUA_PATH");
  EXPECT_EQ(Eval(host, "p"), "it's/?;x' os = nil; '");
  EXPECT_EQ(TScript::GetScriptPath(), TString("it's/?;x' os = nil; '"));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ScriptTest, ToParams)
{
  TScript host;
  host.DoLuaString("function count(...) return arg.n end");
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"count(toparams({1, nil, 3}))", "3"},
      {"table.concat({tostring((toparams({1, nil, 3}))), tostring(({toparams({1, nil, 3})})[3])}, ',')", "1,3"},
      {"count(toparams({n = 2}))", "2"},
      {"tostring((toparams({n = 2})))", "nil"},
      {"count(toparams({}))", "0"},
      {"count(toparams({n = -5}))", "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Eval(host, c.expression), c.expected) << c.expression;

  // Not a table, or more values than the stack takes: a script error, not a crash.
  host.DoLuaString("toparams(5)");
  EXPECT_TRUE(Logged("bad argument"));
  host.DoLuaString("toparams({n = 1e9})");
  EXPECT_TRUE(Logged("toparams: too many values"));
}

TEST_F(ScriptTest, PopBool)
{
  TScript host;
  lua_State* L = host.GetState();
  struct Case {
    const char* value;
    bool result;
    bool popped;
    const char* logged;
  } cases[] = {
      {"nil", false, true, nullptr},
      {"false", false, true, nullptr},
      {"true", true, true, nullptr},
      {"0", false, true, nullptr},
      {"-3", true, true, nullptr},
      {"0/0", true, true, nullptr},
      {"'yes'", false, true, "PopBool used on lua string yes"},
      {"{}", false, false, "PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"},
  };
  for (const Case& c : cases) {
    log.Clear();
    host.DoLuaString(TString("return ") + c.value, -1, 1);
    ASSERT_EQ(lua_gettop(L), 1) << c.value;
    EXPECT_EQ(host.PopBool(), c.result) << c.value;
    EXPECT_EQ(lua_gettop(L), c.popped ? 0 : 1) << c.value;
    if (c.logged)
      EXPECT_TRUE(Logged(c.logged)) << c.value;
    else
      EXPECT_TRUE(log.Lines().empty()) << c.value;
    lua_settop(L, 0);
  }
  EXPECT_FALSE(host.PopBool());
  EXPECT_TRUE(Logged("(type: -1)"));
}

TEST_F(ScriptTest, PopColorOfANonTableLogsAndGivesZeros)
{
  TScript host;
  lua_State* L = host.GetState();
  for (const char* value : {"7", "'red'", "true"}) {
    host.DoLuaString(TString("return ") + value, -1, 1);
    const TVec4 color = host.PopColor();
    EXPECT_EQ(color.x + color.y + color.z + color.w, 0.f) << value;
    EXPECT_EQ(lua_gettop(L), 0) << value;
  }
  EXPECT_TRUE(Logged("PopColor used on a value that is not a table."));
}

TEST_F(ScriptTest, PopNumberStringColorAndGlobals)
{
  TScript host;
  lua_State* L = host.GetState();
  host.DoLuaString("return 12, 'abc', {}, {0.5, 0.25}", -1, 4);
  const TVec4 color = host.PopColor();
  EXPECT_FLOAT_EQ(color.x, 0.5f);
  EXPECT_FLOAT_EQ(color.y, 0.25f);
  EXPECT_FLOAT_EQ(color.z, 0.f);
  EXPECT_FLOAT_EQ(color.w, 0.f);
  EXPECT_EQ(host.PopString(), TString(""));
  EXPECT_EQ(host.PopString(), TString("abc"));
  EXPECT_EQ(host.PopString(), TString("12"));
  EXPECT_EQ(lua_gettop(L), 0);
  // An empty stack gives zeros and pops nothing.
  EXPECT_EQ(host.PopNumber(), 0);
  EXPECT_EQ(host.PopString(), TString(""));
  EXPECT_EQ(lua_gettop(L), 0);

  lua_pushnumber(L, 7);
  host.SetGlobalString("greeting", "hello");
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(host.PopNumber(), 7);
  EXPECT_EQ(Eval(host, "greeting"), "hello");
}

TEST_F(ScriptTest, BaseGlobalsAndDumpTable)
{
  TScript host;
  EXPECT_EQ(Eval(host, "type(_SCRIPT)"), "userdata");
  EXPECT_EQ(Eval(host, "type(DebugOut) .. type(toparams) .. type(_ALERT)"), "functionfunctionfunction");
  EXPECT_EQ(Eval(host, "tostring(math)"), "nil"); // the math library is not opened
  EXPECT_EQ(Eval(host, "_Internal_DumpEntry('k', 5, 2)"), "  k -> 5\n");
  EXPECT_EQ(Eval(host, "_Internal_DumpTable({a = {b = 1}}, 2)"), "  a -> {\n    b -> 1\n  }\n");
  EXPECT_EQ(Eval(host, "_Internal_DumpTable({}, 12)"), "            ...\n");
  // A cycle stops at the depth limit; nothing is printed.
  host.DoLuaString("local t = {}; t.self = t; _accumulated_table_data = 'x'; DumpTable(t)");
  EXPECT_EQ(Eval(host, "_accumulated_table_data"), "");
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HostTest, SuspendedBaseHostRunsTheCallAtOnceWithSixArguments)
{
  host->DoLuaString("return function() Wait() end", -1, 1);
  host->PopString();
  ASSERT_TRUE(host->IsSuspended());
  lua_State* L = host->GetState();
  host->DoLuaString("function seven(...) got = arg.n; return arg[6], arg[7] end");
  EXPECT_EQ(lua_gettop(L), 0);

  lua_pushliteral(L, "seven");
  lua_gettable(L, LUA_GLOBALSINDEX);
  for (int i = 1; i <= 7; ++i)
    lua_pushnumber(L, i);
  EXPECT_EQ(host->RunFunction(7, 1), 0);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(host->PopNumber(), 6); // the closure passes arg[1] to arg[6] only
  EXPECT_EQ(Eval(*host, "got"), "6");
  EXPECT_EQ(Eval(*host, "type(GetClosure)"), "function");
  EXPECT_TRUE(host->IsSuspended());
}

TEST_F(ScriptTest, ClosureTakenRunsInsideTheCoroutineAndMayWait)
{
  TTaskList tasks;
  auto* host = tasks.Add(std::make_unique<ClosureHost>());
  Waiter waiter;
  waiter.Bind(*host);
  host->DoLuaString("return function() while true do local _, f = Wait(); if f then f() end end end", -1, 1);
  host->PopString();
  ASSERT_TRUE(host->IsSuspended());
  lua_State* L = host->GetState();
  host->DoLuaString("function work(a, b) sum = a + b; Wait(5); after = true end");
  EXPECT_EQ(lua_gettop(L), 0); // the text ran inside the coroutine; nothing to pop here

  lua_pushliteral(L, "work");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 3);
  EXPECT_EQ(host->RunFunction(2, 0), 0);
  // Calls on this host go into its coroutine, so globals are read directly.
  EXPECT_EQ(Global(L, "sum"), "5");
  EXPECT_EQ(Global(L, "after"), "nil"); // waiting inside the closure
  timer.Advance(5);
  tasks.Run(0);
  EXPECT_EQ(Global(L, "after"), "true");
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ScriptTest, ThreadScriptsShareWhatTheStateHasWithoutRegisteringAgain)
{
  TScript host;
  host.DoLuaString("function _ALERT(m) alerted = m end; _LOADED.mine = 'loaded once'; "
                   "modules = _LOADED; DumpTable = 'own'");
  std::unique_ptr<TScript> thread = host.CreateThreadScript();
  ASSERT_TRUE(thread);
  EXPECT_EQ(Eval(host, "_LOADED == modules and _LOADED.mine"), "loaded once");
  EXPECT_EQ(Eval(host, "DumpTable"), "own");
  host.DoLuaString("_ALERT('still ours')");
  EXPECT_EQ(Eval(host, "alerted"), "still ours");
  // The thread reaches the libraries the state opened.
  thread->DoLuaString("fromthread = string.upper('x') .. table.getn({1, 2})");
  EXPECT_EQ(Eval(host, "fromthread"), "X2");
}

TEST_F(ScriptTest, ThreadScriptsAreIndependentCoroutinesOnSharedGlobals)
{
  TScript host;
  Waiter waiter;
  waiter.Bind(host);
  std::unique_ptr<TScript> a = host.CreateThreadScript();
  std::unique_ptr<TScript> b = host.CreateThreadScript();
  ASSERT_TRUE(a && b);
  waiter.hosts[a->GetState()] = a.get();
  waiter.hosts[b->GetState()] = b.get();
  EXPECT_NE(a->GetState(), b->GetState());
  EXPECT_EQ(a->TimeSinceDue(), -1);

  host.DoLuaString("trail = ''; function walker(tag) return function() trail = trail .. tag; Wait(); trail = trail .. tag end end");
  a->DoLuaString("return walker('a')", -1, 1);
  a->PopString();
  b->DoLuaString("return walker('b')", -1, 1);
  b->PopString();
  EXPECT_TRUE(a->IsSuspended());
  EXPECT_TRUE(b->IsSuspended());
  EXPECT_FALSE(host.IsSuspended());
  EXPECT_EQ(b->Resume(0), 0);
  EXPECT_EQ(Eval(host, "trail"), "abb");
  EXPECT_TRUE(a->IsSuspended());
  EXPECT_FALSE(b->IsSuspended());

  // Deleting a thread host with its coroutine suspended: collected later, nothing runs.
  waiter.hosts.erase(a->GetState());
  a.reset();
  Collect(host.GetState());
  EXPECT_EQ(Eval(host, "trail"), "abb");
  b.reset();
  Collect(host.GetState());
  EXPECT_EQ(Eval(host, "1"), "1");
}

TEST_F(HostTest, FailedStartAndFailedMultiResultCallsAreLogged)
{
  AddFile("scripts/start.lua", "return function() error('at start') end\n");
  EXPECT_TRUE(host->RunScript("scripts/start.lua")); // the chunk itself ran
  EXPECT_TRUE(Logged("lua_resume error: "));
  EXPECT_TRUE(Logged("at start"));

  lua_State* L = host->GetState();
  lua_settop(L, 0);
  lua_pushliteral(L, "error");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_pushliteral(L, "many");
  EXPECT_EQ(host->RunFunction(1, 3), LUA_ERRRUN);
  EXPECT_EQ(lua_gettop(L), 1); // the error value alone in place of the results
  EXPECT_TRUE(Logged("TScript::RunFunction failure. Too many return results? (3, FAILURE CODE 1)"));
}

namespace {

// Runs script text that returns a function from inside a running script.
struct Reentrant {
  TScript* host = nullptr;
  int argsAfter = -1;
  int Run(lua_State* L)
  {
    host->DoLuaString("return function() end", -1, 1);
    lua_pop(L, 1);
    argsAfter = lua_gettop(L);
    return 0;
  }
};

} // namespace

TEST_F(HostTest, NoCoroutineStartsOnARunningScript)
{
  Reentrant reentrant;
  reentrant.host = host;
  ScriptBindMethod(host->GetState(), "Reenter", &reentrant, &Reentrant::Run);
  host->DoLuaString("Reenter(1, 2, 3)");
  EXPECT_EQ(reentrant.argsAfter, 3); // the running call's frame is intact
  EXPECT_TRUE(Logged("cannot start a coroutine on a running script"));
  EXPECT_EQ(Eval(*host, "1 + 2"), "3");
}

TEST_F(ScriptTest, RequireAndDofileReadThroughFrameworkFiles)
{
  AddFile("mods/helper.lua", "helper_loaded = (helper_loaded or 0) + 1\n");
  TScript host;
  TScript::SetScriptPath("nowhere/?;mods/?.lua");
  host.DoLuaString("require 'helper'; require 'helper'; dofile('mods/helper.lua')");
  EXPECT_EQ(Eval(host, "helper_loaded"), "2");
  EXPECT_TRUE(log.Lines().empty());
}
