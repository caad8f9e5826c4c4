// The portals' game-state handler: turns the game's named states into the host protocol.
#include "win32/treldarvohandler.h"

#include "win32/portal.h"

namespace {

// "-com_interval", one separating character, then the number.
constexpr int kCommercialNumberOffset = 14;

// Points to the first handler constructed and doesn't own it. A later handler leaves it alone, and
// only the destructor of the handler it names clears it, so destroying a second one doesn't undo
// the registration.
TRelDarvoHandler* g_registered = nullptr;

// Reads a named state as a number, giving 0 while no game state exists.
int StateAsInt(const char* name) {
  TGameState* state = GetGameState();
  return state != nullptr ? state->GetState(name).ToInt() : 0;
}

}  // namespace

TRelDarvoHandler::TRelDarvoHandler() {
  if (g_registered == nullptr) g_registered = this;
}

TRelDarvoHandler::~TRelDarvoHandler() {
  if (g_registered == this) g_registered = nullptr;
}

bool TRelDarvoHandler::IsRegistered() { return g_registered != nullptr; }

// Returns true for windowmessage, loadbroadcast, sessionready and mute. The other names return
// false even when they have just been acted on, as do names not handled here.
bool TRelDarvoHandler::OnStateChanged(const char* name, const char* value) {
  const TString key(name);
  const TString text(value);
  if (key == "windowmessage") {
    PortalHandleHostCommand(text.ToInt());
    return true;
  }
  if (key == "loadbroadcast") {
    PortalLoadBroadcast(100);
    return true;
  }
  if (key == "sessionready") {
    PortalSessionReady();
    return true;
  }
  if (key == "cmdline") {
    if (PortalIsDarvo()) {
      const int at = text.Find("-com_interval");
      // The switch text is 13 characters long, so offset 14 also skips the separator:
      // "-com_interval=120" leaves "120". Without the switch the interval passed is -1.
      PortalSetCommercialInterval(at < 0 ? -1 : text.Substr(at + kCommercialNumberOffset).ToInt());
    } else if (text.Find("-vuk") >= 0) {
      m_thirdPortal = true;
    }
  } else if (key == "level") {
    // Level and sublevel arrive as separate states but go out as a pair, so each branch fetches
    // the other half from the game state.
    PortalSetLevel(text.ToInt(), StateAsInt("sublevel"));
  } else if (key == "sublevel") {
    PortalSetLevel(StateAsInt("level"), text.ToInt());
  } else if (key == "pause") {
    PortalSetPaused(text.ToInt() != 0);
  } else if (key == "mute") {
    PortalSetGameMuted(text.ToInt() != 0);
    return true;
  } else if (key == "breaknow") {
    PortalGameBreak();
  } else if (key == "score") {
    PortalScoreBroadcast(text.ToInt());
  } else if (key == "gamemode") {
    PortalGameReady(value);
  } else if (key == "gameover") {
    // The score comes from its own state, not from the gameover text, and is submitted before the
    // end of the game is reported.
    PortalScoreSubmit(StateAsInt("score"));
    PortalGameEnd();
  } else if (key == "restartbutton") {
    PortalRestartButton();
  }
  return false;
}

const char* TRelDarvoHandler::QueryState(const char* name, const char* value) {
  const TString key(name);
  if (key == "systemmode") {
    TString answer(value);
    if (PortalIsDarvo()) answer += "darvo";
    if (PortalIsRel()) answer += "rel";
    if (m_thirdPortal) answer += "vuk";
    // The returned pointer must outlive the local string, so the text is kept in the member, which
    // the next answered query overwrites.
    m_answer = answer;
    return m_answer.CStr();
  }
  if (key == "restartbutton") {
    m_answer = TString::Format("%d", PortalIsCommercialDue() ? 1 : 0);
    return m_answer.CStr();
  }
  return value;
}

bool TRelDarvoHandler::IsRestartRequested() { return PortalTakeRestartRequest(); }

bool TRelDarvoHandler::IsJumpToMenuRequested() { return PortalTakeJumpToMenuRequest(); }

bool TRelDarvoHandler::IsGameMuted() { return PortalIsSoundMuted(); }

bool TRelDarvoHandler::IsInHostBreak() { return PortalIsInHostBreak(); }
