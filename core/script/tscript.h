// The script host: one interpreter thread run as an animation task, whose coroutine advances once per due tick.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/base/tstring.h"
#include "core/base/ttask.h"
#include "core/base/tvec.h"
#include "core/script/lua/lua.h"

class TLuaObjectWrapper;
class TLuaTable;
class TLuaThread;

class TScript : public TAnimTask {
 public:
  // With null, opens a new state and becomes its host ("_SCRIPT" and the registry name it);
  // otherwise runs on the given state. Either way the base functions are registered. A new
  // host is not scheduled.
  explicit TScript(lua_State* state = nullptr);
  ~TScript() override;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  bool Tick() override { return Step(); }
  // Offered a closure on top of the stack while the coroutine is suspended; true when taken.
  // The base host pops it and declines.
  virtual bool ResumeWithClosure();

  // The base, coroutine, string and table libraries, "_ALERT", "DebugOut", "toparams" and the
  // built-in "DumpTable" helpers.
  void RegisterBaseFunctions();

  // Calls the function below nargs arguments, protected with "_ALERT" as handler; returns 0 or
  // the failure status (the error value then stands in place of the results). A function
  // returned as the one result of a call on a host that is not suspended becomes its coroutine.
  int RunFunction(int nargs, int nresults);
  // Compiles and runs script text (length -1: all of it); nresults 0 leaves nothing. Errors are
  // logged (and handed to "LuaErrorMessage"); the error value then stays on the stack.
  void DoLuaString(const TString& text, int length = -1, int nresults = 0);
  // Loads a script file through the compiled-chunk cache and runs it; true when it ran.
  bool RunScript(const TString& name);
  // Resumes the coroutine with the top nargs values; returns the status (a failure is logged).
  int Resume(int nargs);
  // One resume; cancels the task when it fails or the coroutine no longer waits. Always true:
  // a host is never deleted by its task list.
  bool Step();
  bool IsSuspended() const;
  // A new host on a new coroutine thread of this state; null on failure. It shares everything
  // the state already has (globals, loaded modules, "_ALERT"): nothing is registered again.
  std::unique_ptr<TScript> CreateThreadScript();

  // Takes a table handle made for a native call; see TLuaTable::AttachToScript.
  void RegisterTable(std::unique_ptr<TLuaTable> table);
  size_t GetTemporaryCount() const { return temporaries_.size(); }

  // Stack helpers on the top value. On an empty stack they pop nothing and give 0, "", zeros.
  double PopNumber();
  TString PopString();
  TVec4 PopColor();
  bool PopBool();
  void SetGlobalString(const TString& key, const TString& value);

  lua_State* GetState() const { return state_; }
  // The host that opened the state the thread belongs to; null when no host did.
  static TScript* FromState(lua_State* state);

  static TString GetScriptPath();
  static void SetScriptPath(const TString& path);

 private:
  struct TSharedStateTag {};
  // A host on a thread of a state that already has its libraries.
  TScript(lua_State* thread, TSharedStateTag);
  // Deletes the temporaries no active native call can still be using.
  void DeleteTemporaries();
  void StartCoroutine();

  lua_State* state_ = nullptr;
  std::unique_ptr<TLuaThread> thread_;
  bool closureTaken_ = false; // the last RunFunction went into the coroutine
  // Each with the script run depth at which it was handed over (0: outside any run).
  std::vector<std::pair<int, std::unique_ptr<TLuaObjectWrapper>>> temporaries_;
};
