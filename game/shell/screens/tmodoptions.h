// TMOD_Options: the options screen's ties to the settings: the full-screen toggle and the two
// volume sliders, and the screen's three script functions.
#pragma once

#include <functional>

#include "core/ui/twindow.h"

class TMOD_Options : public TWindow {
 public:
  TMOD_Options();
  ~TMOD_Options() override;
  MG_WINDOW_CLASS(TMOD_Options, TWindow)
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TMOD_Options::Create; }
  // Whether the game has a sound device (unset: none); the game's window type sets it.
  void SetSoundDeviceQuery(std::function<bool()> query) { hasSoundDevice_ = std::move(query); }
  // What follows a display switch made here (snapshots, cursor, fade windows); unset: nothing.
  void SetDisplayRefresh(std::function<void()> refresh) { refreshDisplay_ = std::move(refresh); }

  void PostInit(const TWindowStyle& style) override;
  void Draw() override;
  bool OnMessage(TMessage* message) override;

  static void SaveOptions();
  bool ToggleFullScreen();

 private:
  // The screen's script globals, bound to this window while it lives (tmodoptionsfunctions.cpp).
  void BindScriptFunctions();

  std::function<bool()> hasSoundDevice_;
  std::function<void()> refreshDisplay_;
  bool settingUp_ = false;
};
