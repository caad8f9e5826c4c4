// SPlayHost: what the running level and its parts (the panel, the rooms, the inventory and the
// overlays) need from around it (clock, sound channels, images, cursors, strings, the current
// profile, the screen flow) and how the level reaches its panel and overlays, as hooks. The play
// fills it once when it starts, and the overlays' own host is made from it; tests fill it with
// recorders. An unset hook does nothing and answers a neutral value (no image, silence), so the
// level never follows a pointer that is not there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/base/tstring.h"
#include "game/play/overlays/tzroverlayhost.h"
#include "game/play/panel/panelservices.h"
#include "game/play/playconstants.h"

class TAnimatedTexture;
class TSprite;
class TTexture;

// The current profile's progress block as the level sees it.
struct SProgressBlockRef {
  static constexpr int kSize = kProgressBlockSize;
  uint8_t* data = nullptr;  // kSize bytes
  int* used = nullptr;      // bytes in use
};

struct SPlayHost {
  // Milliseconds of the platform timer (0 when unset).
  std::function<uint32_t()> now;
  std::function<bool()> isAppActive;

  // Sound channels. playSound answers an id that stopSound stops only while that playback lasts.
  std::function<void(const TString& name)> playEffect;
  std::function<TZRSoundId(const TString& name)> playSound;
  std::function<void(TZRSoundId id)> stopSound;
  std::function<void(const TString& name, int loop)> playMusic;
  std::function<void(const TString& name, int loop)> playAmbience;
  std::function<void()> stopMusic;
  std::function<void()> stopAmbience;
  // A sound opened while the level loads, so that starting it later costs its frame no file opening;
  // held until forgetReadAhead.
  std::function<void(const TString& name)> readAheadSound;
  std::function<void()> forgetReadAhead;

  // Makes a sprite of a kind (ESpriteKind: a scene object's animation, effect or image, or an
  // inventory item's picture) from its file; unset, none. An effect comes back scheduled on no
  // clock yet.
  std::function<std::shared_ptr<TSprite>(int kind, const TString& file)> makeSprite;

  // Loads an interface or room image (the game asks the texture cache); unset, none.
  std::function<std::shared_ptr<TTexture>(const TString& name)> loadTexture;
  // Loads an animation (its frames and sheet) by its file; unset, none.
  std::function<std::shared_ptr<TAnimatedTexture>(const TString& name)> loadAnimation;

  // Cursor slots: choose one, then show the chosen one at once.
  std::function<void(int slot)> selectCursor;
  std::function<void()> applyCursor;

  // String table (TStringTable::kMissing for a missing label).
  std::function<TString(const TString& label)> getString;

  // The current profile.
  std::function<TString()> profileLevelName;
  std::function<void(const TString& name)> setProfileLevelName;  // bounded by the profile
  // The profile's tutorial flag (1: the tutorial runs), and writing it (the profiles are saved).
  std::function<int()> tutorialFlag;
  std::function<void(int flag)> setTutorialFlag;
  std::function<SProgressBlockRef()> profileProgress;
  std::function<void()> saveProfiles;
  // Keeps the profiles as they are now (with the progress block the level could not restore)
  // in a file beside the profiles' own; where it is, or empty (why says why) when it could not be.
  std::function<TString(std::string* why)> keepProgressAside;
  // A notice to the player over the screen: the string table's text of the label.
  std::function<void(const TString& label, const TString& param)> tellPlayer;

  // The game's levels open on black until their intro has been seen (see TZRGameWindow).
  bool sceneWaitsForIntro = false;

  // Screen flow.
  std::function<void()> startNextLevel;
  std::function<void()> quitLevelToMainMenu;
  std::function<void()> showPauseWindow;

  // The interface panel's sound channels (by channel number) and side bars.
  SPanelServices panelServices;

  // The interface panel (states by index: 0 task list, 1 camera, 2 telephone, 3 bugs).
  struct SPanel {
    std::function<void(int stage)> load;
    std::function<void(int index)> showState;
    std::function<void(int index)> selectState;
    std::function<int()> stateIndex;
    std::function<bool()> caseOpen;
    std::function<void(bool)> setCaseOpen;
    std::function<bool()> caseShown;
    std::function<void(bool)> setCaseShown;
    std::function<void()> release;
    std::function<void(float step)> update;
    std::function<void()> draw;
    // Whether the next draw covers the strip right of the play field with an opaque picture.
    std::function<bool()> hidesSide;
    std::function<bool(int x, int y)> onMouseDown;
    std::function<bool(int x, int y)> onMouseMove;
    // The task-list state: whether it shows anything, and its per-task marks.
    std::function<bool()> taskListHasEntries;
    std::function<int(int task)> taskMark;
    std::function<void(int task, int mark)> setTaskMark;
    // Whether the current mode is still showing a find just made (a change of mode waits for it).
    std::function<bool()> confirmingFind;
  } panel;

  // The overlays the running level owns (conversation panel, tutorial, mini-game manager).
  struct SOverlays {
    std::function<void()> buildDialog;
    std::function<void()> resetDialog;
    std::function<bool()> dialogOpen;
    std::function<void(const TString& file, int first, bool instant)> startDialog;
    std::function<void(const TString& file)> preloadDialog;  // its pictures and sounds read ahead, while loading
    std::function<TString()> dialogFile;
    std::function<int()> dialogIndex;
    std::function<void(float step)> updateDialog;
    std::function<void()> drawDialog;
    std::function<bool(int x, int y)> dialogMouseDown;
    std::function<bool(int x, int y)> dialogMouseMove;

    std::function<void()> buildTutorial;
    std::function<void()> resetTutorial;
    std::function<bool()> tutorialActive;
    std::function<void(const TString& file)> loadTutorial;
    std::function<TString()> tutorialFile;
    std::function<void(int type, const TString& name)> notify;
    std::function<void(float step)> updateTutorial;
    std::function<void()> drawTutorial;
    std::function<bool(int x, int y)> tutorialMouseDown;
    std::function<bool(int x, int y)> tutorialMouseMove;

    std::function<void()> resetMiniGames;
    std::function<float()> miniGameFade;
    // Whether the active mini-game is one that the panel does not take part in (all but "Phone").
    std::function<bool()> miniGameCoversPanel;
    std::function<void(const TString& text, bool instant)> activateMiniGame;
    std::function<TString()> miniGameActivation;
    std::function<void(float step)> updateMiniGames;
    std::function<void(bool under)> drawMiniGames;
    std::function<bool(int x, int y)> miniGameMouseDown;
    std::function<bool(int x, int y)> miniGameMouseMove;
    std::function<bool(int x, int y)> miniGameMouseUp;
    std::function<bool(int x, int y, int code)> miniGameMouseButton;
  } overlays;
};

// Calls a hook when it is set; otherwise answers the value-initialised result.
template <class F, class... A>
auto CallHook(const F& hook, A&&... args) -> decltype(hook(std::forward<A>(args)...))
{
  using R = decltype(hook(std::forward<A>(args)...));
  if (!hook) {
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
  return hook(std::forward<A>(args)...);
}
