// The DirectDraw-7-style object: cooperative levels, display modes, capabilities, surface creation, restore.
#include "platform/display/directdraw.h"

#include <algorithm>
#include <cstdio>

#include "platform/display/direct3d.h"
#include "platform/display/machine.h"
#include "platform/display/presenter.h"

namespace pdx {

namespace {
// Plays the DirectDraw object over the emulated Machine: it holds the cooperative level and
// display mode, creates surfaces and their chains, and reports capabilities from the profile. Full
// screen must be granted by SetCooperativeLevel before SetDisplayMode or a flipping primary is
// accepted. CurrentMode turns that state into the size and format used by primaries and by
// surfaces created without a format. CreateSurface checks a request, then NewSurface charges video
// memory and lists the surface in surfaces_, through which LoseAll and RestoreAllSurfaces reach
// it.
constexpr Result E_NOINTERFACE = MakeResult(0x80004002);
// Also keeps NewSurface's byte count within 32 bits: 16384 x 4 bytes x 16384 rows is
// 1,073,741,824.
constexpr uint32_t kMaxSide = 16384;

// Text longer than the buffer is cut, and the result is still terminated.
void CopyText(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }
}  // namespace

DirectDraw::DirectDraw() { Machine::Get().Register(this); }

DirectDraw::~DirectDraw() { Machine::Get().Unregister(this); }

// Only takes the pointer off the list, releasing nothing, as surfaces_ holds no references. A
// surface not listed is ignored.
void DirectDraw::Forget(Surface* s) {
  surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), s), surfaces_.end());
}

// Lost surfaces stay listed, so RestoreAllSurfaces can still find them.
void DirectDraw::LoseAll() {
  for (Surface* s : surfaces_) s->MarkLost();
}

// A set mode counts only while full screen; otherwise the desktop's applies. Takes no lock, so
// callers hold the machine's mutex, and all three pointers must be valid.
void DirectDraw::CurrentMode(uint32_t* w, uint32_t* h, PixelFormat* f) const {
  const Profile& p = Machine::Get().profile();
  if (fullScreen_ && modeSet_) {
    *w = modeWidth_;
    *h = modeHeight_;
    *f = DisplayFormatForDepth(modeBits_);
  } else {
    *w = p.desktopWidth;
    *h = p.desktopHeight;
    *f = DisplayFormatForDepth(p.desktopBits);
  }
}

