// The web-portal host protocol: event texts to the host, host commands, host breaks and the mute rule.
#include "win32/portal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/tclock.h"
#include "core/base/tgamestate.h"
#include "core/base/tmastervolume.h"
#include "platform/os/ptime.h"
#include "win32/hostchannel.h"
#include "win32/treldarvohandler.h"

namespace {

// Counts the terminating null, so a formatted event carries at most 255 bytes of text.
constexpr int kEventBufferSize = 256;
constexpr uint32_t kScoreBroadcastSpacing = 5000;

// The protocol state sits in one value so that PortalReset can replace it in a single assignment;
// the environment pointer is kept outside and survives that.
struct PortalState {
  bool rel = false;
  bool darvo = false;
  bool embeddedParent = false;
  bool sessionActive = false;
  bool sessionReadySent = false;
  bool jumpToMenuRequest = false;
  bool restartRequest = false;
  // Decides whether the next new session counts as a restart: cleared when a session starts, set
  // again when a menu request is taken.
  bool atMenu = true;
  bool hostMute = false;
  bool gameMute = false;
  bool gamePaused = false;
  bool inHostBreak = false;
  uint32_t breakStart = 0;
  uint32_t pausedTotal = 0;
  bool soundMutedByPortal = false;
  // Holds a usable volume only while soundMutedByPortal is true.
  float savedVolume = 0.0f;
  // Whether a broadcast was sent since start or the last new session: the first one always goes.
  bool broadcastSent = false;
  uint32_t lastBroadcast = 0;
  int32_t breakCounter = 0;
  int32_t level = 0;
  int32_t sublevel = 0;
  bool scoreSent = false;
  // In seconds of the portal clock; a negative value means a commercial is never due.
  int32_t commercialInterval = -1;
  TClock clock;
};

PortalState g_portal;
TPortalEnvironment g_defaultEnvironment;
TPortalEnvironment* g_environment = nullptr;

TPortalEnvironment& Environment() { return g_environment != nullptr ? *g_environment : g_defaultEnvironment; }

bool IsActive() { return g_portal.rel || g_portal.darvo; }

void SendFormatted(bool enterBreak, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SendFormatted(bool enterBreak, const char* format, ...) {
  char text[kEventBufferSize];
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length >= kEventBufferSize) DebugLog("Portal event cut to %d bytes: %s", kEventBufferSize - 1, text);
  PortalSendEvent(text, enterBreak);
}

// Whole seconds, rounded down. The clock is paused during game pauses and host breaks, so the
// times sent with scores leave those out.
long ClockSeconds() { return static_cast<long>(g_portal.clock.GetTime() / 1000); }

void RegisterPortal() {
  GetGameState();
  if (!TRelDarvoHandler::IsRegistered()) AddGameStateHandler(new TRelDarvoHandler);
}

}  // namespace

uint32_t TPortalEnvironment::GetTickCount() { return plat::TimeMs(); }

void PortalSetEnvironment(TPortalEnvironment* environment) { g_environment = environment; }

void PortalRegisterRel() {
  g_portal.rel = true;
  RegisterPortal();
}

void PortalRegisterDarvo() {
  g_portal.darvo = true;
  RegisterPortal();
}

// Sets neither portal flag, so on its own it leaves IsActive false and the calls guarded by it do
// nothing.
void PortalRegisterVuk() { RegisterPortal(); }

bool PortalIsRel() { return g_portal.rel; }

bool PortalIsDarvo() { return g_portal.darvo; }

void PortalSetEmbeddedParentMode(bool embedded) { g_portal.embeddedParent = embedded; }

// Posts the text with its terminating null in pieces of eight bytes, the last one padded with
// zeros. "Restart" is 7 characters plus the null and takes one post; an 8-character text takes
// two, the second all zeros. In embedded-parent mode nothing is posted and no break starts; the
// call only marks the session active. With darvo set, enterBreak is ignored, so sending never
// starts a break there.
void PortalSendEvent(const char* text, bool enterBreak) {
  if (g_portal.embeddedParent) {
    g_portal.sessionActive = true;
    return;
  }
  if (g_portal.darvo) enterBreak = false;

  if (text == nullptr) text = "";
  const size_t total = strlen(text) + 1;
  THostChannel& channel = GetHostChannel();
  for (size_t at = 0; at < total; at += 8) {
    uint8_t piece[8] = {};
    memcpy(piece, text + at, total - at < 8 ? total - at : 8);
    uint32_t words[2] = {};
    // The first character goes in the lowest byte whatever the machine's byte order: "Rest"
    // becomes 0x74736552.
    for (int i = 0; i < 8; ++i) words[i / 4] |= static_cast<uint32_t>(piece[i]) << (8 * (i % 4));
    channel.Post(words[0], words[1]);
  }

  if (enterBreak) PortalEnterHostBreak();
  PortalUpdateMute();
}

