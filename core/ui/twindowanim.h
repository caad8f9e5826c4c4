// TWindowAnim: the task that gives a window periodic OnTaskAnimate calls on its modal layer's clock.
#pragma once

#include "core/base/ttask.h"

class TWindow;

class TWindowAnim : public TAnimTask {
 public:
  explicit TWindowAnim(TWindow* window) : window_(window) {}
  ~TWindowAnim() override;

  // The window's OnTaskAnimate; false (the task ends) once the window let go of it.
  bool Tick() override;
  TWindow* GetWindow() const { return window_; }
  // The window stops being called; the task ends at its next run.
  void Detach() { window_ = nullptr; }

 private:
  TWindow* window_;
};
