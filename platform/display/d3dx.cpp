// The subset of the D3DX utility library the display code uses: start-up, texture creation,
// loading pixels with mip generation, and the orthographic off-centre matrix.
#include "platform/display/d3dx.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/display/device.h"
#include "platform/display/direct3d.h"
#include "platform/display/directdraw.h"
#include "platform/display/machine.h"
#include "platform/display/pixelformat.h"
#include "platform/display/surface.h"

namespace pdx {

namespace {

std::atomic<int> g_started{0};

uint32_t NextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < (1u << 30)) p <<= 1;
  return p;
}

D3DX_SURFACEFORMAT Downgrade(D3DX_SURFACEFORMAT f) {
  switch (f) {
    case D3DX_SF_A8R8G8B8:
      return D3DX_SF_A4R4G4B4;
    case D3DX_SF_X8R8G8B8:
    case D3DX_SF_R8G8B8:
      return D3DX_SF_R5G6B5;
    default:
      return D3DX_SF_UNKNOWN;
  }
}

Surface* Level(Surface* top, uint32_t index) {
  Surface* s = top;
  for (uint32_t i = 0; i < index && s; ++i) s = s->nextMipLevel();
  return s;
}

void FillNextLevel(Surface* from, Surface* to, bool linear) {
  Machine::Get().FlushDrawsFor(from);
  Machine::Get().FlushDrawsFor(to);
  const PixelCodec& fc = from->codec();
  const PixelCodec& tc = to->codec();
  auto get = [&](uint32_t x, uint32_t y) {
    return fc.Unpack(fc.Read(from->bits() + static_cast<ptrdiff_t>(y) * from->pitch() + x * fc.bytes));
  };
  for (uint32_t y = 0; y < to->height(); ++y) {
    uint8_t* row = to->bits() + static_cast<ptrdiff_t>(y) * to->pitch();
    for (uint32_t x = 0; x < to->width(); ++x) {
      const uint32_t x0 = std::min(2 * x, from->width() - 1), x1 = std::min(2 * x + 1, from->width() - 1);
      const uint32_t y0 = std::min(2 * y, from->height() - 1), y1 = std::min(2 * y + 1, from->height() - 1);
      uint32_t out;
      if (!linear) {
        out = get(x0, y0);
      } else {
        const uint32_t c[4] = {get(x0, y0), get(x1, y0), get(x0, y1), get(x1, y1)};
        out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          uint32_t sum = 2;
          for (uint32_t v : c) sum += (v >> sh) & 0xFF;
          out |= (sum / 4) << sh;
        }
      }
      tc.Write(row + static_cast<ptrdiff_t>(x) * tc.bytes, tc.Pack(out));
    }
  }
  to->NoteChange(to->Whole());
}

}  // namespace

bool D3DXFormatToPixelFormat(D3DX_SURFACEFORMAT format, PixelFormat* out) {
  switch (format) {
    case D3DX_SF_R8G8B8:
      *out = MakeFormat(FormatKind::R8G8B8);
      return true;
    case D3DX_SF_A8R8G8B8:
      *out = MakeFormat(FormatKind::A8R8G8B8);
      return true;
    case D3DX_SF_X8R8G8B8:
      *out = MakeFormat(FormatKind::X8R8G8B8);
      return true;
    case D3DX_SF_R5G6B5:
      *out = MakeFormat(FormatKind::R5G6B5);
      return true;
    case D3DX_SF_R5G5B5:
      *out = MakeFormat(FormatKind::X1R5G5B5);
      return true;
    case D3DX_SF_A1R5G5B5:
      *out = MakeFormat(FormatKind::A1R5G5B5);
      return true;
    case D3DX_SF_A4R4G4B4:
      *out = MakeFormat(FormatKind::A4R4G4B4);
      return true;
    default:
      return false;
  }
}

Result D3DXInitialize() {
  ++g_started;
  return S_OK;
}

Result D3DXUninitialize() {
  if (g_started > 0) --g_started;
  return S_OK;
}

Result D3DXCreateTexture(Device* device, uint32_t* flags, uint32_t* width, uint32_t* height, D3DX_SURFACEFORMAT* format,
                         void*, Surface** texture, uint32_t* numMipMaps) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (g_started <= 0) return D3DXERR_NOTINITIALIZED;
  if (!device || !width || !height || !format || !texture) return DDERR_INVALIDPARAMS;
  *texture = nullptr;
  if (Result r = m.ScriptedFailure(Op::D3DXCreateTexture); Failed(r)) return r;
  DeviceDesc7 caps;
  device->GetCaps(&caps);
  uint32_t w = NextPow2(std::max(*width, 1u)), h = NextPow2(std::max(*height, 1u));
  if (caps.triCaps.textureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);
  while (w > caps.maxTextureWidth && w > 1) w /= 2;
  while (h > caps.maxTextureHeight && h > 1) h /= 2;
  if (caps.maxTextureAspectRatio) {
    while (w / h > caps.maxTextureAspectRatio) h *= 2;
    while (h / w > caps.maxTextureAspectRatio) w *= 2;
  }
  const bool noMips = flags && (*flags & D3DX_TEXTURE_NOMIPMAP);
  uint32_t full = 1;
  for (uint32_t s = std::max(w, h); s > 1; s /= 2) ++full;
  uint32_t levels = 1;
  if (!noMips) {
    const uint32_t wanted = numMipMaps ? *numMipMaps : 0;
    levels = (wanted == 0 || wanted == D3DX_DEFAULT) ? full : std::min(wanted, full);
  }
  D3DX_SURFACEFORMAT f = *format == D3DX_SF_UNKNOWN ? D3DX_SF_A8R8G8B8 : *format;
  DirectDraw* dd = device->direct3D()->directDraw();
  Result r = DDERR_INVALIDPIXELFORMAT;
  while (f != D3DX_SF_UNKNOWN) {
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = w;
    desc.height = h;
    if (!D3DXFormatToPixelFormat(f, &desc.pixelFormat)) return DDERR_INVALIDPIXELFORMAT;
    desc.caps.caps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
    if (levels > 1) {
      desc.flags |= DDSD_MIPMAPCOUNT;
      desc.mipMapCount = levels;
      desc.caps.caps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    r = dd->CreateSurface(&desc, texture, nullptr);
    if (r != DDERR_OUTOFVIDEOMEMORY) break;
    f = Downgrade(f);  // short of video memory: try the smaller format
  }
  if (Failed(r)) return r;
  *width = w;
  *height = h;
  *format = f;
  if (numMipMaps) *numMipMaps = levels;
  if (flags && levels == 1) *flags |= D3DX_TEXTURE_NOMIPMAP;
  return S_OK;
}

