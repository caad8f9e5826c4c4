// TMOD_ChoosePlayer: the native part of the player chooser: the list of profiles handed to the
// screen's script a page (kMaxShown slots) at a time, and the changes the script asks for carried
// out on the profiles.
#pragma once

#include "game/shell/screens/tguifadewindow.h"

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

  // The text that refreshes the screen's buttons with the page that starts at the profile
  // numbered first (a multiple of kMaxShown): its names, and beyond the first page "{ first = N }" as
  // the extra table.
  static TString MakePlayerChoicesText(int first = 0);
  void SetPlayerChoices();
  TString GetCurrentSelectedProfile();
  // The page that holds the profile numbered index (the first page for none), or the page
  // step pages on from the one shown; both kept within the pages there are.
  void ShowPageOf(int index);
  void TurnPage(int step);
  int GetFirstShown() const { return first_; }

 private:
  // The chooser's script globals, bound to this window while it lives (tmodchooseplayerfunctions.cpp).
  void BindScriptFunctions();

  // The profile shown in the first slot.
  int first_ = 0;
};
