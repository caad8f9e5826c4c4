// Texture surfaces on the display device: creation paths, pixel conversions, locks, copies, restore.
#include "win32/dxtexturedata.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/render/ttexture.h"
#include "platform/display/d3dx.h"
#include "platform/display/device.h"
#include "platform/display/directdraw.h"
#include "platform/display/surface.h"
#include "win32/displayhost.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxerror.h"

using namespace pdx;

// A macro and not a function, so that __LINE__ names the line of the failing call.
#define TEXTURE_ERROR(r) LogDxError((r), "dxtexturedata", __LINE__)

namespace {

// Doubles from 1 until the value is reached: 300 gives 512, and 1, 0 or a negative value gives 1.
// The second loop condition stops at 1 << 30, because one more doubling would overflow int; a
// larger value therefore gets a result below itself.
int PowerOfTwoAtLeast(int value) {
  int power = 1;
  while (power < value && power < (1 << 30)) power *= 2;
  return power;
}

// Raises the smallest side to 2, so a width of 0 or 1 becomes 2.
int PowerOfTwoAtLeastTwo(int value) { return std::max(PowerOfTwoAtLeast(value), 2); }

// The alpha format of simple textures, chosen once for each display depth.
struct TAlphaFormatChoice {
  // Set even when the enumeration finds nothing, so a miss is remembered as well and not searched
  // for again at the same depth.
  bool chosen = false;
  uint32_t bitDepth = 0;
  bool found = false;
  PixelFormat format;
};
TAlphaFormatChoice g_alphaFormat;

// Called back by EnumTextureFormats for the formats on offer, with the TAlphaFormatChoice as
// context. It returns D3DENUMRET_OK even after a match, since a later format may carry more alpha
// bits.
Result OfferAlphaFormat(PixelFormat* format, void* context) {
  auto* choice = static_cast<TAlphaFormatChoice*>(context);
  const uint32_t needed = DDPF_ALPHAPIXELS | DDPF_RGB;
  if ((format->flags & needed) != needed || (format->flags & DDPF_LUMINANCE) ||
      format->bitCount != choice->bitDepth)
    return D3DENUMRET_OK;
  // The first suitable format is taken as it is; a later one must have more alpha bits and at
  // least 3 blue bits. At 16 bits, 4-4-4-4 replaces 1-5-5-5 (4 alpha bits against 1), but 8-3-3-2
  // does not replace 4-4-4-4, as its blue has 2 bits. On a tie the earlier format stays.
  if (!choice->found) {
    choice->found = true;
    choice->format = *format;
  } else if (std::popcount(format->aMask) > std::popcount(choice->format.aMask) &&
             std::popcount(format->bMask) >= 3) {
    choice->format = *format;
  }
  return D3DENUMRET_OK;
}

// Enumerates only when no choice is held for this depth. The pointer leads into g_alphaFormat, so
// a call for another depth or ClearTextureAlphaFormat changes what it points to; copy the format
// before either can happen.
const PixelFormat* AlphaFormatFor(Device* device, uint32_t bitDepth) {
  if (!g_alphaFormat.chosen || g_alphaFormat.bitDepth != bitDepth) {
    g_alphaFormat = TAlphaFormatChoice();
    g_alphaFormat.chosen = true;
    g_alphaFormat.bitDepth = bitDepth;
    if (device) device->EnumTextureFormats(&OfferAlphaFormat, &g_alphaFormat);
  }
  return g_alphaFormat.found ? &g_alphaFormat.format : nullptr;
}

// An 8-bit channel moved into its mask (narrowed or widened to the mask's width).
uint32_t Place(uint32_t value, uint32_t mask) {
  // A channel the format lacks has mask 0. Its trailing zero count is 32, and shifting a 32-bit
  // value by that much is undefined, so it must leave here.
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // For red 0xFF and mask 0xF800 there are 5 bits: 0xFF >> 3 is 31, and shifted up by 11 it fills
  // the mask. The bit count serves as the width, so the mask has to be one unbroken run of bits.
  const uint32_t scaled = bits <= 8 ? value >> (8 - bits) : value << (bits - 8);
  return (scaled << shift) & mask;
}

// A channel out of its mask with the mask's highest bit on bit 7; lower bits stay 0.
uint32_t Extract(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  const int top = 31 - std::countl_zero(mask);
  const uint32_t value = pixel & mask;
  // With mask 0xF800 the top bit is 15, so the value moves down by 8 and full red reads as 0xF8,
  // not 0xFF. With mask 0x001F the top bit is 4 and the value moves up by 3. Place puts 0xF8 back
  // as the same 5 bits, so reading and rewriting a pixel does not make it drift.
  return (top >= 7 ? value >> (top - 7) : value << (7 - top)) & 0xFF;
}

// Null before a handler exists or while it has no data. CreateSurface tests the result together
// with the device and DirectDraw pointers, and both creation paths rely on that test having
// passed.
TDxDisplayData* DisplayData() {
  TDxDisplayHandler* handler = TDxDisplayHandler::Get();
  return handler ? handler->GetData() : nullptr;
}

// The way for Unlock and Blit, which return nothing, to make a failure known. The surface is not
// rebuilt here.
void ReportDeviceBroken() {
  if (TDxDisplayHandler* handler = TDxDisplayHandler::Get()) handler->MarkDirectXBrokenThrottled();
}

// A waiting lock of the whole surface; failures are logged.
bool LockSurface(Surface* surface, SurfaceDesc* desc) {
  // The null rectangle means the whole surface. On success the description holds the pixel
  // address, the pitch and the format, and the caller owes one Unlock; after a failure it must not
  // unlock.
  const Result r = surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
  if (Failed(r)) TEXTURE_ERROR(r);
  return Succeeded(r);
}

// Blits can run many times a second, so the fast path and the stretching path each log just their
// first failure. The flags are not reset afterwards.
bool g_blitFailureLogged = false;
bool g_stretchFailureLogged = false;

// The copy again through device contexts, after the fast path failed.
void GdiCopy(Surface* dest, Surface* source, const TRect& destRect, const TRect& sourceRect, bool stretch) {
  DeviceContext* destDc = nullptr;
  DeviceContext* sourceDc = nullptr;
  Result r = dest->GetDC(&destDc);
  if (Failed(r)) {
    TEXTURE_ERROR(r);
    return;
  }
  r = source->GetDC(&sourceDc);
  if (Failed(r)) {
    TEXTURE_ERROR(r);
    // The target's context is already held at this point. DirectDraw keeps a surface locked until
    // its context is released, so leaving without this would block later copies to it.
    dest->ReleaseDC(destDc);
    return;
  }
  const int sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
  // BitBlt takes its size from the source rectangle and uses only the left and top of the target
  // rectangle; StretchBlt uses both sizes.
  const bool copied =
      stretch ? StretchBlt(destDc, destRect.left, destRect.top, destRect.right - destRect.left,
                           destRect.bottom - destRect.top, sourceDc, sourceRect.left, sourceRect.top, sw, sh, SRCCOPY)
              : BitBlt(destDc, destRect.left, destRect.top, sw, sh, sourceDc, sourceRect.left, sourceRect.top, SRCCOPY);
  if (!copied) DebugLog("TDxTextureData::Blit: %s failed", stretch ? "StretchBlt" : "BitBlt");
  source->ReleaseDC(sourceDc);
  dest->ReleaseDC(destDc);
}

}  // namespace

