// TDXContext: owns the device side of the display (the DirectDraw display, Direct3D and the device with
// its z-buffer, the display-mode description), creates the device for a mode and presents frames.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "platform/display/device.h"
#include "platform/display/direct3d.h"
#include "platform/os/osthread.h"
#include "win32/ddutil.h"
#include "win32/dxcursor.h"

class TDXContext {
 public:
  TDXContext();
  virtual ~TDXContext();
  TDXContext(const TDXContext&) = delete;
  TDXContext& operator=(const TDXContext&) = delete;

  bool Create(TWindowHandle window, bool fullScreen, int width, int height, int bitsPerPixel, int displayFlags);
  void DestroyDisplay();

  pdx::Surface* GetBackBuffer() const { return display_.GetBackBuffer(); }
  pdx::Surface* GetFrontBuffer() const { return display_.GetFrontBuffer(); }
  // The frame last shown: a flip swaps its pixels into the front buffer (the back one then holds
  // the frame before it); a windowed present copies it out of the back buffer, which keeps it.
  pdx::Surface* GetPresentedFrame() const {
    return display_.IsWindowed() ? display_.GetBackBuffer() : display_.GetFrontBuffer();
  }
  pdx::DirectDraw* GetDirectDraw() const { return display_.GetDirectDraw(); }
  pdx::Direct3D* GetDirect3D() const { return direct3D_; }
  pdx::Device* GetDevice() const { return device_; }
  const pdx::SurfaceDesc& GetDisplayModeDesc() const { return modeDesc_; }
  const pdx::DeviceDesc7& GetDeviceDesc() const { return deviceDesc_; }
  TPoint GetDisplayOrigin() { return display_.GetWindowOrigin(); }
  CDisplay& GetDisplay() { return display_; }
  const TString& GetDeviceInfo() const { return deviceInfo_; }

  void ClearZBuffer(uint32_t flags);
  bool CopyFrontToBack();
  pdx::Result Present();

  void SetDesktopMode(int colours, int width, int height);
  int GetDesktopColours() const { return desktopColours_; }
  int GetDesktopWidth() const { return desktopWidth_; }
  int GetDesktopHeight() const { return desktopHeight_; }
  // The desktop cannot hold a window with a client area of that size, frame and caption included.
  bool IsDesktopTooSmall(int width, int height) const;

  bool IsHardwareDevice() const { return hardware_; }
  bool IsDesktopPaletted() const { return desktopPaletted_; }
  bool IsWindowedImpossible() const { return windowedImpossible_; }
  bool IsBackBufferInVideoMemory() const { return backBufferInVideoMemory_; }
  void SetWaitForVerticalBlank(bool on) { waitForVerticalBlank_ = on; }

  // The window the display draws into (set by the display handler for hosted games).
  TWindowHandle GetWindow() const { return window_; }
  void SetWindow(TWindowHandle window) { window_ = window; }

  // Taken around every display change, frame copy, present and cursor redraw.
  plat::RecursiveMutex& GetMouseMutex() { return *mouseMutex_; }
  const std::string& GetMouseMutexName() const { return mouseMutexName_; }

  // The software cursor (dxcursor.cpp): drawn onto the front surface by the mouse thread and into
  // each frame before it is presented, under the mouse mutex.
  bool SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool overlay);
  void RestoreMouseImage();
  // x = -1: the cursor's own position; the position drawn at, or the unchanged one.
  TPoint DrawSoftwareCursor(int x, int y, bool intoBackBuffer);
  bool EraseSoftwareCursor();
  bool ShowCursor(bool show);
  TPoint GetCursorPosition();
  void RefreshCursorArea();
  void ResetCursorImage();
  bool HasCursorTexture() const;
  std::shared_ptr<TTexture> GetCursorTexture() const;
  const TCursorState& GetCursorState() const { return *cursor_; }
  // The listener task is being deleted by its list.
  void DetachCursorListenerFromTask();

 private:
  void ReleaseDevice();
  // Cursor steps.
  void UpdateCursorPosition();
  TPoint ScaleToDisplay(const TPoint& p) const;
  bool ComputeCursorRects(const TRect& area, const TPoint& p, TRect* dest, TRect* src) const;
  bool ShouldDrawOnFront(const TRect& area, bool positionGiven);
  bool RestoreSaveUnder();
  void RestoreBackBufferUnderCursor();
  void TakeCursorOffFlippedFrame();
  pdx::Surface* CursorTarget() const;
  // The display area on the surface the cursor goes on now.
  TRect TargetArea();
  void ScreenArea(TRect* area);
  void DetachCursorListener();

  std::unique_ptr<TCursorState> cursor_ = std::make_unique<TCursorState>();
  TString deviceInfo_;
  CDisplay display_;
  pdx::Direct3D* direct3D_ = nullptr;
  pdx::Device* device_ = nullptr;
  CSurface* zBuffer_ = nullptr;
  pdx::DeviceDesc7 deviceDesc_;
  pdx::SurfaceDesc modeDesc_;
  pdx::PixelFormat zFormat_;
  bool hardware_ = false;
  bool desktopPaletted_ = false;
  bool windowedImpossible_ = false;
  bool backBufferInVideoMemory_ = false;
  bool waitForVerticalBlank_ = false;
  int desktopColours_ = -1, desktopWidth_ = 0, desktopHeight_ = 0;
  TWindowHandle window_ = nullptr;
  std::string mouseMutexName_;
  std::shared_ptr<plat::RecursiveMutex> mouseMutex_;
};

bool IsWindowsVistaOrLater();
bool IsWindowsXpOrLater();
