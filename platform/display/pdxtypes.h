// Result codes, constants and plain records of our DirectDraw-7/Direct3D-7-style display layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pdx {

// Results follow the COM convention: negative means failure.
using Result = int32_t;
// Codes with the top bit set turn negative in the cast, which is what Failed tests: 0x80004005
// becomes -2147467259.
constexpr Result MakeResult(uint32_t code) { return static_cast<Result>(code); }
// Any value from zero up counts as success, so compare with DD_OK only where exactly zero is
// meant.
constexpr bool Succeeded(Result r) { return r >= 0; }
constexpr bool Failed(Result r) { return r < 0; }

inline constexpr Result S_OK = 0;
inline constexpr Result DD_OK = 0;
inline constexpr Result D3D_OK = 0;
inline constexpr Result E_NOTIMPL = MakeResult(0x80004001);
inline constexpr Result E_POINTER = MakeResult(0x80004003);
inline constexpr Result E_FAIL = MakeResult(0x80004005);
inline constexpr Result E_OUTOFMEMORY = MakeResult(0x8007000E);
inline constexpr Result E_INVALIDARG = MakeResult(0x80070057);
// This and the next three are aliases of the COM codes, so a comparison cannot tell the two names
// apart, and a switch cannot list both.
inline constexpr Result DDERR_GENERIC = E_FAIL;
inline constexpr Result DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr Result DDERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr Result DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
// The DirectDraw and Direct3D codes share the upper half 0x8876 and differ in the lower half:
// 0x01C2 is 450, the surface-lost code.
inline constexpr Result DDERR_INVALIDOBJECT = MakeResult(0x88760082);
inline constexpr Result DDERR_INVALIDPIXELFORMAT = MakeResult(0x88760091);
inline constexpr Result DDERR_INVALIDRECT = MakeResult(0x88760096);
inline constexpr Result DDERR_EXCLUSIVEMODEALREADYSET = MakeResult(0x887600E1);
inline constexpr Result DDERR_NOTFOUND = MakeResult(0x887600FF);
inline constexpr Result DDERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017C);
inline constexpr Result DDERR_SURFACEBUSY = MakeResult(0x887601AE);
inline constexpr Result DDERR_SURFACELOST = MakeResult(0x887601C2);
inline constexpr Result DDERR_WASSTILLDRAWING = MakeResult(0x8876021C);
inline constexpr Result DDERR_NOEXCLUSIVEMODE = MakeResult(0x88760245);
inline constexpr Result DDERR_NOTLOCKED = MakeResult(0x88760248);
inline constexpr Result DDERR_WRONGMODE = MakeResult(0x8876024B);
inline constexpr Result DDERR_UNSUPPORTEDMODE = MakeResult(0x8876024E);
inline constexpr Result D3DERR_SCENE_IN_SCENE = MakeResult(0x887602F8);
inline constexpr Result D3DERR_SCENE_NOT_IN_SCENE = MakeResult(0x887602F9);
inline constexpr Result D3DERR_SCENE_BEGIN_FAILED = MakeResult(0x887602FA);
inline constexpr Result D3DERR_SCENE_END_FAILED = MakeResult(0x887602FB);

// Equality compares every field, including all eight bytes of data4. A default Guid is all zero.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const Guid& o) const = default;
};

// Interface identifiers (our own values) for QueryInterface and DirectDrawCreateEx.
inline constexpr Guid IID_IDirectDraw7{0x6d0a0001, 0x4d47, 0x7064, {'p', 'd', 'x', 'D', 'D', 'R', 'A', 'W'}};
inline constexpr Guid IID_IDirect3D7{0x6d0a0002, 0x4d47, 0x7064, {'p', 'd', 'x', 'D', '3', 'D', '7', 0}};
// The devices Direct3D enumerates.
inline constexpr Guid IID_IDirect3DRGBDevice{0x6d0a0010, 0x4d47, 0x7064, {'p', 'd', 'x', 'R', 'G', 'B', 0, 0}};
// The device identifiers differ from one another in data1 and in the last bytes, so a full
// comparison is needed only by convention, not to separate them.
inline constexpr Guid IID_IDirect3DHALDevice{0x6d0a0011, 0x4d47, 0x7064, {'p', 'd', 'x', 'H', 'A', 'L', 0, 0}};
inline constexpr Guid IID_IDirect3DTnLHalDevice{0x6d0a0012, 0x4d47, 0x7064, {'p', 'd', 'x', 'T', 'n', 'L', 0, 0}};

