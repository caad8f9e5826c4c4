// TWindowScript: the window system's script host; window creators by type, the build stack, message hand-over.
#include "core/ui/twindowscript.h"

#include <algorithm>

#include "core/base/debuglog.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptprotect.h"
#include "core/ui/tluamessagewrapper.h"
#include "core/ui/tmessage.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"

// The screen prelude, compiled at build time.
extern const unsigned char kScreenInitChunk[];
extern const std::size_t kScreenInitChunk_size;

namespace {

TWidgetScriptHooks gWidgetHooks;

// What getmetatable answers for a boxed message: scripts never reach the real table, so they
// cannot call its finaliser or reader by hand.
const char* const kMessageMetatableMask = "message";

// "__gc" of boxed messages: the script's value owned the message. Only a box that carries the
// message metatable holds a message; once freed, the box is marked spent (no finaliser, no
// reader), so nothing can free or read it again.
int MessageGc(lua_State* L)
{
  if (lua_type(L, 1) != LUA_TUSERDATA) return 0;
  delete ScriptTakeMessage(L, 1);
  return 0;
}

// "__index" of boxed messages: "type" and "name".
int MessageIndex(lua_State* L)
{
  TMessage* message = lua_type(L, 1) == LUA_TUSERDATA ? ScriptArgToMessage(L, 1) : nullptr;
  if (!message) return 0;
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
  if (std::strcmp(key, "type") == 0) {
    lua_pushnumber(L, message->GetKind());
    return 1;
  }
  if (std::strcmp(key, "name") == 0) {
    LuaPushString(L, message->GetName());
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

// The closure a creator returns: DoWindow on its description (upvalue 1).
int DoWindowThunk(lua_State* L)
{
  lua_pushliteral(L, "DoWindow");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_call(L, 1, 0);
  return 0;
}

int BuildNothing(lua_State*)
{
  return 0;
}

// The creator of one window type (its name is upvalue 1). The name travels as a value, so no
// type name can become script text.
int WindowCreator(lua_State* L)
{
  lua_pushliteral(L, "Creating");
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 2, 0);
  } else {
    lua_pop(L, 1);
  }
  if (!lua_istable(L, 1)) {
    // Reported, not raised: an error would end the screen script. The closure it gives builds
    // nothing, so the description around it still runs.
    DebugLog("%s: a description table is expected, not a %s value; nothing created",
             lua_tostring(L, lua_upvalueindex(1)), lua_typename(L, lua_type(L, 1)));
    lua_pushcfunction(L, &BuildNothing);
    return 1;
  }
  lua_pushliteral(L, "typename");
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_settable(L, 1);
  lua_pushvalue(L, 1);
  lua_pushcclosure(L, DoWindowThunk, 1);
  return 1;
}

// A closure handed to the waiting script, marked so the host learns whether it ran. The mark is a
// script function, not a native one: a wait inside the closure (a dialog the text opens) then
// yields through script frames only, which a native frame in between would forbid.
const char kMarkerFactoryKey[] = "mg.windowscript.marker";
const char kMarkerFactoryText[] =
    "return function(flag, closure) return function() flag.ran = true return closure() end end";

// Pushes the function that makes the marked closures (made once per state, kept in the registry).
bool PushMarkerFactory(lua_State* L)
{
  lua_pushstring(L, kMarkerFactoryKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return true;
  lua_pop(L, 1);
  const int status = ScriptProtect(L, 0, 1, [](lua_State* s) {
    if (luaL_loadbuffer(s, kMarkerFactoryText, sizeof kMarkerFactoryText - 1, "=window script marker") != 0)
      lua_error(s);
    lua_call(s, 0, 1);
    lua_pushstring(s, kMarkerFactoryKey);
    lua_pushvalue(s, -2);
    lua_rawset(s, LUA_REGISTRYINDEX);
  });
  if (status != 0) {
    DebugLog("Lua error: the closure marker cannot be made: %s", ScriptErrorText(L, -1).CStr());
    lua_pop(L, 1);
    return false;
  }
  return true;
}

void LogScriptError(lua_State* L, const char* what)
{
  DebugLog("Lua error: %s: %s", what, ScriptErrorText(L, -1).CStr());
  lua_pop(L, 1);
}

void ProtectMessageMetatable(lua_State* L)
{
  const int status = ScriptProtect(L, 0, 0, [](lua_State* s) {
    lua_pushstring(s, kMessageMetatableKey);
    lua_rawget(s, LUA_REGISTRYINDEX);
    if (lua_istable(s, -1)) {
      lua_pushliteral(s, "__metatable");
      lua_pushstring(s, kMessageMetatableMask);
      lua_rawset(s, -3);
    }
    lua_pop(s, 1);
  });
  if (status != 0) LogScriptError(L, "message metatable");
}

} // namespace

void TWindowScript::SetWidgetHooks(const TWidgetScriptHooks& hooks)
{
  gWidgetHooks = hooks;
}

const TWidgetScriptHooks& TWindowScript::GetWidgetHooks()
{
  return gWidgetHooks;
}

TWindowScript::TWindowScript(lua_State* state) : TScript(state)
{
  lua_State* L = GetState();
  if (!L) return;
  BindFunctions();
  for (const auto& [name, factory] : FrameworkWindowTypes()) RegisterWindowType(name, factory);
  ScriptSetMessageMetatable(L, &MessageGc, &MessageIndex);
  ProtectMessageMetatable(L);
  const int status = ScriptProtect(L, 0, 0, [](lua_State* s) {
    lua_dobuffer(s, reinterpret_cast<const char*>(kScreenInitChunk), kScreenInitChunk_size, "gScreenInit");
  });
  if (status != 0) LogScriptError(L, "gScreenInit");
}

TWindowScript::~TWindowScript()
{
  if (lua_State* L = GetState()) lua_setgcthreshold(L, 0);
  types_.clear();
  build_.clear();
}

void TWindowScript::RegisterWindowType(const TString& name, TWindowFactory factory)
{
  lua_State* L = GetState();
  if (!L || !name.Length()) return;
  const int status = ScriptProtect(L, 0, 0, [&name](lua_State* s) {
    LuaPushString(s, name);
    LuaPushString(s, name);
    lua_pushcclosure(s, &WindowCreator, 1);
    lua_settable(s, LUA_GLOBALSINDEX);
  });
  if (status != 0) LogScriptError(L, "RegisterWindowType");
  types_[name] = factory;
}

TWindowFactory TWindowScript::FindWindowType(const TString& name) const
{
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second;
}

void TWindowScript::ResetBuildStack(TWindow* window)
{
  build_.clear();
  build_.push_back(window);
}

void TWindowScript::PushBuildWindow(TWindow* window)
{
  build_.push_back(window);
}

void TWindowScript::PopBuildWindow()
{
  if (build_.size() > 1) build_.pop_back();
}

bool TWindowScript::AddCreatedWindow(std::unique_ptr<TWindow> window, const TWindowStyle& style)
{
  TWindow* parent = GetBuildWindow();
  if (!window) return false;
  if (!parent) {
    DebugLog("Window script: no window is being built, so '%s' has no parent; not created", window->GetClassName());
    return false;
  }
  TWindow* w = window.get();
  if (!parent->AddChild(w, true)) return false; // refused: the window goes with its handle
  (void)window.release();
  w->Init(style);
  build_.push_back(w);
  if (lua_State* L = GetState()) {
    lua_pushliteral(L, "gDialogWidth");
    lua_pushnumber(L, w->GetWidth());
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_pushliteral(L, "gDialogHeight");
    lua_pushnumber(L, w->GetHeight());
    lua_settable(L, LUA_GLOBALSINDEX);
  }
  return true;
}

void TWindowScript::WindowDestroyed(TWindow* window)
{
  std::replace(build_.begin(), build_.end(), window, static_cast<TWindow*>(nullptr));
}

void TWindowScript::PushMessageValue(std::unique_ptr<TMessage> message)
{
  lua_State* L = GetState();
  if (message->IsKindOf(&TLuaMessageWrapper::ClassId)) {
    static_cast<TLuaMessageWrapper*>(message.get())->PushValue();
    return;
  }
  TMessage* raw = message.get();
  const int status = ScriptProtect(L, 0, 1, [raw](lua_State* s) { ScriptPushMessage(s, raw); });
  if (status == 0) {
    (void)message.release(); // the script's collector owns it now
    return;
  }
  LogScriptError(L, "message hand-over");
  lua_pushnil(L);
}

void TWindowScript::AppendToQueue(const char* queue)
{
  lua_State* L = GetState();
  const int status = ScriptProtect(L, 1, 0, [queue](lua_State* s) {
    const int value = lua_gettop(s);
    lua_pushstring(s, queue);
    lua_gettable(s, LUA_GLOBALSINDEX);
    if (!lua_istable(s, -1)) {
      lua_pop(s, 1);
      lua_newtable(s);
      lua_pushstring(s, queue);
      lua_pushvalue(s, -2);
      lua_settable(s, LUA_GLOBALSINDEX);
    }
    const int table = lua_gettop(s);
    lua_pushliteral(s, "table");
    lua_gettable(s, LUA_GLOBALSINDEX);
    lua_pushliteral(s, "insert");
    lua_gettable(s, -2);
    lua_pushvalue(s, table);
    lua_pushvalue(s, value);
    lua_call(s, 2, 0);
  });
  if (status != 0) LogScriptError(L, queue);
}

int TWindowScript::ResumeScript(int nargs)
{
  // HandleGetMessage marks a message wait again before it yields; any other yield leaves this.
  waitState_ = kWaitOther;
  const int status = Resume(nargs);
  if (status != 0) waitState_ = kWaitFailed;
  return status;
}

bool TWindowScript::QueueMessage(std::unique_ptr<TMessage> message, std::unique_ptr<TLuaFunction> command)
{
  lua_State* L = GetState();
  if (!L) return false;
  if (!IsSuspended()) {
    if (message) {
      PushMessageValue(std::move(message));
      AppendToQueue("gMessageQueue");
    }
    if (command) {
      command->PushObject();
      AppendToQueue("gCommandQueue");
    }
    return true;
  }
  if (waitState_ == kWaitMessage) {
    int count = 1;
    PushMessageValue(message ? std::move(message) : std::make_unique<TMessage>(kCommandOnly, TString()));
    if (command) {
      command->PushObject();
      ++count;
    }
    ResumeScript(count);
    return true;
  }
  // Parked in some other yield: the command runs now, and the message waits in the queue for the
  // script's next look instead of being lost.
  if (command) {
    const int top = lua_gettop(L);
    command->CallWithAlert();
    lua_settop(L, top);
  }
  if (message) {
    PushMessageValue(std::move(message));
    AppendToQueue("gMessageQueue");
  }
  return false;
}

bool TWindowScript::Tick()
{
  lua_State* L = GetState();
  if (!L || !IsSuspended() || waitState_ == kWaitFailed) {
    Cancel();
    return true;
  }
  const int top = lua_gettop(L);
  ResumeScript(0);
  if (waitState_ == kWaitFailed || !IsSuspended()) Cancel();
  if (IsSuspended()) lua_settop(L, top); // what the script yielded is nobody's result
  return true;
}

bool TWindowScript::ResumeWithClosure()
{
  lua_State* L = GetState();
  if (!L) return false;
  if (!IsSuspended() || waitState_ != kWaitMessage) {
    lua_pop(L, 1);
    return false;
  }
  if (!PushMarkerFactory(L)) {
    lua_pop(L, 1);
    return false;
  }
  lua_insert(L, -2);  // the factory below the closure
  lua_newtable(L);
  lua_pushvalue(L, -1);
  TLuaTable flag(L);
  lua_insert(L, -2);  // factory, flag table, closure
  if (ScriptProtect(L, 3, 1, [](lua_State* s) { lua_call(s, 2, 1); }) != 0) {
    DebugLog("Lua error: the closure cannot be marked: %s", ScriptErrorText(L, -1).CStr());
    lua_pop(L, 1);
    return false;
  }
  lua_pushnil(L);
  lua_insert(L, -2);
  ResumeScript(2);
  const bool ran = flag.PushField("ran");
  if (ran) lua_pop(L, 1);
  return ran;
}
