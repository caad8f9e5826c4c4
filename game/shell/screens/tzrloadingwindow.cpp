// The loading window: loader steps under a sandglass, then the play field, once per load.
#include "game/shell/screens/tzrloadingwindow.h"

#include "core/base/debuglog.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/tanimatedtexture.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "game/gameconstants.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/main/shelltext.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/shellscript.h"

TZRLoadingWindow::TZRLoadingWindow(TZRLoadingHost host) : host_(std::move(host)) {
  sandglass_ = TAnimatedSprite::Create(0);
  if (auto animation = TAnimatedTexture::Get("assets/interface/sandglass.xml", TString(), TString()))
    sandglass_->SetTexture(animation);
  black_ = TTexture::Get("assets/interface/black", 0);
  const TString text = TString::Format("<font size='30'>%s</font>", ShellText("Load_text").CStr());
  text_.reset(TTextLayout::Create(text, kLogicalWidth, kLogicalHeight, 5, "fonts/arial.mvec", 20, TVec4{1, 1, 1, 1}));
}

TZRLoadingWindow::~TZRLoadingWindow() {
  if (sandglass_) sandglass_->Die();
}

bool TZRLoadingWindow::LoadStep() { return !host_.loadStep || host_.loadStep(); }

bool TZRLoadingWindow::SandglassPlays() {
  if (host_.sandglassPlays) return host_.sandglassPlays();
  return sandglass_ && sandglass_->IsPlaying(-1);
}

void TZRLoadingWindow::RewindSandglass() {
  if (sandglass_) sandglass_->SetCurrentFrame(0);
}

bool TZRLoadingWindow::OnTaskAnimate() {
  if (!ownSnapshot_ && GetAlpha() == 1.0f) {
    ownSnapshot_ = MakeScreenTarget();
    TRenderer* renderer = TRenderer::Peek();
    if (ownSnapshot_ && renderer && renderer->BeginRenderTarget(ownSnapshot_, 0)) {
      TWindowManager* manager = GetWindowManager();
      TWindow* loading = manager && manager->GetRoot() ? manager->GetRoot()->FindChild("loading") : nullptr;
      if (loading) loading->Draw();
      renderer->EndRenderTarget();
      DrawSideBars();
    }
  }
  TGUI_FadeWindow::OnTaskAnimate();
  if (GetAlpha() != 1.0f) return true;
  if (!HasCurrentPlayer()) {
    // Progress made now could be kept nowhere: no level starts, and the screen goes again.
    if (!refused_) {
      refused_ = true;
      DebugLog("The loading screen opened while no stored player is current; no level is started");
      RunShellText("CloseFade('loading','CloseWindow()','true');");
    }
    return true;
  }

  const bool done = LoadStep();
  // A new load (the loader went back to its start) may ask for the play field again.
  if (!done) shown_ = false;
  if (SandglassPlays()) {
    if (!done) return true;
  } else if (!done) {
    if (sandglass_) sandglass_->Play("DoAnim");
    return true;
  }
  if (SandglassPlays() || shown_) return true;
  shown_ = true;
  ++shows_;
  RunShellText("ShowGameWindow();");
  return true;
}

void TZRLoadingWindow::PostDraw() {
  if (TRenderer* renderer = TRenderer::Peek()) {
    End2dGuard guard(renderer->Begin2d());
    if (guard.Began()) {
      if (!finalImage_) {
        if (black_) black_->DrawAt(kLogicalCentreX, kLogicalCentreY, 1.0f, kBlackCoverScale, 0.0f, 0);
        if (text_) text_->Draw(TVec2{0, 0}, kLogicalHeight, 1.0f, 0, 1.0f, nullptr);
        if (sandglass_) sandglass_->Draw(TDrawParams(TVec2{622, 384}, 1.0f, 1.0f, 0), -1);
      } else {
        finalImage_->Draw(TDrawParams(TVec2{512, 512}, 1.0f, 1.0f, 0));
      }
    }
  }
  TGUI_FadeWindow::PostDraw();
}
