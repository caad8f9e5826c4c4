// TZRScreenFlow: the native transitions between the game's screens (back to the menu, the next
// level, quitting, the pause and quit windows), which stitch the screens together by running script
// text on the window script, and what they remember between two screens. The shell's screen parts
// own one for the run; the play fills its host and its level calls it back.
#pragma once

#include <functional>
#include <memory>

#include "core/base/tstring.h"

class TWindow;

// What the transitions and the screens ask of the running play; an empty hook answers as a game
// without a level does (nothing stored, no mini-game, no play field).
struct TZRScreenFlowHost {
  // The running level into the current profile; false when its play could not be stored.
  std::function<bool()> storeProgress;
  std::function<bool()> autoSave;        // the running level stored and the profiles saved; true when written
  std::function<bool()> blockingMiniGameShown;  // an intro, taxi or final mini-game is visible
  std::function<bool()> hasSoundDevice;  // unset: the sound manager's device
  std::function<void(const TString& name)> playTypingSound;  // unset: the name field plays it itself
  std::function<bool()> loadStep;        // one step of the level's loader; true once the level is in
  std::function<std::unique_ptr<TWindow>()> makePlayField;  // the window a level is played in
};

class TZRScreenFlow {
 public:
  TZRScreenFlow() = default;
  explicit TZRScreenFlow(TZRScreenFlowHost host) : host_(std::move(host)) {}

  void SetHost(TZRScreenFlowHost host) { host_ = std::move(host); }
  const TZRScreenFlowHost& Host() const { return host_; }

  void CloseGameToMenu();
  // Whether the last CloseGameToMenu wrote the player's progress (true before any).
  bool WasProgressSavedOnLeaving() const { return leftWithSave_; }
  // The menu has been told (ProgressSaved answers once): true again until the next return.
  void ForgetLeaving() { leftWithSave_ = true; }
  // The last level has just ended: answered true once, then false until the next end.
  bool TakeGameFinished();
  void QuitGame();
  // What Quit saves: the running level's progress into the profile, and the profiles; false when
  // the profiles could not be written.
  bool SaveBeforeQuit();
  void ShowQuitGameWindow();
  void ShowPauseWindow();
  void StartNextLevel();
  void QuitLevelToMainMenu();
  bool HasSoundDevice() const;
  // Without a sound device the player is told so, once in the flow's run.
  void TellNoSoundOnce();
  // The play field's window; null without a play.
  std::unique_ptr<TWindow> MakePlayField() const;
  // One loader step of the running level; true (nothing to load) without a play.
  bool LoadStep() const;

 private:
  bool BlockingMiniGameShown() const;
  // The level stored and the profiles written for the way back to the menu.
  bool SaveLevelForTheMenu();

  TZRScreenFlowHost host_;
  bool leftWithSave_ = true;
  bool gameFinished_ = false;
  bool noSoundTold_ = false;
};

// A window under the root screen by name (any depth), or null.
TWindow* FindScreenWindowByName(const TString& name);
// A stored profile is the current one: a level may be started for it.
bool HasCurrentPlayer();
void ShowNoSoundMessage();
// The sound manager is up with a device (what the flow answers when its host does not say).
bool SoundManagerHasDevice();
void ShowScreenModeMessage();
