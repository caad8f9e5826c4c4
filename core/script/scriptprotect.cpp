// Native-side safety for script states: protected bodies, readable error values, run nesting, the yield test.
#include "core/script/scriptprotect.h"

#include <new>

#include "core/base/debuglog.h"
#include "core/script/scriptinternals.h"

namespace {

char thunkKey; // registry key of the anchored thunk closure
int guardDepth = 0;
int runDepth = 0;

// Thrown by the panic hook inside ScriptGuarded. A memory failure in the bad_alloc family, so a
// protected call of another thread that it unwinds through reports it as a memory error and
// restores its own thread.
struct TScriptPanic : std::bad_alloc {
  const char* what() const noexcept override { return "unprotected script interpreter failure"; }
};

int PanicHook(lua_State*)
{
  if (guardDepth > 0)
    throw TScriptPanic();
  return 0; // outside a guard: the interpreter's own last resort
}

struct TGuardDepth {
  TGuardDepth() { ++guardDepth; }
  ~TGuardDepth() { --guardDepth; }
};

struct TCall {
  TScriptBody body;
  void* context;
};

int Thunk(lua_State* L)
{
  TCall* call = static_cast<TCall*>(lua_touserdata(L, 1));
  lua_remove(L, 1);
  call->body(L, call->context);
  return lua_gettop(L);
}

// The closure is made once per interpreter and kept in the registry, so a protected call needs
// no allocation before its protection starts.
void PushThunk(lua_State* L)
{
  lua_pushlightuserdata(L, &thunkKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_iscfunction(L, -1))
    return;
  lua_pop(L, 1);
  lua_pushcfunction(L, Thunk);
  lua_pushlightuserdata(L, &thunkKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void AppendUtf8(TString& out, uint32_t codePoint)
{
  char bytes[4];
  const int n = EncodeUtf8(codePoint, bytes);
  out.AppendChars(bytes, n);
}

} // namespace

bool ScriptGuarded(lua_State* L, void (*work)(lua_State* L, void* context), void* context)
{
  ScriptInstallPanicHook(L, PanicHook);
  const int top = lua_gettop(L);
  try {
    TGuardDepth depth;
    work(L, context);
  } catch (const TScriptPanic&) {
    const char* detail = lua_gettop(L) > top && lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "not enough memory";
    DebugLog("Lua error: unprotected failure in the script interpreter: %s", detail);
    lua_settop(L, top);
    return false;
  }
  return true;
}

int ScriptProtectedCall(lua_State* L, int nargs, int nresults, TScriptBody body, void* context, int errfunc)
{
  TCall call{body, context};
  const int base = lua_gettop(L) - nargs;
  int handler = errfunc;
  if (handler < 0 && handler > LUA_REGISTRYINDEX)
    handler = lua_gettop(L) + handler + 1;
  int status = LUA_ERRMEM;
  const bool ran = ScriptGuard(L, [&](lua_State* state) {
    PushThunk(state);
    lua_insert(state, base + 1);
    lua_pushlightuserdata(state, &call);
    lua_insert(state, base + 2);
    TScriptRunScope run;
    status = lua_pcall(state, nargs + 1, nresults, handler);
  });
  if (!ran) {
    lua_settop(L, base);
    lua_pushnil(L);
    return LUA_ERRMEM;
  }
  return status;
}

TString ScriptErrorText(lua_State* L, int index)
{
  const int top = lua_gettop(L);
  const bool pseudo = index <= LUA_REGISTRYINDEX;
  if (!pseudo && (index == 0 || index > top || -index > top))
    return "(no value)";
  const int type = lua_type(L, index);
  switch (type) {
  case LUA_TNONE:
    return "(no value)";
  case LUA_TNIL:
    return "nil";
  case LUA_TBOOLEAN:
    return lua_toboolean(L, index) ? "true" : "false";
  case LUA_TNUMBER:
    return TString::Format("%.14g", lua_tonumber(L, index));
  case LUA_TSTRING: {
    const char* text = lua_tostring(L, index);
    return TString(text, static_cast<int>(lua_strlen(L, index)));
  }
  case LUA_TWSTRING: {
    const lua_WChar* units = lua_towstring(L, index);
    const size_t count = lua_strlen(L, index);
    TString out("");
    for (size_t i = 0; i < count; ++i) {
      uint32_t unit = units[i];
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      } else if (unit >= 0xD800 && unit < 0xE000) {
        unit = 0xFFFD; // an unpaired surrogate
      }
      AppendUtf8(out, unit);
    }
    return out;
  }
  default:
    return TString::Format("(%s value)", lua_typename(L, type));
  }
}

int ScriptRunDepth()
{
  return runDepth;
}

TScriptRunScope::TScriptRunScope()
{
  ++runDepth;
}

TScriptRunScope::~TScriptRunScope()
{
  --runDepth;
}
