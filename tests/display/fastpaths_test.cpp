// The rasteriser's fast paths held to the oracle (tests/display/reference): random spans, blend factors,
// alphas, tints and texture coordinates drawn by both into the same pixels must leave the same bytes,
// the target's unused alpha byte and the depth buffer included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/pixelformat.h"
#include "platform/display/rasteriser.h"
#include "tests/display/reference/rasteriser_reference.h"
#include "tests/display/rastercanvas.h"
#include "tests/support/testrandom.h"

namespace {

using namespace pdx;
using Random = testsupport::TestRandom;

// A texture's levels as 32-bit words (A8R8G8B8 or X8R8G8B8), alphas in runs of clear, opaque and
// partial texels as sprites have them, so that whole lane groups of each kind and mixed ones occur; now
// and then a soft disc in a clear square, as particles have. Mostly the fast texture knows its alpha
// spans, the oracle never.
struct Tex {
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<std::vector<uint16_t>> spans;
  raster::Texture fast, oracle;
};

std::unique_ptr<Tex> MakeTexture(Random& r) {
  auto t = std::make_unique<Tex>();
  const int sizes[] = {1, 2, 3, 8, 16, 33, 64, 128};
  int w = sizes[r.Int(0, 7)], h = sizes[r.Int(0, 7)];
  const PixelCodec codec(MakeFormat(r.Chance(25) ? FormatKind::X8R8G8B8 : FormatKind::A8R8G8B8));
  const int count = r.Chance(25) ? r.Int(2, 4) : 1;
  const bool uniform = r.Chance(8);
  const bool disc = !uniform && r.Chance(30);
  const bool spans = r.Chance(80);
  const uint32_t one = r.Next() | (static_cast<uint32_t>(r.Int(0, 255)) << 24);
  t->pixels.reserve(static_cast<size_t>(count));
  t->spans.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    int kind = 0, left = 0;
    for (size_t k = 0; k < px.size(); ++k) {
      if (left-- <= 0) {
        kind = r.Int(0, 3);  // clear, opaque, partial, anything
        left = r.Int(0, 12);
      }
      uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? static_cast<uint32_t>(r.Int(1, 254)) : r.Next() & 255;
      if (disc) {
        // Alpha falling off from the middle to nothing at the radius and past it.
        const double dx = (static_cast<double>(k % static_cast<size_t>(w)) + 0.5) / w - 0.5;
        const double dy = (static_cast<double>(k / static_cast<size_t>(w)) + 0.5) / h - 0.5;
        const double f = std::max(0.0, 1.0 - 2.2 * std::sqrt(dx * dx + dy * dy));
        a = static_cast<uint32_t>(255.0 * f * f + 0.5);
      }
      // Clear texels keep a colour: a blend that ignores it must not show it.
      px[k] = uniform ? one : (a << 24) | (r.Next() & 0xFFFFFF);
    }
    t->pixels.push_back(std::move(px));
    for (raster::Texture* x : {&t->fast, &t->oracle}) {
      raster::Level& l = x->levels[i];
      l.bits = reinterpret_cast<const uint8_t*>(t->pixels.back().data());
      l.pitch = w * 4;
      l.width = w;
      l.height = h;
      l.codec = codec;
    }
    t->spans.emplace_back(static_cast<size_t>(raster::kAlphaSpanWords) * h);
    EXPECT_TRUE(raster::FindAlphaSpans(t->fast.levels[i], t->spans.back().data()));
    if (spans) t->fast.levels[i].alphaSpans = t->spans.back().data();
  }
  t->fast.count = t->oracle.count = count;
  raster::MarkUniform(t->fast);
  raster::reference::MarkUniform(t->oracle);
  return t;
}

// An upright quad's corners from (x0, y0) to (x1, y1), clockwise from the top left, with texture corners
// (u0, v0) and (u1, v1) and one diffuse colour.
std::array<raster::Vertex, 4> UprightQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                                          float v1, uint32_t diffuse) {
  std::array<raster::Vertex, 4> q;
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int j = 0; j < 4; ++j) {
    q[j].x = xs[j];
    q[j].y = ys[j];
    q[j].u = us[j];
    q[j].v = vs[j];
    q[j].diffuse = diffuse;
  }
  return q;
}

