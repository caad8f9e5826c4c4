// The software rasteriser behind the device: screen-space triangles, lines and points through the
// fixed-function stage 0, alpha test, depth test and blending.
//
// Conventions fixed here: pixel centres sit at integer coordinates; triangles follow the top-left fill rule;
// texel centres sit at (i + 0.5) / size; a missing texture samples opaque white; horizontal lines cover row
// floor(y + 0.5) and the columns from floor(x0 + 0.5) up to, not including, floor(x1 + 0.5).
#pragma once

#include <cstdint>

#include "platform/display/pdxtypes.h"
#include "platform/display/pixelformat.h"

namespace pdx::raster {

struct Target {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int width = 0, height = 0;
  PixelCodec codec;
  float* z = nullptr;  // depth buffer of the same size, or null
  int32_t zPitch = 0;  // in floats
};

struct Level {
  const uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int width = 0, height = 0;
  PixelCodec codec;
  // Optional (FindAlphaSpans makes it), kAlphaSpanWords words a row: for row r at s = alphaSpans +
  // kAlphaSpanWords * r, the texels [s[0], s[1]) hold every texel of the row whose alpha is not 0 (a clear
  // row an empty pair), and [s[2], s[3]) is the widest run of clear texels inside them when it is at
  // least kLeastAlphaGap long (else empty): a frame's opening, the space between two parts of a sprite.
  // Where a blend leaves a source of alpha 0 alone, the pixels whose samples read only clear texels are
  // then not shaded at all.
  const uint16_t* alphaSpans = nullptr;
};

inline constexpr int kAlphaSpanWords = 4;
inline constexpr int kLeastAlphaGap = 16;

// Fills out[0 .. kAlphaSpanWords * height) with the level's alpha spans as the samplers read its texels
// (X8R8G8B8 ones opaque). False, writing nothing, for a level wider than the spans can say.
bool FindAlphaSpans(const Level& level, uint16_t* out);

struct Texture {
  static constexpr int kMaxLevels = 16;
  Level levels[kMaxLevels];
  int count = 0;
  // Every texel of every level reads as uniformTexel (MarkUniform finds it): any filter, address mode or
  // level then samples exactly that colour, so drawing need not sample at all.
  bool uniform = false;
  uint32_t uniformTexel = 0;
};

// Sets the texture's uniform and uniformTexel from its levels; only small textures are looked at (a tiny
// one stretched over a large area to shade it is the case that matters), larger ones are taken as not
// uniform. Called once whenever the levels are filled in, not for each primitive.
void MarkUniform(Texture& texture);

// Square tiles of 2^shift pixels that drawing may write: one byte a tile, rows of cols tiles, and a
// byte a row of tiles telling whether any of it may be written. Like the limit, it never changes the
// value a pixel gets.
struct TileMask {
  const uint8_t* tiles = nullptr;
  const uint8_t* rowAny = nullptr;
  int cols = 0, rows = 0, shift = 4;
  // Optional, the same tiles as runs: row r's maximal runs of tiles let through are the pairs
  // [runs[2i], runs[2i + 1]) for i from runStart[r] up to runStart[r + 1].
  const uint32_t* runs = nullptr;
  const uint32_t* runStart = nullptr;
};

struct State {
  Rect scissor;                      // the only pixels that may be written
  const Texture* texture = nullptr;  // null samples opaque white
  bool zEnable = false, zWrite = false;
  uint32_t zFunc = D3DCMP_LESSEQUAL;
  bool alphaTest = false;
  uint32_t alphaRef = 0, alphaFunc = D3DCMP_ALWAYS;
  bool blend = false;
  uint32_t srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
  bool gouraud = true;
  bool specular = false;
  uint32_t textureFactor = 0xFFFFFFFF;
  uint32_t colorOp = D3DTOP_MODULATE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
  uint32_t alphaOp = D3DTOP_SELECTARG1, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
  uint32_t addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
  uint32_t magFilter = D3DTFG_POINT, minFilter = D3DTFN_POINT, mipFilter = D3DTFP_NONE;
  // Pixels outside the limit are not written; those inside get exactly the values they get without it
  // (the scissor, by contrast, moves where spans start). Redrawing part of a frame, and drawing it in
  // bands on several threads, rely on this.
  static constexpr int32_t kUnlimited = 1 << 30;
  Rect limit{-kUnlimited, -kUnlimited, kUnlimited, kUnlimited};
  const TileMask* mask = nullptr;  // inside the limit, only these tiles
};

// A vertex in screen space: x, y in pixels, z in 0..1, rhw = 1/w, colours ARGB.
struct Vertex {
  float x = 0, y = 0, z = 0, rhw = 1;
  float u = 0, v = 0;
  uint32_t diffuse = 0xFFFFFFFF, specular = 0;
};

void DrawTriangle(const State& state, const Target& target, const Vertex& a, const Vertex& b, const Vertex& c);
// DrawTriangle of first's three vertices, then of second's, with the same pixels. Where the two meet
// along a row and would shade it alike (a quad's halves), the row is shaded as one span, at about the
// cost of one half. Returns the number of rows so shaded.
int DrawTrianglePair(const State& state, const Target& target, const Vertex* first, const Vertex* second);
void DrawLine(const State& state, const Target& target, const Vertex& a, const Vertex& b);
void DrawPoint(const State& state, const Target& target, const Vertex& a);
// One of the three by its vertex count: 1 a point, 2 a line, 3 a triangle (v holds that many).
void DrawPrimitive(const State& state, const Target& target, uint32_t vertices, const Vertex* v);

// Whether every pixel that a triangle of one diffuse and one specular colour, drawn with this state and
// texture, covers gets a value that does not depend on what the pixel held: no blend reads it and every
// sample passes the alpha test. What such a triangle covers hides everything drawn under it before.
bool HidesWhatIsUnder(const State& state, const Texture* texture, uint32_t diffuse, uint32_t specular);

// The display layer's one saturating conversion of a number to an integer: the nearest integer (halves away
// from zero, like llround, without the library call) within [-limit, limit]; NaN gives 0.
inline int64_t ClampToI64(double v, double limit) {
  if (!(v == v)) return 0;
  if (v > limit) v = limit;
  if (v < -limit) v = -limit;
  return v >= 0 ? static_cast<int64_t>(v + 0.5) : -static_cast<int64_t>(0.5 - v);
}

// The blend of one channel, shared by every path: min(255, round((s * fs + d * fd) / 255)).
inline uint32_t BlendChannel(uint32_t s, uint32_t fs, uint32_t d, uint32_t fd) {
  const uint32_t v = (s * fs + d * fd + 127) / 255;
  return v > 255 ? 255 : v;
}

}  // namespace pdx::raster
