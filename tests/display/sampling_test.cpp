// The rasteriser checked against itself: the fast samplers of 32-bit textures against the per-texel codec
// path on the same texels, and drawing through a limit (and a mask of tiles) against drawing everything, on random
// primitives, states and textures. Both must agree pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/pixelformat.h"
#include "platform/display/rasteriser.h"
#include "tests/display/rastercanvas.h"
#include "tests/support/testrandom.h"

namespace {

using namespace pdx;

using Random = testsupport::TestRandom;

// Pixels of one image in some format, with the codec that reads them.
struct Image {
  int width = 0, height = 0;
  PixelFormat format;
  std::vector<uint8_t> bits;
  // Bytes from one row to the next. The constructor adds no padding, so it is exactly the width
  // times the bytes of a pixel.
  int32_t pitch = 0;

  Image(int w, int h, const PixelFormat& f) : width(w), height(h), format(f) {
    pitch = w * static_cast<int32_t>(BytesPerPixel(f));
    bits.assign(static_cast<size_t>(pitch) * h, 0);
  }
  // Packs the colour through the codec of the image's own format, so one ARGB value can be stored
  // in images of different layouts. There is no bounds check: x and y must lie inside the image.
  void Set(int x, int y, uint32_t argb) {
    const PixelCodec c(format);
    c.Write(bits.data() + static_cast<ptrdiff_t>(y) * pitch + x * static_cast<int>(c.bytes), c.Pack(argb));
  }
  // The level borrows `bits`, so the image has to outlive it and must not resize its storage while
  // the level is in use.
  raster::Level AsLevel() const {
    raster::Level l;
    l.bits = bits.data();
    l.pitch = pitch;
    l.width = width;
    l.height = height;
    l.codec = PixelCodec(format);
    return l;
  }
};

// 32 bits with the blue and red channels swapped: no fast path knows it, so it is read texel by texel.
PixelFormat SwappedFormat(bool alpha) {
  // Only the red and blue masks change places. Size and alpha stay those of the ordinary format,
  // so both formats can carry the same texels.
  PixelFormat f = MakeFormat(alpha ? FormatKind::A8R8G8B8 : FormatKind::X8R8G8B8);
  f.rMask = 0xFF;
  f.bMask = 0xFF0000;
  return f;
}

// Alpha 0 and 255 are picked on purpose, far more often than once in 256, because fully clear and
// fully opaque texels are the edge cases of blending and alpha testing. Without `alpha` each texel
// is opaque.
uint32_t RandomTexel(Random& r, bool alpha) {
  uint32_t a = 255;
  if (alpha) {
    const int k = r.Int(0, 3);
    a = k == 0 ? 0 : (k == 1 ? 255 : static_cast<uint32_t>(r.Int(1, 254)));
  }
  return (a << 24) | (r.Next() & 0xFFFFFF);
}

// A texture of `levels` levels, each a random image, in `format`; the same texels in a second format.
struct TexturePair {
  // The images own the texels and the textures' levels point into them. A copy of the pair would
  // still point into the images of the pair it was copied from.
  std::vector<Image> fast, slow;
  raster::Texture fastTexture, slowTexture;
};

// Each level halves both sides, but never below 1: 64x32 with four levels gives 64x32, 32x16, 16x8
// and 8x4, while 8x8 with five ends in two levels of 1x1. `levels` alone therefore ends the loop.
TexturePair MakeTextures(Random& r, int w, int h, int levels, bool alpha, const PixelFormat& fastFormat,
                         const PixelFormat& slowFormat) {
  TexturePair p;
  for (int i = 0; i < levels && w >= 1 && h >= 1; ++i, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
    Image f(w, h, fastFormat), s(w, h, slowFormat);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = RandomTexel(r, alpha);
        f.Set(x, y, c);
        s.Set(x, y, c);
        // What an X8R8G8B8 texel holds in its unused byte must not matter.
        if (PixelCodec(fastFormat).kind == FormatKind::X8R8G8B8)
          f.bits[static_cast<size_t>(y) * f.pitch + x * 4 + 3] = static_cast<uint8_t>(r.Next());
      }
    p.fast.push_back(std::move(f));
    p.slow.push_back(std::move(s));
  }
  // Pointers are taken only once both vectors have stopped growing, since growth may relocate the
  // images.
  for (size_t i = 0; i < p.fast.size(); ++i) {
    p.fastTexture.levels[i] = p.fast[i].AsLevel();
    p.slowTexture.levels[i] = p.slow[i].AsLevel();
  }
  p.fastTexture.count = p.slowTexture.count = static_cast<int>(p.fast.size());
  return p;
}

// `kind` doubles as the vertex count handed to the rasteriser. All three vertices are filled in
// any case, and a point or line leaves the rest uncounted.
struct Primitive {
  int kind = 3;  // 1 point, 2 line, 3 triangle
  raster::Vertex v[3];
};

