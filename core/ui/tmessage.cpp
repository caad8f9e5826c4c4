// TMessage: what windows and the window script tell each other, sent up the tree or posted to the manager.
#include "core/ui/tmessage.h"

#include "core/ui/twindow.h"

void TMessage::SetTarget(TWindow* target)
{
  target_ = target;
  targetSerial_ = target ? target->GetSerialId() : 0;
}

bool TMessage::IsTargetAlive() const
{
  return !target_ || TWindow::IsLive(target_, targetSerial_);
}
