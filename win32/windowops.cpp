// The null window services and the adapter onto the SDL2 ones of the platform layer.
#include "win32/windowops.h"

#include <cstdio>

#include "core/base/debuglog.h"
#include "platform/display/machine.h"
#include "platform/display/sdlwindowops.h"

// Each handle is the address of its own one-byte allocation. The allocations stay in handles_ even
// after RemoveWindow, so an old handle can't come to name a newer window.
TWindowHandle TNullWindowOps::AddWindow(const TRect& rect) {
  handles_.push_back(std::make_unique<char>());
  TWindowHandle handle = handles_.back().get();
  windows_[handle].rect = rect;
  return handle;
}

// Null for an unknown or removed handle; callers then do nothing or return an empty value. The
// pointer goes into a std::map, so adding other windows leaves it valid, but removing this one
// ends it.
TNullWindowOps::Window* TNullWindowOps::Find(TWindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

// Both texts must be non-null, because the recorded box copies them into std::string members.
void TNullWindowOps::MessageBox(TWindowHandle, const char* text, const char* caption, uint32_t kind) {
  DebugLog("MessageBox (%s): %s", caption, text);
  boxes.push_back({text, caption, kind});
}

void TNullWindowOps::PostQuit(int) { ++quitPosted; }

bool TNullWindowOps::IsWindow(TWindowHandle window) { return Find(window) != nullptr; }

uint32_t TNullWindowOps::GetStyle(TWindowHandle window, StyleKind kind) {
  const Window* w = Find(window);
  if (!w) return 0;
  return kind == kStyle ? w->style : w->exStyle;
}

void TNullWindowOps::SetStyle(TWindowHandle window, StyleKind kind, uint32_t style) {
  if (Window* w = Find(window)) (kind == kStyle ? w->style : w->exStyle) = style;
}

void TNullWindowOps::SetParent(TWindowHandle window, TWindowHandle parent) {
  if (Window* w = Find(window)) w->parent = parent;
}

TRect TNullWindowOps::GetWindowRect(TWindowHandle window) {
  const Window* w = Find(window);
  return w ? w->rect : TRect();
}

TRect TNullWindowOps::GetClientScreenRect(TWindowHandle window) {
  const Window* w = Find(window);
  if (!w) return TRect();
  if (w->style & kWsCaption) {
    // The inverse of AdjustWindowRect for captioned windows. With the default metrics each side
    // loses 2 + 4 = 6 and the top another 19 for the caption, so an outer rectangle of (0, 0, 640,
    // 480) has the client area (6, 25, 634, 474). Without a caption the two rectangles are the
    // same.
    const int fx = metrics.edgeX + metrics.frameX;
    const int fy = metrics.edgeY + metrics.frameY;
    return TRect(w->rect.left + fx, w->rect.top + fy + metrics.caption, w->rect.right - fx, w->rect.bottom - fy);
  }
  return w->rect;
}

void TNullWindowOps::MoveWindow(TWindowHandle window, const TRect& outer) {
  if (Window* w = Find(window)) w->rect = outer;
}

void TNullWindowOps::SetTopMost(TWindowHandle window, bool topMost) {
  if (Window* w = Find(window)) w->topMost = topMost;
}

void TNullWindowOps::ShowWindow(TWindowHandle window) {
  if (Window* w = Find(window)) w->visible = true;
}

void TNullWindowOps::SetActiveWindow(TWindowHandle window) { foreground = window; }

// Uses the same metrics as GetClientScreenRect, so a captioned window moved to the result gets
// back exactly the client area asked for. The extended style plays no part.
TRect TNullWindowOps::AdjustWindowRect(const TRect& client, uint32_t style, uint32_t) {
  if (!(style & kWsCaption)) return client;
  const int fx = metrics.edgeX + metrics.frameX;
  const int fy = metrics.edgeY + metrics.frameY;
  return TRect(client.left - fx, client.top - fy - metrics.caption, client.right + fx, client.bottom + fy);
}

TDesktopInfo TNullWindowOps::GetDesktop() {
  const pdx::Profile& p = pdx::Machine::Get().profile();
  TDesktopInfo d;
  d.width = static_cast<int>(p.desktopWidth);
  d.height = static_cast<int>(p.desktopHeight);
  // Up to 8 bits the count is a power of two, so 8 bits give 256 colours; deeper desktops report
  // -1 for true colour.
  d.colours = p.desktopBits <= 8 ? (1 << p.desktopBits) : -1;
  return d;
}

// Models a single monitor at the origin, so the rectangle passed in doesn't matter.
void TNullWindowOps::GetMonitorAreas(const TRect&, TRect* area, TRect* workArea) {
  const TDesktopInfo d = GetDesktop();
  *area = TRect(0, 0, d.width, d.height);
  *workArea = TRect(0, 0, d.width, d.height - 40);  // a task bar along the bottom
}

namespace {

// Built on first use, so GetWindowOps also works during the start-up of other static objects.
TNullWindowOps& NullOps() {
  static TNullWindowOps ops;
  return ops;
}
// Not owned. While it is null, GetWindowOps falls back to the null services.
TWindowOps* g_ops = nullptr;

// Forwards to the SDL2 services. Message boxes (fatal errors among them) also go to the log and to
// standard error: a box nobody sees, or one closed unread, must still leave its words somewhere.
class TSdlWindowOps : public TWindowOps {
 public:
  void MessageBox(TWindowHandle owner, const char* text, const char* caption, uint32_t kind) override {
    const char* safeCaption = caption ? caption : "";
    const char* safeText = text ? text : "";
    DebugLog("MessageBox (%s): %s", safeCaption, safeText);
    std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
    // Flushed before the box opens, so the words are already out while it waits for the user.
    std::fflush(stderr);
    // The icon is compared as a whole field, not tested bit by bit: the warning value 0x30
    // contains the error bit 0x10, so a plain bit test would take warnings for errors.
    sdl_.ShowMessageBox(owner, safeText, safeCaption, (kind & 0xF0) == kMbIconError, (kind & 0xF0) == kMbIconWarning);
  }
  void PostQuit(int) override { sdl_.PostQuit(); }
  bool IsWindow(TWindowHandle window) override { return sdl_.IsWindow(window); }
  uint32_t GetStyle(TWindowHandle window, StyleKind kind) override {
    // Returns the word last stored by SetStyle, not the window's actual state. A window whose
    // style was never set reports the ordinary windowed defaults.
    auto it = styles_.find({window, kind});
    if (it != styles_.end()) return it->second;
    return kind == kStyle ? kWsWindowed : kWsExAppWindow;
  }
  // Keeps the whole word so that GetStyle returns it unchanged, but only two properties reach SDL:
  // the caption bits decide the border and the topmost bit the stacking. Other bits are merely
  // remembered.
  void SetStyle(TWindowHandle window, StyleKind kind, uint32_t style) override {
    styles_[{window, kind}] = style;
    if (kind == kStyle)
      sdl_.SetBordered(window, (style & kWsCaption) != 0);
    else
      sdl_.SetTopMost(window, (style & kWsExTopMost) != 0);
  }
  void SetParent(TWindowHandle, TWindowHandle) override {}  // SDL windows have no parents
  TRect GetWindowRect(TWindowHandle window) override { return ToRect(sdl_.GetOuterRect(window)); }
  TRect GetClientScreenRect(TWindowHandle window) override { return ToRect(sdl_.GetClientRect(window)); }
  void MoveWindow(TWindowHandle window, const TRect& outer) override {
    sdl_.MoveOuter(window, {outer.left, outer.top, outer.right, outer.bottom});
  }
  void SetTopMost(TWindowHandle window, bool topMost) override { sdl_.SetTopMost(window, topMost); }
  void ShowWindow(TWindowHandle window) override { sdl_.Show(window); }
  void SetActiveWindow(TWindowHandle window) override { sdl_.Raise(window); }
  TWindowHandle GetForegroundWindow() override { return sdl_.GetFocusWindow(); }
  // Adds the borders SDL reports, each side on its own, and only for a captioned style; otherwise
  // the outer and client rectangles coincide.
  TRect AdjustWindowRect(const TRect& client, uint32_t style, uint32_t) override {
    if (!(style & kWsCaption)) return client;
    const pdx::SdlWindowOps::Borders b = sdl_.GetBorders();
    return TRect(client.left - b.left, client.top - b.top, client.right + b.right, client.bottom + b.bottom);
  }
  TDesktopInfo GetDesktop() override {
    const pdx::SdlWindowOps::Desktop d = sdl_.GetDesktop();
    TDesktopInfo info;
    info.width = d.width;
    info.height = d.height;
    info.colours = d.bits <= 8 ? (1 << d.bits) : -1;
    return info;
  }
  TFrameMetrics GetFrameMetrics() override {
    const pdx::SdlWindowOps::Borders b = sdl_.GetBorders();
    TFrameMetrics m;
    m.edgeX = m.edgeY = 0;
    m.frameX = b.left;
    m.frameY = b.bottom;
    // SDL gives one top border that covers both frame and caption. Taking the bottom border as the
    // frame height leaves the caption: a top of 31 and a bottom of 8 give frameY 8 and caption 23,
    // which add up to 31 again. The edges are zero so that nothing is counted twice.
    m.caption = b.top - b.bottom;
    return m;
  }
  void GetMonitorAreas(const TRect& nearRect, TRect* area, TRect* workArea) override {
    pdx::Rect a, w;
    sdl_.GetMonitorAreas({nearRect.left, nearRect.top, nearRect.right, nearRect.bottom}, &a, &w);
    *area = ToRect(a);
    *workArea = ToRect(w);
  }
  void InvalidateDesktop() override {}
  void GetVersion(int* major, int* minor) override {
    *major = 6;  // report the newest behaviour
    *minor = 1;
  }

 private:
  static TRect ToRect(const pdx::Rect& r) { return TRect(r.left, r.top, r.right, r.bottom); }
  pdx::SdlWindowOps sdl_;
  // Keyed by window and style kind, so the normal and extended words of one window are separate
  // entries.
  std::map<std::pair<TWindowHandle, int>, uint32_t> styles_;
};

}  // namespace

// The choice is made on each call, so a reference obtained before SetWindowOps still names the
// earlier services.
TWindowOps& GetWindowOps() { return g_ops ? *g_ops : NullOps(); }
void SetWindowOps(TWindowOps* ops) { g_ops = ops; }

// Returns the same object every time, so its stored styles are shared by all callers. It takes
// effect only once passed to SetWindowOps, and the caller must not delete it.
TWindowOps* GetSdlWindowOps() {
  static TSdlWindowOps ops;
  return &ops;
}