// Fills in blending, alpha test, shading, filters, addressing and stage operations. Scissor,
// depth, texture, limit and mask are left to the callers.
void RandomState(Random& r, raster::State& st) {
  st.blend = r.Chance(85);
  // Modes 0 and 2 both give ordinary alpha blending, mode 1 is additive, and mode 3 multiplies
  // source and destination colours, replacing the destination factor set for it just before.
  const int mode = r.Int(0, 3);
  st.srcBlend = mode == 3 ? D3DBLEND_DESTCOLOR : D3DBLEND_SRCALPHA;
  st.destBlend = mode == 0 ? D3DBLEND_INVSRCALPHA : (mode == 1 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
  if (mode == 3) st.destBlend = D3DBLEND_SRCCOLOR;
  st.alphaTest = r.Chance(60);
  // With a reference of 1, GREATEREQUAL drops only pixels of alpha 0, while GREATER drops alpha 1
  // as well.
  st.alphaRef = r.Chance(70) ? 1 : static_cast<uint32_t>(r.Int(0, 200));
  st.alphaFunc = r.Chance(80) ? D3DCMP_GREATEREQUAL : D3DCMP_GREATER;
  st.gouraud = r.Chance(50);
  st.specular = r.Chance(15);
  const uint32_t filters[2] = {D3DTFG_POINT, D3DTFG_LINEAR};
  st.magFilter = filters[r.Int(0, 1)];
  // Minifying follows magnifying, so a primitive is filtered the same way whichever of the two
  // applies to it.
  st.minFilter = st.magFilter == D3DTFG_LINEAR ? D3DTFN_LINEAR : D3DTFN_POINT;
  st.mipFilter = r.Chance(30) ? D3DTFP_LINEAR : (r.Chance(30) ? D3DTFP_POINT : D3DTFP_NONE);
  const uint32_t address[3] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP};
  st.addressU = address[r.Int(0, 2)];
  st.addressV = address[r.Int(0, 2)];
  if (r.Chance(20)) {  // a stage that is not a plain texture times diffuse
    st.colorOp = D3DTOP_ADD;
    st.alphaOp = D3DTOP_MODULATE;
    st.alphaArg2 = D3DTA_DIFFUSE;
  } else {
    st.colorOp = D3DTOP_MODULATE;
    st.alphaOp = r.Chance(50) ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
  }
}

// Positions reach 30% past each edge, so on a width of 96 x runs from -28.8 to 124.8 and many
// primitives need clipping. Texture coordinates leave 0 to 1 to exercise the address modes.
raster::Vertex RandomVertex(Random& r, int w, int h, bool perspective, bool flatWhite, float uScale) {
  raster::Vertex v;
  v.x = r.Float(-0.3f * w, 1.3f * w);
  v.y = r.Float(-0.3f * h, 1.3f * h);
  v.z = r.Float(0, 1);
  v.rhw = perspective ? r.Float(0.2f, 2.0f) : 1.0f;
  v.u = r.Float(-0.5f, 1.5f) * uScale;
  v.v = r.Float(-0.5f, 1.5f) * uScale;
  v.diffuse = flatWhite ? 0xFFFFFFFF : ((static_cast<uint32_t>(r.Int(0, 255)) << 24) | (r.Next() & 0xFFFFFF));
  v.specular = r.Next() & 0x3F3F3F;
  return v;
}

// One scene: primitives, each drawn with its own state.
struct Scene {
  // The three vectors run in parallel: entry i of each describes the same primitive.
  std::vector<raster::State> states;
  std::vector<Primitive> prims;
  std::vector<bool> textured;
};

