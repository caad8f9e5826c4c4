// The script host: one interpreter thread run as an animation task, whose coroutine advances once per due tick.
#include "core/script/tscript.h"

#include <algorithm>
#include <cstddef>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lualib.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptfilehooks.h"
#include "core/script/scriptprotect.h"
#include "core/script/tluafunction.h"
#include "core/script/tluatable.h"
#include "core/script/tluathread.h"
#include "core/script/tscriptcode.h"

// The built-in "DumpTable" chunk, compiled at build time.
extern const unsigned char kDumpTableChunk[];
// Passed along with the bytes to lua_dobuffer, since a compiled chunk can hold zero bytes and so
// has no end mark.
extern const std::size_t kDumpTableChunk_size;

namespace {

// Only the address matters: as a light userdata key it cannot collide with another registry entry,
// and the value is never read.
char hostKey; // registry key of the host that opened a state

// The vararg table `arg` is captured by the inner function, so the call can happen later without
// arguments. A seventh argument would be lost here.
const char* const kGetClosureText =
    "function GetClosure( f, ... ) return function() return f( arg[1], arg[2], arg[3], arg[4], arg[5], arg[6] ); end; end";

// Built on first use, so the path is ready even for a call made during static initialization. All
// hosts share this one string.
TString& ScriptPath()
{
  static TString path("assets/?;?;../?;../../?");
  return path;
}

// Serves as the lua_pcall handler in RunFunction. Since it returns nothing, the error value left
// by the failed call becomes nil, and DoLuaString's string test then skips an error already logged
// here.
int LuaAlert(lua_State* L)
{
  DebugLog("Lua error: %s", ScriptErrorText(L, -1).CStr());
  return 0;
}

// Drops its text; binding it keeps scripts that call "DebugOut" from failing on a nil global.
void ScriptDebugOut(const TString&) {}

// Scripts can hand it any table, so the count is bounded by what the stack can take.
int LuaToParams(lua_State* L)
{
  luaL_checktype(L, 1, LUA_TTABLE);
  // The largest positive numeric key, not the number of entries: a table with keys 1 and 4 gives
  // 4, and slots 2 and 3 are returned as nil.
  int count = lua_maxn(L, 1);
  if (count < 0)
    count = 0;
  // The first test keeps the sum below from overflowing; the stack check sets the real limit.
  if (count > (1 << 20) || !lua_checkstack(L, count + LUA_MINSTACK))
    return luaL_error(L, "toparams: too many values (%d)", count);
  for (int i = 1; i <= count; ++i)
    lua_rawgeti(L, 1, i);
  return count;
}

// Hands a message to "_ALERT" under protection: a broken "_ALERT" is logged in its place.
void CallAlert(lua_State* L, const TString& message)
{
  // The global lookup is inside the protected call too, because it can raise an error as well as
  // the handler can.
  const int status = ScriptProtect(L, 0, 0, [&message](lua_State* state) {
    lua_pushliteral(state, "_ALERT");
    lua_gettable(state, LUA_GLOBALSINDEX);
    LuaPushString(state, message);
    lua_call(state, 1, 0);
  });
  if (status != 0) {
    DebugLog("Lua error: %s", message.CStr());
    DebugLog("Lua error: \"_ALERT\" failed: %s", ScriptErrorText(L, -1).CStr());
    lua_pop(L, 1);
  }
}

// Level 0 is the function currently executing, so a stack record exists only while a call is
// active on this thread.
bool IsRunning(lua_State* L)
{
  lua_Debug ar;
  return lua_getstack(L, 0, &ar) != 0;
}

} // namespace

// Only a state opened here gets "_SCRIPT" and the registry entry. A state passed in keeps whatever
// host it already names, so FromState may answer with another host or null.
TScript::TScript(lua_State* state) : TAnimTask(nullptr)
{
  // Leaves the task unscheduled; StartCoroutine schedules it once there is a coroutine to advance.
  Cancel();
  InstallScriptFileHooks();
  TScriptCode::RegisterAssetLoader();
  if (state) {
    state_ = state;
  } else {
    state_ = lua_open();
    if (!state_) {
      DebugLog("Lua error: could not open a script state");
      // state_ stays null from here on, which is why the other methods test it before touching the
      // interpreter.
      return;
    }
    const int status = ScriptProtect(state_, 0, 0, [this](lua_State* L) {
      lua_pushliteral(L, "_SCRIPT");
      lua_pushlightuserdata(L, this);
      lua_settable(L, LUA_GLOBALSINDEX);
      // Natives find their host here: scripts cannot reach the registry, unlike "_SCRIPT".
      lua_pushlightuserdata(L, &hostKey);
      lua_pushlightuserdata(L, this);
      lua_rawset(L, LUA_REGISTRYINDEX);
    });
    if (status != 0) {
      DebugLog("Lua error: %s", ScriptErrorText(state_, -1).CStr());
      lua_pop(state_, 1);
    }
  }
  RegisterBaseFunctions();
}

