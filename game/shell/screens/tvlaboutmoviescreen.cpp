// The about screen's pages and their fades.
#include "game/shell/screens/tvlaboutmoviescreen.h"

#include "core/base/tplatform.h"
#include "core/base/tstringtable.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/ui/twindowmanager.h"
#include "game/shell/main/shelltext.h"
#include "game/shell/screens/shellscript.h"

TVLAboutMovieScreen::TVLAboutMovieScreen() {
  BindScriptFunctions();
  page_ = -1;
  text_.reset(TTextLayout::Create("", 720, 100, 4, "fonts/mcorsiva.mvec", 24, TVec4{1, 1, 1, 1}));
  textAlpha_ = 0.0f;
  SetTextState(kFadingIn);
  lastTime_ = 0;
}

TVLAboutMovieScreen::~TVLAboutMovieScreen() { UnbindWindowFunctions(this); }

std::unique_ptr<TWindow> TVLAboutMovieScreen::Create() { return std::make_unique<TVLAboutMovieScreen>(); }

void TVLAboutMovieScreen::Init(const TWindowStyle& style) {
  TWindow::Init(style);
  lastTime_ = TPlatform::GetTimer();
  StartAnimation();
}

void TVLAboutMovieScreen::SetTextState(int state) {
  textState_ = state;
  if (state != kFadingIn) return;
  ++page_;
  // The pages end at the first label the table lacks.
  const TString t =
      page_ < kMaxPages ? ShellText(TString::Format("aboutmovie%.1d", page_)) : TString(TStringTable::kMissing);
  if (t != TStringTable::kMissing) {
    pageText_ = t;
  } else {
    pageText_ = TString();
    closeWanted_ = true;
    // Before the window is in the tree (the first page from the constructor) no close can find it.
    if (GetParent()) Close();
  }
  if (text_) text_->SetText(pageText_);
}

void TVLAboutMovieScreen::Close() {
  if (closing_) return;
  closing_ = true;
  RunShellText("CloseFade('about_movie','CloseWindow()');");
}

bool TVLAboutMovieScreen::OnTaskAnimate() {
  TGUI_FadeWindow::OnTaskAnimate();
  if (closeWanted_) Close();
  const uint32_t now = TPlatform::GetTimer();
  const float step = static_cast<float>(now - lastTime_) / 1000.0f;
  lastTime_ = now;
  if (textState_ == kFadingOut) {
    textAlpha_ -= 2.0f * step;
    if (textAlpha_ <= 0.0f) {
      textAlpha_ = 0.0f;
      SetTextState(kFadingIn);
    }
  } else if (textState_ == kFadingIn) {
    textAlpha_ += 2.0f * step;
    if (textAlpha_ >= 1.0f) {
      textAlpha_ = 1.0f;
      textState_ = kStill;
    }
  }
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  return true;
}

void TVLAboutMovieScreen::PostDraw() {
  TRenderer* renderer = TRenderer::Peek();
  if (renderer && text_) {
    End2dGuard guard(renderer->Begin2d());
    if (guard.Began()) text_->Draw(TVec2{160, 650}, 150, 1.0f, 0, textAlpha_, nullptr);
  }
  TGUI_FadeWindow::PostDraw();
}
