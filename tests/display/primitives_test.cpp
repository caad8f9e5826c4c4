// Primitive kinds, culling and the texture-stage arguments the display code uses (texture factor,
// alpha replicate, select and modulate).
#include <string>

#include "displaytest.h"
#include "platform/display/rasteriser.h"

namespace pdxtest {
namespace {

D3DTLVERTEX V(float x, float y, uint32_t c, float u = 0, float v = 0) { return {x, y, 0.5f, 1, c, 0, u, v}; }

TEST(Primitives, StripsFansPointsAndLineStrips) {
  Scene s(24, 16);
  s.Begin2d();
  s.dev->BeginScene();
  const D3DTLVERTEX strip[5] = {V(1, 1, 0xFFFF0000), V(1, 7, 0xFFFF0000), V(5, 1, 0xFF00FF00), V(5, 7, 0xFF00FF00),
                                V(9, 1, 0xFF0000FF)};
  ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 5, 0), D3D_OK);
  const D3DTLVERTEX fan[5] = {V(16, 4, 0xFFFFFFFF), V(12, 1, 0xFFFF00FF), V(20, 1, 0xFFFF00FF), V(22, 6, 0xFF00FFFF),
                              V(13, 7, 0xFFFFFF00)};
  ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, fan, 5, 0), D3D_OK);
  const D3DTLVERTEX points[3] = {V(2.4f, 12.4f, 0xFFFFFFFF), V(4.5f, 12.5f, 0xFFFF0000), V(-1, 12, 0xFFFFFFFF)};
  ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, 3, 0), D3D_OK);
  const D3DTLVERTEX lines[4] = {V(8, 10, 0xFF00FF00), V(14, 10, 0xFF00FF00), V(14, 15, 0xFF0000FF),
                                V(20, 11, 0xFFFFFF00)};
  ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, lines, 4, 0), D3D_OK);
  s.dev->EndScene();
  EXPECT_EQ(s.target->GetPixel(2, 12), 0xFFFFFFFFu);  // points land on floor(x + 0.5), floor(y + 0.5)
  EXPECT_EQ(s.target->GetPixel(5, 13), 0xFFFF0000u);
  EXPECT_EQ(s.target->GetPixel(8, 10), 0xFF00FF00u);
  EXPECT_EQ(s.target->GetPixel(16, 4), 0xFFFFFFFFu);  // the fan's centre vertex colour
  EXPECT_NE(s.target->GetPixel(3, 3), 0xFF000000u);   // both halves of the strip are drawn
  EXPECT_NE(s.target->GetPixel(7, 2), 0xFF000000u);
  ExpectGolden(s.target, "primitive_kinds");
}

TEST(Primitives, CullModes) {
  // On screen (y down) this triangle runs clockwise.
  const D3DTLVERTEX cw[3] = {V(0, 0, 0xFFFFFFFF), V(8, 0, 0xFFFFFFFF), V(0, 8, 0xFFFFFFFF)};
  const struct {
    uint32_t mode;
    bool drawn;
  } cases[] = {{D3DCULL_NONE, true}, {D3DCULL_CW, false}, {D3DCULL_CCW, true}};
  for (const auto& c : cases) {
    Scene s(8, 8);
    s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, c.mode);
    s.dev->BeginScene();
    s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, cw, 3, 0);
    s.dev->EndScene();
    EXPECT_EQ(s.target->GetPixel(1, 1) == 0xFFFFFFFFu, c.drawn) << c.mode;
  }
}

