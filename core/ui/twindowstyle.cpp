// TWindowStyle: typed, read-only access to a window's style table, with the default-style chain behind it.
#include "core/ui/twindowstyle.h"

#include "core/base/debuglog.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/tluafunction.h"
#include "core/script/tluaobjectwrapper.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptprotect.h"
#include "core/script/tluatable.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"

namespace {

// Reads typed values from a window's Lua style table and falls back to the global
// gCurrentDefaultStyle and its chain of "parent" tables. Each getter guards the stack height, lets
// PushValue put the found value on top and converts it. PushValue pushes the style's table and
// calls Lookup, which recurses through the defaults and uses PushField for each single read. An
// absent key gives the caller's default or null, while a value of the wrong type is handled by
// each getter in its own way.
lua_State* WindowScriptState()
{
  TWindowManager* wm = GetWindowManager();
  TWindowScript* script = wm ? wm->GetWindowScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

// Keeps the stack height of one getter whatever it pushed.
class TStackGuard {
 public:
  // A null state is accepted and makes the guard do nothing. Otherwise the height is restored
  // after the return value has been built, so getters may return from any point without popping.
  explicit TStackGuard(lua_State* L) : L_(L), top_(L ? lua_gettop(L) : 0) {}
  ~TStackGuard()
  {
    if (L_) lua_settop(L_, top_);
  }

 private:
  lua_State* L_;
  int top_;
};

// Pushes holder[key] as a script would read it (the holder at that stack index): a key the
// table lacks follows the metatable's "__index", a table to read on or a function called
// protected, for at most kMaxChain steps. Always pushes one value, nil when nothing is found.
void PushField(lua_State* L, int index, const TString& key)
{
  // A relative index is made absolute: with 5 values on the stack, -1 becomes 5. Pseudo-indices
  // such as LUA_GLOBALSINDEX lie at or below LUA_REGISTRYINDEX and stay as they are.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  lua_pushvalue(L, index);
  for (int step = 0;; ++step) {
    if (lua_istable(L, -1)) {
      LuaPushString(L, key);
      // The raw read runs no metamethod, so "__index" is followed only by the code below, where
      // calls are protected and steps are counted.
      lua_rawget(L, -2);
      if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
      }
      lua_pop(L, 1);
    }
    if (!lua_getmetatable(L, -1)) break;
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (lua_isfunction(L, -1)) {
      // handler, holder, key: the handler's one result replaces the holder.
      lua_insert(L, -2);
      LuaPushString(L, key);
      const int status = ScriptProtect(L, 3, 1, [](lua_State* s) { lua_call(s, 2, 1); });
      if (status != 0) {
        DebugLog("Window style: reading '%s' failed (%s); it reads as absent", key.CStr(),
                 ScriptErrorText(L, -1).CStr());
        // The error value is replaced by nil, which keeps the promise of exactly one pushed value.
        lua_pop(L, 1);
        lua_pushnil(L);
      }
      return;
    }
    if (step >= TWindowStyle::kMaxChain) {
      DebugLog("Window style: '%s' passes more than %d __index tables; it reads as absent", key.CStr(),
               TWindowStyle::kMaxChain);
      // Drops the "__index" value; the holder below it is popped after the loop, before the nil is
      // pushed.
      lua_pop(L, 1);
      break;
    }
    // The "__index" value takes the holder's place and the next step reads from it.
    lua_remove(L, -2);
  }
  lua_pop(L, 1);
  lua_pushnil(L);
}

} // namespace

TWindowStyle::TWindowStyle(const TLuaObjectWrapper* handle)
    : state_(handle ? handle->GetState() : WindowScriptState()), handle_(handle)
{
}

TWindowStyle::TWindowStyle(lua_State* state, const TLuaObjectWrapper* handle)
    : state_(handle ? handle->GetState() : state), handle_(handle)
{
}

// Expects the holder on top of the stack. On success the value lies directly above the holder; on
// failure the stack is as it was on entry.
bool TWindowStyle::Lookup(const TString& key, bool first, int depth) const
{
  lua_State* L = state_;
  if (!lua_checkstack(L, 8)) return false;
  // Reads go through "__index" as the script's own would; whatever they run is protected.
  PushField(L, lua_istable(L, -1) ? -1 : LUA_GLOBALSINDEX, key);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  // The limit also ends a chain that loops, such as a default style whose "parent" is itself.
  if (depth >= kMaxChain) {
    DebugLog("Window style: the default style chain is deeper than %d; '%s' not found", kMaxChain, key.CStr());
    return false;
  }
  // Only the first step goes to the global default style; later steps follow "parent". A "parent"
  // field in the window's own table is therefore not followed.
  if (first) {
    PushField(L, LUA_GLOBALSINDEX, "gCurrentDefaultStyle");
  } else if (lua_istable(L, -1)) {
    PushField(L, -1, "parent");
  } else {
    return false;
  }
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  if (Lookup(key, false, depth + 1)) {
    // Removes the default table from under the value, so each level of the recursion leaves just
    // its holder and the value.
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 1);
  return false;
}

