// Window services on SDL2 windows for the framework's window-operations interface: message boxes,
// borders and stacking, placement, desktop and monitor areas. The window handle is the SDL window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display/pdxtypes.h"

namespace pdx {

struct DesktopModes;

// Whether the video driver SDL settled on reaches a screen. The headless drivers ("dummy",
// "offscreen") count only when requested names them (SDL_VIDEODRIVER, a comma-separated list);
// SDL falls back to "offscreen" on its own when no display answers, and a window would then
// "open" where nobody sees it.
bool DriverReachesDisplay(const char* driver, const char* requested);
// The same for the running SDL video (false before it has started). On false, why (when given)
// gets one line that says "no display" and what to do about it.
bool SdlVideoHasDisplay(std::string* why = nullptr);

class SdlWindowOps {
 public:
  struct Desktop {
    int width = 0, height = 0, bits = 32;
  };
  struct Borders {
    int left = 0, top = 0, right = 0, bottom = 0;
  };

  // False when no display is there to show it (SDL video not started, or no screen behind it).
  bool ShowMessageBox(WindowHandle owner, const char* text, const char* caption, bool error, bool warning);
  void PostQuit();
  bool IsWindow(WindowHandle window);
  void SetBordered(WindowHandle window, bool bordered);
  void SetTopMost(WindowHandle window, bool topMost);
  Rect GetOuterRect(WindowHandle window);
  Rect GetClientRect(WindowHandle window);
  void MoveOuter(WindowHandle window, const Rect& outer);
  void Show(WindowHandle window);
  void Raise(WindowHandle window);
  WindowHandle GetFocusWindow();
  // Border sizes of a decorated window; typical values when the window system does not say.
  Borders GetBorders();
  Desktop GetDesktop();
  // The first screen's desktop mode and the display modes it lists; nothing before video starts.
  DesktopModes GetDesktopModes();
  void GetMonitorAreas(const Rect& nearRect, Rect* area, Rect* workArea);
};

}  // namespace pdx
