// A test-only way to end a run by itself, set from the environment (see the header).
#include "game/testhooks/testclosehook.h"

#include <cstdio>
#include <cstdlib>

#include "core/base/tplatform.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "platform/display/pngio.h"
#include "platform/window/windowevent.h"
#include "win32/dxdisplayhandler.h"
#include "win32/platform/testeventhooks.h"
#include "win32/platform/twin32platform.h"

namespace {

// Frames from the pointer's move to the button going down: past the filter that keeps the click
// which activated a window from the game.
constexpr int kPressAfter = 30;
// Frames the game has to end in once the ending was done (about five seconds).
constexpr int kEndWithin = 300;

plat::WindowEvent Event(plat::WindowEvent::Type type) {
  plat::WindowEvent e;
  e.type = type;
  return e;
}

}  // namespace

TTestCloseHook::TTestCloseHook() {
  // The test event script's waits for a screen by its window's name.
  SetTestWindowProbe([](const std::string& name, int* left, int* top, int* right, int* bottom) {
    TWindowManager* manager = GetWindowManager();
    TScreen* root = manager ? manager->GetRoot() : nullptr;
    TWindow* window = root ? root->FindChild(TString(name.c_str())) : nullptr;
    if (!window || !window->IsVisible()) return false;
    const TRect r = window->GetScreenRect();
    *left = r.left;
    *top = r.top;
    *right = r.right;
    *bottom = r.bottom;
    return true;
  });
  if (const char* frames = std::getenv("VELMORA_TEST_CLOSE_AFTER_FRAMES")) framesLeft_ = std::atoi(frames);
  if (const char* file = std::getenv("VELMORA_TEST_SCREENSHOT")) screenshot_ = file;
  if (const char* how = std::getenv("VELMORA_TEST_END_WITH")) {
    endWith_ = how;
    if (endWith_.rfind("click:", 0) == 0 && std::sscanf(how + 6, "%d,%d", &clickX_, &clickY_) == 2) endWith_ = "click";
    if (endWith_ != "close" && endWith_ != "escape" && endWith_ != "click") {
      std::fprintf(stderr, "velmora: VELMORA_TEST_END_WITH=%s is not close, escape or click:X,Y\n", how);
      endWith_ = "close";
    }
  }
}

void TTestCloseHook::WriteScreenshot() {
  if (screenshot_.empty()) return;
  TDxDisplayHandler* display = TDxDisplayHandler::Get();
  pdx::Surface* frameSurface = display ? display->GetContext()->GetPresentedFrame() : nullptr;
  if (!frameSurface || !pdx::WriteSurfacePng(frameSurface, screenshot_))
    std::fprintf(stderr, "velmora: cannot write the screenshot %s\n", screenshot_.c_str());
}

void TTestCloseHook::AfterEvent(TPlatform& platform, TWindowManager* wm) {
  if (framesLeft_ < 0 || failed_ || !wm) return;
  auto* win32 = dynamic_cast<TWin32Platform*>(platform.GetBackend());
  if (!win32) return;
  // Every frame is drawn anew, so the count goes on while nothing changes on the screen.
  wm->Invalidate();
  const uint32_t frame = wm->GetLastFrameTime();
  if (frame == lastFrame_) return;
  lastFrame_ = frame;
  if (step_ < 0) {
    if (--framesLeft_ > 0) return;
    step_ = 0;
    WriteScreenshot();
  } else {
    ++step_;
  }
  using plat::WindowEvent;
  if (endWith_ == "close" && step_ == 0) {
    // As if the window's close box was pressed.
    win32->GetPump().OnCloseRequest();
  } else if (endWith_ == "escape" && step_ == 0) {
    WindowEvent down = Event(WindowEvent::kKeyDown), up = Event(WindowEvent::kKeyUp);
    down.key = up.key = plat::vk::kEscape;
    win32->InjectEvent(down);
    win32->InjectEvent(up);
  } else if (endWith_ == "click" && step_ == 0) {
    platform.SetMousePosition(TPoint(clickX_, clickY_));
  } else if (endWith_ == "click" && (step_ == kPressAfter || step_ == kPressAfter + 2)) {
    WindowEvent button = Event(step_ == kPressAfter ? WindowEvent::kButtonDown : WindowEvent::kButtonUp);
    button.button = WindowEvent::kLeft;
    win32->InjectEvent(button);
  } else if (step_ >= kPressAfter + kEndWithin) {
    failed_ = true;
    std::fprintf(stderr, "velmora: the test's way of ending the game (%s) did not end it\n", endWith_.c_str());
    win32->GetPump().OnCloseRequest();
  }
}
