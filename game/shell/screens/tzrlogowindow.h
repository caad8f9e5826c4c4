// TZRLogoWindow: the logo screen; it fades in from black and closes itself after four seconds or
// at the first click once it is fully shown.
#pragma once

#include "game/shell/screens/tguifadewindow.h"

class TZRLogoWindow : public TGUI_FadeWindow {
 public:
  static constexpr uint32_t kShowMs = 4000;

  TZRLogoWindow();
  MG_WINDOW_CLASS(TZRLogoWindow, TGUI_FadeWindow)

  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TZRLogoWindow::Create; }

  void Init(const TWindowStyle& style) override;
  bool OnTaskAnimate() override;
  bool OnMouseDown(const TPoint& point) override;
  void TakeSnapshot() override;

  bool ClosesByTime() const { return closeByTime_; }

 protected:
  // Shown, it waits for its closing time alone.
  int32_t RestingDelay() const override;

 private:
  void Close();

  uint32_t created_;
  bool closeByTime_ = true;
  bool closing_ = false;
};
