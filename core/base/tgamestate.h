// The game-state blackboard: named values offered to registered handlers (portals, plug-ins).
#pragma once

#include <functional>
#include <map>

#include "core/base/tstring.h"

// Plug-in libraries return objects of this class from "CreateHandler" and are called through
// its virtual table, so the slot order below is an interface: keep it, keep every member
// inline (a plug-in links nothing of ours), and add nothing that changes the layout.
class TGameStateHandler {
 public:
  virtual ~TGameStateHandler() {}
  // True when this handler took the change; later handlers are then not told.
  virtual bool OnStateChanged(const char* name, const char* value) = 0;
  // The answer to a read of name; value is the answer so far. The text must stay valid until
  // this handler is asked again.
  virtual const char* QueryState(const char* name, const char* value) {
    (void)name;
    return value;
  }
  virtual bool IsRestartRequested() { return false; }
  virtual bool IsJumpToMenuRequested() { return false; }
  virtual bool IsGameMuted() { return false; }
  virtual bool IsInHostBreak() { return false; }
};

class TGameState {
 public:
  virtual ~TGameState();
  TGameState(const TGameState&) = delete;
  TGameState& operator=(const TGameState&) = delete;

  // A name beginning with "++" counts that state up by one instead (the value is ignored).
  void SetState(const TString& name, const TString& value);
  void SetStateInt(const TString& name, int n);
  // The stored value (empty when never set) as the handlers answer it, in order.
  TString GetState(const TString& name) const;
  // The stored value without the handlers' answers.
  TString GetStoredState(const TString& name) const;

  bool QueryMuteGame() const;
  bool IsInHostBreak() const;

 private:
  friend TGameState* GetGameState();
  TGameState() = default;

  std::map<TString, TString> m_states;
  float m_savedVolume = 0.0f;
};

// The instance, created on first use once the program allows it (see SetGameStateAvailability);
// null before then. Deleting it deletes every handler and lets a later call create a new one.
TGameState* GetGameState();
void DeleteGameState();

// The handler joins the end of the list, which owns it from then on.
void AddGameStateHandler(TGameStateHandler* handler);

// The first handler that answers true wins; later handlers are not asked (a portal handler
// clears its request when asked).
bool QueryRestartMode();
bool QueryJumpToMenu();

// Whether GetGameState may create the instance; the platform object installs "the platform
// exists". Without a predicate creation is always allowed.
void SetGameStateAvailability(std::function<bool()> available);
// Run once for each new instance, right after it is made: the window script registers the
// game-state script functions here.
void SetGameStateCreatedHook(std::function<void(TGameState&)> hook);