Result DirectDraw::QueryInterface(const Guid& iid, void** out) {
  Lock lock(Machine::Get().mutex());
  if (!out) return E_POINTER;
  *out = nullptr;
  if (Result r = Machine::Get().ScriptedFailure(Op::QueryInterface); Failed(r)) return r;
  if (iid == IID_IDirectDraw7) {
    // The caller gets a second pointer to this same object, which needs a reference of its own.
    AddRef();
    *out = this;
    return S_OK;
  }
  // Each query makes a separate Direct3D object, which takes its own reference on this one.
  if (iid == IID_IDirect3D7) {
    *out = new Direct3D(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

Result DirectDraw::SetCooperativeLevel(WindowHandle window, uint32_t flags) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (Result r = m.ScriptedFailure(Op::SetCooperativeLevel); Failed(r)) return r;
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  // Exclusive and full screen must be asked for together: DDSCL_EXCLUSIVE alone compares true with
  // false and is refused.
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
  if (!exclusive && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
  if (exclusive && m.faults().refuseFullScreen) return DDERR_NOEXCLUSIVEMODE;
  // All refusals lie above this point, so a failed call leaves the former window and level in
  // force.
  window_ = window;
  fullScreen_ = exclusive;
  // Going back to a window forgets the mode, so a later exclusive level reports the desktop's size
  // until SetDisplayMode is called again.
  if (!exclusive) modeSet_ = false;
  // Exclusive with no mode yet tells the presenter nothing; SetDisplayMode does so once a size is
  // known.
  if (exclusive && modeSet_)
    m.presenter()->SetMode(modeWidth_, modeHeight_, true);
  else if (!exclusive)
    m.presenter()->SetMode(0, 0, false);
  return DD_OK;
}

Result DirectDraw::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t, uint32_t) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (Result r = m.ScriptedFailure(Op::SetDisplayMode); Failed(r)) return r;
  if (!fullScreen_) return DDERR_NOEXCLUSIVEMODE;
  const auto& modes = m.profile().modes;
  // Size and depth must all match one entry: 640x480 at 32 bits is refused if the profile lists it
  // only at 16. The refresh rate argument is ignored.
  const bool known = std::any_of(modes.begin(), modes.end(), [&](const DisplayModeInfo& i) {
    return i.width == width && i.height == height && i.bits == bits;
  });
  if (!known) return DDERR_UNSUPPORTEDMODE;
  modeSet_ = true;
  modeWidth_ = width;
  modeHeight_ = height;
  modeBits_ = bits;
  m.presenter()->SetMode(width, height, true);
  return DD_OK;
}

Result DirectDraw::RestoreDisplayMode() {
  Lock lock(Machine::Get().mutex());
  // Full screen stays granted, but CurrentMode now answers with the desktop's mode.
  modeSet_ = false;
  return DD_OK;
}

Result DirectDraw::EnumDisplayModes(uint32_t, const SurfaceDesc* filter, void* context, EnumModesCallback2 callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // A copy, so the loop stays valid even if the callback changes the profile.
  const std::vector<DisplayModeInfo> modes = Machine::Get().profile().modes;
  for (const DisplayModeInfo& mode : modes) {
    // A filter field counts only when its flag is set, and a pixel format is compared by bit count
    // alone.
    if (filter) {
      if ((filter->flags & DDSD_WIDTH) && filter->width != mode.width) continue;
      if ((filter->flags & DDSD_HEIGHT) && filter->height != mode.height) continue;
      if ((filter->flags & DDSD_PIXELFORMAT) && filter->pixelFormat.bitCount != mode.bits) continue;
    }
    SurfaceDesc desc;
    desc.flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc.width = mode.width;
    desc.height = mode.height;
    desc.pixelFormat = DisplayFormatForDepth(mode.bits);
    // The pitch is the bare row size: 640 pixels at 32 bits give 2560.
    desc.pitch = static_cast<int32_t>(mode.width * BytesPerPixel(desc.pixelFormat));
    desc.refreshRate = Machine::Get().profile().monitorFrequency;
    if (callback(&desc, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

Result DirectDraw::GetCaps(DDCaps* driverCaps, DDCaps* helCaps) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (driverCaps) {
    *driverCaps = DDCaps{};
    driverCaps->vidMemTotal = m.profile().videoMemoryTotal;
    // The min keeps the unsigned subtraction from wrapping: with 8 MB in total and 10 MB used,
    // free is 0 rather than nearly 4 GB.
    driverCaps->vidMemFree = m.profile().videoMemoryTotal - std::min(m.videoMemoryUsed(), m.profile().videoMemoryTotal);
    driverCaps->surfaceCaps.caps = DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_FLIP |
                                   DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE;
  }
  if (helCaps) *helCaps = DDCaps{};
  return DD_OK;
}

Result DirectDraw::GetDisplayMode(SurfaceDesc* out) {
  Lock lock(Machine::Get().mutex());
  if (!out) return DDERR_INVALIDPARAMS;
  *out = SurfaceDesc{};
  out->flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  CurrentMode(&out->width, &out->height, &out->pixelFormat);
  out->pitch = static_cast<int32_t>(out->width * BytesPerPixel(out->pixelFormat));
  out->refreshRate = Machine::Get().profile().monitorFrequency;
  return DD_OK;
}

Result DirectDraw::GetDeviceIdentifier(DeviceIdentifier* out, uint32_t) {
  if (!out) return DDERR_INVALIDPARAMS;
  Lock lock(Machine::Get().mutex());
  const Profile& p = Machine::Get().profile();
  *out = DeviceIdentifier{};
  CopyText(out->driver, sizeof out->driver, p.driver);
  CopyText(out->description, sizeof out->description, p.description);
  out->driverVersionHigh = 0x00070000;
  out->driverVersionLow = 0x00000001;
  out->vendorId = p.vendorId;
  out->deviceId = p.deviceId;
  out->subSysId = p.subSysId;
  out->revision = p.revision;
  out->deviceIdentifier = Guid{0x6d0a0100, 0x4d47, 0x7064, {'p', 'd', 'x', 'I', 'D', 0, 0, 0}};
  return DD_OK;
}

Result DirectDraw::GetMonitorFrequency(uint32_t* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = Machine::Get().profile().monitorFrequency;
  return DD_OK;
}

// The surface caps are ignored, so each kind of memory gets the same answer. GetCaps takes the
// lock, and either output may be null.
Result DirectDraw::GetAvailableVidMem(const SurfaceCaps*, uint32_t* total, uint32_t* free) {
  DDCaps caps;
  GetCaps(&caps, nullptr);
  if (total) *total = caps.vidMemTotal;
  if (free) *free = caps.vidMemFree;
  return DD_OK;
}

// Takes no lock itself: CreateSurface holds the machine's mutex around it. *out is written only on
// success.
Result DirectDraw::NewSurface(uint32_t w, uint32_t h, const PixelFormat& f, SurfaceCaps caps, Surface** out) {
  Machine& m = Machine::Get();
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return DDERR_INVALIDPARAMS;
  // Rows are rounded up to 4 bytes: 5 pixels of 2 bytes make 10, rounded to 12, so 3 rows take 36.
  // The 64-bit factor keeps the product from overflowing before the cast.
  const uint32_t bytes = static_cast<uint32_t>(((w * BytesPerPixel(f) + 3) & ~3u) * static_cast<uint64_t>(h));
  uint32_t video = 0;
  // System memory wins over a request for video memory, and neither it nor a managed texture is
  // charged. Anything else is charged and marked as local video memory.
  if (caps.caps & DDSCAPS_SYSTEMMEMORY) {
    caps.caps &= ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM);
  } else if (!(caps.caps2 & DDSCAPS2_TEXTUREMANAGE)) {
    // Charged before the surface exists, so a refusal leaves nothing to undo.
    if (Result r = m.AllocateVideoMemory(bytes, true); Failed(r)) return r;
    video = bytes;
    caps.caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  }
  Surface* s = new Surface(this, w, h, f, caps);
  // Records what was charged, 0 for system memory and managed surfaces.
  s->videoBytes_ = video;
  surfaces_.push_back(s);
  *out = s;
  return DD_OK;
}

Result DirectDraw::CreateSurface(const SurfaceDesc* desc, Surface** out, void*) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (!desc || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (Result r = m.ScriptedFailure(Op::CreateSurface); Failed(r)) return r;
  // Without DDSD_CAPS the caller's caps field is not read, and a plain offscreen surface is made.
  SurfaceCaps caps = (desc->flags & DDSD_CAPS) ? desc->caps : SurfaceCaps{DDSCAPS_OFFSCREENPLAIN, 0, 0, 0};
  if ((caps.caps2 & DDSCAPS2_HINTANTIALIASING) && m.faults().refuseAntialiasHint) return DDERR_INVALIDPARAMS;
  const bool sized = (desc->flags & (DDSD_WIDTH | DDSD_HEIGHT)) == (DDSD_WIDTH | DDSD_HEIGHT);

  if (caps.caps & DDSCAPS_PRIMARYSURFACE) {
    // A primary takes its size from the current mode, so a size in the request is an error.
    if (desc->flags & (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    uint32_t w, h;
    PixelFormat f;
    CurrentMode(&w, &h, &f);
    const bool flip = (caps.caps & DDSCAPS_FLIP) != 0;
    if (flip && !fullScreen_) return DDERR_NOEXCLUSIVEMODE;
    // A flipping chain is exactly one front and one back buffer; any other count is refused.
    if (flip && (!(desc->flags & DDSD_BACKBUFFERCOUNT) || desc->backBufferCount != 1)) return DDERR_INVALIDPARAMS;
    SurfaceCaps frontCaps = caps;
    // A system memory request is dropped for the front buffer, or NewSurface would leave it
    // uncharged.
    frontCaps.caps &= ~DDSCAPS_SYSTEMMEMORY;
    if (flip) frontCaps.caps |= DDSCAPS_FRONTBUFFER;
    Surface* front = nullptr;
    if (Result r = NewSurface(w, h, f, frontCaps, &front); Failed(r)) return r;
    if (flip) {
      SurfaceCaps backCaps{DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | (caps.caps & DDSCAPS_3DDEVICE), caps.caps2, 0, 0};
      Surface* back = nullptr;
      // The front buffer already exists here and must be released; *out is still null from the top
      // of the call.
      if (Result r = NewSurface(w, h, f, backCaps, &back); Failed(r)) {
        front->Release();
        return r;
      }
      front->Attach(back);
      front->flipPartner_ = back;
    }
    *out = front;
    return DD_OK;
  }

  // Every surface other than a primary must give both width and height.
  if (!sized) return DDERR_INVALIDPARAMS;
  PixelFormat f;
  if (caps.caps & DDSCAPS_ZBUFFER) {
    f = (desc->flags & DDSD_PIXELFORMAT) ? desc->pixelFormat : MakeZBufferFormat(16);
    if (!(f.flags & DDPF_ZBUFFER)) return DDERR_INVALIDPIXELFORMAT;
  } else if (desc->flags & DDSD_PIXELFORMAT) {
    f = desc->pixelFormat;
  } else {
    uint32_t w, h;
    // Only the format is wanted; the mode's width and height are discarded.
    CurrentMode(&w, &h, &f);
  }
  if (!IsSupportedFormat(f)) return DDERR_INVALIDPIXELFORMAT;
  if (caps.caps & DDSCAPS_TEXTURE) {
    const Profile& p = m.profile();
    if (desc->width > p.maxTextureWidth || desc->height > p.maxTextureHeight) return DDERR_INVALIDPARAMS;
    if (p.squareTexturesOnly && desc->width != desc->height) return DDERR_INVALIDPARAMS;
  }
  int levels = 1;
  if ((caps.caps & DDSCAPS_MIPMAP) && (caps.caps & DDSCAPS_TEXTURE)) {
    uint32_t most = 1;
    // Counts the levels down to 1x1, the shorter side staying at 1: 64x16 goes through 32x8, 16x4,
    // 8x2, 4x1 and 2x1 to 1x1, making 7.
    for (uint32_t w = desc->width, h = desc->height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
      ++most;
    // A requested count is capped at the full chain, so 10 for a 64x16 texture gives 7. A count of
    // 0 or none at all means the full chain.
    levels = static_cast<int>((desc->flags & DDSD_MIPMAPCOUNT) && desc->mipMapCount ? std::min(desc->mipMapCount, most)
                                                                                    : most);
  } else {
    caps.caps &= ~DDSCAPS_MIPMAP;
  }
  Surface* top = nullptr;
  if (Result r = NewSurface(desc->width, desc->height, f, caps, &top); Failed(r)) return r;
  Surface* parent = top;
  uint32_t w = desc->width, h = desc->height;
  // Each level is attached to the one above it, not to the top, so the chain is walked one step at
  // a time.
  for (int i = 1; i < levels; ++i) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
    Surface* level = nullptr;
    // The system memory flag and caps2 are passed on so that NewSurface charges the levels by the
    // same rule as the top.
    SurfaceCaps levelCaps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | (caps.caps & DDSCAPS_SYSTEMMEMORY), caps.caps2, 0, 0};
    if (Result r = NewSurface(w, h, f, levelCaps, &level); Failed(r)) {
      top->Release();
      return r;
    }
    parent->Attach(level);
    parent = level;
  }
  *out = top;
  return DD_OK;
}

Result DirectDraw::CreateClipper(uint32_t, Clipper** out, void*) {
  Lock lock(Machine::Get().mutex());
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (Result r = Machine::Get().ScriptedFailure(Op::CreateClipper); Failed(r)) return r;
  *out = new Clipper();
  return DD_OK;
}

Result DirectDraw::TestCooperativeLevel() {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  // Queued results are handed out one per call, in order; once they run out the answer is DD_OK.
  auto& queue = m.faults().testCooperativeLevel;
  if (!queue.empty()) {
    const Result r = queue.front();
    queue.pop_front();
    return r;
  }
  return DD_OK;
}

Result DirectDraw::RestoreAllSurfaces() {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (Result r = m.ScriptedFailure(Op::RestoreAllSurfaces); Failed(r)) return r;
  // Walks a copy, so changes to surfaces_ during a restore cannot upset the loop. Single results
  // are dropped, and the call reports success regardless.
  const std::vector<Surface*> all = surfaces_;
  for (Surface* s : all) s->Restore();
  return DD_OK;
}

Result DirectDraw::FlipToGDISurface() { return DD_OK; }

Result DirectDraw::WaitForVerticalBlank(uint32_t, void*) { return DD_OK; }

Result DirectDrawCreateEx(const Guid* guid, void** out, const Guid& iid, void*) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (Result r = m.ScriptedFailure(Op::DirectDrawCreate); Failed(r)) return r;
  if (!(iid == IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
  // A null GUID means the default display and needs no match. An adapter without a GUID never
  // matches, whatever its guid field holds.
  if (guid) {
    const auto& adapters = m.profile().adapters;
    const bool known = std::any_of(adapters.begin(), adapters.end(),
                                   [&](const AdapterInfo& a) { return a.hasGuid && a.guid == *guid; });
    if (!known) return DDERR_INVALIDPARAMS;
  }
  *out = new DirectDraw();
  return DD_OK;
}

Result DirectDrawEnumerateExA(EnumDirectDrawCallbackExA callback, void* context, uint32_t) {
  if (!callback) return DDERR_INVALIDPARAMS;
  const std::vector<AdapterInfo> adapters = Machine::Get().profile().adapters;
  // The primary display comes first with a null GUID, ahead of the profile's adapters. A false
  // return from the callback ends the enumeration, still with DD_OK.
  if (!callback(nullptr, "Primary Display Driver", "display", context, nullptr)) return DD_OK;
  for (const AdapterInfo& a : adapters) {
    // The callback gets a pointer to this copy, valid only during the call.
    Guid g = a.guid;
    if (!callback(a.hasGuid ? &g : nullptr, a.description.c_str(), a.name.c_str(), context, nullptr)) break;
  }
  return DD_OK;
}

}  // namespace pdx
