// A handle on a script function that native code calls later (a button's command, a callback).
#pragma once

#include "core/script/tluaobjectwrapper.h"

class TLuaFunction : public TLuaObjectWrapper {
 public:
  // Takes the value on top of the stack; a function by convention (not checked).
  explicit TLuaFunction(lua_State* state) : TLuaObjectWrapper(state) {}

  // Calls the function with no arguments and one result, protected, "_ALERT" handling errors.
  // Returns the status and leaves two values: a copy of "_ALERT" and above it the result (or
  // the error value); the caller restores the stack. -1 when the handle holds no function:
  // nothing is left on the stack.
  int CallWithAlert();
};