bool TWindowStyle::PushValue(const TString& key) const
{
  lua_State* L = state_;
  if (!L || !lua_checkstack(L, 8)) return false;
  if (handle_)
    handle_->PushObject();
  else
    lua_pushnil(L);
  if (Lookup(key, true, 0)) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 1);
  return false;
}

bool TWindowStyle::Has(const TString& key) const
{
  TStackGuard guard(state_);
  return PushValue(key);
}

double TWindowStyle::GetNumber(const TString& key, double defaultValue) const
{
  TStackGuard guard(state_);
  if (!PushValue(key)) return defaultValue;
  // The default covers an absent key only. A present value that cannot be converted gives 0, while
  // a numeric string such as "12" gives 12.
  return lua_tonumber(state_, -1);
}

int32_t TWindowStyle::GetInt(const TString& key, int32_t defaultValue) const
{
  TStackGuard guard(state_);
  if (!PushValue(key)) return defaultValue;
  return luaL_num2int(lua_tonumber(state_, -1));
}

TString TWindowStyle::GetString(const TString& key, const TString& defaultValue) const
{
  TStackGuard guard(state_);
  if (!PushValue(key)) return defaultValue;
  int type = lua_type(state_, -1);
  // A table, boolean or function gives an empty string and not the default; numbers are returned
  // as their text.
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return TString();
  size_t n = lua_strlen(state_, -1);
  return TString(lua_tostring(state_, -1), static_cast<int>(n));
}

TVec4 TWindowStyle::GetRect(const TString& key, const TVec4& defaultValue) const
{
  TStackGuard guard(state_);
  if (!PushValue(key)) return defaultValue;
  if (!lua_istable(state_, -1)) {
    DebugLog("Window style: '%s' is not a table (type %d); the default is used", key.CStr(),
             lua_type(state_, -1));
    return defaultValue;
  }
  float v[4];
  for (int i = 0; i < 4; ++i) {
    lua_pushnumber(state_, i + 1);
    lua_rawget(state_, -2);
    // Entries 1 to 4 are read raw and a missing one becomes 0, so {10, 20} gives (10, 20, 0, 0).
    v[i] = static_cast<float>(lua_tonumber(state_, -1));
    lua_pop(state_, 1);
  }
  return TVec4(v[0], v[1], v[2], v[3]);
}

bool TWindowStyle::GetBool(const TString& key, bool defaultValue) const
{
  TStackGuard guard(state_);
  if (!PushValue(key)) return defaultValue;
  switch (lua_type(state_, -1)) {
    case LUA_TBOOLEAN: return lua_toboolean(state_, -1) != 0;
    case LUA_TNUMBER: return lua_tonumber(state_, -1) != 0;
    // Strings are logged and count as false whatever they say, so even "true" does not switch
    // anything on.
    case LUA_TSTRING: DebugLog("PopBool used on lua string %s", lua_tostring(state_, -1)); return false;
    default:
      DebugLog("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)", lua_type(state_, -1));
      return false;
  }
}

std::unique_ptr<TLuaTable> TWindowStyle::GetTable(const TString& key) const
{
  TStackGuard guard(state_);
  if (!PushValue(key)) return nullptr;
  if (!lua_istable(state_, -1)) {
    DebugLog("Window style: '%s' is not a table (type %d)", key.CStr(), lua_type(state_, -1));
    return nullptr;
  }
  // The handle is built from the table on top of the stack. Null stands for both an absent key and
  // a wrong type, and only the latter is logged.
  return std::make_unique<TLuaTable>(state_);
}

std::unique_ptr<TLuaFunction> TWindowStyle::GetFunction(const TString& key) const
{
  TStackGuard guard(state_);
  if (!PushValue(key)) return nullptr;
  if (!lua_isfunction(state_, -1)) {
    DebugLog("Window style: '%s' is not a function (type %d)", key.CStr(), lua_type(state_, -1));
    return nullptr;
  }
  return std::make_unique<TLuaFunction>(state_);
}
