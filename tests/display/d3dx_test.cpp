// The D3DX subset: texture creation rules, loading with mip generation, the orthographic matrix.
#include "displaytest.h"

namespace pdxtest {
namespace {

struct Created {
  Result r;
  uint32_t w, h, mips;
  D3DX_SURFACEFORMAT format;
  Surface* t;
};

Created Create(Scene& s, uint32_t w, uint32_t h, D3DX_SURFACEFORMAT f, bool mips) {
  uint32_t flags = mips ? 0 : D3DX_TEXTURE_NOMIPMAP;
  uint32_t levels = mips ? D3DX_DEFAULT : 0;
  Created c{};
  c.w = w;
  c.h = h;
  c.format = f;
  c.r = D3DXCreateTexture(s.dev, &flags, &c.w, &c.h, &c.format, nullptr, &c.t, &levels);
  c.mips = levels;
  if (c.t) s.textures.push_back(c.t);
  return c;
}

TEST(D3DX, TextureSizesRoundUpAndFollowTheDevice) {
  Scene s(2, 2);
  Created c = Create(s, 300, 200, D3DX_SF_A8R8G8B8, false);
  ASSERT_EQ(c.r, S_OK);
  EXPECT_EQ(c.w, 512u);
  EXPECT_EQ(c.h, 256u);
  EXPECT_EQ(c.mips, 1u);
  EXPECT_EQ(c.t->nextMipLevel(), nullptr);
  c = Create(s, 64, 16, D3DX_SF_X8R8G8B8, true);
  EXPECT_EQ(c.mips, 7u);
  int levels = 0;
  for (Surface* l = c.t; l; l = l->nextMipLevel()) ++levels;
  EXPECT_EQ(levels, 7);
  Machine::Get().profile().squareTexturesOnly = true;
  c = Create(s, 300, 200, D3DX_SF_A8R8G8B8, false);
  EXPECT_EQ(c.w, 512u);
  EXPECT_EQ(c.h, 512u);
  Machine::Get().profile().maxTextureWidth = Machine::Get().profile().maxTextureHeight = 256;
  c = Create(s, 300, 200, D3DX_SF_A8R8G8B8, false);
  EXPECT_EQ(c.w, 256u);
  EXPECT_EQ(c.h, 256u);
}

TEST(D3DX, FormatDowngradesWhenVideoMemoryRunsShort) {
  Scene s(2, 2);
  Machine::Get().faults().outOfVideoMemoryAt = 1;
  Created c = Create(s, 64, 64, D3DX_SF_A8R8G8B8, false);
  ASSERT_EQ(c.r, S_OK);
  EXPECT_EQ(c.format, D3DX_SF_A4R4G4B4);
  EXPECT_EQ(c.t->format().bitCount, 16u);
  Machine::Get().faults().outOfVideoMemoryAt = 1;
  c = Create(s, 64, 64, D3DX_SF_X8R8G8B8, false);
  EXPECT_EQ(c.format, D3DX_SF_R5G6B5);
  Machine::Get().profile().videoMemoryTotal = Machine::Get().videoMemoryUsed();
  c = Create(s, 64, 64, D3DX_SF_A8R8G8B8, false);
  EXPECT_EQ(c.r, DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(c.t, nullptr);
}

TEST(D3DX, LoadingGeneratesMipLevels) {
  Scene s(2, 2);
  Created c = Create(s, 4, 4, D3DX_SF_A8R8G8B8, true);
  ASSERT_EQ(c.mips, 3u);
  std::vector<uint32_t> px(16);
  for (uint32_t i = 0; i < 16; ++i) px[i] = 0xFF000000u | (i * 16);
  const Rect all{0, 0, 4, 4};
  ASSERT_EQ(D3DXLoadTextureFromMemory(s.dev, c.t, D3DX_DEFAULT, px.data(), nullptr, D3DX_SF_A8R8G8B8, 16, &all,
                                      D3DX_FT_LINEAR),
            S_OK);
  Surface* l1 = c.t->nextMipLevel();
  Surface* l2 = l1->nextMipLevel();
  EXPECT_EQ(c.t->GetPixel(3, 2), px[11]);
  EXPECT_EQ(l1->GetPixel(1, 0), 0xFF000000u | ((2 * 16 + 3 * 16 + 6 * 16 + 7 * 16 + 2) / 4));
  EXPECT_EQ(l2->GetPixel(0, 0), 0xFF000000u | 120u);
  // Point filtering takes the top-left texel; a single level load leaves the others alone.
  ASSERT_EQ(D3DXLoadTextureFromMemory(s.dev, c.t, D3DX_DEFAULT, px.data(), nullptr, D3DX_SF_A8R8G8B8, 0, nullptr,
                                      D3DX_FT_POINT),
            S_OK);
  EXPECT_EQ(l1->GetPixel(1, 1), px[10]);
  std::vector<uint32_t> red(4, 0xFFFF0000);
  ASSERT_EQ(D3DXLoadTextureFromMemory(s.dev, c.t, 1, red.data(), nullptr, D3DX_SF_A8R8G8B8, 0, nullptr, D3DX_FT_POINT),
            S_OK);
  EXPECT_EQ(l1->GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(l2->GetPixel(0, 0), px[0]);
  // A rectangle wider than the surface writes only what fits.
  Created small = Create(s, 2, 2, D3DX_SF_R5G6B5, false);
  const Rect wide{0, 0, 4, 2};
  ASSERT_EQ(
      D3DXLoadTextureFromMemory(s.dev, small.t, 0, px.data(), nullptr, D3DX_SF_A8R8G8B8, 16, &wide, D3DX_FT_POINT),
      S_OK);
  EXPECT_EQ(
      D3DXLoadTextureFromMemory(s.dev, nullptr, 0, px.data(), nullptr, D3DX_SF_A8R8G8B8, 0, nullptr, D3DX_FT_POINT),
      DDERR_INVALIDPARAMS);
}

TEST(D3DX, NeedsStartUp) {
  Scene s(2, 2);
  D3DXUninitialize();
  uint32_t w = 4, h = 4;
  D3DX_SURFACEFORMAT f = D3DX_SF_A8R8G8B8;
  Surface* t = nullptr;
  EXPECT_EQ(D3DXCreateTexture(s.dev, nullptr, &w, &h, &f, nullptr, &t, nullptr), D3DXERR_NOTINITIALIZED);
  D3DXInitialize();
}

TEST(D3DX, OrthoOffCenterMatrix) {
  Matrix m;
  D3DXMatrixOrthoOffCenterLH(&m, 0.5f, 1024.5f, 768.5f, 0.5f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(m._11, 2.0f / 1024.0f);
  EXPECT_FLOAT_EQ(m._22, -2.0f / 768.0f);
  EXPECT_FLOAT_EQ(m._33, 1.0f);
  EXPECT_FLOAT_EQ(m._41, -1025.0f / 1024.0f);
  EXPECT_FLOAT_EQ(m._42, 769.0f / 768.0f);
  EXPECT_FLOAT_EQ(m._43, 0.0f);
  EXPECT_FLOAT_EQ(m._44, 1.0f);
  // The screen point (0.5, 0.5) maps to the top-left corner (-1, 1).
  EXPECT_FLOAT_EQ(0.5f * m._11 + m._41, -1.0f);
  EXPECT_FLOAT_EQ(0.5f * m._22 + m._42, 1.0f);
}

}  // namespace
}  // namespace pdxtest
