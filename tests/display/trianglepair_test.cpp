// Two triangles drawn as a pair, the way the device draws a batch's triangles two at a time, must leave
// exactly the pixels that drawing them one after the other leaves: where a quad's halves meet on a row
// and that row is shaded once, every pixel must still get the value its own triangle gives it. An
// X8R8G8B8 target's unused byte is left out: the usual blend leaves it as it is in a wholly clear group
// of four pixels, counted from wherever a span or a tile's piece of it starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/display/pixelformat.h"
#include "platform/display/rasteriser.h"
#include "tests/display/rastercanvas.h"
#include "tests/support/testrandom.h"

namespace {

using namespace pdx;
using pdxtest::RasterCanvas;

constexpr int kSize = 96;

struct Picture {
  std::vector<uint32_t> texels;
  std::vector<uint16_t> spans;
  raster::Texture texture;
};

// A texture with clear borders and soft edges, like the glows and sprites drawn over a room.
void MakePicture(testsupport::TestRandom& r, Picture& pic) {
  const int w = r.Int(2, 40), h = r.Int(2, 40);
  const bool opaque = r.Chance(25);
  pic.texels.assign(size_t(w) * h, 0);
  const int border = r.Int(0, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= border && y >= border && x < w - border && y < h - border;
      const uint32_t alpha = inside ? (r.Chance(70) ? 255 : r.Int(0, 255)) : 0;
      pic.texels[size_t(y) * w + x] = (alpha << 24) | (r.Next() & 0xFFFFFF);
    }
  pic.texture = raster::Texture{};
  raster::Level& l = pic.texture.levels[0];
  l = raster::Level{reinterpret_cast<const uint8_t*>(pic.texels.data()), w * 4, w, h,
                    PixelCodec(MakeFormat(opaque ? FormatKind::X8R8G8B8 : FormatKind::A8R8G8B8))};
  pic.texture.count = 1;
  if (r.Chance(70)) {
    pic.spans.assign(size_t(raster::kAlphaSpanWords) * h, 0);
    ASSERT_TRUE(raster::FindAlphaSpans(l, pic.spans.data()));
    l.alphaSpans = pic.spans.data();
  }
  raster::MarkUniform(pic.texture);
}

raster::State RandomState(testsupport::TestRandom& r, const raster::Texture* texture) {
  raster::State st;
  st.texture = texture;
  st.scissor = Rect{r.Int(0, 8), r.Int(0, 8), kSize - r.Int(0, 8), kSize - r.Int(0, 8)};
  switch (r.Int(0, 3)) {
    case 0: st.blend = false; break;
    case 1: st.blend = true, st.srcBlend = D3DBLEND_SRCALPHA, st.destBlend = D3DBLEND_ONE; break;
    default: st.blend = true, st.srcBlend = D3DBLEND_SRCALPHA, st.destBlend = D3DBLEND_INVSRCALPHA; break;
  }
  if (r.Chance(20)) {
    st.alphaTest = true;
    st.alphaFunc = D3DCMP_GREATEREQUAL;
    st.alphaRef = r.Chance(50) ? 1 : r.Int(2, 200);
  }
  const bool linear = r.Chance(80);
  st.magFilter = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
  st.minFilter = linear ? D3DTFN_LINEAR : D3DTFN_POINT;
  st.addressU = st.addressV = r.Chance(75) ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
  if (r.Chance(60)) {
    // The texture times the diffuse colour, as tinted sprites and particles are drawn.
    st.colorArg2 = st.alphaArg2 = D3DTA_DIFFUSE;
    st.alphaOp = D3DTOP_MODULATE;
  }
  st.zEnable = st.zWrite = r.Chance(10);
  st.gouraud = r.Chance(90);
  return st;
}

// A quad's corners in order round it: a rectangle at any sub-pixel place, often stretched, sometimes
// turned or mirrored in its texture.
void RandomQuad(testsupport::TestRandom& r, raster::Vertex (&q)[4]) {
  const float cx = r.Float(-10, kSize + 10), cy = r.Float(-10, kSize + 10);
  const float hw = r.Float(0.3f, 60), hh = r.Chance(50) ? hw : r.Float(0.3f, 60);
  const double turn = r.Chance(30) ? r.Float(0, 6.2832f) : 0;
  const float c = static_cast<float>(std::cos(turn)), s = static_cast<float>(std::sin(turn));
  const float dx[4] = {-hw, hw, hw, -hw}, dy[4] = {-hh, -hh, hh, hh};
  float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
  if (r.Chance(20)) std::swap(u0, u1);
  if (r.Chance(20)) {
    // A part of the texture, as a sheet's frame is drawn.
    u0 = r.Float(0, 0.5f), u1 = r.Float(0.5f, 1), v0 = r.Float(0, 0.5f), v1 = r.Float(0.5f, 1);
  }
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  const uint32_t tint = r.Chance(50) ? 0xFFFFFFFFu : (r.Next() << 8) | r.Int(0, 255);
  for (int i = 0; i < 4; ++i) {
    q[i] = raster::Vertex{cx + c * dx[i] - s * dy[i], cy + s * dx[i] + c * dy[i], 0.5f, 1, us[i], vs[i], tint};
    if (r.Chance(5)) q[i].diffuse = r.Next() << 8 | 0xFF;  // a colour of its own: not flat
    if (r.Chance(3)) q[i].rhw = 0.5f;                      // seen in perspective
    if (r.Chance(5)) q[i].z = r.Float(0, 1);
  }
}

TEST(TrianglePair, LeavesThePixelsOfTheTwoTrianglesDrawnInTurn) {
  testsupport::TestRandom r{20261218};
  Picture pic;
  std::vector<uint8_t> tiles;
  std::vector<uint32_t> runs, runStart;
  std::vector<uint8_t> rowAny;
  int merged = 0;
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    MakePicture(r, pic);
    raster::State st = RandomState(r, r.Chance(90) ? &pic.texture : nullptr);
    // Drawn a band at a time and only in some tiles, as a redraw of part of a frame is.
    raster::TileMask mask;
    if (r.Chance(30)) st.limit = Rect{0, r.Int(0, kSize / 2), kSize, r.Int(kSize / 2, kSize)};
    if (r.Chance(30)) {
      mask.shift = 4;
      mask.cols = mask.rows = kSize >> 4;
      tiles.assign(size_t(mask.cols) * mask.rows, 0);
      rowAny.assign(mask.rows, 0);
      for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = r.Chance(60);
      for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x) rowAny[y] |= tiles[size_t(y) * mask.cols + x];
      mask.tiles = tiles.data();
      mask.rowAny = rowAny.data();
      if (r.Chance(50)) {
        pdxtest::ListTileRuns(mask, tiles, runs, runStart);
        mask.runs = runs.data();
        mask.runStart = runStart.data();
      }
      st.mask = &mask;
    }
    raster::Vertex q[4];
    RandomQuad(r, q);
    raster::Vertex first[3] = {q[0], q[1], q[2]}, second[3] = {q[0], q[2], q[3]};
    if (r.Chance(15)) {
      // Two triangles that are no quad, overlapping: the second's draw must still come last.
      RandomQuad(r, q);
      second[0] = q[0], second[1] = q[1], second[2] = q[3];
    }
    const FormatKind kind = r.Chance(80) ? FormatKind::X8R8G8B8 : (r.Chance(50) ? FormatKind::A8R8G8B8 : FormatKind::R5G6B5);
    RasterCanvas inTurn(kSize, kSize, kind), paired(kSize, kSize, kind);
    for (size_t i = 0; i < inTurn.pixels.size(); ++i) {
      inTurn.pixels[i] = paired.pixels[i] = r.Next() | (r.Chance(50) ? 0xFF000000u : 0);
      inTurn.z[i] = paired.z[i] = r.Float(0, 1);
    }
    const raster::Target one = inTurn.AsTarget(st.zEnable), two = paired.AsTarget(st.zEnable);
    raster::DrawTriangle(st, one, first[0], first[1], first[2]);
    raster::DrawTriangle(st, one, second[0], second[1], second[2]);
    merged += raster::DrawTrianglePair(st, two, first, second);
    if (kind == FormatKind::X8R8G8B8)
      for (RasterCanvas* c : {&inTurn, &paired})
        for (uint32_t& px : c->pixels) px &= 0x00FFFFFFu;
    ASSERT_EQ(inTurn.pixels, paired.pixels);
    ASSERT_EQ(inTurn.z, paired.z);
  }
  // Most quads' rows are shaded once: the pair is not merely drawn as two triangles.
  EXPECT_GT(merged, 10000);
}

}  // namespace
