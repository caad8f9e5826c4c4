// A handle on a script table with typed reads (style tables, arguments, payloads).
#include "core/script/tluatable.h"

#include "core/base/debuglog.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptprotect.h"
#include "core/script/tscript.h"

namespace {

// Restores the height on every way out.
struct TStackGuard {
  lua_State* L;
  int top;
  explicit TStackGuard(lua_State* state) : L(state), top(lua_gettop(state)) {}
  ~TStackGuard() { lua_settop(L, top); }
};

} // namespace

bool TLuaTable::PushKeyed()
{
  PushObject();
  lua_insert(state_, -2); // [table, key]
  // Only tables and values with a metatable can be indexed; the rest read as empty.
  if (!lua_istable(state_, -2)) {
    // lua_getmetatable pushes something only on success, so only then is there a metatable to pop
    // before the key is on top again.
    const bool indexable = lua_getmetatable(state_, -2) != 0;
    if (indexable)
      lua_pop(state_, 1);
    if (!indexable) {
      lua_pop(state_, 2);
      return false;
    }
  }
  // Table and key become indices 1 and 2 of the body's frame; lua_gettable replaces the key with
  // the result, and removing the table leaves the single value asked for.
  const int status = ScriptProtect(state_, 2, 1, [](lua_State* L) {
    lua_gettable(L, 1);
    lua_remove(L, 1);
  });
  if (status != 0) {
    DebugLog("Lua error: %s", ScriptErrorText(state_, -1).CStr());
    lua_pop(state_, 1);
    return false;
  }
  // Only nil counts as missing: a stored false is found, so GetNumberField gives 0 for it and not
  // the default.
  if (lua_isnil(state_, -1)) {
    lua_pop(state_, 1);
    return false;
  }
  return true;
}

bool TLuaTable::PushField(const char* key)
{
  // Pushing the key allocates: done inside the protected read.
  const int top = lua_gettop(state_);
  int status = ScriptProtect(state_, 0, 1, [key](lua_State* L) { lua_pushstring(L, key ? key : ""); });
  if (status != 0) {
    DebugLog("Lua error: %s", ScriptErrorText(state_, -1).CStr());
    lua_settop(state_, top);
    return false;
  }
  return PushKeyed();
}

bool TLuaTable::PushAt(double index)
{
  lua_pushnumber(state_, index);
  return PushKeyed();
}

TString TLuaTable::GetStringField(const char* key, const TString& defaultValue)
{
  TStackGuard guard(state_);
  return PushField(key) ? ScriptArgToStr(state_, -1) : defaultValue;
}

TString TLuaTable::GetStringAt(double index, const TString& defaultValue)
{
  TStackGuard guard(state_);
  return PushAt(index) ? ScriptArgToStr(state_, -1) : defaultValue;
}

double TLuaTable::GetNumberField(const char* key, double defaultValue)
{
  TStackGuard guard(state_);
  return PushField(key) ? lua_tonumber(state_, -1) : defaultValue;
}

double TLuaTable::GetNumberAt(double index, double defaultValue)
{
  TStackGuard guard(state_);
  return PushAt(index) ? lua_tonumber(state_, -1) : defaultValue;
}

std::unique_ptr<TLuaTable> TLuaTable::GetTableAt(double index)
{
  TStackGuard guard(state_);
  if (!PushAt(index) || !lua_istable(state_, -1))
    return nullptr;
  // The new handle pops the table and anchors it in the registry, which keeps it alive once the
  // guard has cut the stack back.
  return std::make_unique<TLuaTable>(state_);
}

TVec4 TLuaTable::GetColorAt(double index, const TVec4& defaultValue)
{
  std::unique_ptr<TLuaTable> color = GetTableAt(index);
  if (!color)
    return defaultValue;
  // A table {0.5, 0.25} with default (1, 1, 1, 1) gives (0.5, 0.25, 1, 1); an entry that does not
  // convert to a number gives 0.
  return TVec4(static_cast<float>(color->GetNumberAt(1, defaultValue.x)),
               static_cast<float>(color->GetNumberAt(2, defaultValue.y)),
               static_cast<float>(color->GetNumberAt(3, defaultValue.z)),
               static_cast<float>(color->GetNumberAt(4, defaultValue.w)));
}

std::unique_ptr<TLuaObjectWrapper> TLuaTable::Next(std::unique_ptr<TLuaObjectWrapper>& key)
{
  TStackGuard guard(state_);
  PushObject();
  if (key)
    key->PushObject();
  else
    lua_pushnil(state_);
  // Released only once its value is on the stack, since the registry entry may be the last
  // reference to it. This also leaves key empty on each early return.
  key.reset();
  if (!lua_istable(state_, -2))
    return nullptr;
  // lua_next pops the key and pushes the next pair, or nothing at the end. The body so returns two
  // values or none, and LUA_MULTRET keeps that difference for the height check below.
  const int status = ScriptProtect(state_, 2, LUA_MULTRET, [](lua_State* L) {
    if (lua_next(L, 1) == 0)
      lua_settop(L, 0);
    else
      lua_remove(L, 1);
  });
  if (status != 0) {
    DebugLog("Lua error: %s", ScriptErrorText(state_, -1).CStr());
    return nullptr;
  }
  if (lua_gettop(state_) - guard.top != 2)
    return nullptr; // the end
  // The value is on top, so it is taken first; its constructor pops it and uncovers the key.
  auto value = std::make_unique<TLuaObjectWrapper>(state_);
  key = std::make_unique<TLuaObjectWrapper>(state_);
  return value;
}

bool TLuaTable::AttachToScript(std::unique_ptr<TLuaTable>& table)
{
  if (!table)
    return false;
  TScript* host = TScript::FromState(table->GetState());
  if (!host)
    return false;
  // The move empties the caller's pointer, so Arg<TLuaTable*>::Read takes the raw pointer before
  // calling this.
  host->RegisterTable(std::move(table));
  return true;
}