void PortalSessionReady() {
  if (!IsActive() || g_portal.sessionReadySent) return;
  // Set before sending and cleared only by PortalReset; from here on PortalLoadBroadcast is silent
  // too.
  g_portal.sessionReadySent = true;
  PortalSendEvent("SessionReady(\"<data></data>\")", true);
}

void PortalLoadBroadcast(int percent) {
  if (!g_portal.rel || g_portal.sessionReadySent) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  SendFormatted(true, "LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")", percent);
}

void PortalGameReady(const char* mode) {
  if (!IsActive()) return;
  if (mode == nullptr) mode = "";
  static const char kFormat[] = "GameReady(\"<data><mode>%.*s</mode></data>\")";
  // The mode is cut so that the event keeps its closing tags; never mid-character.
  const int fixed = snprintf(nullptr, 0, kFormat, 0, "");
  // The fixed part is 39 bytes, which leaves 255 - 39 = 216 for the mode. When a longer mode is
  // cut, mode[length] is the first byte dropped; if that is a UTF-8 continuation byte, the cut
  // moves back to the character's lead byte, so the whole character goes.
  const int room = kEventBufferSize - 1 - fixed;
  int length = static_cast<int>(strnlen(mode, kEventBufferSize));
  if (length > room) {
    length = room;
    while (length > 0 && (static_cast<unsigned char>(mode[length]) & 0xC0) == 0x80) --length;
    DebugLog("Game mode too long for the portal; cut to %d bytes", length);
  }
  SendFormatted(true, kFormat, length, mode);
}

void PortalGameBreak() {
  if (!IsActive()) return;
  ++g_portal.breakCounter;
  SendFormatted(true, "GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", g_portal.breakCounter);
}

// During a host break the clock is already stopped, so only the flag changes and no event is sent.
// PortalResumeFromHostBreak reads the flag later and leaves the clock stopped if the game is still
// paused.
void PortalSetPaused(bool paused) {
  if (!IsActive() || paused == g_portal.gamePaused) return;
  g_portal.gamePaused = paused;
  if (!g_portal.inHostBreak) {
    if (paused) {
      g_portal.clock.Pause();
      if (g_portal.darvo) PortalSendEvent("GamePause(\"<data>true</data>\")", true);
    } else {
      g_portal.clock.Resume();
      if (g_portal.darvo) PortalSendEvent("GamePause(\"<data>false</data>\")", true);
    }
  }
  PortalUpdateMute();
}

void PortalScoreBroadcast(int score) {
  if (!IsActive() || !g_portal.sessionActive) return;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // is 512 ms, still inside the spacing.
  const uint32_t now = Environment().GetTickCount();
  // Inside the spacing the score is dropped, not held back.
  if (g_portal.broadcastSent && now - g_portal.lastBroadcast < kScoreBroadcastSpacing) return;
  g_portal.broadcastSent = true;
  g_portal.lastBroadcast = now;
  SendFormatted(false, "ScoreBroadcast(\"<game><score>%ld</score><time>%ld</time></game>\")", static_cast<long>(score),
                ClockSeconds());
}

// Darvo takes precedence when both portals are registered, and only its event carries the level.
// Its scoreSent mark is what later lets PortalRestartButton send.
void PortalScoreSubmit(int score) {
  if (g_portal.darvo) {
    g_portal.scoreSent = true;
    SendFormatted(false,
                  "ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level>"
                  "<sublevel>%d</sublevel></game>\")",
                  static_cast<long>(score), ClockSeconds(), g_portal.level, g_portal.sublevel);
  } else if (g_portal.rel) {
    SendFormatted(false, "ScoreSubmit(\"<game><score>%ld</score><time>%ld</time></game>\")", static_cast<long>(score),
                  ClockSeconds());
  }
}

void PortalGameEnd() {
  if (!IsActive()) return;
  g_portal.sessionActive = false;
  PortalSendEvent("GameEnd(\"<gamedata></gamedata>\")", true);
}

void PortalRestartButton() {
  if (g_portal.darvo && PortalIsCommercialDue() && g_portal.scoreSent) PortalSendEvent("Restart", false);
}

