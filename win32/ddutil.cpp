// The DirectDraw display: full-screen chains over every device of the machine, windowed displays, present.
#include "win32/ddutil.h"

#include <algorithm>

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "win32/dxerror.h"

using namespace pdx;

// A macro, not a function, so that __LINE__ is the line of the failing call and the log tells the
// failures apart.
#define DD_ERROR(r) LogDxError((r), "ddutil", __LINE__)

// Any earlier surface goes first, so one object can be created again and again. The description is
// read back from the new surface instead of copied from the request, so GetDesc also holds what
// DirectDraw filled in. After a failure surface_ is null.
pdx::Result CSurface::Create(DirectDraw* directDraw, const SurfaceDesc& desc) {
  Destroy();
  Result r = directDraw->CreateSurface(&desc, &surface_, nullptr);
  if (Failed(r)) {
    surface_ = nullptr;
    return r;
  }
  desc_ = SurfaceDesc{};
  surface_->GetSurfaceDesc(&desc_);
  return DD_OK;
}

pdx::Result CSurface::Destroy() {
  SafeRelease(surface_);
  return S_OK;
}

// The surfaces go before the DirectDraw object that made them, and exclusive mode is given up
// while that object still exists. Null members are skipped for the DirectDraw part, so this also
// cleans up after a creation that stopped halfway.
pdx::Result CDisplay::DestroyObjects() {
  SafeRelease(back_);
  SafeRelease(front_);
  if (directDraw_) {
    directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL);
    SafeRelease(directDraw_);
  }
  return S_OK;
}

namespace {

struct DeviceSearch {
  int counter = 0;
  bool found = false;
  Guid guid;
};

// Counts down once per enumerated device and takes the first one that has a GUID once the counter
// is below zero. With counter 1 the first call leaves 0 and goes on, the second reaches -1 and
// matches. Returning 0 ends the enumeration, 1 continues it.
int EnumDeviceCallback(Guid* guid, const char*, const char*, void* context, void*) {
  auto* search = static_cast<DeviceSearch*>(context);
  --search->counter;
  if (search->counter < 0 && guid) {
    search->found = true;
    search->guid = *guid;
    return 0;
  }
  return 1;
}

struct ModeSearch {
  uint32_t wanted = 0, width = 0, height = 0;
  uint32_t found = 0;
};

// Picks a depth for the exact size asked for: the wanted one if listed, else 16, else the first of
// at least 15 bits. Wanted 32 with modes 24 and 16 first notes 24, then replaces it with 16; a
// later 32 would still win and stop the search. found stays 0 when no mode fits.
Result EnumModeCallback(SurfaceDesc* desc, void* context) {
  auto* search = static_cast<ModeSearch*>(context);
  const uint32_t bits = desc->pixelFormat.bitCount;
  if (bits < 15 || desc->width != search->width || desc->height != search->height) return DDENUMRET_OK;
  if (search->found == 0) {
    search->found = bits;
    return bits == search->wanted ? DDENUMRET_CANCEL : DDENUMRET_OK;
  }
  if (bits == search->wanted) {
    search->found = bits;
    return DDENUMRET_CANCEL;
  }
  if (bits == 16) search->found = 16;
  return DDENUMRET_OK;
}

uint32_t FpuFlag() { return IsEnabled("fpuprecision") ? DDSCL_FPUPRESERVE : 0; }

void FillBlack(Surface* surface) {
  BltFx fx;
  fx.fillColor = 0;
  surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
}

}  // namespace

// Raises the device number in the upper half of flags and keeps the display flags below:
// 0x00010004 becomes 0x00020004. It and CreateFullScreenDisplay call each other until a device
// works or the enumeration has none left.
pdx::Result CDisplay::TryNextDevice(TWindowHandle window, int width, int height, int bits, int flags) {
  const int next = ((flags >> 16) & 0xFFFF) + 1;
  return CreateFullScreenDisplay(window, width, height, bits, (next << 16) | (flags & 0xFFFF));
}

