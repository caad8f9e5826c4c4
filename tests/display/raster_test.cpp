// Golden-image scenes of the software rasteriser: 1:1 quads, blend modes, filters, addressing, clipping,
// the line rule, indexed drawing and 16-bit formats.
#include <cmath>

#include "displaytest.h"
#include "platform/display/rasteriser.h"

namespace pdxtest {
namespace {

// Draws small scenes through a Scene's device and checks the pixels read back from its target,
// against values worked out in the test and often against a named golden image as well. A test
// makes its texture, calls Begin2d for the 2-D set-up, then changes the states it is about, draws
// between BeginScene and EndScene, and reads the target last. The depth test sets its few states
// itself instead of calling Begin2d. Colours are built with Argb, which does not mask its
// arguments: a channel above 255 would spill into the one above it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Red tells the column and green the row, so a texel fetched from the wrong place shows. For 16 x
// 16, texel (3, 2) is red 3 * 255 / 15 = 51, green 34 and blue 5 * 37 = 185. Both sizes must be at
// least 2, or the division is by zero.
std::vector<uint32_t> Distinct(uint32_t w, uint32_t h) {
  std::vector<uint32_t> p;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      p.push_back(Argb(255, (x * 255) / (w - 1), (y * 255) / (h - 1), ((x + y) * 37) & 0xFF));
  return p;
}

TEST(Raster, OneToOneQuadCopiesTheTextureExactly) {
  Scene s(16, 16);
  const auto texels = Distinct(16, 16);
  Surface* t = s.MakeTexture(16, 16, FormatKind::A8R8G8B8, texels);
  s.Begin2d();
  s.dev->SetTexture(0, t);
  ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
  // Sixteen texels on sixteen pixels: each sample falls on a texel's centre, so even a linear
  // filter has to return that texel unchanged.
  s.Quad(0, 0, 16, 16);
  ASSERT_EQ(s.dev->EndScene(), D3D_OK);
  EXPECT_EQ(Pixels(s.target), texels);
  ExpectGolden(s.target, "quad_1to1");
}

TEST(Raster, MirroredQuadTakesTheExactSlowPath) {
  Scene s(16, 16);
  const auto texels = Distinct(16, 16);
  Surface* t = s.MakeTexture(16, 16, FormatKind::A8R8G8B8, texels);
  s.Begin2d();
  s.dev->SetTexture(0, t);
  s.dev->BeginScene();
  // u runs from 1 down to 0, so pixel x takes texel 15 - x of its row: pixel (0, 0) shows
  // texels[15].
  s.Quad(0, 0, 16, 16, 1, 0, 0, 1);
  s.dev->EndScene();
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(s.target->GetPixel(x, y), texels[y * 16 + 15 - x]) << x << "," << y;
}

TEST(Raster, HalfPixelOffsetAveragesNeighbours) {
  Scene s(16, 16);
  const auto texels = Distinct(16, 16);
  Surface* t = s.MakeTexture(16, 16, FormatKind::A8R8G8B8, texels);
  s.Begin2d();
  s.dev->SetTexture(0, t);
  s.dev->BeginScene();
  s.Quad(0.5f, 0.5f, 16.5f, 16.5f);
  s.dev->EndScene();
  // Pixel (5, 5) samples halfway between texels 4 and 5 in both directions: columns first, then rows,
  // each step rounding (a * 128 + b * 128 + 128) >> 8.
  auto half = [](uint32_t a, uint32_t b) {
    uint32_t out = 0;
    // Each channel is averaged on its own, so no carry reaches its neighbour. Red 68 and 85
    // (columns 4 and 5) give (68 * 128 + 85 * 128 + 128) >> 8 = 77, the half rounded up.
    for (int sh = 0; sh < 32; sh += 8) out |= ((((a >> sh) & 0xFF) * 128 + ((b >> sh) & 0xFF) * 128 + 128) >> 8) << sh;
    return out;
  };
  // The order of the two averages matters because each one rounds. With 1 and 1 in the upper row
  // over 0 and 2 in the lower, averaging down the columns first gives 1 and 2, then 2; averaging
  // along the rows first gives 1 and 1, then 1.
  const uint32_t want =
      half(half(texels[4 * 16 + 4], texels[5 * 16 + 4]), half(texels[4 * 16 + 5], texels[5 * 16 + 5]));
  EXPECT_EQ(s.target->GetPixel(5, 5), want);
  ExpectGolden(s.target, "quad_half_offset");
}

// With no texture bound, the quad's diffuse colour is multiplied by white and must come through
// without losing a step in any channel.
TEST(Raster, MissingTextureSamplesOpaqueWhite) {
  Scene s(4, 4);
  s.Begin2d();
  s.dev->BeginScene();
  s.Quad(0, 0, 4, 4, 0, 0, 1, 1, 0xFF336699);
  s.dev->EndScene();
  for (uint32_t v : Pixels(s.target)) EXPECT_EQ(v, 0xFF336699u);
}

TEST(Raster, SharedEdgesAreDrawnExactlyOnce) {
  Scene s(12, 12);
  s.Begin2d();
  // Adding source and target in full turns the colour into a counter: on black, a pixel drawn once
  // reads 404040, and one drawn by both triangles would read 808080.
  s.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  s.dev->BeginScene();
  const uint32_t c = 0xFF404040;
  D3DTLVERTEX v[6] = {{0.3f, 0.7f, 0, 1, c, 0, 0, 0}, {10.6f, 1.2f, 0, 1, c, 0, 0, 0}, {9.9f, 9.2f, 0, 1, c, 0, 0, 0},
                      {0.3f, 0.7f, 0, 1, c, 0, 0, 0}, {9.9f, 9.2f, 0, 1, c, 0, 0, 0},  {1.1f, 10.5f, 0, 1, c, 0, 0, 0}};
  ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 6, 0), D3D_OK);
  s.dev->EndScene();
  int covered = 0;
  for (uint32_t v : Pixels(s.target)) {
    EXPECT_TRUE(v == 0xFF000000u || v == 0xFF404040u) << std::hex << v;
    covered += v == 0xFF404040u;
  }
  // The colour check alone would also accept an empty target. The two triangles span about 85
  // pixels and the first alone about 41, so more than 70 means that both were drawn.
  EXPECT_GT(covered, 70);
  ExpectGolden(s.target, "shared_edges");
}