void RandomState(Random& r, raster::State& st, int w, int h) {
  st.scissor = r.Chance(70) ? Rect{0, 0, w, h} : Rect{r.Int(-4, w / 3), r.Int(-4, h / 3), r.Int(w / 2, w + 4), r.Int(h / 2, h + 4)};
  st.blend = r.Chance(85);
  const uint32_t factors[] = {D3DBLEND_ZERO,         D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,  D3DBLEND_INVSRCCOLOR,
                              D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA,  D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA,
                              D3DBLEND_DESTCOLOR,    D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT};
  const int mode = r.Int(0, 9);
  if (mode < 5) {  // the usual blend
    st.srcBlend = D3DBLEND_SRCALPHA;
    st.destBlend = D3DBLEND_INVSRCALPHA;
  } else if (mode < 8) {  // additive
    st.srcBlend = D3DBLEND_SRCALPHA;
    st.destBlend = D3DBLEND_ONE;
  } else {
    st.srcBlend = factors[r.Int(0, 10)];
    st.destBlend = factors[r.Int(0, 10)];
  }
  st.alphaTest = r.Chance(60);
  st.alphaRef = r.Chance(70) ? 1 : static_cast<uint32_t>(r.Int(0, 255));
  const uint32_t funcs[] = {D3DCMP_GREATEREQUAL, D3DCMP_GREATER, D3DCMP_ALWAYS, D3DCMP_LESS, D3DCMP_EQUAL};
  st.alphaFunc = r.Chance(70) ? D3DCMP_GREATEREQUAL : funcs[r.Int(0, 4)];
  st.gouraud = r.Chance(70);
  st.specular = r.Chance(10);
  st.textureFactor = r.Next() | (static_cast<uint32_t>(r.Int(0, 255)) << 24);
  const bool linear = r.Chance(75);
  st.magFilter = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
  st.minFilter = r.Chance(90) == linear ? D3DTFN_LINEAR : D3DTFN_POINT;
  st.mipFilter = r.Chance(60) ? D3DTFP_NONE : (r.Chance(50) ? D3DTFP_LINEAR : D3DTFP_POINT);
  const uint32_t address[3] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR};
  st.addressU = address[r.Chance(60) ? 0 : r.Int(1, 2)];
  st.addressV = address[r.Chance(60) ? 0 : r.Int(1, 2)];
  const int stage = r.Int(0, 9);
  st.colorOp = D3DTOP_MODULATE;
  st.alphaOp = D3DTOP_MODULATE;
  if (stage == 0) {
    st.colorOp = D3DTOP_SELECTARG1;
    st.alphaOp = D3DTOP_SELECTARG1;
  } else if (stage == 1) {
    st.colorOp = D3DTOP_ADD;
    st.alphaArg2 = D3DTA_TFACTOR;
  } else if (stage == 2) {
    st.colorOp = D3DTOP_MODULATE2X;
    st.colorArg2 = D3DTA_TFACTOR | D3DTA_COMPLEMENT;
  }
}