// Takes the bare thread pointer; CreateThreadScript must then hand over the owning record in
// thread_, which also decides how the destructor behaves.
TScript::TScript(lua_State* thread, TSharedStateTag) : TAnimTask(nullptr), state_(thread)
{
  // Registering again would install a fresh module table (a required module would load twice)
  // and replace a script's own "_ALERT" whenever a coroutine starts.
  Cancel();
}

TScript::~TScript()
{
  // Handles go before the state they refer to.
  temporaries_.clear();
  // A thread host only drops its anchor and leaves the thread to the collector, because closing
  // would take down the state it shares with other hosts. A host without a record closes its
  // state, even one passed to the constructor.
  if (thread_)
    thread_.reset();
  else if (state_)
    lua_close(state_);
}

// The registry is common to all threads of a state, so a coroutine's lua_State finds the host that
// opened the state, not the thread host running it. The raw read runs no metamethods, and a
// missing entry comes back as nil and gives null.
TScript* TScript::FromState(lua_State* state)
{
  if (!state)
    return nullptr;
  lua_pushlightuserdata(state, &hostKey);
  lua_rawget(state, LUA_REGISTRYINDEX);
  TScript* host = lua_islightuserdata(state, -1) ? static_cast<TScript*>(lua_touserdata(state, -1)) : nullptr;
  lua_pop(state, 1);
  return host;
}

// Works in separate protected steps, so a failure in one is logged and the following ones are
// still tried.
void TScript::RegisterBaseFunctions()
{
  if (!state_)
    return;
  int status = ScriptProtect(state_, 0, 0, [](lua_State* L) {
    luaopen_base(L);
    luaopen_string(L);
    luaopen_table(L);
    // Drops whatever the library openers left on the stack before the globals are set.
    lua_settop(L, 0);
    lua_pushliteral(L, "_ALERT");
    lua_pushcfunction(L, LuaAlert);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_pushliteral(L, "toparams");
    lua_pushcfunction(L, LuaToParams);
    lua_settable(L, LUA_GLOBALSINDEX);
  });
  if (status != 0) {
    DebugLog("Lua error: %s", ScriptErrorText(state_, -1).CStr());
    lua_pop(state_, 1);
  }
  ScriptBindFunction(state_, "DebugOut", &ScriptDebugOut);
  status = ScriptProtect(state_, 0, 0, [](lua_State* L) {
    lua_dobuffer(L, reinterpret_cast<const char*>(kDumpTableChunk), kDumpTableChunk_size, "DumpTable");
  });
  if (status != 0) {
    DebugLog("Lua error: %s", ScriptErrorText(state_, -1).CStr());
    lua_pop(state_, 1);
  }
}

// Keeps only handles whose run may still be active. At depth 2, entries marked 1 and 2 stay, while
// those marked 0 or 3 go; at depth 0 everything goes.
void TScript::DeleteTemporaries()
{
  const int depth = ScriptRunDepth();
  std::vector<std::unique_ptr<TLuaObjectWrapper>> doomed;
  for (auto it = temporaries_.begin(); it != temporaries_.end();) {
    // A mark above the current depth belongs to a run that has ended; 0 was handed over outside
    // any run, so no native call inside one depends on it.
    if (it->first == 0 || it->first > depth) {
      doomed.push_back(std::move(it->second));
      it = temporaries_.erase(it);
    } else {
      ++it;
    }
  }
  // Deleted after the list is consistent again: a deletion may run scripts.
  doomed.clear();
}

// Files the handle under the current run depth, which DeleteTemporaries compares later. It
// therefore outlives the native call and goes at a following RunFunction or Resume. A null handle
// is ignored.
void TScript::RegisterTable(std::unique_ptr<TLuaTable> table)
{
  if (table)
    temporaries_.emplace_back(ScriptRunDepth(), std::move(table));
}

bool TScript::IsSuspended() const
{
  return state_ && ScriptIsYielded(state_);
}

// An override that returns true must have consumed the closure, since RunFunction then returns at
// once and pushes nothing more.
bool TScript::ResumeWithClosure()
{
  lua_pop(state_, 1);
  return false;
}