// Connects the general texture code with this implementation: the first factory gives a new
// TDxTextureData to its caller, the second sends requests for render targets to TTexture.
void InstallDxTextureData() {
  TTexture::SetTextureDataFactory([] { return std::unique_ptr<TTextureData>(new TDxTextureData()); });
  SetRenderTargetFactory([](int width, int height, bool alpha) -> TRenderTextureRef {
    return TTexture::CreateRenderTarget(width, height, alpha);
  });
}

// The remembered choice is keyed by depth alone, so a different device with the same depth would
// go on using the old format unless it is cleared here.
void ClearTextureAlphaFormat() { g_alphaFormat = TAlphaFormatChoice(); }

// A direct lock has to end before the surface is released. Changes still waiting in a lock buffer
// are dropped, not written back.
TDxTextureData::~TDxTextureData() {
  if (lockedDirectly_ && surface_) surface_->Unlock(nullptr);
  lockBuffer_.reset();
  SafeRelease(surface_);
}

bool TDxTextureData::RequiresSquareTextures() const {
  const TDxDisplayData* data = DisplayData();
  return data && data->squareTexturesOnly;
}

// Leaves the object ready for another CreateSurface. The image size is kept on purpose of Restore,
// which reads it to make the surface again; madeByD3DX_ is kept too, so it means something only
// while surface_ is set.
void TDxTextureData::FreeSurface() {
  if (lockedDirectly_ && surface_) surface_->Unlock(nullptr);
  lockedDirectly_ = false;
  lockBuffer_.reset();
  SafeRelease(surface_);
}

