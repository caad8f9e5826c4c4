// The drag window: a press on its grip holds the pointer until it is let go.
#include "game/shell/widgets/tguidragwindow.h"

#include "core/ui/twindowmanager.h"

// A press in the top strip stores the grab point and registers the window as a mouse listener;
// moves then shift it until a release or the pointer leaving unregisters it. Destruction during a
// drag unregisters too, so the manager keeps no pointer to a dead window.
TGUI_DragWindow::~TGUI_DragWindow() {
  if (dragging_)
    if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseListener(this);
}

std::unique_ptr<TWindow> TGUI_DragWindow::Create() { return std::make_unique<TGUI_DragWindow>(); }

bool TGUI_DragWindow::OnMouseDown(const TPoint& point) {
  dragging_ = point.y < kGripHeight;
  if (dragging_) {
    grab_ = point;
    if (TWindowManager* manager = GetWindowManager()) manager->AddMouseListener(this);
    return true;
  }
  TWindow* hit = FindChildAt(point, -1);
  return hit && hit != this && Contains(hit) && hit->IsVisibleInTree();
}

bool TGUI_DragWindow::OnMouseMove(const TPoint& point) {
  if (!dragging_) return false;
  const TRect r = GetRect();
  // Moves by the pointer's offset from the grab point: left 100, grabbed at 10, pointer at 15
  // gives 105.
  MoveTo(r.left + point.x - grab_.x, r.top + point.y - grab_.y);
  return true;
}

void TGUI_DragWindow::StopDragging() {
  dragging_ = false;
  if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseListener(this);
}

bool TGUI_DragWindow::OnMouseUp(const TPoint&) {
  StopDragging();
  return false;
}

bool TGUI_DragWindow::OnMouseLeave() {
  StopDragging();
  return true;
}