// Takes one of two routes: while the coroutine waits, the call is offered to it as a closure;
// otherwise, or when the offer is declined, it runs directly under lua_pcall. Success through the
// first route leaves no result, which closureTaken_ tells DoLuaString.
int TScript::RunFunction(int nargs, int nresults)
{
  closureTaken_ = false;
  DeleteTemporaries();
  if (!state_)
    return LUA_ERRMEM;
  lua_State* L = state_;
  if (lua_gettop(L) == 0) {
    DebugLog("Lua error: %s", "RunFunction called without a function");
    lua_pushnil(L);
    return LUA_ERRRUN;
  }
  // Keeps at least the function itself below the arguments: with 3 values on the stack and nargs
  // 5, nargs becomes 2.
  nargs = std::clamp(nargs, 0, lua_gettop(L) - 1);

  // A closure taken by the coroutine hands nothing back here, and calls wanting several results go
  // straight to the direct route.
  if (IsSuspended() && nresults <= 1) {
    // The call is packed into a closure and offered to the coroutine, so the called code runs
    // inside it and may itself wait. At most six arguments pass.
    const int status = ScriptProtect(L, nargs + 1, 1, [nargs](lua_State* state) {
      lua_pushliteral(state, "GetClosure");
      lua_gettable(state, LUA_GLOBALSINDEX);
      // Compiled on first need and then found as a global by later calls, so a definition the
      // scripts already made is used as it is.
      if (lua_isnil(state, -1)) {
        lua_pop(state, 1);
        lua_dostring(state, kGetClosureText);
        lua_pushliteral(state, "GetClosure");
        lua_gettable(state, LUA_GLOBALSINDEX);
      }
      // Moves GetClosure beneath the call: f, a, b, GetClosure becomes GetClosure, f, a, b, and
      // the function counts as one more argument, hence nargs + 1.
      lua_insert(state, 1);
      lua_call(state, nargs + 1, 1);
    });
    if (status != 0) {
      // A closure that was never made is not offered: the failure is the call's result.
      DebugLog("Lua error: %s", ScriptErrorText(L, -1).CStr());
      return status;
    }
    // The handle lets the closure be pushed twice: the offer uses up the first copy, and a
    // declined offer needs another for the direct call.
    TLuaFunction closure(L);
    closure.PushObject();
    if (ResumeWithClosure()) {
      closureTaken_ = true;
      return 0;
    }
    closure.PushObject();
    // The arguments are already bound inside the closure.
    nargs = 0;
  }

  // Two results are tracked: status from the inner lua_pcall, and outer for errors raised around
  // it, such as in the "_ALERT" lookup. In the second case status would still read 0, so outer
  // replaces it.
  int status = 0;
  // The slot of the called function, and so the height that leaves one value in its place: with 5
  // values and nargs 2 it is 3.
  const int func = lua_gettop(L) - nargs;
  const int outer = ScriptProtect(L, nargs + 1, nresults, [nargs, nresults, &status](lua_State* state) {
    lua_pushliteral(state, "_ALERT");
    lua_gettable(state, LUA_GLOBALSINDEX);
    // The handler must sit below the function, at an index the call does not consume; here that is
    // always slot 1. It is removed afterwards so that only results or the error value travel back.
    lua_insert(state, 1);
    status = lua_pcall(state, nargs, nresults, 1);
    lua_remove(state, 1);
  });
  if (outer != 0)
    status = outer;
  if (status != 0) {
    lua_settop(L, func); // the error value alone, in place of the results
    // Cases the handler did not report.
    if (status == LUA_ERRERR)
      DebugLog("Lua error: the error handler failed: %s", ScriptErrorText(L, -1).CStr());
    else if (outer != 0)
      DebugLog("Lua error: %s", ScriptErrorText(L, -1).CStr());
    if (nresults > 1)
      DebugLog("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)", nresults, status);
    return status;
  }

  // One result was asked for and it is a function, so it becomes the coroutine body. With a
  // coroutine still waiting this is skipped, as the thread can hold just one.
  if (!IsSuspended() && nresults == 1 && lua_isfunction(L, -1))
    StartCoroutine();
  return 0;
}

