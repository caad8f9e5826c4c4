// Runtime behaviour seen from script code: coroutines driven from native code, recursion limits,
// variable arguments, per-type metatables and upvalues that outlive their coroutine.
#include <cstring>

#include "core/script/lua/lgc.h"
#include "runtime_fixture.h"

namespace {

// Compiles short scripts, runs them on the main state or on coroutines, and checks the values,
// error messages and counters left behind. A Source passes its text to lua_load through ReadSource
// and is then spent, so each load needs a new one. Load and Run serve the main state; coroutine
// tests load directly into the second lua_State and read its stack. Native helpers become visible
// to scripts through Register, and scripts hand numbers back through globals read by GlobalNumber.
struct Source {
  const char *text;
  bool done;
};

// The loader calls this until it gets a null pointer. The first call returns the whole text as one
// piece, the second ends the input. The text is not copied here, so it has to outlive the load.
const char *ReadSource(lua_State *, void *ud, size_t *size) {
  Source *s = static_cast<Source *>(ud);
  if (s->done) return nullptr;
  s->done = true;
  *size = std::strlen(s->text);
  return s->text;
}

class RuntimeScriptTest : public RuntimeTest {
 protected:
  // Compiles the text and leaves the function on the stack; fails the test on a syntax error.
  void Load(const char *text) {
    Source src{text, false};
    // The leading '=' makes the rest of the chunk name appear as it stands, which is why the
    // expected messages start with "test:1:".
    int status = lua_load(L, ReadSource, &src, "=test");
    // A failed ASSERT returns from Load alone; the calling test carries on.
    ASSERT_EQ(status, 0) << ToStr(-1);
  }
  // Runs the text; returns "" or the error message.
  std::string Run(const char *text) {
    // Taken before loading, so the final settop drops whatever the call left: nothing on success,
    // one message on failure.
    int top = lua_gettop(L);
    Load(text);
    std::string msg;
    // The message is copied into a std::string before settop removes its stack slot, after which
    // the collector may free the original.
    if (lua_pcall(L, 0, 0, 0) != 0) msg = ToStr(-1);
    lua_settop(L, top);
    return msg;
  }
  void Register(const char *name, lua_CFunction f) {
    lua_pushstring(L, name);
    lua_pushcfunction(L, f);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
  // Anything that cannot be converted to a number, including an unset global, reads as 0.
  double GlobalNumber(const char *name) {
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    double n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return n;
  }
};

// Takes any state, so it can read a coroutine's stack. The null check matters because a
// std::string may not be built from a null pointer.
std::string ToStrOf(lua_State *L, int idx) {
  const char *s = lua_tostring(L, idx);
  return s ? s : "(null)";
}

// Yields its arguments, doubled.
int YieldDoubled(lua_State *L) {
  // The count is taken before pushing, since each push raises the top. For yield2(1, 2) the stack
  // becomes 1, 2, 2, 4 and the top two values are yielded.
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) lua_pushnumber(L, lua_tonumber(L, i) * 2);
  return lua_yield(L, n);
}

TEST_F(RuntimeScriptTest, NativeFunctionYieldsAndResumeSuppliesItsResults) {
  Register("yield2", YieldDoubled);
  // The thread stays on L's stack, which keeps it reachable for the whole test.
  lua_State *co = lua_newthread(L);
  Source src{"local a, b, c = yield2(1, 2); result = (a or 0) + (b or 0) + (c or 100); return 'end', result", false};
  ASSERT_EQ(lua_load(co, ReadSource, &src, "=co"), 0);
  // Status 0 covers both a yield and a normal end, so the values on the coroutine's stack tell
  // which one happened.
  ASSERT_EQ(lua_resume(co, 0), 0);
  ASSERT_EQ(lua_gettop(co), 2);
  EXPECT_EQ(lua_tonumber(co, 1), 2);
  EXPECT_EQ(lua_tonumber(co, 2), 4);
  // The yielded values are removed so that the next resume finds just its own arguments.
  lua_settop(co, 0);
  // Two values resume the call that wanted three: the third is nil.
  lua_pushnumber(co, 10);
  lua_pushnumber(co, 20);
  ASSERT_EQ(lua_resume(co, 2), 0);
  ASSERT_EQ(lua_gettop(co), 2);
  EXPECT_EQ(ToStrOf(co, 1), "end");
  // a = 10, b = 20 and c is nil, so the sum is 10 + 20 + 100.
  EXPECT_EQ(lua_tonumber(co, 2), 130);
  lua_settop(co, 0);
  EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
  EXPECT_EQ(ToStrOf(co, -1), "cannot resume dead coroutine");
}

TEST_F(RuntimeScriptTest, YieldInsideAMetamethodIsRefused) {
  Register("yield2", YieldDoubled);
  lua_State *co = lua_newthread(L);
  Source src{"local t = setmeta({}) return t.x", false};
  lua_pushstring(L, "setmeta");
  lua_pushcfunction(L, [](lua_State *L) {
    lua_newtable(L);
    lua_pushstring(L, "__index");
    lua_pushcfunction(L, YieldDoubled);
    lua_rawset(L, -3);
    // This pops the metatable and leaves argument 1 on top, so returning 1 hands the same table
    // back to the script.
    lua_setmetatable(L, 1);
    return 1;
  });
  lua_settable(L, LUA_GLOBALSINDEX);
  ASSERT_EQ(lua_load(co, ReadSource, &src, "=co"), 0);
  // Reading t.x calls YieldDoubled from inside the indexing operation, not from a script call, and
  // that operation cannot be suspended halfway.
  EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
  EXPECT_EQ(ToStrOf(co, -1), "attempt to yield across metamethod/C-call boundary");
}

TEST_F(RuntimeScriptTest, EndlessRecursionOverflowsAndTheStateRecovers) {
  // The addition after the call matters: a plain "return r()" would be a tail call, reuse its
  // frame and never overflow.
  EXPECT_EQ(Run("local function r() return 1 + r() end r()"), "test:1: stack overflow");
  EXPECT_EQ(L->size_ci, LUA_MAXCALLS);
  // Needs 3001 nested calls, for n from 3000 down to 0, so it shows that deep recursion still
  // works after the overflow.
  EXPECT_EQ(Run("local function f(n) if n == 0 then return 0 end return 1 + f(n - 1) end x = f(3000)"), "");
  EXPECT_EQ(GlobalNumber("x"), 3000);
}

TEST_F(RuntimeScriptTest, OverflowWhileHandlingAnOverflowIsStatus5) {
  Load("local function deep() return 1 + deep() end return deep");
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0); // 1: a handler that overflows again
  Load("local function r() return 1 + r() end r()");
  // The last argument is the handler's stack index. The handler runs before the failed calls are
  // unwound, so it starts with the call stack already full.
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_EQ(ToStr(-1), "error in error handling");
  EXPECT_EQ(L->size_ci, LUA_MAXCALLS); // shrunk back after the unwinding
  EXPECT_EQ(Run("w = 5"), "");
}

