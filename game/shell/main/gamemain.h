// The game's main function and the framework settings that name the game before the framework
// starts: start-up, the message loop and the orderly shut-down of the shell.
#pragma once

#include <functional>
#include <memory>

class TPlatform;
class TWindow;
class TWindowManager;

// The parts of the game the shell starts and ends around its loop, installed by the gameplay and
// screen code. Every hook is optional; an empty one is skipped (or takes the default noted).
struct TZRGameParts {
  // Makes what the play keeps for the whole run (the interface panel, the room manager, the
  // inventory, the level's hooks). The main function only holds what comes back, so that the
  // play's objects go when it drops the holder, after endPlay and before the framework ends.
  std::function<std::shared_ptr<void>()> startPlay;
  // After the loop: the panel released, rooms and inventory cleared, the running level's pointers
  // set to none and the level reset.
  std::function<void()> endPlay;
  // Last, before the framework's managers go: whatever the running level keeps in static objects
  // (sprites, sounds, textures).
  std::function<void()> releaseStatics;
  // After a display change, once a level is loaded: the camera and bugs states render their
  // snapshots again.
  std::function<void()> refreshSnapshots;
  // A fade window ("logo", "ok_screen") takes its snapshot again after a display change.
  std::function<void(TWindow& window)> retakeSnapshot;
  // The game's window types and its global script functions. A window that switches the display
  // itself (the options screen) is given the refresh that follows a switch; it holds while the
  // game's main function runs.
  std::function<void(TWindowManager& manager, const std::function<void()>& refreshAfterDisplayChange)> registerWindowTypes;
  std::function<void()> registerScriptFunctions;
  // A close request (default: the game ends) and the pause window when the display changes under
  // a running level (default: nothing).
  std::function<void()> showQuitGameWindow;
  std::function<void()> showPauseWindow;
  // The session asks the game to end (a signal, not a player's click): the running level's
  // progress into the profile and the profiles written, as the menu's Quit does, with nothing
  // asked; false when the profiles could not be written. The settings follow at shut-down.
  std::function<bool()> saveBeforeEnd;
  // Drawn over every frame once the screens are drawn: the player's notices.
  std::function<void()> drawOverScreens;
  // Tests: told each step of start-up and shut-down by name.
  std::function<void(const char* step)> observeStep;
};
// The framework settings that name the game, stored before the framework starts.
void ConfigureFramework();

// The game's main function, run once by the framework over the game's parts, which outlive it;
// returns when the platform quits.
int GameMain(TPlatform* platform, const TZRGameParts& parts);
