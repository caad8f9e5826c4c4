// The game's global script functions and the native transitions between its screens, which
// stitch the screens together by running script text on the window script; and three small
// helpers shared with the rooms, the menu and the text fields.
#pragma once

#include <functional>

#include "core/base/tstring.h"
#include "core/render/ttexture.h"
#include "core/script/lua/lua.h"

class TWindow;
class TWindowManager;
struct TZRGameParts;

// What the transitions ask of the running game; an empty hook asks the game's own objects.
struct TZRScreenFlowHost {
  std::function<void()> storeProgress;   // the running level into the current profile
  std::function<bool()> autoSave;        // the running level stored and the profiles saved; true when written
  std::function<bool()> blockingMiniGameShown;  // an intro, taxi or final mini-game is visible
  std::function<bool()> hasSoundDevice;
};
void SetScreenFlowHost(TZRScreenFlowHost host);

// CloseFade, EnableButton, CloseGameToMenu, PlaySfx, QuitGame and ShowQuitGameWindow as script
// globals of the state (the window script's when null), and the screens' own helpers:
// HasCurrentPlayer (a stored profile is current), ProgressSaved (whether the last return from a
// level to the menu wrote the progress), GameFinished (the last level has just ended; once) and
// PlainText (a text as mark-up that shows it as it is).
void RegisterGameScriptFunctions(lua_State* L = nullptr);
// Every window type of the game's screens and widgets, and the play field's.
void RegisterShellWindowTypes(TWindowManager& manager);
// The screens' hooks of the game's main function: window types, script functions, the quit and
// pause windows, the save when the session ends the game and the snapshots after a display change.
void InstallShellScreens(TZRGameParts& parts);

// The transitions.
void CloseFade(const TString& name, const TString& script, const TString& atOnce);
void EnableButton(const TString& name, bool enabled);
void CloseGameToMenu();
// Whether the last CloseGameToMenu wrote the player's progress (true before any).
bool WasProgressSavedOnLeaving();
// A stored profile is the current one: a level may be started for it.
bool HasCurrentPlayer();
void QuitGame();
// What Quit saves: the running level's progress into the profile, and the profiles; false when the
// profiles could not be written.
bool SaveBeforeQuit();
void ShowQuitGameWindow();
void ShowPauseWindow();
void StartNextLevel();
void QuitLevelToMainMenu();
void ShowNoSoundMessage();
void ShowScreenModeMessage();
bool HasSoundDevice();

// A window under the root screen by name (any depth), or null.
TWindow* FindScreenWindowByName(const TString& name);

// The helpers.
void DrawImageInRect(const TTextureRef& texture, float x, float y, float w, float h, float alpha);
int Utf8SequenceLength(unsigned char lead);
int Utf8CharCount(const char* text);
