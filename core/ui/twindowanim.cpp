// TWindowAnim: the task that gives a window periodic OnTaskAnimate calls on its modal layer's clock.
#include "core/ui/twindowanim.h"

#include "core/ui/twindow.h"

TWindowAnim::~TWindowAnim()
{
  if (window_) window_->ForgetAnimation(this);
}

bool TWindowAnim::Tick()
{
  if (!window_) return false;
  if (window_->OnTaskAnimate()) return true;
  // The window's animation ended; a later timer makes a new task.
  if (window_) window_->ForgetAnimation(this);
  window_ = nullptr;
  return false;
}