// One pair of blend factors, with blending on or off. The name serves both as the failure trace
// and as the golden image's name.
struct BlendCase {
  const char* name;
  uint32_t src, dest;
  bool enable;
};

TEST(Raster, BlendModes) {
  const BlendCase cases[] = {{"blend_normal", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
                             {"blend_opaque", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
                             {"blend_additive", D3DBLEND_SRCALPHA, D3DBLEND_ONE, true},
                             {"blend_subtractive", D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, true},
                             {"blend_multiplicative", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, true}};
  // Alpha climbs by 36 a column, from 0 to 252, and green by 10 a row, so one sprite covers clear
  // to nearly opaque texels. Texel (3, 2) is alpha 108, red 200, green 120, blue 50.
  std::vector<uint32_t> sprite;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) sprite.push_back(Argb(x * 36, 200, 100 + y * 10, 50));
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(8, 8);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) s.target->SetPixel(x, y, Argb(255, 30 * x, 120, 240 - 30 * y));
    Surface* t = s.MakeTexture(8, 8, FormatKind::A8R8G8B8, sprite);
    s.Begin2d();
    s.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
    s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dest);
    s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.enable);
    // Unblended, the stage's alpha is written out instead of weighting the colour. Taking it from
    // the texture factor keeps the texel's 108 out of the result, where 255 is expected.
    if (!c.enable) {
      s.dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
      s.dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    }
    s.dev->SetTexture(0, t);
    s.dev->BeginScene();
    s.Quad(0, 0, 8, 8);
    s.dev->EndScene();
    // Pixel (3, 2): texel alpha 108 over the background colour.
    const uint32_t sa = 108, sr = 200, sg = 120, sb = 50, dr = 90, dg = 120, db = 180;
    // Exactly one of the conditions below holds for each case. BlendChannel takes a source value
    // and its factor, then a target value and its factor. In the normal blend, red is 200 at 108
    // over 90 at 147, about 136.6 before rounding.
    uint32_t want = 0;
    if (c.src == D3DBLEND_SRCALPHA && c.dest == D3DBLEND_INVSRCALPHA)
      want = c.enable ? Argb(255, raster::BlendChannel(sr, sa, dr, 255 - sa),
                             raster::BlendChannel(sg, sa, dg, 255 - sa), raster::BlendChannel(sb, sa, db, 255 - sa))
                      : Argb(255, sr, sg, sb);
    if (c.dest == D3DBLEND_ONE)
      want = Argb(255, raster::BlendChannel(sr, sa, dr, 255), raster::BlendChannel(sg, sa, dg, 255),
                  raster::BlendChannel(sb, sa, db, 255));
    // A source factor of zero removes the sprite's own colour; it acts only by scaling the target.
    // Red 200 leaves 55 / 255 of the target's 90 here, and 200 / 255 of it in the multiplicative
    // case below.
    if (c.dest == D3DBLEND_INVSRCCOLOR)
      want = Argb(255, raster::BlendChannel(0, 0, dr, 255 - sr), raster::BlendChannel(0, 0, dg, 255 - sg),
                  raster::BlendChannel(0, 0, db, 255 - sb));
    if (c.dest == D3DBLEND_SRCCOLOR)
      want = Argb(255, raster::BlendChannel(0, 0, dr, sr), raster::BlendChannel(0, 0, dg, sg),
                  raster::BlendChannel(0, 0, db, sb));
    EXPECT_EQ(s.target->GetPixel(3, 2), want) << std::hex << s.target->GetPixel(3, 2);
    // Column 0 has alpha 0: the alpha test keeps the background wherever the alpha is used.
    if (c.enable && c.src == D3DBLEND_SRCALPHA) {
      // The background at (0, 5) is red 30 * 0, green 120 and blue 240 - 30 * 5 = 90.
      EXPECT_EQ(s.target->GetPixel(0, 5), Argb(255, 0, 120, 90));
    }
    ExpectGolden(s.target, c.name);
  }
}