// A quad's two triangles, the way the display code sends sprites: upright at whole, half or fractional
// pixels, 1:1, scaled or mirrored, or turned; its texture coordinates cover [u0, u1] x [v0, v1].
// texW x texH is the size of the texture's first level (128 x 128 for none).
void AddQuad(Random& r, std::vector<raster::Vertex>& out, int w, int h, uint32_t diffuse, bool gouraud, int texW,
             int texH) {
  const int shape = r.Int(0, 3);
  const float cx = r.Float(-0.2f * w, 1.2f * w), cy = r.Float(-0.2f * h, 1.2f * h);
  float sx = r.Float(1, 150), sy = r.Float(1, 90);
  if (shape == 0) {  // whole pixels, texels one to a pixel for a texture of 128 x 128
    sx = std::floor(sx);
    sy = std::floor(sy);
  }
  const float angle = shape == 3 ? r.Float(0, 6.283f) : 0;
  const float c = std::cos(angle), s = std::sin(angle);
  float u0 = 0, v0 = 0, u1 = sx / 128.0f, v1 = sy / 128.0f;
  if (shape == 2) {
    u0 = r.Float(-0.3f, 0.5f);
    v0 = r.Float(-0.3f, 0.5f);
    u1 = u0 + r.Float(-1.5f, 1.5f);
    v1 = v0 + r.Float(-1.5f, 1.5f);
  }
  float x0 = shape == 0 ? std::floor(cx) : cx, y0 = shape == 0 ? std::floor(cy) : cy;
  // Upright corners half a pixel before a whole one, as the display code's projection puts sprites, one
  // texel a pixel: the texels then fall on pixel centres along that axis, each sample's weight there 0.
  // Mostly within the texture, whose rows are then read 1:1.
  const bool alignX = shape <= 1 && r.Chance(50), alignY = shape <= 1 && r.Chance(alignX ? 85 : 40);
  if (alignX) {
    x0 = std::floor(cx) - 0.5f;
    sx = r.Chance(75) ? std::min(std::floor(sx), static_cast<float>(texW)) : std::floor(sx);
    u1 = sx / static_cast<float>(texW);
  }
  if (alignY) {
    y0 = std::floor(cy) - 0.5f;
    sy = r.Chance(75) ? std::min(std::floor(sy), static_cast<float>(texH)) : std::floor(sy);
    v1 = sy / static_cast<float>(texH);
  }
  auto corner = [&](float dx, float dy, float u, float v) {
    raster::Vertex p;
    p.x = x0 + dx * c - dy * s;
    p.y = y0 + dx * s + dy * c;
    p.z = r.Float(0, 1);
    p.u = u;
    p.v = v;
    p.diffuse = gouraud ? (r.Next() | (static_cast<uint32_t>(r.Int(0, 255)) << 24)) : diffuse;
    p.specular = r.Chance(80) ? 0 : r.Next() & 0x3F3F3F;
    return p;
  };
  const raster::Vertex q[4] = {corner(0, 0, u0, v0), corner(sx, 0, u1, v0), corner(sx, sy, u1, v1),
                               corner(0, sy, u0, v1)};
  for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(q[i]);
}

struct Draw {
  raster::State st;
  uint32_t kind = 3;  // vertices a primitive
  std::vector<raster::Vertex> v;
  int texture = -1;
};

