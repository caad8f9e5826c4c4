// The game's display modes: the standard 1024 x 768 mode, the wide 1280 x 768 full-screen mode with
// black side bars, the choice between them from the desktop, and the refresh after a switch.
#pragma once

#include <functional>
#include <vector>

#include "game/gameconstants.h"

struct TZRDisplayModeInfo {
  int width = 0, height = 0;
  int frequency = 0;      // Hz
  int bitsPerPixel = 0;
  int orientation = 0;
  int driverVersion = 0;
};

struct TZRDesktop {
  bool attached = false;        // a display shows the desktop
  TZRDisplayModeInfo current;   // the desktop's own mode
  std::vector<TZRDisplayModeInfo> modes;
};

// The wide mode's extra width beside the logical screen.
inline constexpr int kWideExtraWidth = 256;

// The wide mode fits a desktop wider than 4:3 that offers 1280 x 768 at its own frequency, depth,
// orientation and driver version; the mode to switch to, or null for the standard mode.
const TZRDisplayModeInfo* ChooseWideMode(const TZRDesktop& desktop);

// What the display switch asks besides the platform object; an empty hook takes the default. The
// game passes none; a test passes its own desktop and counts the messages.
struct TZRDisplayHost {
  std::function<TZRDesktop()> queryDesktop;  // the platform's display machine
  std::function<void()> showScreenModeMessage;  // the window script opens "scripts/screen_msg_ok.lua"
};
TZRDesktop QueryPlatformDesktop();

// Switches to full screen (wide when the desktop allows) or to a window, and places the root
// screen at the centre; false when the switch failed (the message was shown, the game goes on in
// the mode the display kept).
bool ApplyDisplayMode(bool fullScreen, const TZRDisplayHost& host = {});
bool SetStandardDisplayMode(bool fullScreen, const TZRDisplayHost& host = {});
// kWideExtraWidth while the wide mode is on, else 0.
int GetExtraScreenWidth();
// Fills the bars left and right of the centred play area black, when a frame is being drawn (the
// window manager's frame overlay).
void FillSideBars();
// The side bars into a render target of the logical screen's width plus half the extra width.
void DrawSideBars();