// Each attempt begins by destroying what the previous one left, so the failure paths need no
// clean-up of their own. Since they all move on to the next device, a caller sees E_FAIL once the
// devices run out; the specific errors are only logged.
pdx::Result CDisplay::CreateFullScreenDisplay(TWindowHandle window, int width, int height, int bits, int flags) {
  DestroyObjects();
  const int device = (flags >> 16) & 0xFFFF;
  Result r;
  if (device == 0) {
    r = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&directDraw_), IID_IDirectDraw7, nullptr);
  } else {
    DeviceSearch search;
    search.counter = device;
    DirectDrawEnumerateExA(EnumDeviceCallback, &search,
                           DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES);
    if (!search.found) {
      DebugLog("Failed to create a DirectDraw device after trying all GUIDs");
      // The message is for a machine where no display ever came up; once one has, a later failure
      // is reported by the result alone.
      if (!createdOnce_)
        GetWindowOps().MessageBox(nullptr,
                                  "Sorry, but this product isn't compatible with your display. Try using a "
                                  "different display (for instance, the main display in your laptop), if you "
                                  "have the option.",
                                  "Error", kMbIconError);
      return E_FAIL;
    }
    r = DirectDrawCreateEx(&search.guid, reinterpret_cast<void**>(&directDraw_), IID_IDirectDraw7, nullptr);
  }
  if (Failed(r)) {
    directDraw_ = nullptr;
    DD_ERROR(r);
    return TryNextDevice(window, width, height, bits, flags);
  }
  // A flipping primary surface needs exclusive full-screen mode, so this must succeed before the
  // chain is created.
  r = directDraw_->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | FpuFlag());
  if (Failed(r)) {
    DD_ERROR(r);
    return TryNextDevice(window, width, height, bits, flags);
  }
  DDCaps caps;
  // Below 16 MB of video memory a deeper request drops to 16 bits: an 8 MB device asked for 32
  // gets 16. If the caps cannot be read, the request stands.
  if (Succeeded(directDraw_->GetCaps(&caps, nullptr)) && caps.vidMemTotal < 0x1000000u && bits > 16) bits = 16;

  ModeSearch modes;
  modes.wanted = static_cast<uint32_t>(bits);
  modes.width = static_cast<uint32_t>(width);
  modes.height = static_cast<uint32_t>(height);
  directDraw_->EnumDisplayModes(0, nullptr, &modes, EnumModeCallback);
  // With no listed mode the requested depth is tried anyway, and SetDisplayMode has the last word.
  const uint32_t depth = modes.found ? modes.found : static_cast<uint32_t>(bits);

  r = directDraw_->SetDisplayMode(width, height, depth, 0, 0);
  if (Failed(r)) {
    DebugLog("Failed to create screen at %d bpp.", static_cast<int>(depth));
    DD_ERROR(r);
    return TryNextDevice(window, width, height, bits, flags);
  }
  DebugLog("Created screen at %d bpp.", static_cast<int>(depth));

  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.caps.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  desc.caps.caps2 = (flags & kFlagAntialias) ? DDSCAPS2_HINTANTIALIASING : 0;
  desc.backBufferCount = 1;
  r = directDraw_->CreateSurface(&desc, &front_, nullptr);
  if (Failed(r)) {
    DebugLog("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL");
    // The second try gives up the antialiasing hint, since a display without it is better than
    // none.
    desc.caps.caps2 = 0;
    r = directDraw_->CreateSurface(&desc, &front_, nullptr);
    if (Failed(r)) {
      front_ = nullptr;
      DD_ERROR(r);
      return TryNextDevice(window, width, height, bits, flags);
    }
  }
  SurfaceCaps backCaps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  r = front_->GetAttachedSurface(&backCaps, &back_);  // the reference it adds is ours
  if (Failed(r)) {
    back_ = nullptr;
    DD_ERROR(r);
    return TryNextDevice(window, width, height, bits, flags);
  }
  // The state is set only once the whole chain exists, and before UpdateBounds, which reads it.
  window_ = window;
  windowed_ = false;
  modeWidth_ = width;
  modeHeight_ = height;
  UpdateBounds();
  FillBlack(back_);
  FillBlack(front_);
  createdOnce_ = true;
  return S_OK;
}