std::vector<Draw> RandomScene(Random& r, int w, int h, int count, const std::vector<std::unique_ptr<Tex>>& textures) {
  std::vector<Draw> scene;
  for (int i = 0; i < count; ++i) {
    Draw d;
    RandomState(r, d.st, w, h);
    d.texture = r.Chance(85) ? r.Int(0, static_cast<int>(textures.size()) - 1) : -1;
    const int texW = d.texture < 0 ? 128 : textures[d.texture]->fast.levels[0].width;
    const int texH = d.texture < 0 ? 128 : textures[d.texture]->fast.levels[0].height;
    const uint32_t tints[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF808080u, 0xC0A0FF30u, 0x00FFFFFFu};
    const uint32_t diffuse = r.Chance(60) ? tints[r.Int(0, 4)] : r.Next() | (r.Next() << 24);
    if (d.texture >= 0 && r.Chance(10)) {
      // A picture drawn as it is, as a screen draws its background or a lamp's light over it: one texel a
      // pixel, whole, untinted; over a mask of tiles its rows are read a tile's piece at a time.
      d.st.blend = r.Chance(80);
      d.st.srcBlend = D3DBLEND_SRCALPHA;
      d.st.destBlend = D3DBLEND_INVSRCALPHA;
      d.st.colorOp = d.st.alphaOp = D3DTOP_MODULATE;
      d.st.colorArg1 = d.st.alphaArg1 = D3DTA_TEXTURE;
      d.st.colorArg2 = d.st.alphaArg2 = D3DTA_DIFFUSE;
      d.st.magFilter = D3DTFG_LINEAR;
      d.st.minFilter = D3DTFN_LINEAR;
      d.st.mipFilter = D3DTFP_NONE;
      d.st.addressU = d.st.addressV = D3DTADDRESS_CLAMP;
      const float x0 = std::floor(r.Float(-0.2f * w, 0.9f * w)) - 0.5f, y0 = std::floor(r.Float(-0.2f * h, 0.9f * h)) - 0.5f;
      const float x1 = x0 + static_cast<float>(texW), y1 = y0 + static_cast<float>(texH);
      const std::array<raster::Vertex, 4> q = UprightQuad(x0, y0, x1, y1, 0, 0, 1, 1, 0xFFFFFFFFu);
      for (int j : {0, 1, 2, 0, 2, 3}) d.v.push_back(q[j]);
      scene.push_back(std::move(d));
      continue;
    }
    const int shape = r.Int(0, 9);
    if (shape < 6) {
      for (int k = r.Int(1, 3); k > 0; --k) AddQuad(r, d.v, w, h, diffuse, !d.st.gouraud ? false : r.Chance(25), texW, texH);
    } else if (shape < 8) {  // lines, mostly horizontal as text spans are
      d.kind = 2;
      for (int k = r.Int(1, 20); k > 0; --k) {
        raster::Vertex a, b;
        a.x = r.Float(-10, w + 10);
        a.y = r.Chance(70) ? std::floor(r.Float(-2, h + 2)) : r.Float(-2, h + 2);
        b.x = a.x + r.Float(-300, 300);
        b.y = r.Chance(70) ? a.y : a.y + r.Float(-40, 40);
        a.diffuse = diffuse;
        b.diffuse = r.Chance(70) ? diffuse : r.Next();
        a.u = r.Float(0, 1);
        b.u = r.Float(0, 1);
        d.v.push_back(a);
        d.v.push_back(b);
      }
    } else if (shape < 9) {
      // Particles: small quads of a tinted texture at fractional pixels, additive or under the usual
      // blend, mostly clamped, now and then a part of the texture or a size past the short spans'.
      d.st.srcBlend = D3DBLEND_SRCALPHA;
      d.st.destBlend = r.Chance(60) ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;
      if (r.Chance(80)) d.st.addressU = d.st.addressV = D3DTADDRESS_CLAMP;
      for (int k = r.Int(1, 40); k > 0; --k) {
        // Now and then a large one, a glow magnified over spans longer than a chunk.
        const float x = r.Float(-8, w), y = r.Float(-8, h);
        const float side = r.Chance(80) ? r.Float(0.5f, 12) : r.Chance(60) ? r.Float(12, 24) : r.Float(24, 300);
        const uint32_t tint = r.Next() | (static_cast<uint32_t>(r.Int(0, 255)) << 24);
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        if (r.Chance(30)) {
          u0 = r.Float(-0.5f, 1);
          v0 = r.Float(-0.5f, 1);
          u1 = u0 + r.Float(-1, 1.5f);
          v1 = v0 + r.Float(-1, 1.5f);
        }
        const std::array<raster::Vertex, 4> q = UprightQuad(x, y, x + side, y + side, u0, v0, u1, v1, tint);
        for (int j : {0, 1, 2, 0, 2, 3}) d.v.push_back(q[j]);
      }
    } else {  // any triangle, perspective or not
      const bool perspective = r.Chance(40);
      for (int j = 0; j < 3; ++j) {
        raster::Vertex p;
        p.x = r.Float(-0.3f * w, 1.3f * w);
        p.y = r.Float(-0.3f * h, 1.3f * h);
        p.z = r.Float(0, 1);
        p.rhw = perspective ? r.Float(0.2f, 2.0f) : 1.0f;
        p.u = r.Float(-1.5f, 2.5f);
        p.v = r.Float(-1.5f, 2.5f);
        p.diffuse = r.Chance(50) ? diffuse : r.Next() | (r.Next() << 24);
        p.specular = r.Next() & 0x3F3F3F;
        d.v.push_back(p);
      }
    }
    scene.push_back(std::move(d));
  }
  return scene;
}

// A target of 32-bit pixels with its depth; an X8R8G8B8 one holds anything in its unused byte.
struct Canvas : pdxtest::RasterCanvas {
  Canvas(int w, int h, FormatKind k, Random& r) : RasterCanvas(w, h, k) {
    for (uint32_t& p : pixels) p = r.Next() | (r.Next() << 24);
    for (float& v : z) v = r.Float(0, 1);
  }
};