TEST(Primitives, TrianglesAreClippedAtTheNearAndTheFarPlane) {
  // A quad across the target whose depth runs from zl at its left edge to zr at its right: only the part
  // between the planes (0 <= z <= 1 under the 2-D projection, clipping on) is drawn.
  const struct {
    float zl, zr;
    bool leftDrawn, rightDrawn;
  } cases[] = {{0.2f, 0.8f, true, true}, {-1, 1, false, true}, {0, 2, true, false}, {-1, -0.5f, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.zl) + " to " + std::to_string(c.zr));
    Scene s(16, 8);
    s.Begin2d();
    s.dev->SetRenderState(D3DRENDERSTATE_CLIPPING, 1);
    s.dev->SetTexture(0, nullptr);
    s.dev->BeginScene();
    const D3DLVERTEX quad[4] = {{0, 0, c.zl, 0, 0xFFFFFFFFu, 0, 0, 0},
                                {16, 0, c.zr, 0, 0xFFFFFFFFu, 0, 0, 0},
                                {16, 8, c.zr, 0, 0xFFFFFFFFu, 0, 0, 0},
                                {0, 8, c.zl, 0, 0xFFFFFFFFu, 0, 0, 0}};
    ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, quad, 4, 0), D3D_OK);
    s.dev->EndScene();
    EXPECT_EQ(s.target->GetPixel(2, 4) == 0xFFFFFFFFu, c.leftDrawn);
    EXPECT_EQ(s.target->GetPixel(13, 4) == 0xFFFFFFFFu, c.rightDrawn);
  }
}

TEST(Primitives, StageArguments) {
  // The alpha-target set-up: colour = texture alpha replicated, written alpha = texture factor.
  Scene s(4, 1, FormatKind::A8R8G8B8);
  std::vector<uint32_t> texels = {0x00FF0000, 0x40FF0000, 0x80FF0000, 0xFFFF0000};
  Surface* t = s.MakeTexture(4, 1, FormatKind::A8R8G8B8, texels);
  s.Begin2d();
  s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  s.dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
  s.dev->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFF);
  s.dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
  s.dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  s.dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  s.dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  s.dev->SetTexture(0, t);
  s.dev->BeginScene();
  s.Quad(0, 0, 4, 1);
  s.dev->EndScene();
  EXPECT_EQ(Pixels(s.target), (std::vector<uint32_t>{0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}));
  // Modulating the texture with the diffuse colour (and with it its alpha), blended onto the target.
  s.Fill(0xFF000000);
  s.Begin2d();
  s.dev->SetTexture(0, t);
  s.dev->BeginScene();
  s.Quad(0, 0, 4, 1, 0, 0, 1, 1, 0x80FFFFFF);
  s.dev->EndScene();
  // Texel alpha 0xFF times diffuse alpha 0x80 gives 0x80: half of red over black.
  EXPECT_EQ(s.target->GetPixel(3, 0), raster::BlendChannel(0x80, 0x80, 0xFF, 0x7F) << 24 | 0x800000u);
}

// A glow drawn additively, magnified: where its texels are clear nothing is shaded, known from the
// texture's alpha spans; once the texels change, what they show now is drawn, the same as a texture
// made with those texels draws it.
TEST(Primitives, AChangedTextureIsDrawnWithItsNewClearTexels) {
  Scene s(64, 32);
  auto glow = [](bool edges) {
    std::vector<uint32_t> texels(8 * 8, 0x00FFFFFFu);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if ((x >= 3 && x < 5 && y >= 3 && y < 5) || (edges && (x == 0 || y == 7))) texels[y * 8 + x] = 0xC0FFC080u;
    return texels;
  };
  auto draw = [&s](Surface* texture) {
    s.Fill(0xFF102030);
    s.Begin2d();
    s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    s.dev->SetTexture(0, texture);
    s.dev->BeginScene();
    s.Quad(0.3f, 0.6f, 63.2f, 31.1f, 0, 0, 1, 1, 0xE0FFFFFF);
    s.dev->EndScene();
    return Pixels(s.target);
  };
  Surface* changed = s.MakeTexture(8, 8, FormatKind::A8R8G8B8, glow(false));
  const std::vector<uint32_t> middle = draw(changed);
  EXPECT_NE(middle[16 * 64 + 32], 0xFF102030u);  // the middle shows
  EXPECT_EQ(middle[16 * 64 + 2], 0xFF102030u);   // the left edge does not
  const std::vector<uint32_t> edges = glow(true);
  changed->WritePixels(Rect{0, 0, 8, 8}, edges.data(), 8);
  const std::vector<uint32_t> after = draw(changed);
  EXPECT_NE(after[16 * 64 + 2], 0xFF102030u);
  EXPECT_EQ(after, draw(s.MakeTexture(8, 8, FormatKind::A8R8G8B8, edges)));
}

}  // namespace
}  // namespace pdxtest
