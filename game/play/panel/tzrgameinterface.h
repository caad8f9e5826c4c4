// TZRGameInterface: the interface panel right of the play field: a background, one interface state
// at a time with a fade between states, five buttons, the hint and its recharge timer, and in this
// base form a case (the inventory bag) and a telephone state. The game's panel derives from it and
// takes its steps from here.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/tplatformevent.h"
#include "core/base/tstring.h"
#include "core/render/textlayoutptr.h"
#include "core/render/ttexture.h"
#include "game/play/panel/tzrgameinterfacestate.h"
#include "game/play/panel/tzrhudbutton.h"
#include "game/play/playconstants.h"

class TAnimatedSprite;
class TTextLayout;
class TZRLevel;

class TZRGameInterface {
 public:
  static constexpr int kButtons = 5;
  static constexpr int kStates = kPanelStates;
  // The menu button comes last; the buttons before it are the hint's and the modes'.
  enum EButton { kHintButton = 0, kTaskButton = 1, kPhoneButton = 2, kCameraButton = 3, kMenuButton = 4 };
  // A state switch fades the old state out, then the new one in (also the steady phase).
  enum ESwitchPhase : int { kSwitchFadingIn = 0, kSwitchFadingOut = 1 };
  static constexpr float kStateFadeRate = 3.0f;
  static constexpr float kCaseRate = 2.0f;
  // The hint timer's last frame, shown as the recharge ends.
  static constexpr int kHintTimerLastFrame = 63;

  struct SButtonImages {
    const char* normal;
    const char* hover;
  };

  explicit TZRGameInterface(TZRLevel& level);
  virtual ~TZRGameInterface();
  TZRGameInterface(const TZRGameInterface&) = delete;
  TZRGameInterface& operator=(const TZRGameInterface&) = delete;

  virtual void Draw();
  // Whether Draw covers the whole strip right of the play field with an opaque picture.
  virtual bool HidesSide() const;
  virtual void Load(int stage);
  virtual bool OnMouseDown(const TPlatformEvent& event);
  virtual bool OnMouseMove(const TPlatformEvent& event);
  virtual void SelectState(int index);
  virtual void Update(float dt);
  virtual void Release();
  virtual void OnMenuClick(const TPlatformEvent& event);
  virtual int HitTestButtons(int x, int y);

  // Clears the lock; for an index of 0 or more selects it and locks the panel on it.
  void ShowState(int index);
  TZRGameInterfaceStateRef GetState(int index) const;
  void TrackMouse(int x, int y);
  void DrawMenuButton();

  // The level number in a profile's level name ("level3" gives 3), as the hint times use it.
  static int LevelNumber(const TString& levelName);
  // A minute on the first level and 21 s more on each later one, so the hint is rarer as the
  // levels grow harder; computed wide and kept within 32 bits, never below 0.
  static int BaseHintRecharge(int levelNumber);

  int CurrentState() const { return currentState_; }
  int RequestedState() const { return requestedState_; }
  int SwitchPhase() const { return switchPhase_; }
  float StateAlpha() const { return stateAlpha_; }
  bool Locked() const { return locked_; }
  int HintRecharge() const { return hintRecharge_; }
  uint32_t LastHintTime() const { return lastHintTime_; }
  TZRHudButton& Button(int i) { return buttons_[i]; }
  const TString& DialledNumber() const { return dialledNumber_; }
  TTextLayout* MenuCaption() const { return menuCaption_.get(); }

  bool caseOpen = false;
  bool caseShown = false;
  float caseOpening = 0.0f;
  float caseAlpha = 0.0f;
  bool caseHovered = false;

 protected:
  // The menu caption's box; each panel draws it centred on its menu button.
  static constexpr int kMenuCaptionWidth = 140;
  // Halves of an image's size by unsigned division, 0 without an image.
  static float HalfWidth(const TTextureRef& image);
  static float HalfHeight(const TTextureRef& image);
  // Loads the five buttons' images from a table in button order.
  void LoadButtonImages(const SButtonImages (&table)[kButtons]);
  // A button that grows in from nothing and takes the pointer.
  static void GrowIn(TZRHudButton& button);
  // The case closed and shown, the switch settled on the first state, the panel unlocked.
  void ResetPanel(int firstState);
  void InitStates();
  // Takes the request and, for another state, starts the switch (with fresh snapshots for a camera
  // state, so it never fades in on an old picture); false when the panel is locked or has no such
  // state.
  bool RequestState(int index);
  // One step of the switch's fade; true on the step that makes the requested state current.
  bool StepStateFade(float dt);
  // The pointer as both panels track it: the default cursor over the panel, its place to every
  // state and the move to the current one. Answers the button under the pointer.
  int TrackPointer(const TPlatformEvent& event);
  // The menu button's click: its sound, then the pause window.
  void OpenPauseWindowOnMenu(const TPlatformEvent& event, const char* sound);
  void DrawBackground();
  uint32_t Now() const;
  bool HintReady() const;
  // Uses the hint when it is ready: the hint statistics, the button disabled, the time kept.
  void CountHintUse(uint32_t now);
  void LoadMenuCaption(const char* font, int pointSize, const TString& markup, const TVec4& defaultColour);

  TZRLevel& level_;
  TString dialledNumber_;
  TZRHudButton buttons_[kButtons];
  bool locked_ = false;
  TextLayoutPtr menuCaption_;
  TTextureRef overlayImage_;
  std::shared_ptr<TAnimatedSprite> hintTimer_;
  TTextureRef background_;
  uint32_t lastHintTime_ = 0;
  int hintRecharge_ = 0;
  ESwitchPhase switchPhase_ = kSwitchFadingIn;
  int currentState_ = 0;
  int requestedState_ = 0;
  float stateAlpha_ = 1.0f;
  std::shared_ptr<TAnimatedSprite> caseSprite_;
  TTextureRef caseShadow_;
  TZRGameInterfaceStateRef states_[kStates];
};
