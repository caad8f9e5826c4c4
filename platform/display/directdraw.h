// The DirectDraw-7-style object: cooperative levels, display modes, capabilities, surface creation, restore.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display/object.h"
#include "platform/display/pdxtypes.h"
#include "platform/display/surface.h"

namespace pdx {

class Direct3D;

using EnumModesCallback2 = Result (*)(SurfaceDesc* desc, void* context);
// Returns non-zero to go on; the first call is the display driver, without a GUID.
using EnumDirectDrawCallbackExA = int (*)(Guid* guid, const char* description, const char* name, void* context,
                                          void* monitor);

class DirectDraw : public Object {
 public:
  // IID_IDirect3D7 gives the Direct3D object of this DirectDraw object.
  Result QueryInterface(const Guid& iid, void** out);
  Result SetCooperativeLevel(WindowHandle window, uint32_t flags);
  Result SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t refreshRate, uint32_t flags);
  Result RestoreDisplayMode();
  // Reports each mode that matches the filter's width, height and bit count when those are set.
  Result EnumDisplayModes(uint32_t flags, const SurfaceDesc* filter, void* context, EnumModesCallback2 callback);
  Result GetCaps(DDCaps* driverCaps, DDCaps* helCaps);
  Result GetDisplayMode(SurfaceDesc* out);
  Result GetDeviceIdentifier(DeviceIdentifier* out, uint32_t flags);
  Result GetMonitorFrequency(uint32_t* out);
  Result GetAvailableVidMem(const SurfaceCaps* caps, uint32_t* total, uint32_t* free);
  Result CreateSurface(const SurfaceDesc* desc, Surface** out, void* outer);
  Result CreateClipper(uint32_t flags, Clipper** out, void* outer);
  Result TestCooperativeLevel();
  Result RestoreAllSurfaces();
  Result FlipToGDISurface();
  Result WaitForVerticalBlank(uint32_t flags, void* event);

  // Layer state.
  bool fullScreen() const { return fullScreen_; }
  WindowHandle window() const { return window_; }
  const std::vector<Surface*>& surfaces() const { return surfaces_; }
  void LoseAll();

 private:
  friend class Surface;
  friend Result DirectDrawCreateEx(const Guid*, void**, const Guid&, void*);
  DirectDraw();
  ~DirectDraw() override;
  Result NewSurface(uint32_t w, uint32_t h, const PixelFormat& f, SurfaceCaps caps, Surface** out);
  void Forget(Surface* s);
  void CurrentMode(uint32_t* w, uint32_t* h, PixelFormat* f) const;

  WindowHandle window_ = nullptr;
  bool fullScreen_ = false;
  bool modeSet_ = false;
  uint32_t modeWidth_ = 0, modeHeight_ = 0, modeBits_ = 0;
  std::vector<Surface*> surfaces_;  // every live surface, not referenced
};

Result DirectDrawCreateEx(const Guid* guid, void** out, const Guid& iid, void* outer);
Result DirectDrawEnumerateExA(EnumDirectDrawCallbackExA callback, void* context, uint32_t flags);

}  // namespace pdx
