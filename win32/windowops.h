// The window, message-box and monitor services the display code needs, behind an interface so the
// display state machines run headless: a null implementation (an in-memory window model) and one on SDL2.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/trect.h"

using TWindowHandle = void*;

// Window style bits the display code sets.
enum : uint32_t {
  kWsPopup = 0x80000000u,
  kWsChild = 0x40000000u,
  kWsVisible = 0x10000000u,
  kWsCaption = 0x00C00000u,
  kWsSysMenu = 0x00080000u,
  kWsThickFrame = 0x00040000u,
  kWsMinimizeBox = 0x00020000u,
  kWsWindowed = 0x00CE0000u,
  kWsExTopMost = 0x8u,
  kWsExAppWindow = 0x40000u,
};

// Message-box kinds.
enum : uint32_t {
  kMbOk = 0x0,
  kMbIconError = 0x10,
  kMbIconWarning = 0x30,
};

struct TDesktopInfo {
  int width = 0, height = 0;
  int colours = -1;  // -1 for a true-colour desktop, else the number of palette colours
};

// Frame sizes of a windowed window, as the system reports them.
struct TFrameMetrics {
  int edgeX = 2, edgeY = 2, frameX = 4, frameY = 4, caption = 19;
};

class TWindowOps {
 public:
  enum StyleKind { kStyle, kExStyle };

  virtual ~TWindowOps() = default;

  // Shown when a display is there, else written to the log.
  virtual void MessageBox(TWindowHandle owner, const char* text, const char* caption, uint32_t kind) = 0;
  virtual void PostQuit(int code) = 0;

  virtual bool IsWindow(TWindowHandle window) = 0;
  virtual uint32_t GetStyle(TWindowHandle window, StyleKind kind) = 0;
  virtual void SetStyle(TWindowHandle window, StyleKind kind, uint32_t style) = 0;
  virtual void SetParent(TWindowHandle window, TWindowHandle parent) = 0;
  // The outer rectangle on the screen.
  virtual TRect GetWindowRect(TWindowHandle window) = 0;
  // The client area on the screen.
  virtual TRect GetClientScreenRect(TWindowHandle window) = 0;
  virtual void MoveWindow(TWindowHandle window, const TRect& outer) = 0;
  virtual void SetTopMost(TWindowHandle window, bool topMost) = 0;
  virtual void ShowWindow(TWindowHandle window) = 0;
  virtual void SetActiveWindow(TWindowHandle window) = 0;
  virtual TWindowHandle GetForegroundWindow() = 0;
  // The outer rectangle for a client rectangle under the style.
  virtual TRect AdjustWindowRect(const TRect& client, uint32_t style, uint32_t exStyle) = 0;

  virtual TDesktopInfo GetDesktop() = 0;
  virtual TFrameMetrics GetFrameMetrics() = 0;
  // The monitor nearest to the rectangle: its whole area and its work area.
  virtual void GetMonitorAreas(const TRect& nearRect, TRect* area, TRect* workArea) = 0;
  virtual void InvalidateDesktop() = 0;
  // Major and minor version of the system.
  virtual void GetVersion(int* major, int* minor) = 0;
};

// An in-memory window system: windows are records, the desktop comes from the display machine's profile,
// message boxes are logged and recorded.
class TNullWindowOps : public TWindowOps {
 public:
  struct Window {
    uint32_t style = kWsWindowed, exStyle = kWsExAppWindow;
    TRect rect{0, 0, 640, 480};  // outer rectangle
    TWindowHandle parent = nullptr;
    bool visible = false, topMost = false;
  };
  struct Box {
    std::string text, caption;
    uint32_t kind;
  };

  // Makes a window record; the handle is any distinct pointer value.
  TWindowHandle AddWindow(const TRect& rect = TRect(0, 0, 640, 480));
  void RemoveWindow(TWindowHandle window) { windows_.erase(window); }
  Window* Find(TWindowHandle window);

  std::vector<Box> boxes;
  int quitPosted = 0;
  TWindowHandle foreground = nullptr;
  TFrameMetrics metrics;
  int versionMajor = 6, versionMinor = 1;
  int desktopInvalidations = 0;

  void MessageBox(TWindowHandle owner, const char* text, const char* caption, uint32_t kind) override;
  void PostQuit(int code) override;
  bool IsWindow(TWindowHandle window) override;
  uint32_t GetStyle(TWindowHandle window, StyleKind kind) override;
  void SetStyle(TWindowHandle window, StyleKind kind, uint32_t style) override;
  void SetParent(TWindowHandle window, TWindowHandle parent) override;
  TRect GetWindowRect(TWindowHandle window) override;
  TRect GetClientScreenRect(TWindowHandle window) override;
  void MoveWindow(TWindowHandle window, const TRect& outer) override;
  void SetTopMost(TWindowHandle window, bool topMost) override;
  void ShowWindow(TWindowHandle window) override;
  void SetActiveWindow(TWindowHandle window) override;
  TWindowHandle GetForegroundWindow() override { return foreground; }
  TRect AdjustWindowRect(const TRect& client, uint32_t style, uint32_t exStyle) override;
  TDesktopInfo GetDesktop() override;
  TFrameMetrics GetFrameMetrics() override { return metrics; }
  void GetMonitorAreas(const TRect& nearRect, TRect* area, TRect* workArea) override;
  void InvalidateDesktop() override { ++desktopInvalidations; }
  void GetVersion(int* major, int* minor) override {
    *major = versionMajor;
    *minor = versionMinor;
  }

 private:
  std::map<TWindowHandle, Window> windows_;
  std::vector<std::unique_ptr<char>> handles_;
};

// The process-wide window services; the null implementation until another is installed.
TWindowOps& GetWindowOps();
// Installs ops (not owned); null goes back to the built-in null implementation.
void SetWindowOps(TWindowOps* ops);
// Window services on SDL2 windows (the handle is the SDL window); made once, lives for the run.
TWindowOps* GetSdlWindowOps();