using WindowHandle = void*;

// Right and bottom are exclusive, so a rectangle from 10 to 15 is 5 wide. Width and Height go
// negative when the edges are reversed; Empty is true for those as well as for zero sizes.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect& o) const = default;
};

// --- DirectDraw ---------------------------------------------------------------------------

inline constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
// The cooperative level flags are separate bits and are combined with OR: full screen with
// exclusive is 0x1 | 0x10 = 0x11.
inline constexpr uint32_t DDSCL_ALLOWREBOOT = 0x2;
inline constexpr uint32_t DDSCL_NOWINDOWCHANGES = 0x4;
inline constexpr uint32_t DDSCL_NORMAL = 0x8;
inline constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;
inline constexpr uint32_t DDSCL_MULTITHREADED = 0x400;
inline constexpr uint32_t DDSCL_FPUPRESERVE = 0x1000;

// These bits go in SurfaceDesc::flags and say which fields carry a value. Width, height and pixel
// format together are 0x4 | 0x2 | 0x1000 = 0x1006; a field whose bit is missing should not be
// relied on.
inline constexpr uint32_t DDSD_CAPS = 0x1;
inline constexpr uint32_t DDSD_HEIGHT = 0x2;
inline constexpr uint32_t DDSD_WIDTH = 0x4;
inline constexpr uint32_t DDSD_PITCH = 0x8;
inline constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
inline constexpr uint32_t DDSD_LPSURFACE = 0x800;
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
inline constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
inline constexpr uint32_t DDSD_REFRESHRATE = 0x40000;

// Bits for SurfaceCaps::caps. A flipping primary surface combines PRIMARYSURFACE, FLIP and
// COMPLEX: 0x200 | 0x10 | 0x8 = 0x218.
inline constexpr uint32_t DDSCAPS_ALPHA = 0x2;
inline constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
inline constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr uint32_t DDSCAPS_FLIP = 0x10;
inline constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
inline constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
inline constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
inline constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;
inline constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
inline constexpr uint32_t DDSCAPS_LOCALVIDMEM = 0x10000000;
// The DDSCAPS2 bits belong in caps2, not caps. In the wrong word 0x10 would read as DDSCAPS_FLIP.
inline constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10;
inline constexpr uint32_t DDSCAPS2_HINTANTIALIASING = 0x100;

// Bits for PixelFormat::flags. They say which other fields count: an RGB format with an alpha
// channel has 0x40 | 0x1 = 0x41 and uses all four masks.
inline constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
inline constexpr uint32_t DDPF_ALPHA = 0x2;
inline constexpr uint32_t DDPF_FOURCC = 0x4;
inline constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
inline constexpr uint32_t DDPF_RGB = 0x40;
inline constexpr uint32_t DDPF_ZBUFFER = 0x400;
inline constexpr uint32_t DDPF_LUMINANCE = 0x20000;

inline constexpr uint32_t DDBLT_COLORFILL = 0x400;
inline constexpr uint32_t DDBLT_DDFX = 0x800;
inline constexpr uint32_t DDBLT_WAIT = 0x1000000;
inline constexpr uint32_t DDBLT_DONOTWAIT = 0x8000000;
// Goes in BltFx::fx, not in the Blt flags, which carry DDBLT_DDFX to say that fx is to be used.
inline constexpr uint32_t DDBLTFX_NOTEARING = 0x8;
// Zero, so it cannot be tested with AND; it only names the absence of colour keying. The BltFast
// flags are a set of their own, and their wait bit is not DDBLT_WAIT.
inline constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x0;
inline constexpr uint32_t DDBLTFAST_WAIT = 0x10;
inline constexpr uint32_t DDBLTFAST_DONOTWAIT = 0x20;

// Zero as well: it names the default and adds no bit to the lock flags.
inline constexpr uint32_t DDLOCK_SURFACEMEMORYPTR = 0x0;
inline constexpr uint32_t DDLOCK_WAIT = 0x1;
inline constexpr uint32_t DDLOCK_READONLY = 0x10;
inline constexpr uint32_t DDLOCK_WRITEONLY = 0x20;
inline constexpr uint32_t DDLOCK_DONOTWAIT = 0x4000;