TEST(Raster, Filters) {
  std::vector<uint32_t> small;
  // Red gives the column, green the row, and blue alternates between neighbouring columns, so
  // mixing two texels along a row shows clearly in the linear image.
  for (uint32_t i = 0; i < 16; ++i) small.push_back(Argb(255, (i % 4) * 80, (i / 4) * 80, i % 2 ? 255 : 0));
  for (bool linear : {false, true}) {
    Scene s(16, 16);
    Surface* t = s.MakeTexture(4, 4, FormatKind::A8R8G8B8, small);
    s.Begin2d();
    s.dev->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
    s.dev->SetTexture(0, t);
    s.dev->BeginScene();
    s.Quad(0, 0, 16, 16);
    s.dev->EndScene();
    // Each texel covers a 4 x 4 block, so pixel 7 takes texel 7 / 4 = 1. The linear result is held
    // to its golden image only.
    if (!linear) {
      for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(s.target->GetPixel(x, y), small[(y / 4) * 4 + x / 4]);
    }
    ExpectGolden(s.target, linear ? "filter_linear" : "filter_point");
  }
  // Trilinear: a 32 x 32 texture shrunk to 12 x 12 mixes mip levels 1 and 2.
  std::vector<uint32_t> big;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) big.push_back(((x + y) & 1) ? 0xFFFFFFFFu : Argb(255, 200, 0, 0));
  Scene s(12, 12);
  Surface* t = s.MakeTexture(32, 32, FormatKind::A8R8G8B8, big, true);
  SurfaceDesc d;
  t->GetSurfaceDesc(&d);
  // The full chain halves down to a single texel: 32, 16, 8, 4, 2, 1.
  EXPECT_EQ(d.mipMapCount, 6u);
  s.Begin2d();
  s.dev->SetTexture(0, t);
  s.dev->BeginScene();
  // About 2.67 texels fall on each pixel, and log2 of that is about 1.4, hence the two levels. Any
  // 2 x 2 block of the checks holds two white and two red texels, so red averages (255 + 200) / 2
  // = 227.5, rounded to 228. Both levels hold that same colour, so the expected pixel does not
  // depend on the mixing weight.
  s.Quad(0, 0, 12, 12);
  s.dev->EndScene();
  // Levels 1 and up average the one-texel checks into one flat pink.
  EXPECT_EQ(s.target->GetPixel(6, 6), Argb(255, 228, 128, 128));
  ExpectGolden(s.target, "filter_trilinear");
}

