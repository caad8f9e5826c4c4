// Native functions and methods bound to scripts: target records, trampolines, argument and result conversions, boxed messages.
#include "core/script/scriptbind.h"

#include "core/base/debuglog.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/scriptprotect.h"

// Moves values between native code and the interpreter, and publishes native functions as script
// globals. Messages travel as userdata boxes recognised by the identity of one metatable kept in
// the registry, so that table has to be installed before messages are pushed. Taking a message out
// swaps its box to a second, empty metatable, which ends the script's claim on it. Steps that
// build the message metatable or bind a global run under ScriptProtect, so an interpreter error
// becomes a logged false result.
const char* const kMessageMetatableKey = "tsMessageMetatable";

namespace {

// Boxes whose message went to native code carry this table instead: no finaliser, no reader.
const char* const kSpentMessageMetatableKey = "tsSpentMessageMetatable";

// Leaves exactly one value on the stack, nil when the key is unset, so callers test it with
// lua_istable and must pop it.
void PushRegistryField(lua_State* L, const char* key)
{
  lua_pushstring(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

// True when the value is a box whose metatable is the message metatable.
bool IsMessageBox(lua_State* L, int index)
{
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
    return false;
  PushRegistryField(L, kMessageMetatableKey);
  const bool same = lua_istable(L, -1) && lua_rawequal(L, -1, -2);
  // Drops both the box's metatable and the registry value; the early return above has pushed
  // nothing.
  lua_pop(L, 2);
  return same;
}

int AbsoluteIndex(lua_State* L, int index)
{
  // With five values on the stack, -1 becomes 5 - 1 + 1 = 5. Pseudo-indices, at or below
  // LUA_REGISTRYINDEX, pass through unchanged.
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

} // namespace

void LuaPushString(lua_State* L, const TString& text)
{
  // Passing the length keeps any embedded zero bytes.
  lua_pushlstring(L, text.CStr(), static_cast<size_t>(text.Length()));
}

TString ScriptArgToStr(lua_State* L, int index)
{
  switch (lua_type(L, index)) {
  case LUA_TSTRING:
  case LUA_TNUMBER:
    // Numbers through the same text the interpreter would make, without converting the slot.
    return ScriptErrorText(L, index);
  default:
    return TString();
  }
}

int ScriptArgToInt(lua_State* L, int index)
{
  // A value that is neither a number nor a numeric string reaches the conversion as 0.
  return luaL_num2int(lua_tonumber(L, index));
}

TLuaTable* ScriptArgToTable(lua_State* L, int index)
{
  lua_pushvalue(L, index);
  auto table = std::make_unique<TLuaTable>(L);
  // Read before the call below, which receives the unique_ptr itself and may empty it.
  TLuaTable* raw = table.get();
  if (TLuaTable::AttachToScript(table))
    return raw;
  DebugLog("ScriptArgToTable: no script host owns the table argument");
  return nullptr;
}

bool ScriptSetMessageMetatable(lua_State* L, lua_CFunction gc, lua_CFunction index)
{
  const int status = ScriptProtect(L, 0, 0, [gc, index](lua_State* state) {
    lua_pushstring(state, kMessageMetatableKey);
    lua_newtable(state);
    if (gc) {
      lua_pushliteral(state, "__gc");
      lua_pushcfunction(state, gc);
      lua_rawset(state, -3);
    }
    if (index) {
      lua_pushliteral(state, "__index");
      lua_pushcfunction(state, index);
      lua_rawset(state, -3);
    }
    // Replaces any earlier table; boxes carrying the old one then fail the identity test in
    // IsMessageBox.
    lua_rawset(state, LUA_REGISTRYINDEX);
  });
  if (status != 0) {
    DebugLog("Lua error: %s", ScriptErrorText(L, -1).CStr());
    lua_pop(L, 1);
    return false;
  }
  return true;
}

void ScriptPushMessage(lua_State* L, TMessage* message)
{
  lua_pushboxedpointer(L, message);
  PushRegistryField(L, kMessageMetatableKey);
  if (lua_istable(L, -1)) {
    lua_setmetatable(L, -2);
    return;
  }
  // The box stays on the stack as the result even without a metatable.
  lua_pop(L, 1);
  if (message)
    DebugLog("ScriptPushMessage: no \"%s\" is set; the script cannot release the message", kMessageMetatableKey);
}

TMessage* ScriptArgToMessage(lua_State* L, int index)
{
  if (lua_isnoneornil(L, index))
    return nullptr;
  if (!IsMessageBox(L, index)) {
    DebugLog("Script passed a %s value where a message was expected", lua_typename(L, lua_type(L, index)));
    return nullptr;
  }
  return static_cast<TMessage*>(lua_touserdata(L, index));
}

TMessage* ScriptTakeMessage(lua_State* L, int index)
{
  // The pushes below would shift a negative index.
  index = AbsoluteIndex(L, index);
  // Must precede the metatable swap, since a spent box no longer passes IsMessageBox; a second
  // take therefore logs and yields null.
  TMessage* message = ScriptArgToMessage(L, index);
  if (lua_isnoneornil(L, index) || !IsMessageBox(L, index))
    return message;
  PushRegistryField(L, kSpentMessageMetatableKey);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, kSpentMessageMetatableKey);
    lua_pushvalue(L, -2);
    // Consumes the key and the copy, leaving the new table on top for lua_setmetatable. Later
    // takes reuse it.
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_setmetatable(L, index);
  return message;
}

namespace scriptbind {

bool Register(lua_State* L, const char* name, const void* record, std::size_t size, lua_CFunction trampoline)
{
  const int status = ScriptProtect(L, 0, 0, [=](lua_State* state) {
    lua_pushstring(state, name);
    // The record is copied byte by byte into upvalue 1 of the closure, so it must be trivially
    // copyable, and the caller's copy need not outlive this call.
    std::memcpy(lua_newuserdata(state, size), record, size);
    lua_pushcclosure(state, trampoline, 1);
    lua_settable(state, LUA_GLOBALSINDEX);
  });
  if (status != 0) {
    DebugLog("Lua error: could not bind %s: %s", name, ScriptErrorText(L, -1).CStr());
    // A failed protected call leaves its error value on the stack.
    lua_pop(L, 1);
    return false;
  }
  return true;
}

} // namespace scriptbind