// Simple textures try a plain DirectDraw surface first and fall back to D3DX; the others go
// straight to D3DX. A true result does not prove that a surface exists, so surface_ has to be
// tested before use.
bool TDxTextureData::CreateSurface(int width, int height, bool clear) {
  // A surface made again (a restore of a surface that was never freed) replaces the old one.
  FreeSurface();
  const int requestedWidth = width, requestedHeight = height;
  m_horizontalOffset = m_verticalOffset = 0;
  // The image is centred in a square with power-of-two sides. For 100x60 the sides round to 128
  // and 64, the square is 128x128 and the margins are 14 and 34. Sizes that are square already
  // pass through unchanged.
  if (!HasFlag(kTextureSimple) && RequiresSquareTextures() && width != height) {
    const int side = std::max(PowerOfTwoAtLeastTwo(width), PowerOfTwoAtLeastTwo(height));
    m_horizontalOffset = static_cast<int32_t>(static_cast<uint32_t>(side - width) / 2);
    m_verticalOffset = static_cast<int32_t>(static_cast<uint32_t>(side - height) / 2);
    width = height = side;
  }

  TDxDisplayData* data = DisplayData();
  // Without a device only the size is recorded, rounded up: 300x200 becomes 512x256. Render
  // targets count this as success, other textures as failure.
  if (!data || !data->device || !data->directDraw) {
    m_imageWidth = PowerOfTwoAtLeastTwo(requestedWidth);
    m_imageHeight = PowerOfTwoAtLeastTwo(requestedHeight);
    return HasFlag(kTextureRenderTarget);
  }

  SurfaceDesc mode;
  // The mode supplies the pixel format for both creation paths. A failure is only logged, because
  // the creation attempt below overwrites r.
  Result r = data->directDraw->GetDisplayMode(&mode);
  if (Failed(r)) TEXTURE_ERROR(r);

  bool made = false;
  if (HasFlag(kTextureSimple)) {
    made = CreateDirectDrawSurface(width, height, mode, &r);
    // An unsupported mode ends the attempt without trying D3DX and leaves the same state as having
    // no device.
    if (!made && r == DDERR_UNSUPPORTEDMODE) {
      m_imageWidth = PowerOfTwoAtLeastTwo(requestedWidth);
      m_imageHeight = PowerOfTwoAtLeastTwo(requestedHeight);
      return HasFlag(kTextureRenderTarget);
    }
    if (made && clear) Clear();
  }
  if (!made) made = CreateD3DXSurface(width, height, mode, &r);
  int imageWidth = requestedWidth, imageHeight = requestedHeight;
  // The flag may be left over from an earlier surface, hence the test of surface_ beside it.
  if (madeByD3DX_ && surface_) {
    // D3DX grants at most the device's largest texture: the image is cut to what the surface holds, or
    // the margin turns negative and every copy over the image runs past the surface.
    if (m_surfaceWidth < imageWidth || m_surfaceHeight < imageHeight) {
      DebugLog("TDxTextureData::CreateSurface: %dx%d asked for, the device allows %dx%d; the image is cut to fit",
               requestedWidth, requestedHeight, m_surfaceWidth, m_surfaceHeight);
      // If 3000x100 is asked for and 2048 is the widest granted, the image becomes 2048 wide and
      // its horizontal margin 0.
      imageWidth = std::min(imageWidth, m_surfaceWidth);
      imageHeight = std::min(imageHeight, m_surfaceHeight);
    }
    // Worked out again from the granted size, which may differ from the square computed above:
    // 100x60 in a granted 128x64 has margins 14 and 2.
    m_horizontalOffset = static_cast<int32_t>(static_cast<uint32_t>(m_surfaceWidth - imageWidth) / 2);
    m_verticalOffset = static_cast<int32_t>(static_cast<uint32_t>(m_surfaceHeight - imageHeight) / 2);
  }
  m_imageWidth = imageWidth;
  m_imageHeight = imageHeight;

  if (made && surface_) return true;
  TDxDisplayHandler* handler = TDxDisplayHandler::Get();
  // There is no surface here, yet the result is true when the mode is unsupported or the device is
  // not ready. The other methods return early while surface_ is null.
  if (r == DDERR_UNSUPPORTEDMODE || (handler && !handler->IsDeviceReady())) return true;
  // D3DX can report success without giving a surface; a general error code then stands in, so that
  // the log shows a failure.
  if (Succeeded(r)) r = DDERR_GENERIC;
  TEXTURE_ERROR(r);
  FreeSurface();
  return false;
}