// Has the value of DDLOCK_WAIT but belongs to Flip. Each call has its own flag set, so the
// constants must not be exchanged even where the numbers agree.
inline constexpr uint32_t DDFLIP_WAIT = 0x1;
inline constexpr uint32_t DDFLIP_NOVSYNC = 0x8;
inline constexpr uint32_t DDGFS_CANFLIP = 0x1;
inline constexpr uint32_t DDGFS_ISFLIPDONE = 0x2;
// The blit status queries use the same two values as the flip status queries above; the call
// decides which is meant.
inline constexpr uint32_t DDGBS_CANBLT = 0x1;
inline constexpr uint32_t DDGBS_ISBLTDONE = 0x2;
inline constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x1;

inline constexpr uint32_t DDENUM_ATTACHEDSECONDARYDEVICES = 0x1;
inline constexpr uint32_t DDENUM_DETACHEDSECONDARYDEVICES = 0x2;
// Equal to DD_OK, so a callback that ends with an ordinary success code asks for the enumeration
// to stop.
inline constexpr Result DDENUMRET_CANCEL = 0;
inline constexpr Result DDENUMRET_OK = 1;

// GDI-style raster operation for BitBlt and StretchBlt.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

// The masks place each channel inside a pixel: 16-bit 5-6-5 colour has red 0xF800, green 0x07E0
// and blue 0x001F. Equality compares every field, so two formats that differ just in an unused one
// count as different.
struct PixelFormat {
  uint32_t flags = 0;
  uint32_t fourCC = 0;
  uint32_t bitCount = 0;  // for DDPF_ZBUFFER: the depth in bits
  uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  bool operator==(const PixelFormat& o) const = default;
};

struct SurfaceCaps {
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t caps3 = 0;
  uint32_t caps4 = 0;
};

// Height stands before width, which matters for positional initialisation. The pitch can be larger
// than the width times the pixel size, so code that walks rows must step by it.
struct SurfaceDesc {
  uint32_t flags = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  int32_t pitch = 0;  // bytes per row
  uint32_t backBufferCount = 0;
  uint32_t mipMapCount = 0;
  uint32_t refreshRate = 0;
  void* surface = nullptr;  // set by Lock
  PixelFormat pixelFormat;
  SurfaceCaps caps;
};

struct BltFx {
  uint32_t fx = 0;         // DDBLTFX_*
  uint32_t fillColor = 0;  // raw value in the destination's pixel format
};

struct DDCaps {
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t vidMemTotal = 0;
  uint32_t vidMemFree = 0;
  uint32_t maxVideoPorts = 0;
  SurfaceCaps surfaceCaps;
};

// The text fields are fixed arrays that start zeroed, so they read as empty strings. A name of up
// to 511 characters fits with its terminator.
struct DeviceIdentifier {
  char driver[512] = {};
  char description[512] = {};
  uint32_t driverVersionHigh = 0, driverVersionLow = 0;
  uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
  Guid deviceIdentifier;
  uint32_t whqlLevel = 0;
};

// --- Direct3D ------------------------------------------------------------------------------

inline constexpr Result D3DENUMRET_CANCEL = 0;
// As in DirectDraw enumeration, non-zero goes on and zero stops, the reverse of reading the value
// as a plain zero-for-success code.
inline constexpr Result D3DENUMRET_OK = 1;

inline constexpr uint32_t D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x100;
inline constexpr uint32_t D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200;
inline constexpr uint32_t D3DDEVCAPS_SEPARATETEXTUREMEMORIES = 0x4000;
inline constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;
inline constexpr uint32_t D3DPSHADECAPS_COLORFLATRGB = 0x2;
inline constexpr uint32_t D3DPSHADECAPS_COLORGOURAUDRGB = 0x8;
inline constexpr uint32_t D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x200;
inline constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
inline constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
// Depths are bits, so a device can report several: 16 and 32 bits together are 0x400 | 0x100 =
// 0x500. A deeper format has a smaller value, so these must not be compared by size.
inline constexpr uint32_t DDBD_8 = 0x800;
inline constexpr uint32_t DDBD_16 = 0x400;
inline constexpr uint32_t DDBD_24 = 0x200;
inline constexpr uint32_t DDBD_32 = 0x100;