// Expects the body function on top of the stack. The first stretch, up to the first wait, runs
// right here; later stretches come from Step.
void TScript::StartCoroutine()
{
  lua_State* L = state_;
  if (IsRunning(L)) {
    // Starting a coroutine on a thread that is running would wipe the running frame.
    DebugLog("lua_resume error: %s", "cannot start a coroutine on a running script");
    return;
  }
  if (TimeSinceDue() == -1)
    Schedule(0, true, true, false);
  int status = 0;
  const bool ran = ScriptGuard(L, [&status](lua_State* state) {
    TScriptRunScope run;
    status = lua_resume(state, 0);
  });
  // Without ran there is no status from lua_resume, so the top of the stack is not read as its
  // error message.
  if (ran && status != 0)
    DebugLog("lua_resume error: %s", ScriptErrorText(L, -1).CStr());
}

int TScript::Resume(int nargs)
{
  DeleteTemporaries();
  if (!state_)
    return LUA_ERRMEM;
  // Starts as a failure, so a guard that did not complete the resume is reported as one and Step
  // cancels the task.
  int status = LUA_ERRMEM;
  const bool ran = ScriptGuard(state_, [&status, nargs](lua_State* state) {
    TScriptRunScope run;
    status = lua_resume(state, nargs);
  });
  if (ran && status != 0) {
    DebugLog("lua_resume ERROR: %s", ScriptErrorText(state_, -1).CStr());
    lua_pop(state_, 1);
  }
  return status;
}

bool TScript::Step()
{
  if (Resume(0) != 0)
    Cancel();
  // A zero status covers a coroutine that waits again as well as one that has finished; only the
  // waiting one stays scheduled.
  if (!IsSuspended())
    Cancel();
  return true;
}

void TScript::DoLuaString(const TString& text, int length, int nresults)
{
  if (!state_)
    return;
  lua_State* L = state_;
  // A value, not text spliced into a chunk: a path holding a quote stays a path.
  SetGlobalString("LUA_PATH", GetScriptPath());
  // Any length outside the text means all of it: for 10 characters, -1 and 25 both become 10,
  // while 4 compiles the first four.
  if (length < 0 || length > text.Length())
    length = text.Length();

  const char* phase = "parsing";
  int status = ScriptProtect(L, 0, 1, [&text, length](lua_State* state) {
    // The text doubles as the chunk name. Raising the compiler's message again makes ScriptProtect
    // report the failure and leave that message on the stack.
    if (luaL_loadbuffer(state, text.CStr(), static_cast<size_t>(length), text.CStr()) != 0)
      lua_error(state);
  });
  if (status == 0) {
    // One result is requested even when the caller wants none, so a function returned by the text
    // can still become the coroutine. The extra value is popped below.
    status = RunFunction(0, nresults == 0 ? 1 : nresults);
    if (status == 0) {
      // A call the coroutine took left no result here: its frame is the coroutine's now.
      if (nresults == 0 && !closureTaken_ && lua_gettop(L) > 0)
        lua_pop(L, 1);
      return;
    }
    phase = "running";
  }

  // Height with the error value on top; restoring it at the end removes a message left by a
  // failing "LuaErrorMessage".
  const int height = lua_gettop(L);
  // An error the default "_ALERT" reported arrives as nil and ends here quietly; messages from the
  // parser are strings and go on.
  if (lua_isstring(L, -1)) {
    const TString message = TString::Format("Lua Error: %s\n\twhen %s", ScriptErrorText(L, -1).CStr(), phase);
    DebugLog("DoLuaString %s %s", message.CStr(), text.CStr());
    const int handled = ScriptProtect(L, 0, 0, [&message](lua_State* state) {
      lua_pushliteral(state, "LuaErrorMessage");
      lua_gettable(state, LUA_GLOBALSINDEX);
      if (lua_isnil(state, -1))
        return;
      LuaPushString(state, message);
      lua_call(state, 1, 0);
    });
    if (handled != 0)
      DebugLog("Lua error: \"LuaErrorMessage\" failed: %s", ScriptErrorText(L, -1).CStr());
  }
  lua_settop(L, height);
}