// Tries several descriptions in turn and stores the code of the last attempt in result, which
// CreateSurface needs to tell an unsupported mode from other failures.
bool TDxTextureData::CreateDirectDrawSurface(int width, int height, const SurfaceDesc& mode, Result* result) {
  TDxDisplayData* data = DisplayData();
  // Sends SetPixels through WritePixels and keeps CreateSurface from computing margins for this
  // surface.
  madeByD3DX_ = false;
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(width);
  desc.height = static_cast<uint32_t>(height);
  desc.pixelFormat = mode.pixelFormat;
  const bool hardware = data->context && data->context->IsHardwareDevice();
  // Video memory is used only on a hardware device and for textures not marked large; the rest go
  // to system memory.
  const uint32_t placement = hardware && !HasFlag(kTextureLarge) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
  desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | placement;
  Result r = DD_OK;

  if (!HasFlag(kTextureAlpha)) {
    r = data->directDraw->CreateSurface(&desc, &surface_, nullptr);
    // The other kind of memory gets one try. An unsupported mode is left out, since CreateSurface
    // handles that code itself.
    if (Failed(r) && r != DDERR_UNSUPPORTEDMODE) {
      TEXTURE_ERROR(r);
      desc.caps.caps = DDSCAPS_OFFSCREENPLAIN |
                       (placement == DDSCAPS_VIDEOMEMORY ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
      r = data->directDraw->CreateSurface(&desc, &surface_, nullptr);
    }
  } else {
    // Starts as a failure, so that having no enumerated alpha format leads into the attempts with
    // hand-made formats below.
    r = DDERR_INVALIDPIXELFORMAT;
    if (const PixelFormat* alpha = AlphaFormatFor(data->device, mode.pixelFormat.bitCount)) {
      desc.pixelFormat = *alpha;
      r = data->directDraw->CreateSurface(&desc, &surface_, nullptr);
    }
    if (Failed(r)) {
      desc.pixelFormat = mode.pixelFormat;
      desc.pixelFormat.flags |= DDPF_ALPHAPIXELS;
      // On a 16-bit display the four masks are set to 4 bits each. Otherwise the display's colour
      // masks stay and alpha takes the top 8 of 32 bits.
      if (mode.pixelFormat.bitCount == 16) {
        desc.pixelFormat.aMask = 0xF000;
        desc.pixelFormat.rMask = 0x0F00;
        desc.pixelFormat.gMask = 0x00F0;
        desc.pixelFormat.bMask = 0x000F;
      } else {
        desc.pixelFormat.bitCount = 32;
        desc.pixelFormat.aMask = 0xFF000000u;
      }
      r = data->directDraw->CreateSurface(&desc, &surface_, nullptr);
      if (Failed(r)) {
        desc.caps.caps |= DDSCAPS_VIDEOMEMORY;
        r = data->directDraw->CreateSurface(&desc, &surface_, nullptr);
      }
      if (Failed(r)) {
        // The last resort uses the display's own format, so the surface may come without alpha.
        // The check below logs that but keeps the surface.
        desc.pixelFormat = mode.pixelFormat;
        desc.caps.caps = DDSCAPS_TEXTURE;
        r = data->directDraw->CreateSurface(&desc, &surface_, nullptr);
      }
    }
    PixelFormat made;
    if (Succeeded(r) && surface_ && (Failed(surface_->GetPixelFormat(&made)) || !(made.flags & DDPF_ALPHAPIXELS)))
      DebugLog("SURFACE request FAILED to get DDPF_ALPHAPIXELS.");
  }
  *result = r;
  if (Failed(r) || !surface_) {
    surface_ = nullptr;
    return false;
  }
  // Reads back the size really made. Lock sizes its buffer from these fields, so they must
  // describe the surface and not the request.
  SurfaceDesc madeDesc;
  if (Succeeded(surface_->GetSurfaceDesc(&madeDesc))) {
    m_surfaceWidth = static_cast<int32_t>(madeDesc.width);
    m_surfaceHeight = static_cast<int32_t>(madeDesc.height);
  }
  return true;
}

// The size and format variables are both input and output: D3DX writes what it granted over what
// was asked for, and the granted size is what gets stored.
bool TDxTextureData::CreateD3DXSurface(int width, int height, const SurfaceDesc& mode, Result* result) {
  TDxDisplayData* data = DisplayData();
  const bool mipMap = HasFlag(kTextureMipMap);
  const bool alpha = HasFlag(kTextureAlpha);
  const bool display16 = mode.pixelFormat.bitCount == 16;
  uint32_t flags = mipMap ? 0 : D3DX_TEXTURE_NOMIPMAP;
  uint32_t grantedWidth = static_cast<uint32_t>(width), grantedHeight = static_cast<uint32_t>(height);
  const D3DX_SURFACEFORMAT requested = display16 ? (alpha ? D3DX_SF_A4R4G4B4 : D3DX_SF_R5G6B5)
                                                 : (alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8);
  D3DX_SURFACEFORMAT format = requested;
  // SetPixels reads this field: 0 selects level 0 with point filtering, while -1 turns into the
  // largest uint32_t as the level and selects linear filtering.
  mipLevels_ = mipMap ? -1 : 0;
  uint32_t levels = mipMap ? D3DX_DEFAULT : 0;
  const Result r =
      D3DXCreateTexture(data->device, &flags, &grantedWidth, &grantedHeight, &format, nullptr, &surface_, &levels);
  *result = r;
  if (Failed(r) || !surface_) {
    surface_ = nullptr;
    return false;
  }
  // Checked only on a 32-bit display. The texture just made is kept and the method still succeeds;
  // the handler is merely told.
  if (format != requested && mode.pixelFormat.bitCount == 32) {
    DebugLog("D3DXCreateTexture::CreateSurface: Created a 16 bit texture when requesting 32 bits. Switching to 16 "
             "bit mode");
    if (TDxDisplayHandler* handler = TDxDisplayHandler::Get()) handler->HandleOutOfVideoMemory();
  }
  m_surfaceWidth = static_cast<int32_t>(grantedWidth);
  m_surfaceHeight = static_cast<int32_t>(grantedHeight);
  madeByD3DX_ = true;
  return true;
}

// Takes 32-bit pixels with alpha in the top byte and rows that follow each other without gaps. The
// stride counts pixels and is also the width copied, so a stride of 256 means 1024 bytes a row.
bool TDxTextureData::SetPixels(int stride, int height, const uint32_t* pixels) {
  if (!surface_ || !pixels || stride <= 0 || height <= 0) return false;
  if (!madeByD3DX_) return WritePixels(stride, height, pixels);
  TDxDisplayData* data = DisplayData();
  const Rect dest{0, 0, stride, height};
  const uint32_t level = mipLevels_ == 0 ? 0 : static_cast<uint32_t>(mipLevels_);
  const Result r = D3DXLoadTextureFromMemory(data ? data->device : nullptr, surface_, level, pixels, nullptr,
                                             D3DX_SF_A8R8G8B8, static_cast<uint32_t>(stride) * 4, &dest,
                                             mipLevels_ != 0 ? D3DX_FT_LINEAR : D3DX_FT_POINT);
  if (Failed(r)) {
    TEXTURE_ERROR(r);
    return false;
  }
  return true;
}

// Converts 32-bit pixels to the surface's own format under a lock. Both SetPixels and Unlock end
// up here for surfaces that need conversion.
bool TDxTextureData::WritePixels(int stride, int height, const uint32_t* pixels) {
  if (!surface_ || !pixels || stride <= 0 || height <= 0) return false;
  SurfaceDesc desc;
  if (!LockSurface(surface_, &desc)) return false;
  const PixelFormat& f = desc.pixelFormat;
  const bool keepAlpha = HasFlag(kTextureAlpha);
  // Never past the buffer or the surface, whatever the image size says.
  const int rows = std::min({m_imageHeight, height, static_cast<int>(desc.height)});
  const int columns = std::min({m_imageWidth, stride, static_cast<int>(desc.width)});
  // On a 5-6-5 surface 0xFFFF8000 becomes 0xF800 for red plus 0x0400 for green, so 0xFC00.
  // Textures without the alpha flag get all alpha bits set, which keeps them opaque if the surface
  // has such bits.
  auto pack = [&](uint32_t p, bool withAlpha) {
    uint32_t value = Place((p >> 16) & 0xFF, f.rMask) | Place((p >> 8) & 0xFF, f.gMask) | Place(p & 0xFF, f.bMask);
    if (withAlpha) value |= keepAlpha ? Place(p >> 24, f.aMask) : f.aMask;
    return value;
  };
  bool written = true;
  for (int y = 0; y < rows; ++y) {
    const uint32_t* source = pixels + static_cast<size_t>(y) * stride;
    // The pitch is in bytes and can be larger than the row's pixels, so each row address is
    // computed from it.
    uint8_t* row = static_cast<uint8_t*>(desc.surface) + static_cast<ptrdiff_t>(y) * desc.pitch;
    switch (f.bitCount) {
      case 15:
      case 16:
        for (int x = 0; x < columns; ++x) {
          const uint16_t value = static_cast<uint16_t>(pack(source[x], true));
          std::memcpy(row + x * 2, &value, 2);
        }
        break;
      case 24:
        for (int x = 0; x < columns; ++x) {
          const uint32_t value = pack(source[x], false);
          // Written one byte at a time, lowest first, in the order ReadPixels puts them together
          // again.
          row[x * 3] = static_cast<uint8_t>(value);
          row[x * 3 + 1] = static_cast<uint8_t>(value >> 8);
          row[x * 3 + 2] = static_cast<uint8_t>(value >> 16);
        }
        break;
      case 32:
        for (int x = 0; x < columns; ++x) {
          const uint32_t value = pack(source[x], true);
          std::memcpy(row + x * 4, &value, 4);
        }
        break;
      default:
        // Leaves the loop instead of returning, because the surface is still locked and must reach
        // the Unlock below.
        written = false;
        break;
    }
    if (!written) break;
  }
  const Result r = surface_->Unlock(nullptr);
  if (Failed(r)) {
    TEXTURE_ERROR(r);
    return false;
  }
  if (!written) DebugLog("TDxTextureData::SetPixels: no conversion to %u-bit pixels", f.bitCount);
  return written;
}

// The reverse of WritePixels. The buffer needs room for stride times the image height; pixels
// beyond the copied rows and columns are left untouched.
bool TDxTextureData::ReadPixels(int stride, uint32_t* pixels) {
  if (!surface_ || !pixels || stride <= 0) return false;
  SurfaceDesc desc;
  if (!LockSurface(surface_, &desc)) return false;
  const PixelFormat& f = desc.pixelFormat;
  const bool readAlpha = HasFlag(kTextureAlpha) && f.aMask != 0 && f.bitCount != 24;
  const int rows = std::min(m_imageHeight, static_cast<int>(desc.height));
  const int columns = std::min({m_imageWidth, stride, static_cast<int>(desc.width)});
  // Tested in the loop condition and not by an early return, so that an unsupported depth still
  // passes through Unlock.
  const bool supported = f.bitCount == 15 || f.bitCount == 16 || f.bitCount == 24 || f.bitCount == 32;
  for (int y = 0; supported && y < rows; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(desc.surface) + static_cast<ptrdiff_t>(y) * desc.pitch;
    uint32_t* out = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < columns; ++x) {
      uint32_t p = 0;
      if (f.bitCount == 24) {
        p = static_cast<uint32_t>(row[x * 3]) | (static_cast<uint32_t>(row[x * 3 + 1]) << 8) |
            (static_cast<uint32_t>(row[x * 3 + 2]) << 16);
      } else if (f.bitCount == 32) {
        std::memcpy(&p, row + x * 4, 4);
      } else {
        uint16_t half = 0;
        std::memcpy(&half, row + x * 2, 2);
        p = half;
      }
      // Without readable alpha the pixel counts as opaque. The 5-6-5 value 0xFC00 comes out as
      // 0xFFF88000.
      const uint32_t alpha = readAlpha ? Extract(p, f.aMask) : 0xFF;
      out[x] = (alpha << 24) | (Extract(p, f.rMask) << 16) | (Extract(p, f.gMask) << 8) | Extract(p, f.bMask);
    }
  }
  const Result r = surface_->Unlock(nullptr);
  if (Failed(r)) TEXTURE_ERROR(r);
  return supported && Succeeded(r);
}