// Calls its argument with that argument as the parameter. Each round passes through lua_call, so
// it uses native stack as well as script frames.
int CallBack(lua_State *L) {
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  return 0;
}

TEST_F(RuntimeScriptTest, NestedNativeToScriptCallsHitTheNativeLimit) {
  Register("callback", CallBack);
  EXPECT_EQ(Run("local function f(self) callback(self) end f(f)"), "C stack overflow");
  // The error skips the normal returns, so the counter has to be restored by the unwinding; a
  // leftover would make later calls reach the limit early.
  EXPECT_EQ(L->nCcalls, 0);
  EXPECT_EQ(Run("y = 1"), "");
}

TEST_F(RuntimeScriptTest, VarargFunctionsGetTheArgTable) {
  // The named parameter takes 1 and arg holds the rest: {2, 3, 4} with n = 3, so arg[3] is 4.
  EXPECT_EQ(Run("local function f(a, ...) return a, arg.n, arg[1], arg[3] end "
                "p, n, first, third = f(1, 2, 3, 4)"), "");
  EXPECT_EQ(GlobalNumber("p"), 1);
  EXPECT_EQ(GlobalNumber("n"), 3);
  EXPECT_EQ(GlobalNumber("first"), 2);
  EXPECT_EQ(GlobalNumber("third"), 4);
  // With no extra arguments arg is still a table, with n = 0.
  EXPECT_EQ(Run("local function f(...) return arg.n end z = f()"), "");
  EXPECT_EQ(GlobalNumber("z"), 0);
}

