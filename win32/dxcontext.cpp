// The device context: device choice and creation with its fall-back flags, chip-set rules, present.
#include "win32/dxcontext.h"

#include <cstdio>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "platform/display/machine.h"
#include "platform/os/osguid.h"
#include "win32/displayhost.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxerror.h"

using namespace pdx;

namespace {

constexpr Result kNeedVideoMemoryBackBuffer = MakeResult(0x887602EB);
constexpr Result kWindowedDepthRefused = MakeResult(0x8876023C);

void ContextError(Result r, int line) { LogDxError(r, "directx", line); }

// Bytes in memory order as upper-case hexadecimal pairs.
TString HexDump(const void* record, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return TString(out.c_str());
}

struct DeviceChoice {
  uint32_t depthBit = 0;
  bool hosted = false;
  bool chosen = false;
  bool hardware = false;
  DeviceDesc7 desc;
};

Result ChooseDevice(const char*, const char*, DeviceDesc7* desc, void* context) {
  auto* choice = static_cast<DeviceChoice*>(context);
  const bool hardware = (desc->devCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
  if ((hardware || choice->hosted) && (desc->deviceRenderBitDepth & choice->depthBit) &&
      (desc->triCaps.shadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB)) {
    choice->chosen = true;
    choice->hardware = hardware;
    choice->desc = *desc;
    if (hardware && (desc->devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) return D3DENUMRET_CANCEL;
  }
  return D3DENUMRET_OK;
}

struct ZSearch {
  bool found = false;
  PixelFormat format;
};

Result ChooseZFormat(PixelFormat* format, void* context) {
  auto* search = static_cast<ZSearch*>(context);
  if (format->flags == DDPF_ZBUFFER && format->bitCount >= 16) {
    search->found = true;
    search->format = *format;
    return D3DENUMRET_CANCEL;
  }
  return D3DENUMRET_OK;
}

bool IsIntelChipWithBrokenIndexing(const std::string& description) {
  if (description.find("Intel") == std::string::npos) return false;
  for (const char* chip : {"82810E", "82945", "82845", " 915", " 965 "}) {
    if (description.find(chip) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TDXContext::TDXContext() {
  const plat::Guid guid = plat::NewGuid();
  char name[96];
  std::snprintf(name, sizeof name, "TDXContextMouseMutex:%x:%x:%x:%x", guid.Word(0), guid.Word(1), guid.Word(2),
                guid.Word(3));
  mouseMutexName_ = name;
  mouseMutex_ = plat::NamedMutex(mouseMutexName_);
  const TDesktopInfo desktop = GetWindowOps().GetDesktop();
  SetDesktopMode(desktop.colours, desktop.width, desktop.height);
}

TDXContext::~TDXContext() {
  DetachCursorListener();
  ReleaseDevice();
  display_.DestroyObjects();
}

void TDXContext::ReleaseDevice() {
  SafeRelease(device_);
  SafeRelease(direct3D_);
  delete zBuffer_;
  zBuffer_ = nullptr;
}

void TDXContext::DestroyDisplay() {
  ReleaseDevice();
  display_.RestoreDisplayMode();
  display_.DestroyObjects();
  GetWindowOps().InvalidateDesktop();
}

void TDXContext::SetDesktopMode(int colours, int width, int height) {
  desktopColours_ = colours;
  desktopWidth_ = width;
  desktopHeight_ = height;
}

bool TDXContext::IsDesktopTooSmall(int width, int height) const {
  const TFrameMetrics m = GetWindowOps().GetFrameMetrics();
  return desktopWidth_ < width + m.edgeX + m.frameX || desktopHeight_ < height + m.edgeY + m.frameY + m.caption;
}

bool TDXContext::Create(TWindowHandle window, bool fullScreen, int width, int height, int bitsPerPixel,
                        int displayFlags) {
  TDisplayHost& host = GetDisplayHost();
  const bool hostWindow = host.GetHostWindow() != nullptr;
  const bool hosted = host.IsHosted();
  if (hostWindow) {
    fullScreen = false;
    windowedImpossible_ = false;
  }
  plat::MutexLock lock(*mouseMutex_);

  DestroyDisplay();
  const TDesktopInfo desktop = GetWindowOps().GetDesktop();
  SetDesktopMode(desktopColours_ == 32 ? 32 : desktop.colours, desktop.width, desktop.height);

  if (!hostWindow && !fullScreen && IsDesktopTooSmall(width, height)) return false;
  if (desktopColours_ != -1) {
    if (desktopColours_ <= 16) {
      desktopPaletted_ = true;
      return false;
    }
    if (!fullScreen) return false;
  }
  if (windowedImpossible_ && !fullScreen) return false;

  int w = width, h = height;
  if (fullScreen) {
    const Result r = display_.CreateFullScreenDisplay(window, width, height, bitsPerPixel, displayFlags);
    if (Failed(r)) {
      ContextError(r, 361);
      return false;
    }
  } else {
    if (hostWindow) {
      const float s = host.GetViewportScale();
      w = static_cast<int>(width * s + 0.5f);
      h = static_cast<int>(height * s + 0.5f);
    }
    const Result r = display_.CreateWindowedDisplay(window, nullptr, w, h, backBufferInVideoMemory_, displayFlags);
    if (Failed(r)) {
      if (r == DDERR_OUTOFVIDEOMEMORY) windowedImpossible_ = true;
      ContextError(r, 379);
      return false;
    }
  }
  DirectDraw* dd = display_.GetDirectDraw();
  modeDesc_ = SurfaceDesc{};
  dd->GetDisplayMode(&modeDesc_);
  Result r = dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D_));
  if (Failed(r)) {
    direct3D_ = nullptr;
    ContextError(r, 388);
    return false;
  }

  const uint32_t bits = modeDesc_.pixelFormat.bitCount;
  DeviceChoice choice;
  choice.depthBit = bits == 8 ? DDBD_8 : bits == 16 ? DDBD_16 : bits == 24 ? DDBD_24 : DDBD_32;
  choice.hosted = hosted;
  direct3D_->EnumDevices(ChooseDevice, &choice);
  hardware_ = choice.chosen && choice.hardware;
  if (!choice.chosen || (!hardware_ && !hosted)) {
    DebugLog("TDXContext::Create failed! Could not find a hardware renderer.");
    return false;
  }
  deviceDesc_ = choice.desc;

  ZSearch z;
  direct3D_->EnumZBufferFormats(deviceDesc_.deviceGUID, ChooseZFormat, &z);
  zFormat_ = z.format;
  SurfaceCaps zCaps{DDSCAPS_ZBUFFER | (hardware_ ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY), 0, 0, 0};
  r = display_.CreateSurface(&zBuffer_, w, h, &zFormat_, &zCaps);
  if (Failed(r)) {
    if (!fullScreen && r == DDERR_OUTOFVIDEOMEMORY) windowedImpossible_ = true;
    ContextError(r, 429);
    return false;
  }
  r = display_.GetBackBuffer()->AddAttachedSurface(zBuffer_->GetSurface());
  if (Failed(r)) ContextError(r, 450);

  r = direct3D_->CreateDevice(deviceDesc_.deviceGUID, display_.GetBackBuffer(), &device_);
  if (Failed(r)) {
    device_ = nullptr;
    if (r == kNeedVideoMemoryBackBuffer) {
      backBufferInVideoMemory_ = true;
    } else if (r == kWindowedDepthRefused) {
      desktopColours_ = 32;  // windowed requests fail from now on
    } else {
      ContextError(r, 467);
    }
    return false;
  }

  ResetCursorImage();
  DeviceDesc7 caps;
  device_->GetCaps(&caps);
  if (caps.maxTextureWidth < 1024 || caps.maxTextureHeight < 1024) {
    DebugLog("TDXContext::Create - context does not support 1024x1024 textures! Failing!");
    DestroyDisplay();
    return false;
  }

  DDCaps ddCaps;
  dd->GetCaps(&ddCaps, nullptr);
  DeviceIdentifier id;
  dd->GetDeviceIdentifier(&id, 0);
  const Guid& g = id.deviceIdentifier;
  const uint32_t g1 = static_cast<uint32_t>(g.data2) | (static_cast<uint32_t>(g.data3) << 16);
  uint32_t g2 = 0, g3 = 0;
  std::memcpy(&g2, g.data4, 4);
  std::memcpy(&g3, g.data4 + 4, 4);
  const TString identifier = TString::Format(
      "Device identifier:  \n  Driver: '%s'\n  Description: '%s'\n  Version: %x:%x\n  Vendor ID: %x (%d)\n"
      "  Device ID: %x (%d)\n  SubSys:  : %x (%d)\n  Revision:  %x (%d)\n  GUID:      %x:%x:%x:%x\n",
      id.driver, id.description, id.driverVersionHigh, id.driverVersionLow, id.vendorId, id.vendorId, id.deviceId,
      id.deviceId, id.subSysId, id.subSysId, id.revision, id.revision, g.data1, g1, g2, g3);
  DebugLog("%s", identifier.CStr());
  deviceInfo_ = identifier;

  const std::string description = id.description;
  if (IsIntelChipWithBrokenIndexing(description)) SetConfig("brokenindexedverts", "1");
  if (description == "SiS Mirage 3 Graphics") {
    TDxDisplayHandler* handler = TDxDisplayHandler::Get();
    if (handler) handler->SetCopyIndexedVertices(true);
    if (IsEnabled("largevramusage") && IsWindowsVistaOrLater() && !host.IsPqHostMode() && !hosted &&
        bitsPerPixel > 16) {
      if (handler) handler->GetData()->lowMemoryVideo = true;
      return Create(window, fullScreen, width, height, 16, displayFlags);
    }
  }

  deviceInfo_ += TString::Format("DDCAPS: %s\n", HexDump(&ddCaps, sizeof ddCaps).CStr());
  deviceInfo_ += TString::Format("D3DDESC: %s\n", HexDump(&caps, sizeof caps).CStr());
  return true;
}

void TDXContext::ClearZBuffer(uint32_t flags) {
  if (!device_) return;
  const Result r = device_->Clear(0, nullptr, flags, 0, 1.0f, 0);
  if (Failed(r)) ContextError(r, 623);
}

bool TDXContext::CopyFrontToBack() {
  if (display_.IsWindowed()) return true;
  plat::MutexLock lock(*mouseMutex_);
  Surface* front = display_.GetFrontBuffer();
  Surface* back = display_.GetBackBuffer();
  if (!front || !back) return false;
  const Result r = back->BltFast(0, 0, front, nullptr, DDBLTFAST_WAIT);
  if (Failed(r)) {
    ContextError(r, 2023);
    return false;
  }
  // The copy brought the cursor along: take it out of the frame; the front still shows it.
  if (cursor_->drawn) {
    cursor_->drawingIntoBackBuffer = true;
    RestoreBackBufferUnderCursor();
    cursor_->drawingIntoBackBuffer = false;
    cursor_->drawn = true;
  }
  return true;
}

pdx::Result TDXContext::Present() {
  plat::MutexLock lock(*mouseMutex_);
  display_.UpdateBounds();
  // A cursor image that cannot be restored is not drawn, but the frame is still shown.
  if (cursor_->restorePending) RestoreMouseImage();
  const bool drawCursor = !cursor_->restorePending;
  // The cursor goes into the frame for its present only and comes out before anything draws into that
  // frame again: in a window right after the copy to the screen; in full screen when the flip brings its
  // store back as the back buffer, one present later. The draw and its removal are transient changes,
  // which the device's frame cache leaves out instead of drawing the tiles under the cursor again every
  // frame. That holds because frames are drawn on this thread, and only into the back buffer, which
  // holds the frame with the cursor only while this thread is here: in a window until the removal
  // below; in full screen that store is the front until the next present's flip, after which it is
  // cleaned at once. The mouse thread, the only other one drawing the cursor, draws it onto the front
  // surface only, under this mouse mutex. Each removal checks besides that nothing else wrote those
  // pixels since the draw; a draw not undone so is noted as a lasting change.
  cursor_->forFrameOnly = true;
  if (drawCursor) {
    cursor_->drawn = false;
    DrawSoftwareCursor(-1, -1, true);
  }
  if (display_.IsWindowed() && waitForVerticalBlank_ && display_.GetDirectDraw())
    display_.GetDirectDraw()->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  const Result r = display_.Present();
  if (!display_.IsWindowed()) TakeCursorOffFlippedFrame();
  if (drawCursor && display_.IsWindowed()) {
    // The back buffer survives the copy: it gets its own pixels back, and the next removal works on
    // the front surface, which now shows the cursor.
    cursor_->drawingIntoBackBuffer = true;
    if (cursor_->drawn) {
      RestoreBackBufferUnderCursor();
      cursor_->drawn = true;
    }
    cursor_->drawingIntoBackBuffer = false;
  } else {
    cursor_->drawingIntoBackBuffer = false;
  }
  cursor_->forFrameOnly = false;
  if (cursor_->frameDrawn) {
    cursor_->frameDrawn = false;
    const TRect& f = cursor_->frameRect;
    pdx::Lock machineLock(pdx::Machine::Get().mutex());
    if (Surface* back = display_.GetBackBuffer()) back->NoteChange(pdx::Rect{f.left, f.top, f.right, f.bottom});
  }
  return r;
}

namespace {

void SystemVersion(int* major, int* minor) {
  static int cachedMajor = -1, cachedMinor = 0;
  if (cachedMajor < 0) GetWindowOps().GetVersion(&cachedMajor, &cachedMinor);
  *major = cachedMajor;
  *minor = cachedMinor;
}

}  // namespace

bool IsWindowsVistaOrLater() {
  int major, minor;
  SystemVersion(&major, &minor);
  return major >= 6;
}

bool IsWindowsXpOrLater() {
  int major, minor;
  SystemVersion(&major, &minor);
  return major > 5 || (major == 5 && minor >= 1);
}