TEST(FastPaths, RandomScenesDrawTheOraclesBytes) {
  int changed = 0;
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random r{seed * 2654435761u};
    std::vector<std::unique_ptr<Tex>> textures;
    for (int i = 0; i < 3; ++i) textures.push_back(MakeTexture(r));
    // Wide enough for spans longer than a chunk of 256 pixels.
    const int w = r.Chance(50) ? r.Int(260, 620) : r.Int(8, 120), h = r.Int(8, 70);
    const FormatKind kind = r.Chance(50) ? FormatKind::X8R8G8B8 : FormatKind::A8R8G8B8;
    const bool depth = r.Chance(15);
    const std::vector<Draw> scene = RandomScene(r, w, h, 24, textures);
    Random fill{seed};
    Canvas fast(w, h, kind, fill);
    const Canvas start = fast;
    Canvas oracle = start;
    // Half the time through a limit and a mask of tiles, as the frame cache draws.
    Rect limit{-raster::State::kUnlimited, -raster::State::kUnlimited, raster::State::kUnlimited, raster::State::kUnlimited};
    raster::TileMask mask;
    std::vector<uint8_t> tiles, rowAny;
    std::vector<uint32_t> runs, runStart;
    const bool masked = r.Chance(50);
    if (masked) {
      const int l = r.Int(-10, w - 1), t = r.Int(-10, h - 1);
      limit = Rect{l, t, l + r.Int(1, w + 10), t + r.Int(1, h + 10)};
      mask.shift = r.Chance(50) ? 3 : 4;
      mask.cols = (w + (1 << mask.shift) - 1) >> mask.shift;
      mask.rows = (h + (1 << mask.shift) - 1) >> mask.shift;
      tiles.resize(static_cast<size_t>(mask.cols) * mask.rows);
      rowAny.assign(static_cast<size_t>(mask.rows), 0);
      const int share = r.Int(20, 100);
      for (size_t k = 0; k < tiles.size(); ++k) tiles[k] = r.Chance(share);
      for (size_t k = 0; k < tiles.size(); ++k) rowAny[k / static_cast<size_t>(mask.cols)] |= tiles[k];
      pdxtest::ListTileRuns(mask, tiles, runs, runStart);
      mask.tiles = tiles.data();
      mask.rowAny = rowAny.data();
      if (r.Chance(70)) {
        mask.runs = runs.data();
        mask.runStart = runStart.data();
      }
    }
    raster::Target tf = fast.AsTarget(depth), to = oracle.AsTarget(depth);
    for (const Draw& d : scene) {
      raster::State sf = d.st, so = d.st;
      sf.texture = d.texture >= 0 ? &textures[static_cast<size_t>(d.texture)]->fast : nullptr;
      so.texture = d.texture >= 0 ? &textures[static_cast<size_t>(d.texture)]->oracle : nullptr;
      sf.zEnable = so.zEnable = depth;
      sf.zWrite = so.zWrite = depth;
      if (masked) {
        sf.limit = so.limit = limit;
        sf.mask = so.mask = &mask;
      }
      for (size_t i = 0; i + d.kind <= d.v.size(); i += d.kind) {
        raster::DrawPrimitive(sf, tf, d.kind, &d.v[i]);
        raster::reference::DrawPrimitive(so, to, d.kind, &d.v[i]);
      }
    }
    for (size_t i = 0; i < fast.pixels.size(); ++i) {
      ASSERT_EQ(fast.pixels[i], oracle.pixels[i])
          << "pixel " << i % static_cast<size_t>(w) << "," << i / static_cast<size_t>(w) << " of " << w << "x" << h
          << (kind == FormatKind::X8R8G8B8 ? " x8" : " a8") << (masked ? " masked" : "");
      if (depth) {
        ASSERT_EQ(fast.z[i], oracle.z[i]) << "depth " << i;
      }
    }
    changed += fast.pixels != start.pixels;
  }
  // The scenes draw something: the comparison is not of untouched canvases.
  EXPECT_GT(changed, 450);
}

