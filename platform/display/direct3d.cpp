// The Direct3D-7-style object: device enumeration, z-buffer and texture formats, device creation, evict.
#include "platform/display/direct3d.h"

#include "platform/display/device.h"
#include "platform/display/directdraw.h"
#include "platform/display/machine.h"
#include "platform/display/pixelformat.h"
#include "platform/display/surface.h"

namespace pdx {

namespace {

// Answers which devices, depth formats and texture formats the emulated machine offers, and
// creates devices on a render target. MakeDesc builds a description from fixed values and the
// Machine's profile, and DescribeDevice decides which GUIDs exist. Enumeration, the format lists
// and CreateDevice all go through DescribeDevice, so a device that is not enumerated cannot be
// created either. The enumerations take no lock here and pass callbacks local copies, while
// CreateDevice holds the machine's mutex throughout.
DeviceDesc7 MakeDesc(const Guid& guid, bool hardware, bool tnl) {
  const Profile& p = Machine::Get().profile();
  DeviceDesc7 d;
  d.deviceGUID = guid;
  d.devCaps = D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
  if (hardware) d.devCaps |= D3DDEVCAPS_HWRASTERIZATION;
  if (tnl) d.devCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  if (p.separateTextureMemories) d.devCaps |= D3DDEVCAPS_SEPARATETEXTUREMEMORIES;
  for (PrimCaps* c : {&d.lineCaps, &d.triCaps}) {
    c->shadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB;
    if (p.specularGouraud) c->shadeCaps |= D3DPSHADECAPS_SPECULARGOURAUDRGB;
    c->textureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_POW2;
    if (p.squareTexturesOnly) c->textureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
  }
  d.deviceRenderBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
  d.deviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
  d.minTextureWidth = d.minTextureHeight = 1;
  d.maxTextureWidth = p.maxTextureWidth;
  d.maxTextureHeight = p.maxTextureHeight;
  d.maxTextureRepeat = 32768;
  // With square textures only, 1 is the one ratio CreateSurface would accept, whatever the
  // profile's own figure says.
  d.maxTextureAspectRatio = p.squareTexturesOnly ? 1 : p.maxTextureAspectRatio;
  d.maxTextureBlendStages = 1;
  d.maxSimultaneousTextures = 1;
  return d;
}

}  // namespace

// The reference keeps dd_ alive for as long as this object is; the destructor gives it back.
Direct3D::Direct3D(DirectDraw* dd) : dd_(dd) { dd_->AddRef(); }

Direct3D::~Direct3D() { dd_->Release(); }

// On false, *out is left as it was, so callers must test the result before reading it.
bool Direct3D::DescribeDevice(const Guid& device, DeviceDesc7* out) {
  const Profile& p = Machine::Get().profile();
  if (device == IID_IDirect3DRGBDevice) {
    *out = MakeDesc(device, false, false);
    return true;
  }
  if (device == IID_IDirect3DHALDevice && p.hardwareDevice) {
    *out = MakeDesc(device, true, false);
    return true;
  }
  // Needs both profile flags: hardwareTnL without hardwareDevice describes nothing.
  if (device == IID_IDirect3DTnLHalDevice && p.hardwareDevice && p.hardwareTnL) {
    *out = MakeDesc(device, true, true);
    return true;
  }
  return false;
}

Result Direct3D::EnumDevices(EnumDevicesCallback7 callback, void* context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // A copy, so the strings handed to the callback stay valid whatever it does to the machine's
  // profile.
  const Profile p = Machine::Get().profile();
  DeviceDesc7 d;
  // The result needs no test, since the RGB device is described under every profile.
  DescribeDevice(IID_IDirect3DRGBDevice, &d);
  if (callback("Marrowgate software rasteriser", "pdx RGB", &d, context) == D3DENUMRET_CANCEL) return D3D_OK;
  if (DescribeDevice(IID_IDirect3DHALDevice, &d) &&
      callback(p.deviceDescription.c_str(), p.deviceName.c_str(), &d, context) == D3DENUMRET_CANCEL)
    return D3D_OK;
  // The last device, so a cancel from the callback has nothing left to stop.
  if (DescribeDevice(IID_IDirect3DTnLHalDevice, &d)) callback(p.deviceDescription.c_str(), "pdx T&L HAL", &d, context);
  return D3D_OK;
}

Result Direct3D::EnumZBufferFormats(const Guid& device, EnumPixelFormatsCallback callback, void* context) {
  DeviceDesc7 d;
  if (!callback || !DescribeDevice(device, &d)) return DDERR_INVALIDPARAMS;
  for (uint32_t bits : {16u, 24u, 32u}) {
    // Made anew for each depth, so a callback that writes to its format does not affect the next
    // one.
    PixelFormat f = MakeZBufferFormat(bits);
    if (callback(&f, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

Result Direct3D::EnumTextureFormats(const Guid& device, EnumPixelFormatsCallback callback, void* context) {
  DeviceDesc7 d;
  if (!callback || !DescribeDevice(device, &d)) return DDERR_INVALIDPARAMS;
  for (FormatKind k : {FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, FormatKind::R5G6B5, FormatKind::X1R5G5B5,
                       FormatKind::A1R5G5B5, FormatKind::A4R4G4B4, FormatKind::R8G8B8}) {
    PixelFormat f = MakeFormat(k);
    if (callback(&f, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

Result Direct3D::CreateDevice(const Guid& device, Surface* renderTarget, Device** out) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Comes after *out is cleared, so this failure and those below leave the caller a null device.
  if (Result r = m.ScriptedFailure(Op::CreateDevice); Failed(r)) return r;
  DeviceDesc7 d;
  // The null test has to precede the reads of the target's caps, lost state and format below.
  if (!renderTarget || !DescribeDevice(device, &d)) return DDERR_INVALIDPARAMS;
  if (!(renderTarget->caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDPARAMS;
  if (renderTarget->lost()) return DDERR_SURFACELOST;
  if (renderTarget->format().flags & DDPF_ZBUFFER) return DDERR_INVALIDPIXELFORMAT;
  *out = new Device(this, device, renderTarget);
  return D3D_OK;
}

Result Direct3D::EvictManagedTextures() { return D3D_OK; }

}  // namespace pdx
