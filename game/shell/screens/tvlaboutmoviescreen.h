// TVLAboutMovieScreen: text pages from the string table ("aboutmovie0", "aboutmovie1", ...), one at
// a time, each faded out and the next faded in on NextText; after the last page the screen closes
// itself.
#pragma once

#include "core/render/textlayoutptr.h"
#include "game/shell/screens/tguifadewindow.h"

class TVLAboutMovieScreen : public TGUI_FadeWindow {
 public:
  enum : int { kStill = 0, kFadingOut = 1, kFadingIn = 2 };
  // A table that answers every label (a string test) still ends the pages here.
  static constexpr int kMaxPages = 100;

  TVLAboutMovieScreen();
  ~TVLAboutMovieScreen() override;
  MG_WINDOW_CLASS(TVLAboutMovieScreen, TGUI_FadeWindow)
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TVLAboutMovieScreen::Create; }

  void Init(const TWindowStyle& style) override;
  // The page text goes over the screen's pictures, which are its children.
  void PostDraw() override;
  bool OnTaskAnimate() override;
  // It animates on every step, faded in or not.
  int32_t RestingDelay() const override { return kStepMs; }
  bool OnMouseDown(const TPoint&) override { return false; }

  void SetTextState(int state);
  void NextText() { textState_ = kFadingOut; }
  int GetTextState() const { return textState_; }
  int GetPage() const { return page_; }
  float GetTextAlpha() const { return textAlpha_; }
  const TString& GetPageText() const { return pageText_; }
  bool IsClosing() const { return closing_; }

 private:
  // The screen's script global, bound to this window while it lives (tvlaboutmoviescreenfunctions.cpp).
  void BindScriptFunctions();
  void Close();

  uint32_t lastTime_ = 0;
  int textState_ = kStill;
  int page_ = -1;
  TextLayoutPtr text_;
  TString pageText_;
  float textAlpha_ = 0.0f;
  // The pages ran out; the close waits until the window is part of the tree.
  bool closeWanted_ = false;
  bool closing_ = false;
};
