// Owns a coroutine thread of a state: the thread stays alive until the record is deleted.
#include "core/script/tluathread.h"

#include "core/base/debuglog.h"
#include "core/script/scriptprotect.h"

TLuaThread::TLuaThread(lua_State* state)
{
  if (ScriptProtect(state, 0, 1, [](lua_State* L) { lua_newthread(L); }) != 0) {
    DebugLog("Lua error: could not make a script thread: %s", ScriptErrorText(state, -1).CStr());
    lua_pop(state, 1);
    return;
  }
  lua_State* thread = lua_tothread(state, -1);
  anchor_ = std::make_unique<TLuaObjectWrapper>(state);
  // Only a thread the registry holds may be handed out: anything else may be collected under us.
  anchor_->PushObject();
  if (lua_tothread(state, -1) == thread)
    thread_ = thread;
  lua_pop(state, 1);
}

TLuaThread::~TLuaThread() = default;
