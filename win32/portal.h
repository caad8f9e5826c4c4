// The web-portal host protocol: event texts to the host, host commands, host breaks and the mute rule.
#pragma once

#include <cstdint>

// What a host break and a host command reach outside the protocol. The Windows platform object
// installs its own; the default counts ticks on the OS clock and leaves the cursor alone.
class TPortalEnvironment {
 public:
  virtual ~TPortalEnvironment() = default;
  // The OS tick count in milliseconds (wraps), which break lengths and score spacing use.
  virtual uint32_t GetTickCount();
  // Embedded-parent mode, host command 4: give up the mouse capture when the game holds it.
  virtual void ReleaseMouseCapture() {}
  // A host break begins: the cursor is hidden and the system arrow set.
  virtual void HideCursorForBreak() {}
  // The break is over: the platform's current cursor image is applied again and shown, and
  // the display applies it.
  virtual void RestoreCursorAfterBreak() {}
};

// Null puts the default back. The caller keeps ownership.
void PortalSetEnvironment(TPortalEnvironment* environment);

// Portal choice (start-up switches "-rel", "-darvo", "-vuk"). Each sets its flag, makes sure the
// game state exists and registers the portal's handler; only the first call registers one,
// so an event is never sent twice when several switches are given.
void PortalRegisterRel();
void PortalRegisterDarvo();
void PortalRegisterVuk();
bool PortalIsRel();
bool PortalIsDarvo();
// "-pq=" on the command line: events only mark the session active, nothing is posted.
void PortalSetEmbeddedParentMode(bool embedded);

// Game to host. The text goes out with its terminating zero in 8-byte messages.
void PortalSendEvent(const char* text, bool enterBreak);
void PortalSessionReady();
void PortalLoadBroadcast(int percent);
void PortalGameReady(const char* mode);
void PortalGameBreak();
void PortalSetPaused(bool paused);
void PortalScoreBroadcast(int score);
void PortalScoreSubmit(int score);
void PortalGameEnd();
void PortalRestartButton();

// Host to game.
void PortalHandleHostCommand(int code);
bool PortalTakeJumpToMenuRequest();
bool PortalTakeRestartRequest();

void PortalSetLevel(int level, int sublevel);
void PortalSetGameMuted(bool muted);
bool PortalIsSoundMuted();
bool PortalIsInHostBreak();
// The summed length of the host breaks that have ended; the platform clock leaves it out.
uint32_t PortalGetPausedTime();
void PortalEnterHostBreak();
void PortalResumeFromHostBreak();
void PortalUpdateMute();
void PortalSetCommercialInterval(int seconds);
bool PortalIsCommercialDue();
// The session's play time in milliseconds (stands still while paused or in a host break).
uint32_t PortalGetClockTime();

// Back to the state at program start (flags off, no session, clock stopped); the registered
// handler, if any, stays registered.
void PortalReset();