// Each row's alpha spans against a plain reading of its texels: rows of random runs of clear, set and
// partly set texels, long and short, at every width around the eight texels read at once, in both
// 32-bit formats and in one read through its codec.
TEST(FastPaths, AlphaSpansHoldEachRowsTexelsWithAlphaAndItsWidestClearGap) {
  Random r{41};
  int gaps = 0;
  for (int round = 0; round < 400; ++round) {
    const int w = r.Chance(50) ? r.Int(1, 40) : r.Int(40, 300), h = r.Int(1, 4);
    const FormatKind kind = round % 10 == 0 ? FormatKind::X8R8G8B8 : FormatKind::A8R8G8B8;
    const bool narrow = round % 10 == 1;  // 16-bit texels, read through the codec
    std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
    for (size_t k = 0; k < argb.size();) {
      const int kind3 = r.Int(0, 2), run = r.Chance(30) ? r.Int(16, 60) : r.Int(1, 9);
      for (int i = 0; i < run && k < argb.size(); ++i, ++k)
        argb[k] = (kind3 == 0 ? 0u : kind3 == 1 ? 0xFF000000u : static_cast<uint32_t>(r.Int(1, 254)) << 24) |
                  (r.Next() & 0xFFFFFF);
    }
    std::vector<uint16_t> raw16;
    raster::Level l;
    l.width = w;
    l.height = h;
    if (narrow) {
      l.codec = PixelCodec(MakeFormat(FormatKind::A4R4G4B4));
      raw16.resize(argb.size());
      for (size_t k = 0; k < argb.size(); ++k) raw16[k] = static_cast<uint16_t>(l.codec.Pack(argb[k]));
      l.bits = reinterpret_cast<const uint8_t*>(raw16.data());
      l.pitch = w * 2;
    } else {
      l.codec = PixelCodec(MakeFormat(kind));
      l.bits = reinterpret_cast<const uint8_t*>(argb.data());
      l.pitch = w * 4;
    }
    std::vector<uint16_t> spans(static_cast<size_t>(raster::kAlphaSpanWords) * h, 0xBEEF);
    ASSERT_TRUE(raster::FindAlphaSpans(l, spans.data()));
    for (int y = 0; y < h; ++y) {
      auto seen = [&](int x) {
        if (kind == FormatKind::X8R8G8B8 && !narrow) return true;
        const uint32_t v = narrow ? l.codec.Unpack(raw16[static_cast<size_t>(y) * w + x])
                                  : argb[static_cast<size_t>(y) * w + x];
        return (v >> 24) != 0;
      };
      int first = 0, end = 0, gapFirst = 0, gapEnd = 0;
      while (first < w && !seen(first)) ++first;
      if (first < w) {
        end = w;
        while (!seen(end - 1)) --end;
        for (int x = first; x < end;) {
          int e = x;
          while (e < end && !seen(e)) ++e;
          if (e - x > gapEnd - gapFirst) {
            gapFirst = x;
            gapEnd = e;
          }
          x = e == x ? x + 1 : e;
        }
        if (gapEnd - gapFirst < raster::kLeastAlphaGap) gapFirst = gapEnd = 0;
      } else {
        first = 0;
      }
      const uint16_t* got = spans.data() + static_cast<ptrdiff_t>(raster::kAlphaSpanWords) * y;
      SCOPED_TRACE("round " + std::to_string(round) + " row " + std::to_string(y) + " of width " + std::to_string(w));
      EXPECT_EQ(got[0], first);
      EXPECT_EQ(got[1], end);
      EXPECT_EQ(got[2], gapFirst);
      EXPECT_EQ(got[3], gapEnd);
      gaps += gapEnd > gapFirst;
    }
  }
  EXPECT_GT(gaps, 100);
}