// The stack height is the same before and after on every path below, whatever the script returned
// or left behind.
bool TScript::RunScript(const TString& name)
{
  if (!state_)
    return false;
  lua_State* L = state_;
  const int height = lua_gettop(L);
  if (name.Length() == 0 || !FileExists(name)) {
    lua_settop(L, height);
    return false;
  }
  TString error;
  std::shared_ptr<TScriptCode> code = TScriptCode::Load(name, GetScriptPath(), &error);
  int status = LUA_ERRFILE;
  if (code) {
    // Refers to bytes owned by the asset; the local code pointer keeps them alive until the
    // interpreter has loaded them.
    const std::vector<char>& bytes = code->GetBytes();
    status = ScriptProtect(L, 0, 1, [&bytes, &name](lua_State* state) {
      if (luaL_loadbuffer(state, bytes.data(), bytes.size(), name.CStr()) != 0)
        lua_error(state);
    });
  }
  if (!code || status != 0) {
    // Two sources of text: without code the reason came back from Load, otherwise the interpreter
    // rejected the chunk and its message is on top of the stack.
    CallAlert(L, error.Length() > 0 || !code ? error : ScriptErrorText(L, -1));
    lua_settop(L, height);
    return false;
  }
  // Asking for one result lets a script return a function to be run as this host's coroutine.
  status = RunFunction(0, 1);
  if (status != 0) {
    DebugLog("Failed to run script %s: %d", name.CStr(), status);
    lua_settop(L, height);
    return false;
  }
  lua_settop(L, height);
  return true;
}

// The thread is made and anchored first, so the new host never points at a thread the collector
// could take. Moving the record keeps the pointer valid, because the record object itself stays
// where it is.
std::unique_ptr<TScript> TScript::CreateThreadScript()
{
  if (!state_)
    return nullptr;
  auto record = std::make_unique<TLuaThread>(state_);
  if (!record->GetThread())
    return nullptr;
  std::unique_ptr<TScript> host(new TScript(record->GetThread(), TSharedStateTag{}));
  host->thread_ = std::move(record);
  return host;
}

// Numeric strings are converted; other values that are not numbers give 0 and are popped all the
// same.
double TScript::PopNumber()
{
  if (!state_ || lua_gettop(state_) == 0)
    return 0;
  const double value = lua_tonumber(state_, -1);
  lua_pop(state_, 1);
  return value;
}

TString TScript::PopString()
{
  if (!state_ || lua_gettop(state_) == 0)
    return TString();
  TString value = ScriptArgToStr(state_, -1);
  lua_pop(state_, 1);
  return value;
}

TVec4 TScript::PopColor()
{
  if (!state_ || lua_gettop(state_) == 0)
    return TVec4();
  if (!lua_istable(state_, -1)) {
    DebugLog("PopColor used on a value that is not a table. (type: %d)", lua_type(state_, -1));
    lua_pop(state_, 1);
    return TVec4();
  }
  float rgba[4];
  for (int i = 0; i < 4; ++i) {
    // Each pushed component moves the table one slot down: for i = 2 two values lie above it, so
    // it is at -3 and element 3 is read. A missing component reads as 0.
    lua_rawgeti(state_, -1 - i, i + 1);
    rgba[i] = static_cast<float>(lua_tonumber(state_, -1));
  }
  // Four components and the table itself.
  lua_pop(state_, 5);
  return TVec4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

bool TScript::PopBool()
{
  // An empty stack or a missing state becomes LUA_TNONE, which lands in the default case and pops
  // nothing.
  const int type = state_ && lua_gettop(state_) > 0 ? lua_type(state_, -1) : LUA_TNONE;
  switch (type) {
  case LUA_TNIL:
    lua_pop(state_, 1);
    return false;
  case LUA_TBOOLEAN: {
    const bool value = lua_toboolean(state_, -1) != 0;
    lua_pop(state_, 1);
    return value;
  }
  case LUA_TNUMBER: {
    const double value = lua_tonumber(state_, -1);
    lua_pop(state_, 1);
    // Only zero is false; NaN compares unequal to it and counts as true.
    return !(value == 0);
  }
  // Strings are not interpreted: "true" and "1" also give false, with a log line.
  case LUA_TSTRING:
    DebugLog("PopBool used on lua string %s", ScriptErrorText(state_, -1).CStr());
    lua_pop(state_, 1);
    return false;
  default:
    DebugLog("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)", type);
    return false;
  }
}

void TScript::SetGlobalString(const TString& key, const TString& value)
{
  if (!state_)
    return;
  // Creating strings and writing a global can both raise errors, so the whole assignment is
  // protected.
  const int status = ScriptProtect(state_, 0, 0, [&key, &value](lua_State* L) {
    LuaPushString(L, key);
    LuaPushString(L, value);
    lua_settable(L, LUA_GLOBALSINDEX);
  });
  if (status != 0) {
    DebugLog("Lua error: %s", ScriptErrorText(state_, -1).CStr());
    lua_pop(state_, 1);
  }
}

TString TScript::GetScriptPath()
{
  return ScriptPath();
}

// Applies to every host. DoLuaString copies the path into "LUA_PATH" at each call, so states see a
// change with their next text run.
void TScript::SetScriptPath(const TString& path)
{
  ScriptPath() = path;
}