// The capability words of one kind of primitive; DeviceDesc7 holds one set for lines and one for
// triangles. Each word has its own bits, such as D3DPSHADECAPS in shadeCaps.
struct PrimCaps {
  uint32_t miscCaps = 0, rasterCaps = 0, zCmpCaps = 0, srcBlendCaps = 0, destBlendCaps = 0;
  uint32_t alphaCmpCaps = 0, shadeCaps = 0, textureCaps = 0, textureFilterCaps = 0;
  uint32_t textureBlendCaps = 0, textureAddressCaps = 0;
};

struct DeviceDesc7 {
  uint32_t devCaps = 0;
  PrimCaps lineCaps, triCaps;
  uint32_t deviceRenderBitDepth = 0;
  uint32_t deviceZBufferBitDepth = 0;
  uint32_t minTextureWidth = 0, minTextureHeight = 0;
  uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
  uint32_t maxTextureRepeat = 0;
  uint32_t maxTextureAspectRatio = 0;
  uint32_t maxAnisotropy = 0;
  uint32_t maxActiveLights = 0;
  uint16_t maxTextureBlendStages = 0, maxSimultaneousTextures = 0;
  Guid deviceGUID;
};

// The default covers the full depth range from 0 to 1 but has no area, so width and height must be
// filled in.
struct Viewport7 {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0.0f, MaxZ = 1.0f;
};

// Row-vector convention: a point p is transformed as p * M.
struct Matrix {
  // The default is the identity. With row vectors the translation sits in the fourth row: setting
  // _41 to 5 moves the point (1, 0, 0, 1) to x = 6.
  float _11 = 1, _12 = 0, _13 = 0, _14 = 0;
  float _21 = 0, _22 = 1, _23 = 0, _24 = 0;
  float _31 = 0, _32 = 0, _33 = 1, _34 = 0;
  float _41 = 0, _42 = 0, _43 = 0, _44 = 1;
  // Gives the elements row after row, so row r and column c are at r * 4 + c and _41 is element
  // 12. The members must keep this order.
  float* m() { return &_11; }
  const float* m() const { return &_11; }
};

// Alpha starts at 0 along with the colour, so an opaque colour needs a set to 1. Material7
// inherits this for all four of its colours.
struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Material7 {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
};

enum TransformState : uint32_t {
  D3DTRANSFORMSTATE_WORLD = 1,
  D3DTRANSFORMSTATE_VIEW = 2,
  D3DTRANSFORMSTATE_PROJECTION = 3,
};

// The type decides how vertices are shared: six vertices make two triangles as a list, but four as
// a strip or a fan.
enum PrimitiveType : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum RenderStateType : uint32_t {
  D3DRENDERSTATE_ANTIALIAS = 2,
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_FILLMODE = 8,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23,
  D3DRENDERSTATE_ALPHAREF = 24,
  D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_SPECULARENABLE = 29,
  D3DRENDERSTATE_TEXTUREFACTOR = 60,
  D3DRENDERSTATE_WRAP0 = 128,
  D3DRENDERSTATE_CLIPPING = 136,
  D3DRENDERSTATE_LIGHTING = 137,
  D3DRENDERSTATE_AMBIENT = 139,
  D3DRENDERSTATE_COLORVERTEX = 141,
  D3DRENDERSTATE_NORMALIZENORMALS = 143,
  D3DRENDERSTATE_DIFFUSEMATERIALSOURCE = 145,
  D3DRENDERSTATE_SPECULARMATERIALSOURCE = 146,
  D3DRENDERSTATE_AMBIENTMATERIALSOURCE = 147,
  D3DRENDERSTATE_EMISSIVEMATERIALSOURCE = 148,
};
// Larger than the highest state above, 148, so an array of this length can be indexed by the state
// value itself, gaps included.
inline constexpr uint32_t kRenderStateCount = 256;

enum TextureStageStateType : uint32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_ADDRESS = 12,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_BORDERCOLOR = 15,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
  D3DTSS_MIPMAPLODBIAS = 19,
  D3DTSS_MAXMIPLEVEL = 20,
};
// Also above the highest value listed, 20, and meant per stage: a full table for 8 stages has 8 *
// 32 = 256 entries.
inline constexpr uint32_t kTextureStageStateCount = 32;
inline constexpr uint32_t kMaxTextureStages = 8;