// A texture whose alpha lies only in some texels, drawn upright and magnified (a glow, a particle, a
// frame round a clear opening, a sprite in two parts) through every address mode, mirrored or not, at
// fractional places and over spans longer than a chunk: the pixels whose samples read only clear texels
// are left out, at the ends of a span and in a clear gap inside it, and the bytes must be the oracle's,
// where the address mode brings an edge's texels with alpha to the other edge too, and on an X8R8G8B8
// target whose unused byte holds anything.
TEST(FastPaths, ClearPartsOfSpansLeftOutDrawTheOraclesBytes) {
  constexpr int kSide = 40;
  struct Layout {
    const char* name;
    bool (*seen)(int x, int y);
  };
  const Layout layouts[] = {
      {"middle", [](int x, int y) { return x >= 10 && x < 30 && y >= 15 && y < 25; }},
      {"left column", [](int x, int) { return x == 0; }},
      {"right column", [](int x, int) { return x == kSide - 1; }},
      {"top row", [](int, int y) { return y == 0; }},
      {"corners", [](int x, int y) { return (x == 0 || x == kSide - 1) && (y == 0 || y == kSide - 1); }},
      {"frame", [](int x, int y) { return x < 3 || x >= kSide - 3 || y < 5 || y >= kSide - 2; }},
      {"two parts", [](int x, int y) { return (x >= 4 && x < 7) || (x >= 26 && x < 29 && y > 9); }},
      {"gaps of each width", [](int x, int) { return x % 19 == 0 || x == 1 || x == 23 || x == 27; }},
      {"clear", [](int, int) { return false; }},
      {"all", [](int, int) { return true; }},
  };
  const uint32_t modes[] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR};
  // Texture corners (u0, u1) and where the quad's left edge falls.
  struct Placing {
    float u0, u1, x0, width;
  };
  const Placing placings[] = {{0, 1, 10.25f, 90}, {1, 0, 3.5f, 77.3f}, {0, 1, -20.7f, 300}, {-0.2f, 1.3f, 5, 120}};
  int drawn = 0;
  for (const Layout& layout : layouts)
    for (const uint32_t mode : modes)
      for (const Placing& at : placings)
        for (const bool additive : {true, false})
          for (const FormatKind kind : {FormatKind::X8R8G8B8, FormatKind::A8R8G8B8}) {
            SCOPED_TRACE(std::string(layout.name) + " mode " + std::to_string(mode) + " u0 " + std::to_string(at.u0) +
                         (additive ? " additive" : " usual") + (kind == FormatKind::X8R8G8B8 ? " x8" : " a8"));
            std::vector<uint32_t> texels(kSide * kSide);
            for (int y = 0; y < kSide; ++y)
              for (int x = 0; x < kSide; ++x)
                texels[static_cast<size_t>(y * kSide + x)] = layout.seen(x, y) ? 0xC0FFA040u : 0x00FFFFFFu;
            raster::Texture fast, oracle;
            raster::Level l{reinterpret_cast<const uint8_t*>(texels.data()), kSide * 4, kSide, kSide,
                            PixelCodec(MakeFormat(FormatKind::A8R8G8B8))};
            oracle.levels[0] = l;
            std::vector<uint16_t> spans(raster::kAlphaSpanWords * kSide);
            ASSERT_TRUE(raster::FindAlphaSpans(l, spans.data()));
            l.alphaSpans = spans.data();
            fast.levels[0] = l;
            fast.count = oracle.count = 1;
            raster::MarkUniform(fast);
            raster::reference::MarkUniform(oracle);
            raster::State st;
            st.scissor = Rect{0, 0, 320, 40};
            st.blend = true;
            st.srcBlend = D3DBLEND_SRCALPHA;
            st.destBlend = additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;
            st.colorOp = st.alphaOp = D3DTOP_MODULATE;
            st.colorArg2 = st.alphaArg2 = D3DTA_DIFFUSE;
            st.magFilter = D3DTFG_LINEAR;
            st.minFilter = D3DTFN_LINEAR;
            st.addressU = st.addressV = mode;
            Random fill{7};
            Canvas fastCanvas(320, 40, kind, fill);
            const Canvas start = fastCanvas;
            Canvas oracleCanvas = fastCanvas;
            raster::Target tf = fastCanvas.AsTarget(false), to = oracleCanvas.AsTarget(false);
            const std::array<raster::Vertex, 4> q =
                UprightQuad(at.x0, 1.5f, at.x0 + at.width, 37.75f, at.u0, 0, at.u1, 1, 0xE0FFFFFFu);
            raster::State sf = st, so = st;
            sf.texture = &fast;
            so.texture = &oracle;
            constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& tri : kTriangles) {
              raster::DrawTriangle(sf, tf, q[tri[0]], q[tri[1]], q[tri[2]]);
              raster::reference::DrawTriangle(so, to, q[tri[0]], q[tri[1]], q[tri[2]]);
            }
            ASSERT_EQ(fastCanvas.pixels, oracleCanvas.pixels);
            drawn += oracleCanvas.pixels != start.pixels;
          }
  // Every layout but the clear one shows, nearly always (a thin edge may lie off the canvas).
  EXPECT_GE(drawn, 8 * 3 * 4 * 2 * 2);
}

}  // namespace
