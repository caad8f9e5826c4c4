// The fade window: snapshot below, opacity toward a target, and the script run once faded out.
#include "game/shell/screens/tguifadewindow.h"

#include <algorithm>

#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/twindowanim.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/screens/shellscript.h"

TGUI_FadeWindow::TGUI_FadeWindow() {
  AddFlagBits(kWindowTakesFocus);
  if (TWindowManager* manager = GetWindowManager()) {
    TWindow* previous = manager->GetFocus();
    manager->SetFocus(this);
    OnSetFocus(previous);
  }
}

TGUI_FadeWindow::~TGUI_FadeWindow() = default;

std::unique_ptr<TWindow> TGUI_FadeWindow::Create() { return std::make_unique<TGUI_FadeWindow>(); }

void TGUI_FadeWindow::Init(const TWindowStyle& style) {
  TWindow::Init(style);
  alphaStep_ = static_cast<float>(style.GetNumber("alphaStep", 3.0));
  TakeSnapshot();
  StartAnimation();
}

void TGUI_FadeWindow::StartAnimation() {
  SetAnimationTimer(kStepMs, true, true, false);
  // Steps are timed from here; without a clock the first step counts as the longest allowed.
  TWindowAnim* animation = GetAnimation();
  timed_ = animation != nullptr;
  lastTime_ = animation ? animation->GetTime() : 0;
}

TTextureRef TGUI_FadeWindow::MakeScreenTarget() {
  return TTexture::CreateRenderTarget(kLogicalWidth + GetExtraScreenWidth(), kScreenSnapshotHeight, true);
}

void TGUI_FadeWindow::TakeSnapshot() {
  TWindowManager* manager = GetWindowManager();
  TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
  if (!top) return;
  snapshot_ = MakeScreenTarget();
  TRenderer* renderer = TRenderer::Peek();
  if (!snapshot_ || !renderer || !renderer->BeginRenderTarget(snapshot_, 0)) return;
  top->Draw();
  renderer->EndRenderTarget();
}

bool TGUI_FadeWindow::OnTaskAnimate() {
  TWindowAnim* animation = GetAnimation();
  const uint32_t now = animation ? animation->GetTime() : 0;
  float step = 0.1f;
  if (timed_) step = std::min(0.1f, static_cast<float>(now - lastTime_) / 1000.0f);
  timed_ = true;
  lastTime_ = now;

  if (alpha_ == target_ && target_ == 0.0f && pending_.Length()) {
    StopAnimation();
    const TString script = pending_;
    pending_ = TString();
    // The text may close this window; nothing of it is touched afterwards.
    RunShellText(script);
    return false;
  }
  const float before = alpha_;
  if (alpha_ < target_)
    alpha_ = std::min(target_, alpha_ + alphaStep_ * step);
  else if (alpha_ > target_)
    alpha_ = std::max(target_, alpha_ - alphaStep_ * step);
  // Once faded in, the window's picture changes only as its contents say (they ask for a redraw
  // themselves): a redraw asked for every tick would draw a screen that stands still sixty times a second.
  if (alpha_ != before)
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  if (alpha_ == target_ && !pending_.Length()) {
    const int32_t delay = RestingDelay();
    if (delay != kStepMs)
      if (TWindowAnim* animation = GetAnimation()) {
        resting_ = true;
        if (delay < 0)
          animation->Cancel();
        else
          animation->Schedule(delay, true, true, false);
      }
  }
  return true;
}

void TGUI_FadeWindow::PostDraw() {
  TWindow::PostDraw();
  if (!(alpha_ == 0.0f || alpha_ != target_) || !snapshot_) return;
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) return;
  End2dGuard guard(renderer->Begin2d());
  if (!guard.Began()) return;
  TDrawParams params(TVec2{512.0f, 512.0f}, 1.0f - alpha_, 1.0f, 0);
  snapshot_->Draw(params);
}

bool TGUI_FadeWindow::OnMouseDown(const TPoint&) { return IsFading(); }
bool TGUI_FadeWindow::OnMouseMove(const TPoint&) { return IsFading(); }
bool TGUI_FadeWindow::OnChar(uint8_t byte) { return byte == 27 && IsFading(); }

void TGUI_FadeWindow::CloseWithFade(const TString& script) {
  if (!script.Length()) return;
  pending_ = script;
  target_ = 0.0f;
  Wake();
}

void TGUI_FadeWindow::CloseAtOnce(const TString& script) {
  if (!script.Length()) return;
  target_ = 0.0f;
  alpha_ = 0.0f;
  pending_ = script;
  Wake();
}

void TGUI_FadeWindow::Wake() {
  // A resting window's timer is off or far ahead: the fade steps from now.
  if (!resting_) return;
  resting_ = false;
  StartAnimation();
}
