// TGUI_FadeWindow: a full screen that fades in over a snapshot of what was below it and fades
// out again before it runs a script text (usually one that closes it).
#pragma once

#include <memory>

#include "core/render/ttexture.h"
#include "core/ui/twindow.h"

class TGUI_FadeWindow : public TWindow {
 public:
  TGUI_FadeWindow();
  ~TGUI_FadeWindow() override;
  MG_WINDOW_CLASS(TGUI_FadeWindow, TWindow)

  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TGUI_FadeWindow::Create; }

  void Init(const TWindowStyle& style) override;
  void PostDraw() override;
  bool OnTaskAnimate() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnChar(uint8_t byte) override;
  virtual void TakeSnapshot();

  // An empty text changes nothing.
  void CloseWithFade(const TString& script);
  void CloseAtOnce(const TString& script);
  void SetSnapshot(TTextureRef snapshot) { snapshot_ = std::move(snapshot); }
  const TTextureRef& GetSnapshotTexture() const { return snapshot_; }

  bool IsFading() const { return alpha_ != target_; }
  // The fade's step on the layer's clock.
  static constexpr int32_t kStepMs = 16;
  float GetAlpha() const { return alpha_; }
  float GetTarget() const { return target_; }
  float GetAlphaStep() const { return alphaStep_; }
  const TString& GetPendingScript() const { return pending_; }

 protected:
  // The snapshot's size: the logical screen plus the wide mode's extra width, by kScreenSnapshotHeight.
  static TTextureRef MakeScreenTarget();
  // The fade step alone (Init's timer, the step and the pending script), for screens that keep
  // their own Init.
  void StartAnimation();
  // Once a fade has ended with nothing left to run, the window's timer is set this many
  // milliseconds ahead (repeating), or off for a negative value, until the next fade starts it
  // again: a screen that stands still then costs no ticks. Windows that animate on their own keep
  // the step (kStepMs); one waiting for a time asks for that.
  virtual int32_t RestingDelay() const { return -1; }

 private:
  void Wake();

  TString pending_;
  bool resting_ = false;  // the timer set to RestingDelay
  uint32_t lastTime_ = 0;
  bool timed_ = false;
  float alphaStep_ = 3.0f;
  TTextureRef snapshot_;
  float alpha_ = 0.0f;
  float target_ = 1.0f;
};