TEST(Raster, AddressModes) {
  std::vector<uint32_t> small;
  for (uint32_t i = 0; i < 16; ++i) small.push_back(Argb(255, (i % 4) * 80, (i / 4) * 80, 128));
  const struct {
    const char* name;
    uint32_t mode;
  } modes[] = {
      {"address_wrap", D3DTADDRESS_WRAP}, {"address_mirror", D3DTADDRESS_MIRROR}, {"address_clamp", D3DTADDRESS_CLAMP}};
  for (const auto& m : modes) {
    Scene s(16, 16);
    Surface* t = s.MakeTexture(4, 4, FormatKind::A8R8G8B8, small);
    s.Begin2d();
    s.dev->SetTextureStageState(0, D3DTSS_ADDRESSU, m.mode);
    s.dev->SetTextureStageState(0, D3DTSS_ADDRESSV, m.mode);
    s.dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    s.dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    s.dev->SetTexture(0, t);
    s.dev->BeginScene();
    // Texture coordinates from -1 to 2 lay three texture widths across the target, so texels are
    // asked for below 0 and above 3 as well as inside.
    s.Quad(0, 0, 16, 16, -1, -1, 2, 2);
    s.dev->EndScene();
    auto texel = [&](uint32_t px) {
      // The unbounded texel index at the pixel's centre. Pixel 0 gives (-1 + 0.09375) * 4 =
      // -3.625, so -4; pixel 15 gives 7.625, so 7. It has to be floor, since a cast would round
      // negative values towards zero and pick the next texel.
      const int i = static_cast<int>(std::floor((-1.0 + 3.0 * (px + 0.5) / 16.0) * 4.0));
      // The remainder of a negative number is negative in C++, so 4 is added before the second
      // one: -1 becomes 3.
      if (m.mode == D3DTADDRESS_WRAP) return ((i % 4) + 4) % 4;
      if (m.mode == D3DTADDRESS_MIRROR) {
        // Mirroring repeats every 8 texels, four forwards and four backwards: index 4 gives 3, and
        // -1 gives k = 7 and so texel 0.
        const int k = ((i % 8) + 8) % 8;
        return k < 4 ? k : 7 - k;
      }
      return std::clamp(i, 0, 3);
    };
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x)
        ASSERT_EQ(s.target->GetPixel(x, y), small[texel(y) * 4 + texel(x)]) << m.name << " " << x << "," << y;
    }
    ExpectGolden(s.target, m.name);
  }
}

TEST(Raster, ViewportScissorsEveryPrimitive) {
  Scene s(16, 16);
  // Columns 4 to 11 and rows 4 to 9. The untransformed quad overlaps this area on all sides, so it
  // must fill the area exactly and go no further.
  Viewport7 vp{4, 4, 8, 6, 0, 1};
  ASSERT_EQ(s.dev->SetViewport(&vp), D3D_OK);
  s.Begin2d();
  s.dev->BeginScene();
  // An untransformed quad larger than the viewport, and pre-transformed geometry outside it.
  s.Quad(-20, -20, 40, 40, 0, 0, 1, 1, 0xFF00FF00);
  // Pre-transformed vertices are already in target coordinates, yet the viewport still has to cut
  // them. This triangle stays in rows 0 to 3 and the line below in row 14, so any red pixel is a
  // failure.
  D3DTLVERTEX tri[3] = {
      {0, 0, 0, 1, 0xFFFF0000, 0, 0, 0}, {16, 0, 0, 1, 0xFFFF0000, 0, 0, 0}, {0, 3.5f, 0, 1, 0xFFFF0000, 0, 0, 0}};
  s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tri, 3, 0);
  D3DTLVERTEX line[2] = {{0, 14, 0, 1, 0xFFFF0000, 0, 0, 0}, {16, 14, 0, 1, 0xFFFF0000, 0, 0, 0}};
  s.dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, line, 2, 0);
  s.dev->EndScene();
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 4 && y < 10;
      ASSERT_EQ(s.target->GetPixel(x, y), inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
    }
  ExpectGolden(s.target, "viewport_clip");
}

