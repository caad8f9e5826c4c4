// Game-state handlers supplied by plug-in libraries (".tsmod" files at the top of the assets).
#include "core/base/tdllgamestate.h"

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"

bool IsGameStatePluginName(const TString& name) {
  // The user, common and desktop folders are writable by anyone who can plant a file; code is
  // run only from what was installed with the game.
  if (name.Find(".tsmod", TString::kIgnoreCase) < 0) return false;
  if (name.FindChar('/') >= 0 || name.FindChar('\\') >= 0 || name.FindChar(':') >= 0) return false;
  return true;
}

bool TDllGameState::Load(const TString& fileName) {
  if (!IsGameStatePluginName(fileName)) {
    DebugLog("Plug-in %s refused: plug-ins load only from the top of the assets folder", fileName.CStr());
    return false;
  }
  TString location = ResolvePath(fileName, true);
  if (location.Length() == 0) return false;
  if (!IsDiskLocation(location)) {
    DebugLog("Plug-in %s is not a file on disk and cannot be loaded", fileName.CStr());
    return false;
  }
  if (!m_library.OpenPath(location.CStr())) {
    DebugLog("Plug-in %s did not load: %s", fileName.CStr(), m_library.Error().c_str());
    return false;
  }
  m_create = m_library.SymbolAs<TCreateHandlerFunc>("CreateHandler");
  m_destroy = m_create != nullptr ? m_library.SymbolAs<TDestroyHandlerFunc>("DestroyHandler") : nullptr;
  if (m_create == nullptr || m_destroy == nullptr) {
    DebugLog("Plug-in %s lacks CreateHandler or DestroyHandler", fileName.CStr());
    return false;
  }
  m_handler = m_create();
  if (m_handler == nullptr) DebugLog("Plug-in %s declined to create a handler", fileName.CStr());
  return m_handler != nullptr;
}

TDllGameState::~TDllGameState() {
  if (m_handler != nullptr && m_destroy != nullptr) m_destroy(m_handler);
  m_handler = nullptr;
  m_library.Close();
}

bool TDllGameState::OnStateChanged(const char* name, const char* value) {
  return m_handler != nullptr && m_handler->OnStateChanged(name, value);
}

const char* TDllGameState::QueryState(const char* name, const char* value) {
  return m_handler != nullptr ? m_handler->QueryState(name, value) : value;
}

bool TDllGameState::IsRestartRequested() { return m_handler != nullptr && m_handler->IsRestartRequested(); }

bool TDllGameState::IsJumpToMenuRequested() { return m_handler != nullptr && m_handler->IsJumpToMenuRequested(); }

bool TDllGameState::IsGameMuted() { return m_handler != nullptr && m_handler->IsGameMuted(); }

bool TDllGameState::IsInHostBreak() { return m_handler != nullptr && m_handler->IsInHostBreak(); }

int LoadGameStatePlugins() {
  int registered = 0;
  TString key;
  // The walk yields the keys directly under the map's top; prefixed keys ("user:x") are
  // refused by the name check.
  while (FindNextAssetFile(TString(), key)) {
    if (key.Find(".tsmod") < 0) continue;
    if (!IsGameStatePluginName(key)) {
      DebugLog("Plug-in %s ignored: not installed with the game", key.CStr());
      continue;
    }
    TDllGameState* plugin = new TDllGameState;
    if (plugin->Load(key)) {
      GetGameState();
      AddGameStateHandler(plugin);
      ++registered;
    } else {
      delete plugin;
    }
  }
  return registered;
}