// Menu and restart commands only raise flags, which the game collects through the PortalTake
// functions; mutes, breaks and new sessions take effect at once.
void PortalHandleHostCommand(int code) {
  if (!IsActive()) return;
  switch (code) {
    case 1:
      g_portal.jumpToMenuRequest = true;
      break;
    case 2:
      g_portal.hostMute = true;
      break;
    case 3:
      g_portal.hostMute = false;
      break;
    case 4:
      if (g_portal.embeddedParent) Environment().ReleaseMouseCapture();
      PortalEnterHostBreak();
      break;
    case 5:
    case 6:
    case 9:
    case 10:
      PortalResumeFromHostBreak();
      break;
    case 7:
      g_portal.sessionActive = true;
      // Lets the new session's first score go out even if the last broadcast was under five
      // seconds ago.
      g_portal.broadcastSent = false;
      g_portal.lastBroadcast = 0;
      // Must come before the resume below, which restarts the clock and restores the cursor only
      // when the game is not paused.
      g_portal.gamePaused = false;
      PortalResumeFromHostBreak();
      g_portal.clock.Reset();
      // Needed even after the resume above, which returns early when no break was in progress.
      g_portal.clock.Resume();
      g_portal.breakCounter = 0;
      // The session that starts from the menu is no restart.
      if (g_portal.atMenu)
        g_portal.atMenu = false;
      else
        g_portal.restartRequest = true;
      break;
    case 8:
      g_portal.restartRequest = true;
      break;
    default:
      break;
  }
  PortalUpdateMute();
}

// Reading the request clears it, so each one is acted on once. Taking it also ends the session,
// which silences the game unless darvo is set.
bool PortalTakeJumpToMenuRequest() {
  if (!IsActive()) return false;
  const bool requested = g_portal.jumpToMenuRequest;
  g_portal.jumpToMenuRequest = false;
  if (requested) {
    g_portal.atMenu = true;
    g_portal.sessionActive = false;
    PortalUpdateMute();
  }
  return requested;
}

bool PortalTakeRestartRequest() {
  if (!IsActive()) return false;
  const bool requested = g_portal.restartRequest;
  g_portal.restartRequest = false;
  if (requested) {
    g_portal.sessionActive = true;
    PortalUpdateMute();
  }
  return requested;
}

void PortalSetLevel(int level, int sublevel) {
  g_portal.level = level;
  g_portal.sublevel = sublevel;
}

void PortalSetGameMuted(bool muted) {
  if (!IsActive()) return;
  g_portal.gameMute = muted;
  PortalUpdateMute();
}

bool PortalIsSoundMuted() { return g_portal.soundMutedByPortal; }

bool PortalIsInHostBreak() { return IsActive() && g_portal.inHostBreak; }

// Counts finished host breaks only; a break still running is added when it ends. A new session
// does not clear the total.
uint32_t PortalGetPausedTime() { return IsActive() ? g_portal.pausedTotal : 0; }

// A repeated call returns early, so breakStart keeps the time of the first one and the whole break
// is counted.
void PortalEnterHostBreak() {
  if (g_portal.inHostBreak) return;
  g_portal.inHostBreak = true;
  g_portal.breakStart = Environment().GetTickCount();
  if (!g_portal.gamePaused) {
    g_portal.clock.Pause();
    Environment().HideCursorForBreak();
  }
}

void PortalResumeFromHostBreak() {
  if (!g_portal.inHostBreak) return;
  g_portal.inHostBreak = false;
  g_portal.pausedTotal += Environment().GetTickCount() - g_portal.breakStart;
  g_portal.breakStart = 0;
  if (!g_portal.gamePaused) {
    g_portal.clock.Resume();
    Environment().RestoreCursorAfterBreak();
  }
}

// Sound is off while any one reason holds; without darvo, having no active session is a reason
// too. Call it after changing any of these flags.
void PortalUpdateMute() {
  bool muted = g_portal.hostMute || g_portal.gamePaused || g_portal.inHostBreak || g_portal.gameMute;
  if (!g_portal.darvo && !g_portal.sessionActive) muted = true;
  TMasterVolume& volume = GetMasterVolumeControl();
  // The volume is saved only on the change to muted; saving again while muted would store 0. From
  // 0.8, a pause saves 0.8 and sets 0; a host mute on top changes nothing, and 0.8 returns once
  // both are lifted.
  if (muted && !g_portal.soundMutedByPortal) {
    g_portal.soundMutedByPortal = true;
    g_portal.savedVolume = volume.GetMasterVolume();
    volume.SetMasterVolume(0.0f);
  } else if (!muted && g_portal.soundMutedByPortal) {
    g_portal.soundMutedByPortal = false;
    volume.SetMasterVolume(g_portal.savedVolume);
    g_portal.savedVolume = 0.0f;
  }
}

void PortalSetCommercialInterval(int seconds) { g_portal.commercialInterval = seconds; }

// Compares whole seconds and must exceed the interval: with 60, a clock at 60,999 ms is not due
// and one at 61,000 ms is. A new session resets the clock and so starts the wait again.
bool PortalIsCommercialDue() {
  if (g_portal.commercialInterval < 0) return false;
  return static_cast<int32_t>(g_portal.clock.GetTime() / 1000) > g_portal.commercialInterval;
}

uint32_t PortalGetClockTime() { return g_portal.clock.GetTime(); }

void PortalReset() { g_portal = PortalState(); }
