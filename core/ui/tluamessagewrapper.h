// TLuaMessageWrapper: a queued message made from a script's message value, which it keeps alive.
#pragma once

#include <memory>

#include "core/script/tluaobjectwrapper.h"
#include "core/ui/tmessage.h"

// Keeps one script value alive in the registry.
class TLuaMessage : public TLuaObjectWrapper {
 public:
  explicit TLuaMessage(lua_State* state) : TLuaObjectWrapper(state) {}
};

// Carries the script's own message: the script's collector owns that message, so whoever
// handles the wrapper deletes only the wrapper, which lets go of the value.
class TLuaMessageWrapper : public TMessage {
 public:
  // Takes the value on top of the stack (popped), which must box a message; copies its kind,
  // name and target.
  TLuaMessageWrapper(lua_State* state, TMessage* carried);
  MG_CLASS_IDENTITY(TLuaMessageWrapper, TMessage)

  TMessage* GetDeliveredMessage() override { return carried_; }
  // Pushes the script's value.
  void PushValue() const { value_->PushObject(); }

 private:
  std::unique_ptr<TLuaMessage> value_;
  TMessage* carried_; // owned by the script's value
};
