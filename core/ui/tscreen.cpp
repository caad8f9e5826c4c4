// TScreen: the root layer of the modal stack, the display's size; clears the frame while it is the top.
#include "core/ui/tscreen.h"

#include "core/render/trenderer.h"
#include "core/ui/twindowmanager.h"

TScreen::TScreen()
{
  SetName("_screen_");
  AddFlagBits(kWindowCovers);
}

void TScreen::Draw()
{
  if (noClear_) return;
  TWindowManager* wm = GetWindowManager();
  bool isTop = wm && wm->GetTopModal() == this;
  if (!clearAlways_ && !isTop) return;
  TRenderer* renderer = TRenderer::Get();
  TRect viewport = renderer->GetViewport();
  // Filling is viewport-relative: the whole viewport starts at its own origin.
  renderer->FillRect(TRect(0, 0, viewport.right - viewport.left, viewport.bottom - viewport.top), clearColor_,
                     TRenderTextureRef());
}