Scene RandomScene(Random& r, int w, int h, int count) {
  Scene s;
  for (int i = 0; i < count; ++i) {
    raster::State st;
    RandomState(r, st);
    // The left edge is at most a third of the width and the right at least half, so the scissor is
    // never empty, though it may reach 4 pixels outside the target.
    st.scissor = Rect{r.Int(-4, w / 3), r.Int(-4, h / 3), r.Int(w / 2, w + 4), r.Int(h / 2, h + 4)};
    Primitive p;
    const int k = r.Int(0, 19);
    p.kind = k == 0 ? 1 : (k < 4 ? 2 : 3);
    const bool perspective = r.Chance(30);
    const bool flatWhite = r.Chance(50);
    // Quads at 1:1 and near it as well as anything, so that every sampler runs.
    const float uScale = r.Chance(30) ? 0.25f : 1.0f;
    const raster::Vertex a = RandomVertex(r, w, h, perspective, flatWhite, uScale);
    p.v[0] = a;
    for (int j = 1; j < 3; ++j) p.v[j] = RandomVertex(r, w, h, perspective, flatWhite, uScale);
    if (flatWhite && r.Chance(50)) {
      // An axis-aligned right triangle with texels one to a pixel: the copying paths.
      const float left = std::floor(a.x), top = std::floor(a.y), side = r.Float(4, 60);
      // Coordinates advance by 1/64 a pixel: one texel on a side of 64 texels, half a texel on a
      // side of 32.
      const float ts = side / 64.0f;
      p.v[0].x = left;
      p.v[0].y = top;
      p.v[1] = p.v[0];
      p.v[1].x = left + side;
      p.v[2] = p.v[0];
      p.v[2].y = top + side;
      p.v[0].u = p.v[0].v = 0;
      p.v[1].u = ts;
      p.v[1].v = 0;
      p.v[2].u = 0;
      p.v[2].v = ts;
      // The random vertex may have had a perspective weight, which would bend the even texel
      // steps.
      p.v[0].rhw = p.v[1].rhw = p.v[2].rhw = 1;
    } else if (p.kind == 3 && !perspective && r.Chance(40)) {
      // An upright sprite's triangle at any place and scale, mirrored or not: spans along the rows.
      const float left = a.x, top = a.y, width = r.Float(3, 90), height = r.Float(3, 60);
      const float u0 = r.Float(-0.3f, 0.6f), v0 = r.Float(-0.3f, 0.6f);
      const float du = r.Float(-1.6f, 1.6f), dv = r.Float(-1.2f, 1.2f);
      // Copying the first vertex gives all three one depth and colour; then u changes only with x
      // and v only with y. A negative `du` or `dv` mirrors the picture.
      for (int j = 0; j < 3; ++j) p.v[j] = a;
      p.v[1].x = left + width;
      p.v[2].y = top + height;
      p.v[0].u = p.v[2].u = u0;
      p.v[1].u = u0 + du;
      p.v[0].v = p.v[1].v = v0;
      p.v[2].v = v0 + dv;
      // Moving vertex 0 to the opposite corner, with its coordinates, keeps the diagonal between
      // vertices 1 and 2 and the same mapping of texels.
      if (r.Chance(50)) {
        // The other half of the quad.
        p.v[0].x = left + width;
        p.v[0].y = top + height;
        p.v[0].u = u0 + du;
        p.v[0].v = v0 + dv;
      }
    }
    if (p.kind == 1) p.v[0].diffuse |= 0xFF000000u;
    s.states.push_back(st);
    s.prims.push_back(p);
    s.textured.push_back(r.Chance(85));
  }
  return s;
}

// Works on a copy of each state, so one scene can be replayed with another texture, target, limit
// or mask. The scissor stays in force beside the limit.
void Draw(const Scene& s, const raster::Texture* texture, raster::Target& tg, const Rect* limit,
          const raster::TileMask* mask = nullptr) {
  for (size_t i = 0; i < s.prims.size(); ++i) {
    raster::State st = s.states[i];
    st.texture = s.textured[i] ? texture : nullptr;
    if (limit) st.limit = *limit;
    st.mask = mask;
    const Primitive& p = s.prims[i];
    raster::DrawPrimitive(st, tg, static_cast<uint32_t>(p.kind), p.v);
  }
}

// The same size, format and seed give the same starting pixels and depths, which the comparisons
// rely on. An X8R8G8B8 canvas starts with its unused byte at 0xFF.
struct Canvas : pdxtest::RasterCanvas {
  Canvas(int w, int h, FormatKind k, uint32_t seed) : RasterCanvas(w, h, k) {
    Random r{seed};
    for (uint32_t& p : pixels) p = r.Next() | (k == FormatKind::X8R8G8B8 ? 0xFF000000u : (r.Next() << 24));
    for (float& v : z) v = r.Float(0, 1);
  }
};

struct SamplerCase {
  const char* name;
  bool alpha;
  int levels;
};

TEST(Sampling, FastSamplersGiveTheCodecPathsPixels) {
  const SamplerCase cases[] = {{"x8", false, 1}, {"x8_mips", false, 5}, {"a8", true, 1}, {"a8_mips", true, 5}};
  for (const SamplerCase& c : cases) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      Random r{seed * 7919u};
      const int tw = 1 << r.Int(3, 6), th = 1 << r.Int(3, 6);
      const PixelFormat fast = MakeFormat(c.alpha ? FormatKind::A8R8G8B8 : FormatKind::X8R8G8B8);
      TexturePair textures = MakeTextures(r, tw, th, c.levels, c.alpha, fast, SwappedFormat(c.alpha));
      // If the swapped format were recognised as a known kind, the test might compare a fast path
      // with itself.
      ASSERT_EQ(textures.slowTexture.levels[0].codec.kind, FormatKind::Generic);
      const Scene scene = RandomScene(r, 96, 72, 40);
      Canvas a(96, 72, FormatKind::X8R8G8B8, seed), b(96, 72, FormatKind::X8R8G8B8, seed);
      raster::Target ta = a.AsTarget(false), tb = b.AsTarget(false);
      Draw(scene, &textures.fastTexture, ta, nullptr);
      Draw(scene, &textures.slowTexture, tb, nullptr);
      for (size_t i = 0; i < a.pixels.size(); ++i)
        ASSERT_EQ(a.pixels[i], b.pixels[i]) << "pixel " << i % 96 << "," << i / 96;
    }
  }
}