inline constexpr uint32_t D3DZB_FALSE = 0, D3DZB_TRUE = 1;
inline constexpr uint32_t D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2;
// The value names the winding that is dropped, not the one that is drawn.
inline constexpr uint32_t D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
inline constexpr uint32_t D3DANTIALIAS_NONE = 0, D3DANTIALIAS_SORTINDEPENDENT = 2;
inline constexpr uint32_t D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2;

// Each value is one plus a sum of accepted outcomes: 1 for less, 2 for equal, 4 for greater.
// LESSEQUAL is 1 + 1 + 2 = 4, and ALWAYS is 1 + 7 = 8.
inline constexpr uint32_t D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4, D3DCMP_GREATER = 5,
                          D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8;

// A factor multiplies the source or the destination colour before they are added. SRCALPHA with
// INVSRCALPHA at alpha 0.25 gives a quarter of the source and three quarters of the destination.
inline constexpr uint32_t D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
                          D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7,
                          D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9, D3DBLEND_INVDESTCOLOR = 10,
                          D3DBLEND_SRCALPHASAT = 11;

// The low four bits select the source and the higher ones modify it. 0x12 is the complemented
// texture: masked with 0xF it gives 2, D3DTA_TEXTURE. Compare only after masking.
inline constexpr uint32_t D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3,
                          D3DTA_SPECULAR = 4, D3DTA_SELECTMASK = 0xF, D3DTA_COMPLEMENT = 0x10,
                          D3DTA_ALPHAREPLICATE = 0x20;

// DISABLE is 1, not 0, so a zeroed table does not hold a valid operation. The values also skip 9.
inline constexpr uint32_t D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4,
                          D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6, D3DTOP_ADD = 7, D3DTOP_ADDSIGNED = 8,
                          D3DTOP_SUBTRACT = 10;

inline constexpr uint32_t D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4;
inline constexpr uint32_t D3DTFG_POINT = 1, D3DTFG_LINEAR = 2;
inline constexpr uint32_t D3DTFN_POINT = 1, D3DTFN_LINEAR = 2;
// The mip filter counts from NONE, so its values are one higher than those of the other two
// filters: 2 is linear for D3DTFN but point for D3DTFP.
inline constexpr uint32_t D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3;

// These combine in one clear: colour and depth together are 0x3.
inline constexpr uint32_t D3DCLEAR_TARGET = 0x1, D3DCLEAR_ZBUFFER = 0x2, D3DCLEAR_STENCIL = 0x4;
inline constexpr uint32_t D3DDP_WAIT = 0x1;

inline constexpr uint32_t D3DFVF_XYZ = 0x002;
inline constexpr uint32_t D3DFVF_XYZRHW = 0x004;
// The position type is a field of several bits, so mask first and then compare with D3DFVF_XYZ or
// D3DFVF_XYZRHW.
inline constexpr uint32_t D3DFVF_POSITION_MASK = 0x00E;
inline constexpr uint32_t D3DFVF_NORMAL = 0x010;
inline constexpr uint32_t D3DFVF_RESERVED1 = 0x020;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x080;
// Holds a count, not flags. For 0x1C4 the masked value is 0x100, and shifting right by 8 gives one
// coordinate pair.
inline constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr uint32_t D3DFVF_VERTEX = 0x112;    // position, normal, one pair
inline constexpr uint32_t D3DFVF_LVERTEX = 0x1E2;   // position, reserved, diffuse, specular, one pair
// The sum of its parts: 0x004 | 0x040 | 0x080 | 0x100 = 0x1C4.
inline constexpr uint32_t D3DFVF_TLVERTEX = 0x1C4;  // screen position with rhw, diffuse, specular, one pair

// The three 32-byte vertex layouts.
struct D3DVERTEX {
  float x, y, z, nx, ny, nz, tu, tv;
};
// The reserved word fills bytes 12 to 15, which puts color at byte 16, the same place as in
// D3DTLVERTEX.
struct D3DLVERTEX {
  float x, y, z;
  uint32_t reserved;
  uint32_t color, specular;
  float tu, tv;
};
struct D3DTLVERTEX {
  float sx, sy, sz, rhw;
  uint32_t color, specular;
  float tu, tv;
};
// Vertices are read by stride, so padding or an added field would shift every vertex after the
// first. In all three layouts the texture pair starts at byte 24.
static_assert(sizeof(D3DVERTEX) == 32 && sizeof(D3DLVERTEX) == 32 && sizeof(D3DTLVERTEX) == 32);

}  // namespace pdx