// Gives out 32-bit pixels, with the pitch in pixels and not bytes. One lock at a time is allowed;
// a second is refused until Unlock.
bool TDxTextureData::Lock(uint32_t** pixels, int* pitch) {
  if (!surface_ || lockedDirectly_ || lockBuffer_) return false;
  SurfaceDesc desc;
  Result r = surface_->GetSurfaceDesc(&desc);
  if (Failed(r)) {
    TEXTURE_ERROR(r);
    return false;
  }
  const PixelFormat& f = desc.pixelFormat;
  // Only this exact layout can be handed out without conversion. The alpha mask counts too: a
  // 32-bit surface without one goes through the copy, where ReadPixels fills in full alpha. A
  // failed direct lock also falls through to the copy.
  if (f.bitCount == 32 && f.rMask == 0xFF0000u && f.gMask == 0xFF00u && f.bMask == 0xFFu && f.aMask == 0xFF000000u) {
    SurfaceDesc locked;
    if (Succeeded(surface_->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
      lockedDirectly_ = true;
      *pixels = static_cast<uint32_t*>(locked.surface);
      *pitch = locked.pitch / 4;
      return true;
    }
  }
  const size_t count = static_cast<size_t>(m_surfaceWidth) * static_cast<size_t>(m_surfaceHeight);
  if (count == 0) return false;
  // Zeroed at the start, because ReadPixels stops at the image size and the surface may be larger.
  lockBuffer_.reset(new uint32_t[count]());
  // A buffer that could not be filled would write zeros over the picture on Unlock.
  if (!ReadPixels(m_surfaceWidth, lockBuffer_.get())) {
    lockBuffer_.reset();
    return false;
  }
  *pixels = lockBuffer_.get();
  *pitch = m_surfaceWidth;
  return true;
}

void TDxTextureData::Unlock() {
  if (lockedDirectly_) {
    // Cleared before the call, so that a failed Unlock does not make later locks be refused.
    lockedDirectly_ = false;
    if (surface_) {
      const Result r = surface_->Unlock(nullptr);
      if (Failed(r)) TEXTURE_ERROR(r);
    }
    return;
  }
  if (!lockBuffer_) return;
  // The caller's changes reach the surface only here. If writing fails they are lost, since the
  // buffer is dropped either way, and the handler is told.
  if (!WritePixels(m_surfaceWidth, m_surfaceHeight, lockBuffer_.get())) ReportDeviceBroken();
  lockBuffer_.reset();
}

void TDxTextureData::Blit(int x, int y, const TRect* source, const TTextureRef& target) {
  if (!surface_) return;
  TDxDisplayHandler* handler = TDxDisplayHandler::Get();
  Surface* dest = nullptr;
  if (target)
    dest = target->GetSurface();
  else if (handler && handler->GetContext())
    dest = handler->GetContext()->GetBackBuffer();
  if (!dest) {
    ReportDeviceBroken();
    return;
  }
  const TRect rect = source ? *source : TRect(0, 0, m_imageWidth, m_imageHeight);
  const Rect sourceRect{rect.left, rect.top, rect.right, rect.bottom};
  const float scale = GetDisplayHost().GetViewportScale();

  // The viewport scale concerns the back buffer alone; a copy to a target texture keeps its size.
  if (target || scale == 1.0f) {
    const Result r =
        dest->BltFast(static_cast<uint32_t>(x), static_cast<uint32_t>(y), surface_, &sourceRect, DDBLTFAST_WAIT);
    // A lost surface has no memory to copy, so the slower copy is not tried. Other failures go on
    // to GdiCopy.
    if (r == DDERR_SURFACELOST) {
      ReportDeviceBroken();
    } else if (Failed(r)) {
      if (!g_blitFailureLogged) {
        g_blitFailureLogged = true;
        TEXTURE_ERROR(r);
      }
      GdiCopy(dest, surface_, TRect(x, y, x + rect.right - rect.left, y + rect.bottom - rect.top), rect, false);
    }
    return;
  }

  auto scaled = [scale](int32_t v) { return static_cast<int32_t>(static_cast<float>(v) * scale + 0.5f); };
  const TRect destRect(scaled(rect.left), scaled(rect.top), scaled(rect.right), scaled(rect.bottom));
  const Rect destination{destRect.left, destRect.top, destRect.right, destRect.bottom};
  // BltFast cannot stretch, so the scaled copy needs Blt.
  const Result r = dest->Blt(&destination, surface_, &sourceRect, DDBLT_WAIT, nullptr);
  if (r == DDERR_SURFACELOST) {
    ReportDeviceBroken();
  } else if (Failed(r)) {
    if (!g_stretchFailureLogged) {
      g_stretchFailureLogged = true;
      TEXTURE_ERROR(r);
    }
    GdiCopy(dest, surface_, destRect, rect, true);
  }
}

void TDxTextureData::Clear() {
  if (!surface_) return;
  BltFx fx;
  // Zero means black in any RGB format, and transparent where there is alpha, so no conversion to
  // the surface's format is needed.
  fx.fillColor = 0;
  Result r = surface_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  if (r == DDERR_SURFACELOST) {
    // Restore brings back the memory but not the contents, so the fill has to be repeated.
    const Result restored = surface_->Restore();
    if (Failed(restored)) TEXTURE_ERROR(restored);
    r = surface_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  }
  if (Failed(r)) TEXTURE_ERROR(r);
}

// Textures with a file name are loaded again; the others get a new, empty surface of the same
// size, and their former picture is not recovered.
bool TDxTextureData::Restore() {
  if (m_fileName.Length() > 0) {
    // Copies, so that the messages and file checks after Load use the same names whatever loading
    // does to the members.
    const TString file = m_fileName;
    const TString mask = m_maskName;
    const bool withMask = mask.Length() > 0;
    if (Load(file.CStr(), withMask ? mask.CStr() : nullptr)) return true;
    if (withMask) {
      DebugLog("TDxTextureData::Restore: Failed to restore from file %s and %s.", file.CStr(), mask.CStr());
      // The device is blamed only if the sources are there; a missing file would explain the
      // failure by itself.
      if (TextureSourceExists(file) && TextureSourceExists(mask)) ReportDeviceBroken();
    } else {
      DebugLog("TDxTextureData::Restore: Failed to restore from file %s.", file.CStr());
      if (TextureSourceExists(file)) ReportDeviceBroken();
    }
    return false;
  }
  // CreateSurface rewrites the image size, so the values asked for are kept for the message.
  const int width = m_imageWidth, height = m_imageHeight;
  if (CreateSurface(width, height, true)) return true;
  DebugLog("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", width, height,
           static_cast<int>(m_surfaceWidth), static_cast<int>(m_surfaceHeight));
  ReportDeviceBroken();
  return false;
}