TEST(Raster, EmptyViewportIsAcceptedAndDrawsNothing) {
  Scene s(8, 8);
  // Zero width starting at the right edge still fits, since 8 + 0 does not exceed the target's 8
  // columns. The later one is refused because 4 + 5 = 9 does.
  Viewport7 vp{8, 3, 0, 2, 0, 1};
  ASSERT_EQ(s.dev->SetViewport(&vp), D3D_OK);
  s.Begin2d();
  s.dev->BeginScene();
  s.Quad(0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFF);
  s.dev->EndScene();
  for (uint32_t v : Pixels(s.target)) EXPECT_EQ(v, 0xFF000000u);
  Viewport7 bad{4, 4, 5, 1, 0, 1};
  EXPECT_EQ(s.dev->SetViewport(&bad), DDERR_INVALIDPARAMS);
}

TEST(Raster, HorizontalLineRule) {
  Scene s(16, 8);
  s.Begin2d();
  s.dev->BeginScene();
  const uint32_t w = 0xFFFFFFFF;
  // Row floor(y + 0.5); columns floor(x0 + 0.5) up to, not including, floor(x1 + 0.5).
  D3DTLVERTEX v[8] = {{1.5f, 0.2f, 0, 0.5f, w, 0, 0, 0},  {6.5f, 0.2f, 0, 0.5f, w, 0, 0, 0},
                      {2.49f, 2.5f, 0, 0.5f, w, 0, 0, 0}, {4.51f, 2.5f, 0, 0.5f, w, 0, 0, 0},
                      {10.0f, 4.7f, 0, 0.5f, w, 0, 0, 0}, {7.0f, 4.7f, 0, 0.5f, w, 0, 0, 0},
                      {3.0f, 6.0f, 0, 0.5f, w, 0, 0, 0},  {3.4f, 6.0f, 0, 0.5f, w, 0, 0, 0}};
  // The first pair lights columns 2 to 6 of row 0, as 1.5 + 0.5 = 2 and 6.5 + 0.5 = 7. The second
  // goes from 2.99 to 5.01, so columns 2 to 4 of row 3. The third runs leftwards and lights 10, 9
  // and 8: the start is included and the end left out in either direction.
  ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, v, 8, 0), D3D_OK);
  s.dev->EndScene();
  auto lit = [&](uint32_t x, uint32_t y) { return s.target->GetPixel(x, y) == w; };
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // Rows not named below must stay dark. That includes row 6, where both ends of the fourth
      // line round to column 3 and its span is empty.
      bool want = false;
      if (y == 0) want = x >= 2 && x < 7;
      if (y == 3) want = x >= 2 && x < 5;
      if (y == 5) want = x >= 8 && x <= 10;  // drawn leftwards: (7, 10]
      EXPECT_EQ(lit(x, y), want) << x << "," << y;
    }
  ExpectGolden(s.target, "line_rule");
}

TEST(Raster, IndexedDrawingEqualsPlainDrawing) {
  const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
  D3DTLVERTEX corners[4] = {{1.2f, 0.5f, 0, 1, colours[0], 0, 0, 0},
                            {14.7f, 2.1f, 0, 1, colours[1], 0, 1, 0},
                            {13.3f, 15.2f, 0, 1, colours[2], 0, 1, 1},
                            {0.4f, 12.9f, 0, 1, colours[3], 0, 0, 1}};
  // Two triangles sharing the diagonal from corner 0 to corner 2. The plain pass gets the same six
  // vertices written out in this order.
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  D3DTLVERTEX expanded[6];
  for (int i = 0; i < 6; ++i) expanded[i] = corners[idx[i]];
  std::vector<uint32_t> results[2];
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass has its own scene: corner 3 is half transparent, so drawing over the other pass's
    // pixels would change the result.
    Scene s(16, 16);
    s.Begin2d();
    s.dev->BeginScene();
    if (pass == 0)
      ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, expanded, 6, 0), D3D_OK);
    else
      ASSERT_EQ(s.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, corners, 4, idx, 6, 0), D3D_OK);
    s.dev->EndScene();
    results[pass] = Pixels(s.target);
    if (pass == 1) ExpectGolden(s.target, "indexed_gouraud");
  }
  EXPECT_EQ(results[0], results[1]);
  Scene s(4, 4);
  // Index 7 is beyond the four vertices passed; the call must report it although the first two
  // indices are valid.
  const uint16_t outOfRange[3] = {0, 1, 7};
  s.dev->BeginScene();
  EXPECT_EQ(s.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, corners, 4, outOfRange, 3, 0),
            DDERR_INVALIDPARAMS);
  s.dev->EndScene();
}

