// CDisplay and CSurface: the DirectDraw object with the front and back surfaces of the screen
// (full screen with a flipping chain, or a window with a clipper), presenting, and off-screen surfaces.
#pragma once

#include <cstdint>

#include "core/base/trect.h"
#include "platform/display/directdraw.h"
#include "platform/display/pdxtypes.h"
#include "platform/display/surface.h"
#include "win32/windowops.h"

class CSurface {
 public:
  CSurface() = default;
  ~CSurface() { Destroy(); }
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  pdx::Result Create(pdx::DirectDraw* directDraw, const pdx::SurfaceDesc& desc);
  pdx::Result Destroy();
  pdx::Surface* GetSurface() const { return surface_; }
  const pdx::SurfaceDesc& GetDesc() const { return desc_; }

 private:
  pdx::Surface* surface_ = nullptr;
  pdx::SurfaceDesc desc_;
};

class CDisplay {
 public:
  // Display flags.
  enum : int {
    kFlagChildWindow = 2,  // the window lives inside another one: never restyled or moved
    kFlagAntialias = 4,    // ask for the antialiasing hint on the drawing surfaces
  };

  CDisplay() = default;
  virtual ~CDisplay() { DestroyObjects(); }
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  virtual pdx::Result DestroyObjects();
  // The upper 16 bits of flags count the DirectDraw device to try (0: the display driver).
  pdx::Result CreateFullScreenDisplay(TWindowHandle window, int width, int height, int bits, int flags);
  pdx::Result CreateWindowedDisplay(TWindowHandle window, TWindowHandle clipperWindow, int width, int height,
                                    bool forceVideoMemory, int flags);
  pdx::Result CreateSurface(CSurface** out, int width, int height, const pdx::PixelFormat* format,
                            const pdx::SurfaceCaps* caps);
  pdx::Result Present();
  pdx::Result UpdateBounds();
  TPoint GetWindowOrigin();
  void RestoreDisplayMode();

  pdx::DirectDraw* GetDirectDraw() const { return directDraw_; }
  pdx::Surface* GetFrontBuffer() const { return front_; }
  pdx::Surface* GetBackBuffer() const { return back_; }
  TWindowHandle GetWindow() const { return window_; }
  const TRect& GetWindowRect() const { return windowRect_; }
  bool IsWindowed() const { return windowed_; }
  bool WasCreatedOnce() const { return createdOnce_; }

 private:
  pdx::Result TryNextDevice(TWindowHandle window, int width, int height, int bits, int flags);

  pdx::DirectDraw* directDraw_ = nullptr;
  pdx::Surface* front_ = nullptr;
  pdx::Surface* back_ = nullptr;
  TWindowHandle window_ = nullptr;
  TRect windowRect_;
  bool windowed_ = false;
  bool createdOnce_ = false;
  int modeWidth_ = 0, modeHeight_ = 0;  // the screen in full screen
};