// One unrestricted draw gives the expected picture; each of four restricted draws must then match
// it inside the limit and mask and leave the starting contents elsewhere.
TEST(Sampling, DrawingThroughALimitWritesTheFullDrawsPixelsThereAndNothingElse) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random r{seed * 104729u};
    const bool alpha = r.Chance(60);
    const PixelFormat format = r.Chance(20) ? SwappedFormat(alpha)
                                            : MakeFormat(alpha ? FormatKind::A8R8G8B8 : FormatKind::X8R8G8B8);
    TexturePair textures = MakeTextures(r, 64, 32, r.Chance(40) ? 4 : 1, alpha, format, format);
    // Wide enough that spans pass the 256-pixel chunks and the limit cuts them.
    const int w = r.Chance(50) ? 600 : 90, h = 64;
    const FormatKind kind = r.Chance(50) ? FormatKind::X8R8G8B8 : FormatKind::A8R8G8B8;
    const bool depth = r.Chance(25);
    Scene scene = RandomScene(r, w, h, 30);
    for (raster::State& st : scene.states) {
      st.zEnable = depth && r.Chance(70);
      st.zWrite = r.Chance(70);
    }
    Canvas full(w, h, kind, seed), part(w, h, kind, seed);
    const Canvas before(w, h, kind, seed);
    raster::Target tf = full.AsTarget(depth), tp = part.AsTarget(depth);
    Draw(scene, &textures.fastTexture, tf, nullptr);
    for (int i = 0; i < 4; ++i) {
      // The limit may overhang the target or miss it: left -10 with width 1 ends at -9, and then
      // no pixel may change.
      const int l = r.Int(-10, w - 1), t = r.Int(-10, h - 1);
      const Rect limit{l, t, l + r.Int(1, w), t + r.Int(1, h)};
      // Every other time, only some 8-pixel tiles inside the limit as well.
      raster::TileMask mask;
      mask.shift = 3;
      // Rounded up so that a partial tile counts: a width of 90 gives 12 columns, the last
      // covering only pixels 88 and 89.
      mask.cols = (w + 7) / 8;
      mask.rows = (h + 7) / 8;
      std::vector<uint8_t> tiles(static_cast<size_t>(mask.cols) * mask.rows), rowAny(static_cast<size_t>(mask.rows));
      for (size_t k = 0; k < tiles.size(); ++k) tiles[k] = r.Chance(40);
      for (int row = 0; row < mask.rows; ++row)
        for (int col = 0; col < mask.cols; ++col) rowAny[static_cast<size_t>(row)] |= tiles[static_cast<size_t>(row) * mask.cols + col];
      mask.tiles = tiles.data();
      mask.rowAny = rowAny.data();
      // Rounds 0 and 2 use the limit alone, round 1 adds the mask as tile bytes, and round 3 adds
      // it with runs too.
      const bool masked = i % 2 == 1;
      // The same tiles listed as runs too, the other time.
      std::vector<uint32_t> runs, runStart;
      if (i == 3) {
        pdxtest::ListTileRuns(mask, tiles, runs, runStart);
        mask.runs = runs.data();
        mask.runStart = runStart.data();
      }
      // Blending and depth tests read what is already there, so each round must start from the
      // original contents. Copying in place keeps the pointers held by `tp` valid.
      std::copy(before.pixels.begin(), before.pixels.end(), part.pixels.begin());
      std::copy(before.z.begin(), before.z.end(), part.z.begin());
      Draw(scene, &textures.fastTexture, tp, &limit, masked ? &mask : nullptr);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t at = static_cast<size_t>(y) * w + x;
          // Right and bottom edges are exclusive, and x / 8 matches the mask's shift of 3: pixel
          // 17 belongs to tile 2.
          const bool inside = x >= limit.left && x < limit.right && y >= limit.top && y < limit.bottom &&
                              (!masked || tiles[static_cast<size_t>(y / 8) * mask.cols + x / 8]);
          ASSERT_EQ(part.pixels[at], inside ? full.pixels[at] : before.pixels[at])
              << "pixel " << x << "," << y << (inside ? " inside" : " outside");
          if (depth) {
            ASSERT_EQ(part.z[at], inside ? full.z[at] : before.z[at]) << "depth " << x << "," << y;
          }
        }
    }
  }
}

}  // namespace
