// A native handle that keeps one script value alive in the registry for as long as the handle exists.
#pragma once

#include "core/script/lua/lua.h"

// The value lives in the registry under the handle's own address, so handles are neither copied
// nor moved. A handle must be destroyed before its state is closed.
class TLuaObjectWrapper {
 public:
  // Takes the value on top of the stack (popped).
  explicit TLuaObjectWrapper(lua_State* state);
  virtual ~TLuaObjectWrapper();
  TLuaObjectWrapper(const TLuaObjectWrapper&) = delete;
  TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

  // Pushes the held value; nil when none.
  void PushObject() const;
  lua_State* GetState() const { return state_; }

 protected:
  lua_State* state_;
};