TEST_F(RuntimeScriptTest, PerTypeValuesServeIndexingOfPlainValues) {
  EXPECT_EQ(Run("a = (5).x"), "");
  // The store through n lands in the table shared by all numbers, so 7 can read it back.
  EXPECT_EQ(Run("local n = 3; n.x = 1; b = (7).x"), "");
  EXPECT_EQ(GlobalNumber("b"), 1);
  EXPECT_EQ(Run("local v = nil; return v.x"), "test:1: attempt to index local `v' (a nil value)");
  // A userdata whose metatable lacks __index reads through the metatable's own fields.
  lua_pushstring(L, "u");
  lua_newuserdata(L, 8);
  lua_newtable(L);
  lua_pushstring(L, "name");
  lua_pushnumber(L, 9);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_settable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(Run("c = u.name"), "");
  EXPECT_EQ(GlobalNumber("c"), 9);
  // The fallback to the metatable's own fields serves reads; a write still fails.
  EXPECT_NE(Run("u.name = 1"), "");
  // t[L"k"] and t["k"] are different entries.
  EXPECT_EQ(Run("local t = {}; t[L\"k\"] = 1; t[\"k\"] = 2; d = t[L\"k\"] * 10 + t[\"k\"]"), "");
  // 1 * 10 + 2. If both keys shared one entry, the second store would win and give 22.
  EXPECT_EQ(GlobalNumber("d"), 12);
}

TEST_F(RuntimeScriptTest, BinaryMetamethodOfTheFirstOperandComesFirst) {
  ASSERT_EQ(Run("T = {} ; setmetatable = nil"), "");
  lua_pushstring(L, "T");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_newtable(L);
  lua_pushstring(L, "__add");
  lua_pushcfunction(L, [](lua_State *L) {
    // The operands are ignored, so a result of 99 proves that this handler ran.
    lua_pushnumber(L, 99);
    return 1;
  });
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  EXPECT_EQ(Run("e = T + 1"), "");
  EXPECT_EQ(GlobalNumber("e"), 99);
  // The number's per-type value is found first, and it is not a function.
  EXPECT_NE(Run("e = 1 + T"), "");
}

TEST_F(RuntimeScriptTest, UpvaluesOutliveTheirCoroutine) {
  Register("yield2", YieldDoubled);
  {
    lua_State *co = lua_newthread(L);
    Source src{"local secret = {v = 41}; get = function() secret.v = secret.v + 1; return secret.v end; yield2()", false};
    ASSERT_EQ(lua_load(co, ReadSource, &src, "=co"), 0);
    ASSERT_EQ(lua_resume(co, 0), 0);
    lua_pop(L, 1); // the suspended coroutine is now unreachable; get's upvalue is still open on its stack
  }
  luaC_collectgarbage(L);
  luaC_collectgarbage(L);
  // The coroutine's stack is gone by now, so get can return 41 + 1 only if the collector moved the
  // captured value into the upvalue itself.
  EXPECT_EQ(Run("r = get()"), "");
  EXPECT_EQ(GlobalNumber("r"), 42);
  // A suspended coroutine that stays reachable keeps its cells open until the state closes.
  lua_State *kept = lua_newthread(L);
  // Pops the thread and leaves the registry entry as the reference that keeps it alive.
  lua_rawseti(L, LUA_REGISTRYINDEX, 7);
  Source src{"local n = 0; bump = function() n = n + 1; return n end; yield2()", false};
  ASSERT_EQ(lua_load(kept, ReadSource, &src, "=kept"), 0);
  ASSERT_EQ(lua_resume(kept, 0), 0);
  luaC_collectgarbage(L);
  EXPECT_EQ(Run("bump(); q = bump()"), "");
  // Both calls update the one variable on the suspended stack: 0, 1, 2.
  EXPECT_EQ(GlobalNumber("q"), 2);
}

int ResumeNext(lua_State *L) {
  // Each coroutine body starts another coroutine and resumes it, nesting resumes.
  lua_State *co = lua_newthread(L);
  lua_pushcfunction(co, ResumeNext);
  int status = lua_resume(co, 0);
  if (status != 0) {
    // The message sits on the coroutine's stack, while lua_error raises the top of L. Moving it at
    // every level carries the innermost message out unchanged.
    lua_xmove(co, L, 1);
    return lua_error(L);
  }
  return 0;
}

TEST_F(RuntimeScriptTest, NestedResumesAreBounded) {
  lua_pushcfunction(L, ResumeNext);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(ToStr(-1), "C stack overflow");
  // Each resume that failed on the way out has to give back its count.
  EXPECT_EQ(G(L)->nresumes, 0);
}

TEST_F(RuntimeScriptTest, ErrorsFromScriptsCarryStatusAndPosition) {
  Load("error_here()");
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(ToStr(-1), "test:1: attempt to call global `error_here' (a nil value)");
  lua_pop(L, 1);
  Source src{"x = = 1", false};
  EXPECT_EQ(lua_load(L, ReadSource, &src, "=bad"), LUA_ERRSYNTAX);
}

} // namespace
