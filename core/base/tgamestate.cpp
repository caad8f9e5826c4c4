// The game-state blackboard: named values offered to registered handlers (portals, plug-ins).
#include "core/base/tgamestate.h"

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "core/base/tmastervolume.h"

namespace {

TGameState* g_instance = nullptr;
// Handlers may register further handlers while being called, so every walk goes by index.
std::vector<TGameStateHandler*> g_handlers;
std::function<bool()> g_available;
std::function<void(TGameState&)> g_createdHook;

bool ReadsAsTrue(const TString& value) { return value.ToInt() != 0; }

}  // namespace

TGameState* GetGameState() {
  if (g_instance == nullptr && (!g_available || g_available())) {
    g_instance = new TGameState;
    if (g_createdHook) g_createdHook(*g_instance);
  }
  return g_instance;
}

void DeleteGameState() { delete g_instance; }

void AddGameStateHandler(TGameStateHandler* handler) {
  if (handler != nullptr) g_handlers.push_back(handler);
}

TGameState::~TGameState() {
  // Taken out of the list first: a handler's destructor must not find itself still listed.
  std::vector<TGameStateHandler*> handlers;
  handlers.swap(g_handlers);
  for (TGameStateHandler* handler : handlers) delete handler;
  if (g_instance == this) g_instance = nullptr;
}

void TGameState::SetState(const TString& name, const TString& value) {
  TString key = name;
  TString newValue = value;
  if (std::strncmp(key.CStr(), "++", 2) == 0) {
    key = key.Substr(2);
    // A counter at the integer limit stays there rather than wrapping to the most negative value.
    const int count = GetState(key).ToInt();
    newValue = TString::Format("%d", count < INT_MAX ? count + 1 : INT_MAX);
  }

  TString& stored = m_states[key];
  const TString previous = stored;
  stored = newValue;

  for (size_t i = 0; i < g_handlers.size(); ++i)
    if (g_handlers[i]->OnStateChanged(key.CStr(), newValue.CStr())) return;

  // Nobody outside took the mute, so the game mutes itself through the master volume.
  if (key == "mute") {
    const bool muted = ReadsAsTrue(newValue);
    const bool wasMuted = ReadsAsTrue(previous);
    TMasterVolume& volume = GetMasterVolumeControl();
    if (muted && !wasMuted) {
      m_savedVolume = volume.GetMasterVolume();
      volume.SetMasterVolume(0.0f);
    } else if (wasMuted && !muted) {
      volume.SetMasterVolume(m_savedVolume);
      m_savedVolume = 0.0f;
    }
  }
}

void TGameState::SetStateInt(const TString& name, int n) { SetState(name, TString::Format("%d", n)); }

TString TGameState::GetStoredState(const TString& name) const {
  auto found = m_states.find(name);
  return found == m_states.end() ? TString() : found->second;
}

TString TGameState::GetState(const TString& name) const {
  TString answer = GetStoredState(name);
  for (size_t i = 0; i < g_handlers.size(); ++i) {
    // A plug-in that answers null leaves the answer as it was.
    const char* replaced = g_handlers[i]->QueryState(name.CStr(), answer.CStr());
    if (replaced != nullptr) answer = TString(replaced);
  }
  return answer;
}

bool TGameState::QueryMuteGame() const {
  for (size_t i = 0; i < g_handlers.size(); ++i)
    if (g_handlers[i]->IsGameMuted()) return true;
  return ReadsAsTrue(GetState("mute"));
}

bool TGameState::IsInHostBreak() const {
  for (size_t i = 0; i < g_handlers.size(); ++i)
    if (g_handlers[i]->IsInHostBreak()) return true;
  return false;
}

bool QueryRestartMode() {
  for (size_t i = 0; i < g_handlers.size(); ++i)
    if (g_handlers[i]->IsRestartRequested()) return true;
  return false;
}

bool QueryJumpToMenu() {
  for (size_t i = 0; i < g_handlers.size(); ++i)
    if (g_handlers[i]->IsJumpToMenuRequested()) return true;
  return false;
}

void SetGameStateAvailability(std::function<bool()> available) { g_available = std::move(available); }

void SetGameStateCreatedHook(std::function<void(TGameState&)> hook) { g_createdHook = std::move(hook); }