TEST(Raster, SixteenBitTargetAndTexture) {
  Scene s(16, 16, FormatKind::R5G6B5);
  s.Fill(Argb(255, 0, 0, 255));
  // The alphas 255 and 136 are 0xFF and 0x88, which four bits hold exactly as F and 8. The left
  // half is therefore opaque, and the right half blends over the blue.
  std::vector<uint32_t> sprite;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) sprite.push_back(Argb(x < 4 ? 255 : 136, 255, y * 32, 0));
  Surface* t = s.MakeTexture(8, 8, FormatKind::A4R4G4B4, sprite);
  s.Begin2d();
  s.dev->SetTexture(0, t);
  s.dev->BeginScene();
  // Eight texels on eight pixels, so texel (0, 0) lands on pixel (4, 4) and the border of the
  // target keeps the fill.
  s.Quad(4, 4, 12, 12);
  s.dev->EndScene();
  // An opaque texel of A4R4G4B4 (F, F, 0, 0) lands as pure red in R5G6B5.
  EXPECT_EQ(s.target->GetPixel(4, 4), 0xFFFF0000u);
  EXPECT_EQ(s.target->GetPixel(0, 0), 0xFF0000FFu);
  ExpectGolden(s.target, "format16");
}

TEST(Raster, PixelCentreProbeLandsOnWholePixelsAtMinusHalf) {
  // The start-up self-test draws a 16 x 16 probe with black corners through the 2-D projection.
  std::vector<uint32_t> probe(256, 0xFFFFFFFF);
  // Entries 0 and 255 are texels (0, 0) and (15, 15), opposite corners, so a shift in either
  // direction loses at least one of them.
  probe[0] = probe[255] = 0xFF000000;
  for (float p : {-0.5f, 0.4f}) {
    Scene s(32, 16);
    // Red, because an untouched black background would pass for the probe's black corner.
    s.Fill(0xFFFF0000);
    Surface* t = s.MakeTexture(16, 16, FormatKind::X8R8G8B8, probe);
    s.Begin2d(p);
    // Point sampling in all three filters keeps a corner fully black or fully white, never a grey
    // mixed with its neighbours.
    s.dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    s.dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    s.dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    s.dev->SetTexture(0, t);
    s.dev->BeginScene();
    s.Quad(0, 0, 16, 16);
    s.dev->EndScene();
    const bool exact = s.target->GetPixel(0, 0) == 0xFF000000u && s.target->GetPixel(15, 15) == 0xFF000000u;
    EXPECT_EQ(exact, p == -0.5f) << p;
  }
}

TEST(Raster, DepthTestAndPerspective) {
  Scene s(16, 16, FormatKind::X8R8G8B8, true);
  s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  // Depth 1 is the farthest value, so the first triangle passes wherever it lands.
  ASSERT_EQ(s.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  s.dev->BeginScene();
  D3DTLVERTEX nearer[3] = {{0, 0, 0.2f, 1, 0xFFFF0000, 0, 0, 0},
                           {16, 0, 0.2f, 1, 0xFFFF0000, 0, 0, 0},
                           {0, 16, 0.2f, 1, 0xFFFF0000, 0, 0, 0}};
  D3DTLVERTEX farther[3] = {{0, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                            {16, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                            {16, 16, 0.5f, 1, 0xFF00FF00, 0, 0, 0}};
  // The nearer triangle goes first on purpose: in the opposite order it would end up on top even
  // without a depth test.
  s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, nearer, 3, 0);
  s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, farther, 3, 0);
  s.dev->EndScene();
  EXPECT_EQ(s.target->GetPixel(8, 2), 0xFFFF0000u);    // both cover it; the nearer one wins
  EXPECT_EQ(s.target->GetPixel(14, 10), 0xFF00FF00u);  // only the farther one
  ExpectGolden(s.target, "depth_test");
}

}  // namespace
}  // namespace pdxtest