Result D3DXLoadTextureFromMemory(Device*, Surface* texture, uint32_t mipLevel, const void* srcMemory, void*,
                                 D3DX_SURFACEFORMAT srcFormat, uint32_t srcPitch, const Rect* destRect,
                                 D3DX_FILTERTYPE filter) {
  Machine& m = Machine::Get();
  Lock lock(m.mutex());
  if (g_started <= 0) return D3DXERR_NOTINITIALIZED;
  if (!texture || !srcMemory) return DDERR_INVALIDPARAMS;
  if (texture->lost()) return DDERR_SURFACELOST;
  if (Result r = m.ScriptedFailure(Op::D3DXLoadTextureFromMemory); Failed(r)) return r;
  PixelFormat sf;
  if (!D3DXFormatToPixelFormat(srcFormat, &sf)) return DDERR_INVALIDPIXELFORMAT;
  const bool generate = mipLevel == D3DX_DEFAULT;
  Surface* dest = Level(texture, generate ? 0 : mipLevel);
  if (!dest) return DDERR_INVALIDPARAMS;
  Rect r = destRect ? *destRect : Rect{0, 0, static_cast<int32_t>(dest->width()), static_cast<int32_t>(dest->height())};
  if (r.Empty() || r.left < 0 || r.top < 0) return DDERR_INVALIDRECT;
  const PixelCodec sc(sf);
  const uint32_t pitch = (srcPitch == 0 || srcPitch == D3DX_DEFAULT) ? r.Width() * sc.bytes : srcPitch;
  // The source covers the whole rectangle; only the part on the surface is written.
  const int32_t right = std::min<int32_t>(r.right, static_cast<int32_t>(dest->width()));
  const int32_t bottom = std::min<int32_t>(r.bottom, static_cast<int32_t>(dest->height()));
  const uint8_t* src = static_cast<const uint8_t*>(srcMemory);
  // Row by row into the surface's memory: the same pixels SetPixel would write, noted once.
  m.FlushDrawsFor(dest);
  const PixelCodec& dc = dest->codec();
  // Between the 32-bit ARGB formats a copy does it; a format without alpha reads and writes it as 255.
  auto argb32 = [](const PixelCodec& c) {
    return c.bytes == 4 && (c.kind == FormatKind::A8R8G8B8 || c.kind == FormatKind::X8R8G8B8);
  };
  const bool copy = (argb32(sc) && argb32(dc)) || (sc.kind == FormatKind::R8G8B8 && dc.kind == FormatKind::R8G8B8);
  const bool opaque = sc.kind == FormatKind::X8R8G8B8 || dc.kind == FormatKind::X8R8G8B8;
  for (int32_t y = r.top; y < bottom; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y - r.top) * pitch;
    uint8_t* out = dest->bits() + static_cast<ptrdiff_t>(y) * dest->pitch() + static_cast<ptrdiff_t>(r.left) * dc.bytes;
    if (copy && right > r.left) {
      std::memcpy(out, row, static_cast<size_t>(right - r.left) * dc.bytes);
      if (opaque && dc.bytes == 4)
        for (int32_t x = 0; x < right - r.left; ++x) out[x * 4 + 3] = 0xFF;
      continue;
    }
    for (int32_t x = r.left; x < right; ++x)
      dc.Write(out + static_cast<size_t>(x - r.left) * dc.bytes,
               dc.Pack(sc.Unpack(sc.Read(row + static_cast<size_t>(x - r.left) * sc.bytes))));
  }
  if (right > r.left && bottom > r.top) dest->NoteChange(Rect{r.left, r.top, right, bottom});
  if (generate) {
    const bool linear = filter != D3DX_FT_POINT;
    for (Surface* s = dest; s->nextMipLevel(); s = s->nextMipLevel()) FillNextLevel(s, s->nextMipLevel(), linear);
  }
  return S_OK;
}

Matrix* D3DXMatrixOrthoOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn, float zf) {
  if (!out) return out;
  *out = Matrix{};
  out->_11 = 2.0f / (r - l);
  out->_22 = 2.0f / (t - b);
  out->_33 = 1.0f / (zf - zn);
  out->_41 = (l + r) / (l - r);
  out->_42 = (t + b) / (b - t);
  out->_43 = zn / (zn - zf);
  out->_44 = 1.0f;
  return out;
}

}  // namespace pdx
