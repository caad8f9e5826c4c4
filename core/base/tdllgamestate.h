// Game-state handlers supplied by plug-in libraries (".tsmod" files at the top of the assets).
#pragma once

#include "core/base/tgamestate.h"
#include "core/base/tstring.h"
#include "platform/os/oslibrary.h"

// The exports a plug-in provides, with C linkage.
extern "C" {
typedef TGameStateHandler* (*TCreateHandlerFunc)();
typedef void (*TDestroyHandlerFunc)(TGameStateHandler* handler);
}

class TDllGameState : public TGameStateHandler {
 public:
  TDllGameState() = default;
  ~TDllGameState() override;
  TDllGameState(const TDllGameState&) = delete;
  TDllGameState& operator=(const TDllGameState&) = delete;

  // Loads the library behind an asset name at the top of the assets folder and asks it for its
  // handler. False when the name is refused, missing, not a loadable library, lacks an export,
  // or the plug-in declines; the caller then deletes this object, which unloads the library.
  bool Load(const TString& fileName);

  bool OnStateChanged(const char* name, const char* value) override;
  const char* QueryState(const char* name, const char* value) override;
  bool IsRestartRequested() override;
  bool IsJumpToMenuRequested() override;
  bool IsGameMuted() override;
  bool IsInHostBreak() override;

 private:
  plat::Library m_library;
  TCreateHandlerFunc m_create = nullptr;
  TDestroyHandlerFunc m_destroy = nullptr;
  TGameStateHandler* m_handler = nullptr;
};

// True for a name a plug-in may be loaded from: a key at the top level of the asset path map
// (no folder prefix such as "user:", no "/" or "\") that contains ".tsmod".
bool IsGameStatePluginName(const TString& name);

// Start-up: every plug-in at the top level of the asset path map is loaded and registered;
// the ones that fail are unloaded and forgotten. Returns how many were registered.
int LoadGameStatePlugins();
