// The subset of the D3DX utility library the display code uses: start-up, texture creation,
// loading pixels with mip generation, and the orthographic off-centre matrix.
#pragma once

#include <cstdint>

#include "platform/display/pdxtypes.h"

namespace pdx {

class Device;
class Surface;

enum D3DX_SURFACEFORMAT : uint32_t {
  D3DX_SF_UNKNOWN = 0,
  D3DX_SF_R8G8B8 = 1,
  D3DX_SF_A8R8G8B8 = 2,
  D3DX_SF_X8R8G8B8 = 3,
  D3DX_SF_R5G6B5 = 4,
  D3DX_SF_R5G5B5 = 5,
  D3DX_SF_A1R5G5B5 = 8,
  D3DX_SF_A4R4G4B4 = 10,
};

enum D3DX_FILTERTYPE : uint32_t {
  D3DX_FT_POINT = 1,
  D3DX_FT_LINEAR = 2,
  D3DX_FT_DEFAULT = 0xFFFFFFFF,
};

inline constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFF;
inline constexpr uint32_t D3DX_TEXTURE_NOMIPMAP = 0x100;
inline constexpr Result D3DXERR_NOTINITIALIZED = MakeResult(0x88760820);

Result D3DXInitialize();
Result D3DXUninitialize();

// Creates a texture for the device. Sizes are rounded up to powers of two, made square on a square-only
// device and limited to the device's maximum; the format becomes its 16-bit relative when video memory
// runs short. flags, width, height, format and numMipMaps (in: 0 or D3DX_DEFAULT for a full chain) are
// updated with what was granted.
Result D3DXCreateTexture(Device* device, uint32_t* flags, uint32_t* width, uint32_t* height, D3DX_SURFACEFORMAT* format,
                         void* palette, Surface** texture, uint32_t* numMipMaps);

// Loads pixels into one level (mipLevel) or, with D3DX_DEFAULT, into level 0 and then fills every smaller
// level from the one above (2x2 average for D3DX_FT_LINEAR, top-left texel for D3DX_FT_POINT).
// srcPitch in bytes; 0 or D3DX_DEFAULT means tightly packed rows of the destination rectangle's width.
Result D3DXLoadTextureFromMemory(Device* device, Surface* texture, uint32_t mipLevel, const void* srcMemory,
                                 void* palette, D3DX_SURFACEFORMAT srcFormat, uint32_t srcPitch, const Rect* destRect,
                                 D3DX_FILTERTYPE filter);

Matrix* D3DXMatrixOrthoOffCenterLH(Matrix* out, float left, float right, float bottom, float top, float zNear,
                                   float zFar);

// The pixel format of a D3DX surface format; false for formats we do not support.
bool D3DXFormatToPixelFormat(D3DX_SURFACEFORMAT format, PixelFormat* out);

}  // namespace pdx
