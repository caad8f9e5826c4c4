// Owns a coroutine thread of a state: the thread stays alive until the record is deleted.
#pragma once

#include <memory>

#include "core/script/tluaobjectwrapper.h"

class TLuaThread {
 public:
  // A new thread sharing the state's globals, anchored in the registry. GetThread is null when
  // it could not be made (logged).
  explicit TLuaThread(lua_State* state);
  virtual ~TLuaThread();
  TLuaThread(const TLuaThread&) = delete;
  TLuaThread& operator=(const TLuaThread&) = delete;

  lua_State* GetThread() const { return thread_; }

 private:
  std::unique_ptr<TLuaObjectWrapper> anchor_;
  lua_State* thread_ = nullptr; // freed by the collector once the anchor is gone
};
