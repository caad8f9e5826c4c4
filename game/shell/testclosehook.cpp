// A test-only way to end a run by itself, set from the environment (see the header).
#include "game/shell/testclosehook.h"

#include <cstdio>
#include <cstdlib>

#include "core/base/tplatform.h"
#include "core/ui/twindowmanager.h"
#include "platform/display/pngio.h"
#include "win32/dxdisplayhandler.h"
#include "win32/platform/twin32platform.h"

TTestCloseHook::TTestCloseHook() {
  if (const char* frames = std::getenv("VELMORA_TEST_CLOSE_AFTER_FRAMES")) framesLeft_ = std::atoi(frames);
  if (const char* file = std::getenv("VELMORA_TEST_SCREENSHOT")) screenshot_ = file;
}

void TTestCloseHook::AfterEvent(TPlatform& platform, TWindowManager* wm) {
  if (framesLeft_ < 0 || closeSent_ || !wm) return;
  // Every frame is drawn anew, so the count goes on while nothing changes on the screen.
  wm->Invalidate();
  const uint32_t frame = wm->GetLastFrameTime();
  if (frame == lastFrame_) return;
  lastFrame_ = frame;
  if (--framesLeft_ > 0) return;
  closeSent_ = true;
  if (!screenshot_.empty()) {
    TDxDisplayHandler* display = TDxDisplayHandler::Get();
    pdx::Surface* frameSurface = display ? display->GetContext()->GetBackBuffer() : nullptr;
    if (!frameSurface || !pdx::WriteSurfacePng(frameSurface, screenshot_))
      std::fprintf(stderr, "velmora: cannot write the screenshot %s\n", screenshot_.c_str());
  }
  // As if the window's close box was pressed.
  auto* win32 = dynamic_cast<TWin32Platform*>(platform.GetBackend());
  if (win32) win32->GetPump().OnCloseRequest();
}
