// A native handle that keeps one script value alive in the registry for as long as the handle exists.
#include "core/script/tluaobjectwrapper.h"

#include "core/base/debuglog.h"
#include "core/script/scriptprotect.h"

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* state) : state_(state)
{
  // Anchoring may allocate (and so collect); done protected, the value being the body's argument.
  const int status = ScriptProtect(state_, 1, 0, [this](lua_State* L) {
    lua_pushlightuserdata(L, this);
    lua_insert(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
  });
  if (status != 0) {
    DebugLog("Lua error: could not keep a script value: %s", ScriptErrorText(state_, -1).CStr());
    lua_pop(state_, 1);
  }
}

TLuaObjectWrapper::~TLuaObjectWrapper()
{
  const int status = ScriptProtect(state_, 0, 0, [this](lua_State* L) {
    lua_pushlightuserdata(L, this);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool held = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!held)
      return; // storing nil under a missing key would add the key first
    lua_pushlightuserdata(L, this);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
  });
  if (status != 0)
    lua_pop(state_, 1);
}

void TLuaObjectWrapper::PushObject() const
{
  lua_pushlightuserdata(state_, const_cast<TLuaObjectWrapper*>(this));
  lua_rawget(state_, LUA_REGISTRYINDEX);
}