// Unlike full screen there is no search for another device: the first failure returns to the
// caller, and what was made so far stays until the next DestroyObjects.
pdx::Result CDisplay::CreateWindowedDisplay(TWindowHandle window, TWindowHandle clipperWindow, int width,
                                            int height, bool forceVideoMemory, int flags) {
  DestroyObjects();
  Result r = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&directDraw_), IID_IDirectDraw7, nullptr);
  if (Failed(r)) {
    directDraw_ = nullptr;
    return r;
  }
  if (Failed(directDraw_->SetCooperativeLevel(window, DDSCL_NORMAL | FpuFlag()))) return E_FAIL;

  if (!(flags & kFlagChildWindow)) {
    TWindowOps& ops = GetWindowOps();
    // The net effect is the top bit cleared and the bits 0xC60000 set, the rest kept: 0x94000000
    // becomes 0x14C60000.
    const uint32_t style = (ops.GetStyle(window, TWindowOps::kStyle) & 0x7F39FFFFu) | 0xC60000u;
    ops.SetStyle(window, TWindowOps::kStyle, style);
    // width and height are the client area, so the frame is added around them; the window keeps
    // its top left corner.
    const TRect outer =
        ops.AdjustWindowRect(TRect(0, 0, width, height), style, ops.GetStyle(window, TWindowOps::kExStyle));
    TRect placed = ops.GetWindowRect(window);
    placed.right = placed.left + (outer.right - outer.left);
    placed.bottom = placed.top + (outer.bottom - outer.top);
    ops.MoveWindow(window, placed);
    ops.SetTopMost(window, false);
    TRect area, work;
    ops.GetMonitorAreas(placed, &area, &work);
    // Pushes the window right or down only, until its top left corner is in the work area: left
    // -20 with a work area from 0 gives dx 20, left 100 gives 0.
    const int dx = std::max(placed.left, work.left) - placed.left;
    const int dy = std::max(placed.top, work.top) - placed.top;
    if (dx || dy) ops.MoveWindow(window, TRect(placed.left + dx, placed.top + dy, placed.right + dx, placed.bottom + dy));
  }

  // In a window the primary surface is the desktop itself and cannot flip, so the back buffer is a
  // separate off-screen surface that Present copies.
  SurfaceDesc primary;
  primary.flags = DDSD_CAPS;
  primary.caps.caps = DDSCAPS_PRIMARYSURFACE;
  r = directDraw_->CreateSurface(&primary, &front_, nullptr);
  if (Failed(r)) {
    front_ = nullptr;
    DD_ERROR(r);
    return r;
  }
  SurfaceDesc backDesc;
  backDesc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  backDesc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | (forceVideoMemory ? DDSCAPS_VIDEOMEMORY : 0);
  backDesc.caps.caps2 = (flags & kFlagAntialias) ? DDSCAPS2_HINTANTIALIASING : 0;
  backDesc.width = static_cast<uint32_t>(width);
  backDesc.height = static_cast<uint32_t>(height);
  r = directDraw_->CreateSurface(&backDesc, &back_, nullptr);
  if (Failed(r)) {
    back_ = nullptr;
    DD_ERROR(r);
    return r;
  }
  Clipper* clipper = nullptr;
  r = directDraw_->CreateClipper(0, &clipper, nullptr);
  if (Failed(r)) {
    DD_ERROR(r);
    return r;
  }
  // Ties the clip region to the window, so that presenting does not paint over windows in front of
  // it.
  r = clipper->SetHWnd(0, clipperWindow ? clipperWindow : window);
  if (Failed(r)) {
    clipper->Release();
    DD_ERROR(r);
    return r;
  }
  r = front_->SetClipper(clipper);
  clipper->Release();  // the front surface holds it
  if (Failed(r)) {
    DD_ERROR(r);
    return r;
  }
  window_ = window;
  windowed_ = true;
  UpdateBounds();
  FillBlack(back_);
  createdOnce_ = true;
  return S_OK;
}

// On success the caller owns *out and must delete it. When DirectDraw refuses the surface *out is
// null; the two argument checks return before touching it. Without caps a plain off-screen surface
// is made.
pdx::Result CDisplay::CreateSurface(CSurface** out, int width, int height, const PixelFormat* format,
                                    const SurfaceCaps* caps) {
  if (!directDraw_) return E_POINTER;
  if (!out) return E_INVALIDARG;
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  if (format) {
    desc.flags |= DDSD_PIXELFORMAT;
    desc.pixelFormat = *format;
  }
  desc.caps = caps ? *caps : SurfaceCaps{DDSCAPS_OFFSCREENPLAIN, 0, 0, 0};
  desc.width = static_cast<uint32_t>(width);
  desc.height = static_cast<uint32_t>(height);
  *out = new CSurface();
  const Result r = (*out)->Create(directDraw_, desc);
  if (Failed(r)) {
    delete *out;
    *out = nullptr;
    return r;
  }
  return S_OK;
}

// In a window the whole back buffer is stretched to windowRect_, which is not refreshed here: call
// UpdateBounds first, as TDXContext::Present does, or a moved window gets its frame at the old
// place.
pdx::Result CDisplay::Present() {
  if (!front_ || !back_) return E_POINTER;
  for (;;) {
    Result r;
    if (windowed_) {
      BltFx fx;
      fx.fx = DDBLTFX_NOTEARING;
      const Rect dest{windowRect_.left, windowRect_.top, windowRect_.right, windowRect_.bottom};
      r = front_->Blt(&dest, back_, nullptr, DDBLT_WAIT | DDBLT_DDFX, &fx);
    } else {
      r = front_->Flip(nullptr, 0);
    }
    // Flip is called without a wait flag and may report that the device is busy, so the loop tries
    // again until it gets another answer.
    if (r == DDERR_WASSTILLDRAWING) continue;
    // Restoring brings back the memory but not the pixels, so the loss is still returned and the
    // caller knows to draw again.
    if (r == DDERR_SURFACELOST) {
      front_->Restore();
      back_->Restore();
      return DDERR_SURFACELOST;
    }
    return r;
  }
}

// Screen coordinates in both cases: the client area of the window, or the full-screen mode from
// 0,0.
pdx::Result CDisplay::UpdateBounds() {
  if (windowed_)
    windowRect_ = GetWindowOps().GetClientScreenRect(window_);
  else
    windowRect_ = TRect(0, 0, modeWidth_, modeHeight_);
  return S_OK;
}

// Refreshes the bounds first, so GetWindowRect changes along with it.
TPoint CDisplay::GetWindowOrigin() {
  UpdateBounds();
  return TPoint(windowRect_.left, windowRect_.top);
}

// Needs the DirectDraw object, so it has to come before DestroyObjects, as in
// TDXContext::DestroyDisplay; without one it does nothing.
void CDisplay::RestoreDisplayMode() {
  if (directDraw_) directDraw_->RestoreDisplayMode();
}
