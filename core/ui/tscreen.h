// TScreen: the root layer of the modal stack, the display's size; clears the frame while it is the top.
#pragma once

#include "core/base/tvec.h"
#include "core/ui/tmodalwindow.h"

// Named "_screen_"; counts as covering, so nothing under it is drawn.
class TScreen : public TModalWindow {
 public:
  TScreen();
  MG_WINDOW_CLASS(TScreen, TModalWindow)

  void Draw() override;

  bool noClear_ = false;
  bool clearAlways_ = false;
  TVec4 clearColor_{0, 0, 0, 0};
};
