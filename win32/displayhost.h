// What the display handler needs from the Windows platform object, window manager and asset manager,
// as one small interface with neutral defaults until those objects exist.
#pragma once

#include <cstdint>

#include "core/base/tplatform.h"
#include "core/base/trect.h"
#include "win32/windowops.h"

class TDisplayHost {
 public:
  virtual ~TDisplayHost() = default;

  // No platform object: display changes are not possible.
  virtual bool HasPlatform() { return true; }
  virtual TWindowHandle GetMainWindow() { return nullptr; }
  // The window of a hosting web page ("-wnd="), or none.
  virtual TWindowHandle GetHostWindow() { return nullptr; }
  virtual bool IsHosted() { return false; }
  virtual bool IsBrowserControlTest() { return false; }
  virtual bool IsPqHostMode() { return false; }
  virtual bool IsSecondPortal() { return false; }
  // The viewport scale is kept twice: the first is the one in use, render-target blocks set it to 1
  // and put the second back.
  virtual float GetViewportScale() { return viewportScale_; }
  virtual void SetViewportScale(float scale) { viewportScale_ = scale; }
  virtual float GetSavedViewportScale() { return savedViewportScale_; }
  virtual bool IsVisible() { return true; }
  virtual bool IsActive() { return true; }
  virtual bool ActivationChanged() { return false; }
  virtual bool IsParked() { return false; }
  virtual bool IsCursorVisible() { return true; }
  virtual void SetDisplayResetPending() {}
  virtual void Sleep(uint32_t) {}

  // Assets and windows.
  virtual void ReleaseAllAssets() {}
  virtual void RestoreAllAssets() {}
  virtual bool HasAssets() { return false; }
  virtual void RunRestoreTasks() {}
  virtual bool HasWindowManager() { return false; }
  virtual void InvalidateWindows() {}
  virtual bool IsMoviePlaying() { return false; }
  virtual void SetSystemCursorImage() {}
  virtual void RestoreCursorImages() {}
  // The texture surfaces forget the pixel format they chose for the old device.
  virtual void ClearTexturePixelFormat() {}
  // The pointer in the main window's client area, in display pixels; false when unknown.
  virtual bool GetCursorClientPosition(TPoint*) { return false; }
  // The window manager's root screen window and its rectangle in game pixels.
  virtual bool HasScreenWindow(TRect*) { return false; }
  // The platform's clock in milliseconds.
  virtual uint32_t GetTimerNow() { return TPlatform::GetTimer(); }

 protected:
  float viewportScale_ = 1.0f;
  float savedViewportScale_ = 1.0f;
};

// The installed host (not owned); a default one until the platform installs its own.
TDisplayHost& GetDisplayHost();
void SetDisplayHost(TDisplayHost* host);
