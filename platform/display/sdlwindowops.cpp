// SDL2 window services behind the framework's window-operations interface.
#include "platform/display/sdlwindowops.h"

#include <SDL.h>

#include <algorithm>

#include "platform/display/machine.h"

namespace pdx {

namespace {

SDL_Window* AsWindow(WindowHandle window) { return static_cast<SDL_Window*>(window); }
bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool IsHeadless(const char* driver) {
  return driver && (SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0);
}

// True when the comma-separated list names the driver.
bool Names(const char* list, const char* driver) {
  if (!list || !driver) return false;
  const size_t length = SDL_strlen(driver);
  for (const char* at = list; *at;) {
    while (*at == ' ' || *at == ',') ++at;
    const char* end = at;
    while (*end && *end != ',') ++end;
    const char* last = end;
    while (last > at && last[-1] == ' ') --last;
    if (static_cast<size_t>(last - at) == length && SDL_strncasecmp(at, driver, length) == 0) return true;
    at = end;
  }
  return false;
}

}  // namespace

bool DriverReachesDisplay(const char* driver, const char* requested) {
  if (!driver || !*driver) return false;
  return !IsHeadless(driver) || Names(requested, driver);
}

bool SdlVideoHasDisplay(std::string* why) {
  const char* driver = VideoUp() ? SDL_GetCurrentVideoDriver() : nullptr;
  if (DriverReachesDisplay(driver, SDL_getenv("SDL_VIDEODRIVER"))) return true;
  if (why)
    *why = driver ? "no display: SDL found no screen (set DISPLAY, or SDL_VIDEODRIVER=dummy to run without one)"
                  : "no display: SDL video has not started";
  return false;
}

bool SdlWindowOps::ShowMessageBox(WindowHandle owner, const char* text, const char* caption, bool error, bool warning) {
  if (!SdlVideoHasDisplay()) return false;
  const Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  return SDL_ShowSimpleMessageBox(flags, caption, text, AsWindow(owner)) == 0;
}

void SdlWindowOps::PostQuit() {
  if (!VideoUp()) return;
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

bool SdlWindowOps::IsWindow(WindowHandle window) {
  if (!window || !VideoUp()) return false;
  return SDL_GetWindowID(AsWindow(window)) != 0;
}

void SdlWindowOps::SetBordered(WindowHandle window, bool bordered) {
  if (IsWindow(window)) SDL_SetWindowBordered(AsWindow(window), bordered ? SDL_TRUE : SDL_FALSE);
}

void SdlWindowOps::SetTopMost(WindowHandle window, bool topMost) {
  if (IsWindow(window)) SDL_SetWindowAlwaysOnTop(AsWindow(window), topMost ? SDL_TRUE : SDL_FALSE);
}

Rect SdlWindowOps::GetClientRect(WindowHandle window) {
  if (!IsWindow(window)) return {};
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(AsWindow(window), &x, &y);
  SDL_GetWindowSize(AsWindow(window), &w, &h);
  return {x, y, x + w, y + h};
}

Rect SdlWindowOps::GetOuterRect(WindowHandle window) {
  Rect r = GetClientRect(window);
  if (!IsWindow(window)) return r;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(AsWindow(window), &top, &left, &bottom, &right) == 0) {
    r.left -= left;
    r.top -= top;
    r.right += right;
    r.bottom += bottom;
  }
  return r;
}

void SdlWindowOps::MoveOuter(WindowHandle window, const Rect& outer) {
  if (!IsWindow(window)) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(AsWindow(window), &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  SDL_SetWindowPosition(AsWindow(window), outer.left + left, outer.top + top);
  SDL_SetWindowSize(AsWindow(window), std::max(1, outer.Width() - left - right),
                    std::max(1, outer.Height() - top - bottom));
}

void SdlWindowOps::Show(WindowHandle window) {
  if (IsWindow(window)) SDL_ShowWindow(AsWindow(window));
}

void SdlWindowOps::Raise(WindowHandle window) {
  if (IsWindow(window)) SDL_RaiseWindow(AsWindow(window));
}

WindowHandle SdlWindowOps::GetFocusWindow() { return VideoUp() ? SDL_GetKeyboardFocus() : nullptr; }

SdlWindowOps::Borders SdlWindowOps::GetBorders() {
  Borders b{6, 25, 6, 6};
  SDL_Window* w = VideoUp() ? SDL_GetKeyboardFocus() : nullptr;
  if (w) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0 && top > 0) b = {left, top, right, bottom};
  }
  return b;
}

namespace {

// A true-colour screen keeps 24 bits of colour in 4 bytes: 32 as a depth.
int DepthOf(uint32_t format) {
  const int bits = static_cast<int>(SDL_BITSPERPIXEL(format));
  return bits == 24 && SDL_BYTESPERPIXEL(format) == 4 ? 32 : bits;
}

}  // namespace

SdlWindowOps::Desktop SdlWindowOps::GetDesktop() {
  Desktop d{1024, 768, 32};
  SDL_DisplayMode mode;
  if (VideoUp() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    d.width = mode.w;
    d.height = mode.h;
    d.bits = DepthOf(mode.format);
  }
  return d;
}

DesktopModes SdlWindowOps::GetDesktopModes() {
  DesktopModes d;
  SDL_DisplayMode mode;
  if (!VideoUp() || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return d;
  d.width = static_cast<uint32_t>(mode.w);
  d.height = static_cast<uint32_t>(mode.h);
  d.bits = static_cast<uint32_t>(DepthOf(mode.format));
  d.frequency = mode.refresh_rate > 0 ? static_cast<uint32_t>(mode.refresh_rate) : 0;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
      d.modes.push_back(
          {static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), static_cast<uint32_t>(DepthOf(m.format))});
  }
  return d;
}

void SdlWindowOps::GetMonitorAreas(const Rect& nearRect, Rect* area, Rect* workArea) {
  const Desktop d = GetDesktop();
  *area = {0, 0, d.width, d.height};
  *workArea = *area;
  if (!VideoUp()) return;
  const int count = SDL_GetNumVideoDisplays();
  const int cx = (nearRect.left + nearRect.right) / 2, cy = (nearRect.top + nearRect.bottom) / 2;
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    const long dx = cx < r.x ? r.x - cx : cx >= r.x + r.w ? cx - (r.x + r.w - 1) : 0;
    const long dy = cy < r.y ? r.y - cy : cy >= r.y + r.h ? cy - (r.y + r.h - 1) : 0;
    const long distance = dx * dx + dy * dy;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  SDL_Rect r;
  if (SDL_GetDisplayBounds(best, &r) == 0) *area = {r.x, r.y, r.x + r.w, r.y + r.h};
  if (SDL_GetDisplayUsableBounds(best, &r) == 0)
    *workArea = {r.x, r.y, r.x + r.w, r.y + r.h};
  else
    *workArea = *area;
}

}  // namespace pdx
