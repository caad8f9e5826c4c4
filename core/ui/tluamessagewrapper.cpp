// TLuaMessageWrapper: a queued message made from a script's message value, which it keeps alive.
#include "core/ui/tluamessagewrapper.h"

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* state, TMessage* carried)
    : TMessage(carried->GetKind(), carried->GetName(), nullptr),
      value_(std::make_unique<TLuaMessage>(state)),
      carried_(carried)
{
  CopyTargetFrom(*carried);
}
