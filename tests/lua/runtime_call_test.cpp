// Calls, protected calls and statuses, stack growth, pseudo-indices, coroutines driven from native code, panic.
#include <cstdlib>
#include <stdexcept>

#include "core/script/lua/ldo.h"
#include "core/script/lua/lgc.h"
#include "core/script/lua/lmem.h"
#include "core/script/lua/lstring.h"
#include "runtime_fixture.h"
// Last: its getline macro would clash with the standard streams.
#include "core/script/lua/ldebug.h"

namespace {

// The native functions below are lambdas without captures and cannot reach the fixture's ToStr, so
// this free version works on the state they are given.
std::string ToStrStatic(lua_State *L, int idx) {
  const char *s = lua_tostring(L, idx);
  return s ? s : "(null)";
}

// lua_error raises the value on top of the stack and does not come back; the return just satisfies
// the signature.
int ErrorWithMessage(lua_State *L) {
  lua_pushstring(L, "failure");
  return lua_error(L);
}

int ErrorWithTable(lua_State *L) {
  lua_newtable(L);
  lua_pushnumber(L, 5);
  lua_rawseti(L, -2, 1);
  return lua_error(L);
}

TEST_F(RuntimeTest, ProtectedCallReturnsStatusAndErrorValue) {
  lua_pushnumber(L, 1); // below the call: untouched
  lua_pushcfunction(L, ErrorWithMessage);
  lua_pushnumber(L, 2);
  // Three results are requested, but a failure removes the function and its argument and leaves
  // exactly one error value. The top is therefore 2: the untouched 1 and the message.
  EXPECT_EQ(lua_pcall(L, 1, 3, 0), LUA_ERRRUN);
  EXPECT_EQ(lua_gettop(L), 2);
  EXPECT_EQ(ToStr(-1), "failure");
  EXPECT_EQ(lua_tonumber(L, 1), 1);
  lua_settop(L, 0);
  // Any value can be the error.
  lua_pushcfunction(L, ErrorWithTable);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  ASSERT_TRUE(lua_istable(L, -1));
  lua_rawgeti(L, -1, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  lua_settop(L, 0);
  // Success adjusts the results.
  lua_pushcfunction(L, [](lua_State *L) {
    lua_pushnumber(L, 7);
    lua_pushnumber(L, 8);
    return 2;
  });
  // Two values are returned and three requested, so the third slot is filled with nil.
  EXPECT_EQ(lua_pcall(L, 0, 3, 0), 0);
  EXPECT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(lua_tonumber(L, 1), 7);
  EXPECT_TRUE(lua_isnil(L, 3));
  lua_settop(L, 0);
  lua_pushcfunction(L, [](lua_State *L) {
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    return 2;
  });
  EXPECT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(RuntimeTest, ErrorHandlerReplacesTheMessage) {
  lua_pushcfunction(L, [](lua_State *L) {
    lua_pushfstring(L, "handled: %s", lua_tostring(L, 1));
    return 1;
  });
  lua_pushcfunction(L, ErrorWithMessage);
  // The last argument is the stack index of the handler, which was pushed first and so sits at 1.
  // It receives the error value, and its result replaces that value.
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_EQ(ToStr(-1), "handled: failure");
  lua_settop(L, 0);
  // A handler that fails itself gives status 5.
  lua_pushcfunction(L, ErrorWithMessage);
  lua_pushcfunction(L, ErrorWithMessage);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_EQ(ToStr(-1), "error in error handling");
  lua_settop(L, 0);
  // A handler that is not a function gives status 5 too.
  lua_pushnumber(L, 3);
  lua_pushcfunction(L, ErrorWithMessage);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
}

// Number of growing requests that still succeed before one fails; negative means no failure. With
// 2, two pass and the third returns null. The failing request leaves the counter at -1, so later
// ones succeed again.
int failafter = -1;
void *FailingAlloc(void *ud, void *block, size_t osize, size_t nsize, int flags, int hint) {
  // Frees and shrinking requests are not counted and must not fail, since the runtime needs them
  // while it recovers.
  if (nsize > osize && failafter >= 0 && failafter-- == 0) return nullptr;
  return luaM_defaultalloc(ud, block, osize, nsize, flags, hint);
}

TEST_F(RuntimeTest, MemoryErrorIsStatus4AndTheStateStaysUsable) {
  // The counter is armed inside the protected call, so the failure strikes while lua_newtable runs
  // and not while the test is setting up.
  lua_pushcfunction(L, [](lua_State *L) {
    failafter = 0;
    lua_newtable(L);
    return 0;
  });
  G(L)->frealloc = FailingAlloc;
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
  // The default allocator goes back before the checks, so the rest of the test and the closing of
  // the state do not depend on the counter.
  G(L)->frealloc = luaM_defaultalloc;
  failafter = -1;
  EXPECT_EQ(ToStr(-1), "not enough memory");
  lua_newtable(L);
  lua_pushstring(L, "still fine");
  EXPECT_EQ(ToStr(-1), "still fine");
}

TEST_F(RuntimeTest, NativeExceptionsAndHugeBlocks) {
  // std::bad_alloc from native code is a memory error.
  lua_pushcfunction(L, [](lua_State *) -> int { throw std::bad_alloc(); });
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
  lua_settop(L, 0);
  // 5000000000 exceeds 32 bits, so this relies on a 64-bit size_t; a 32-bit one would cut it to
  // 705032704. The refusal is an ordinary runtime error with its own message, not LUA_ERRMEM.
  lua_pushcfunction(L, [](lua_State *L) {
    lua_newuserdata(L, static_cast<size_t>(5000000000ull));
    return 0;
  });
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(ToStr(-1), "memory allocation error: block too big");
}

int DestructorsRan = 0;
struct Guard {
  ~Guard() { DestructorsRan++; }
};

// The error has to unwind the native frames as a C++ exception does. A plain longjmp would skip
// Guard's destructor and leave the count at 0.
TEST_F(RuntimeTest, ErrorsRunNativeDestructors) {
  DestructorsRan = 0;
  lua_pushcfunction(L, [](lua_State *L) {
    Guard g;
    lua_pushstring(L, "x");
    return lua_error(L);
  });
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(DestructorsRan, 1);
}

// Pushes without calling lua_checkstack first, so each push has to make room by itself. The values
// run from 0 to n - 1, which puts n - 1 at index n.
int PushMany(lua_State *L) {
  int n = static_cast<int>(lua_tonumber(L, 1));
  for (int i = 0; i < n; i++) lua_pushnumber(L, i);
  return n;
}

TEST_F(RuntimeTest, PushesGrowTheStack) {
  for (int n : {100, 5000}) {
    lua_settop(L, 0);
    lua_pushcfunction(L, PushMany);
    lua_pushnumber(L, n);
    ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0);
    ASSERT_EQ(lua_gettop(L), n);
    EXPECT_EQ(lua_tonumber(L, n), n - 1);
  }
  lua_settop(L, 0);
  lua_pushcfunction(L, [](lua_State *L) {
    EXPECT_EQ(lua_checkstack(L, 100), 1);
    EXPECT_EQ(lua_checkstack(L, LUA_MAXCSTACK), 1);
    EXPECT_EQ(lua_checkstack(L, LUA_MAXCSTACK + 1), 0);
    // The limit covers slots in use plus slots asked for: 2000 + 48 = 2048 is accepted and 2049 is
    // refused.
    lua_settop(L, 2000);
    EXPECT_EQ(lua_checkstack(L, 48), 1);
    EXPECT_EQ(lua_checkstack(L, 49), 0);
    return 0;
  });
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  // An idle stack halves at each collection, so a few collections bring it back down.
  for (int i = 0; i < 4; ++i) luaC_collectgarbage(L);
  // Four halvings divide the size by 16, so even a stack of 15000 slots would end near 937.
  EXPECT_LT(L->stacksize, 1000);
}

// Has no end of its own. lua_call is unprotected, so the overflow error passes through every level
// up to the lua_pcall in the test.
int Recurse(lua_State *L) {
  lua_pushcfunction(L, Recurse);
  lua_call(L, 0, 0);
  return 0;
}

TEST_F(RuntimeTest, NestedNativeCallsStopAtTheLimit) {
  lua_pushcfunction(L, Recurse);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(ToStr(-1), "C stack overflow");
  // The nested calls never return normally, so the protected call must restore the call depth and
  // the current call record itself; otherwise later calls would start from a wrong depth.
  EXPECT_EQ(L->nCcalls, 0);
  EXPECT_EQ(L->ci, L->base_ci);
  // Usable afterwards.
  lua_pushcfunction(L, PushMany);
  lua_pushnumber(L, 3);
  EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0);
}

TEST_F(RuntimeTest, PseudoIndices) {
  lua_pushnumber(L, 11);
  lua_pushstring(L, "up2");
  // The closure takes both pushed values off the stack as its upvalues. Index 3 lies past its two
  // upvalues and reads as no value instead of raising an error.
  lua_pushcclosure(L, [](lua_State *L) {
    EXPECT_EQ(lua_tonumber(L, lua_upvalueindex(1)), 11);
    EXPECT_EQ(ToStrStatic(L, lua_upvalueindex(2)), "up2");
    EXPECT_EQ(lua_type(L, lua_upvalueindex(3)), LUA_TNONE);
    lua_pushnumber(L, 12);
    lua_replace(L, lua_upvalueindex(1));
    return 0;
  }, 2);
  // The call consumes the function it runs, so a copy is called and the closure stays at index 1.
  lua_pushvalue(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  // Outside a native closure there are no upvalues.
  EXPECT_EQ(lua_type(L, lua_upvalueindex(1)), LUA_TNONE);
  // registry[n] through the index below -40000.
  EXPECT_TRUE(lua_isnil(L, lua_refindex(1)));
  lua_pushstring(L, "first");
  lua_rawseti(L, LUA_REGISTRYINDEX, 1);
  EXPECT_EQ(ToStr(lua_refindex(1)), "first");
  EXPECT_EQ(lua_refindex(1), -40001);
  EXPECT_TRUE(lua_isnil(L, lua_refindex(2)));
  // Globals.
  lua_pushstring(L, "g");
  lua_pushnumber(L, 4);
  lua_rawset(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, "g");
  lua_rawget(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_tonumber(L, -1), 4);
  // Negative indices below the frame hold no value.
  lua_settop(L, 1);
  // With one value on the stack, -1 is the last valid negative index and -2 already points below
  // the frame.
  EXPECT_EQ(lua_type(L, -2), LUA_TNONE);
}

TEST_F(RuntimeTest, StackManipulation) {
  for (int i = 1; i <= 5; i++) lua_pushnumber(L, i);
  lua_insert(L, 2);  // 1 5 2 3 4
  lua_remove(L, 3);  // 1 5 3 4
  lua_pushnumber(L, 9);
  lua_replace(L, 1); // 9 5 3 4
  std::vector<int> got;
  for (int i = 1; i <= lua_gettop(L); i++) got.push_back(static_cast<int>(lua_tonumber(L, i)));
  EXPECT_EQ(got, (std::vector<int>{9, 5, 3, 4}));
  lua_settop(L, 6);
  EXPECT_TRUE(lua_isnil(L, 6));
  // A negative top counts from the end: -3 keeps everything up to the third value from the top, so
  // 6 becomes 4.
  lua_settop(L, -3);
  EXPECT_EQ(lua_gettop(L), 4);
  lua_State *co = lua_newthread(L);
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  // Moves both numbers in their order, so 2 ends on top of co. The thread itself stays on L as
  // value 5.
  lua_xmove(L, co, 2);
  EXPECT_EQ(lua_gettop(co), 2);
  EXPECT_EQ(lua_tonumber(co, 2), 2);
  EXPECT_EQ(lua_gettop(L), 5);
  EXPECT_EQ(lua_tothread(L, -1), co);
}

TEST_F(RuntimeTest, CoroutineWithNativeBody) {
  lua_State *co = lua_newthread(L);
  lua_pushcfunction(co, [](lua_State *L) {
    lua_pushnumber(L, lua_tonumber(L, 1) * 2);
    return 1;
  });
  lua_pushnumber(co, 21);
  ASSERT_EQ(lua_resume(co, 1), 0);
  ASSERT_EQ(lua_gettop(co), 1);
  EXPECT_EQ(lua_tonumber(co, 1), 42);
  lua_settop(co, 0);
  // The body has finished and its result was cleared, so the thread holds no function to start.
  EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
  EXPECT_EQ(std::string(lua_tostring(co, -1)), "cannot resume dead coroutine");
}

TEST_F(RuntimeTest, CoroutineErrorsAndYieldRules) {
  // A failed body leaves the error as the only value.
  lua_State *co = lua_newthread(L);
  lua_pushcfunction(co, ErrorWithMessage);
  EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
  EXPECT_EQ(lua_gettop(co), 1);
  EXPECT_EQ(std::string(lua_tostring(co, 1)), "failure");

  // A native body cannot yield: nothing would continue it.
  lua_State *co2 = lua_newthread(L);
  lua_pushcfunction(co2, [](lua_State *L) { return lua_yield(L, 0); });
  EXPECT_EQ(lua_resume(co2, 0), LUA_ERRRUN);
  EXPECT_EQ(std::string(lua_tostring(co2, -1)), "cannot yield a C function");

  // Nor can a function reached through lua_call.
  lua_State *co3 = lua_newthread(L);
  lua_pushcfunction(co3, [](lua_State *L) {
    lua_pushcfunction(L, [](lua_State *L) { return lua_yield(L, 0); });
    lua_call(L, 0, 0);
    return 0;
  });
  EXPECT_EQ(lua_resume(co3, 0), LUA_ERRRUN);
  EXPECT_EQ(std::string(lua_tostring(co3, -1)), "attempt to yield across metamethod/C-call boundary");

  // A coroutine that is running cannot be resumed.
  lua_State *co4 = lua_newthread(L);
  // The coroutine's own address becomes an upvalue, through which the body finds the thread to
  // resume.
  lua_pushlightuserdata(co4, co4);
  lua_pushcclosure(co4, [](lua_State *L) {
    lua_State *self = static_cast<lua_State *>(lua_touserdata(L, lua_upvalueindex(1)));
    int status = lua_resume(self, 0);
    lua_pushnumber(L, status);
    // self and L are the same thread, so the refused resume left its message on this stack. The
    // status was pushed above it, which puts the message at -2.
    lua_pushstring(L, lua_tostring(L, -2));
    return 2;
  }, 1);
  ASSERT_EQ(lua_resume(co4, 0), 0);
  EXPECT_EQ(lua_tonumber(co4, -2), LUA_ERRRUN);
  EXPECT_EQ(std::string(lua_tostring(co4, -1)), "cannot resume non-suspended coroutine");
}

// Global because the hook is a plain function pointer and cannot capture a local list.
std::vector<int> hookevents;

TEST_F(RuntimeTest, CallAndReturnHooksSeeNativeCalls) {
  hookevents.clear();
  lua_sethook(L, [](lua_State *L, lua_Debug *ar) {
    hookevents.push_back(ar->event);
    lua_pushnumber(L, 1); // a hook may use the stack; it is restored afterwards
  }, LUA_MASKCALL | LUA_MASKRET, 0);
  lua_pushcfunction(L, [](lua_State *L) {
    lua_pushnumber(L, 5);
    return 1;
  });
  lua_call(L, 0, 1);
  // The return hook pushed a 1 after the function had pushed its 5; the caller must still receive
  // the 5 and nothing extra.
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(hookevents, (std::vector<int>{LUA_HOOKCALL, LUA_HOOKRET}));
  lua_sethook(L, nullptr, 0, 0);
}

// Runs on the coroutine but raises the error on the thread that resumed it, whose address it gets
// from its upvalue.
int RaiseOnOuterThread(lua_State *co) {
  lua_State *outer = static_cast<lua_State *>(lua_touserdata(co, lua_upvalueindex(1)));
  lua_pushstring(outer, "outer error");
  return lua_error(outer);
}

TEST_F(RuntimeTest, ErrorOfAnOuterThreadUnwindsPastTheCoroutine) {
  lua_pushcfunction(L, [](lua_State *L) {
    lua_State *co = lua_newthread(L);
    lua_pushlightuserdata(co, L);
    lua_pushcclosure(co, RaiseOnOuterThread, 1);
    // This resume must not catch the error, because it belongs to L and not to co. It travels on
    // to the lua_pcall on L, and the push below never runs.
    lua_resume(co, 0);
    lua_pushstring(L, "not reached");
    return 1;
  });
  EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRRUN);
  EXPECT_EQ(ToStr(-1), "outer error");
  // lua_resume was left by the error rather than by a return, so its count has to be undone during
  // the unwinding.
  EXPECT_EQ(G(L)->nresumes, 0);
  EXPECT_EQ(L->ci, L->base_ci);
}

TEST_F(RuntimeTest, UnprotectedErrorPanicsWithExitCode1) {
  // The statement runs in a child process, so the exit does not end the test program. The text is
  // matched against what the child writes to standard error.
  EXPECT_EXIT(
      {
        lua_pushstring(L, "nobody catches this");
        lua_error(L);
      },
      ::testing::ExitedWithCode(1), "nobody catches this");
}

} // namespace
