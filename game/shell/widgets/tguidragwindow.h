// TGUI_DragWindow: a window the player moves by its top edge.
#pragma once

#include <memory>

#include "core/ui/twindow.h"

// Keeps the state of one drag, the flag and the grabbed point. A press with y below kGripHeight
// starts it, moves apply while the flag is set, and StopDragging ends it.
class TGUI_DragWindow : public TWindow {
 public:
  static constexpr int kGripHeight = 30;
  MG_WINDOW_CLASS(TGUI_DragWindow, TWindow)
  ~TGUI_DragWindow() override;
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TGUI_DragWindow::Create; }

  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  bool IsDragging() const { return dragging_; }

 private:
  void StopDragging();
  bool dragging_ = false;
  TPoint grab_;
};
