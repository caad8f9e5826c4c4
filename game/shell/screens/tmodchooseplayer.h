// TMOD_ChoosePlayer: the native part of the player chooser: the list of profiles handed to the
// screen's script, and the changes the script asks for carried out on the profiles.
#pragma once

#include "game/shell/screens/tguifadewindow.h"

class TWindowScript;

class TMOD_ChoosePlayer : public TGUI_FadeWindow {
 public:
  static constexpr int kMaxShown = 6;

  TMOD_ChoosePlayer();
  ~TMOD_ChoosePlayer() override;
  MG_WINDOW_CLASS(TMOD_ChoosePlayer, TGUI_FadeWindow)
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TMOD_ChoosePlayer::Create; }

  void PostInit(const TWindowStyle& style) override;
  // The keyboard stays with the chooser's name field: a click on a slot or a button gives the
  // chooser the focus, which hands it on, so that typing always goes to the field.
  void OnSetFocus(TWindow* previous) override;

  // The text that refreshes the screen's buttons.
  static TString MakePlayerChoicesText();
  void SetPlayerChoices();
  TString GetCurrentSelectedProfile();

 private:
  // The chooser's script globals, bound to this window while it lives (tmodchooseplayerfunctions.cpp).
  void BindScriptFunctions();

  TWindowScript* script_;
};
