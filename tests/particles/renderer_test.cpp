// The 2-D particle renderer: corner maths, colours, animated frames and the shared vertex store.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/base/tsettings.h"
#include "core/luaparticlesystem/t2dparticlerenderer.h"
#include "core/luaparticlesystem/tparticlecollection.h"
#include "core/base/resolvepath.h"
#include "core/render/ttexture.h"
#include "core/render/ttexturedata.h"
#include "core/sprite/tanimatedtexture.h"
#include "tests/support/drawrecorder.h"

namespace {

using drawrecorder::TDrawRecorderScope;

// A record of the renderer's members at their defaults, then placed.
struct Particle {
  // The up vector (0, -1) leaves the quad unturned, and colour channels of 1 draw it white and
  // opaque.
  float f[kParticleRendererFloats] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
  Particle(float x, float y, float scale = 1)
  {
    f[kParticlePosition] = x;
    f[kParticlePosition + 1] = y;
    f[kParticleScale] = scale;
  }
};

TEST(ParticleRenderer, CornersOfAScaledQuad)
{
  Particle p(100, 50, 2);
  TVertex v[4];
  // Size (16, 8) at scale 2 covers 32 by 16, so the first corner is 100 - 16 - 0.5 = 83.5 and 50 -
  // 8 - 0.5 = 41.5, where the -0.5 comes from the offset argument.
  FillParticleQuad(v, true, p.f, TVec3(-0.5f, -0.5f, 0), TVec2(16, 8), TVec2(), TParticleUVRect(), 1);
  EXPECT_FLOAT_EQ(v[0].x, 83.5f);
  EXPECT_FLOAT_EQ(v[0].y, 41.5f);
  EXPECT_FLOAT_EQ(v[3].x, 115.5f);
  EXPECT_FLOAT_EQ(v[3].y, 57.5f);
  EXPECT_EQ(v[1].u, 1);
  EXPECT_EQ(v[2].v, 1);

  // Up (1, 0) turns the quad a quarter: corner (-0.5, -0.5) lands at P + (0.5 Sy, -0.5 Sx).
  p.f[kParticleUp] = 1;
  p.f[kParticleUp + 1] = 0;
  FillParticleQuad(v, true, p.f, TVec3(0, 0, 0), TVec2(16, 8), TVec2(), TParticleUVRect(), 1);
  // The height, 16 after scaling, now runs along x and the width of 32 along y, which puts this
  // corner at (108, 34).
  EXPECT_FLOAT_EQ(v[0].x, 100 + 0.5f * 16);
  EXPECT_FLOAT_EQ(v[0].y, 50 - 0.5f * 32);

  // Six corners without indices, with the second triangle's texture coordinates.
  TVertex six[6];
  FillParticleQuad(six, false, Particle(0, 0).f, TVec3(), TVec2(2, 2), TVec2(), TParticleUVRect(), 1);
  EXPECT_EQ(six[3].u, 1);
  EXPECT_EQ(six[3].v, 0);
  EXPECT_EQ(six[4].u, 1);
  EXPECT_EQ(six[4].v, 1);
  EXPECT_FLOAT_EQ(six[5].x, -1);
  EXPECT_FLOAT_EQ(six[5].y, 1);
}

TEST(ParticleRenderer, ColourTimesSystemAlpha)
{
  TVertex v[4];
  FillParticleQuad(v, true, Particle(0, 0).f, TVec3(), TVec2(1, 1), TVec2(), TParticleUVRect(), 0.5f);
  // 0.5 * 255 = 127.5 is cut to 127. The system's alpha scales only the alpha byte and leaves the
  // colour at full white.
  EXPECT_EQ(v[0].diffuse >> 24, 127u);
  EXPECT_EQ(v[0].diffuse & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(ParticleRenderer, OptionsAndTexture)
{
  TDrawRecorderScope scope;
  T2dParticleRenderer renderer;
  // Option values arrive as four floats; the blend mode takes the first and drops its fraction.
  const float mode[4] = {2.7f, 0, 0, 0};
  renderer.SetOption("blendmode", mode);
  EXPECT_EQ(renderer.GetBlendMode(), 2);
  const float other[4] = {4, 0, 0, 0};
  // An option of another name must leave the blend mode alone.
  renderer.SetOption("colour", other);
  EXPECT_EQ(renderer.GetBlendMode(), 2);
  renderer.SetTexture(TTexture::CreateRenderTarget(16, 8, true));
  EXPECT_EQ(renderer.GetQuadSize().x, 16);
  EXPECT_EQ(renderer.GetQuadSize().y, 8);
  renderer.SetTexture(nullptr);
  EXPECT_EQ(renderer.GetQuadSize().x, 16) << "an empty texture keeps the size";
}

TEST(ParticleRenderer, StoreGrowsToTwiceTheLargestPool)
{
  TDrawRecorderScope scope;
  auto first = std::make_unique<T2dParticleRenderer>();
  TParticleCollection pool;
  pool.Resize(2, kParticleRendererFloats, nullptr);
  pool.Spawn();
  // Capacity is passed apart from the live particles, so the store can be made to grow while a
  // single particle is drawn.
  auto frame = [&](T2dParticleRenderer& r, int capacity) {
    return scope.Frame([&] { r.Render(TVec3(), 1, pool.GetLive(), capacity); });
  };
  EXPECT_TRUE(frame(*first, 0).empty()) << "capacity 0 draws nothing";
  EXPECT_EQ(T2dParticleRenderer::GetStoreVertexCount(), 0);
  frame(*first, 100);
  // 100 particles of four corners, doubled, make 800 vertices.
  EXPECT_EQ(T2dParticleRenderer::GetStoreVertexCount(), 800);
  auto second = std::make_unique<T2dParticleRenderer>();
  const auto draws = frame(*second, 150);
  // The store is shared by all renderers. 150 particles need 600 vertices, which the 800 already
  // there can hold, so nothing grows.
  EXPECT_EQ(T2dParticleRenderer::GetStoreVertexCount(), 800);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertices.size(), 4u);
  EXPECT_EQ(draws[0].blendMode, 0) << "the blend mode goes back to normal";

  // A renderer without indices grows the vertices but leaves the indices the others draw with.
  const int quads = T2dParticleRenderer::GetStoreIndexQuads();
  // The setting is read when a renderer is constructed, so it is on just around the next line and
  // cleared before anything else can see it.
  SetConfig("brokenindexedverts", "1");
  auto plain = std::make_unique<T2dParticleRenderer>();
  SetConfig("brokenindexedverts", "");
  EXPECT_FALSE(plain->IsIndexed());
  const auto sixes = frame(*plain, 500);
  // Without indices a particle takes six vertices: 500 * 6, doubled, is 6000.
  EXPECT_EQ(T2dParticleRenderer::GetStoreVertexCount(), 6000);
  EXPECT_EQ(T2dParticleRenderer::GetStoreIndexQuads(), quads);
  ASSERT_EQ(sixes.size(), 1u);
  EXPECT_EQ(sixes[0].vertices.size(), 6u);
  // The store lives as long as any renderer does, so all three have to go before its size is
  // checked.
  first.reset();
  second.reset();
  plain.reset();
  EXPECT_EQ(T2dParticleRenderer::GetStoreVertexCount(), 0) << "the last renderer frees the store";
}

TEST(ParticleRenderer, ManyParticlesDrawInBatches)
{
  TDrawRecorderScope scope;
  T2dParticleRenderer renderer;
  TParticleCollection pool;
  // One full batch and 100 particles over, so that the split into two draws shows.
  const int count = T2dParticleRenderer::kMaxBatch + 100;
  pool.Resize(count, kParticleRendererFloats, nullptr);
  for (int i = 0; i < count; ++i) {
    float* p = pool.Spawn();
    p[kParticleScale] = 1;
    p[kParticlePosition] = static_cast<float>(i % 100);
  }
  const auto draws = scope.Frame([&] { renderer.Render(TVec3(), 1, pool.GetLive(), count); });
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].vertices.size(), 4u * T2dParticleRenderer::kMaxBatch);
  // The 100 particles of the second batch, four corners each.
  EXPECT_EQ(draws[1].vertices.size(), 400u);
  // Each batch can use the same indices again, so they need not cover more than one batch however
  // large the pool is.
  EXPECT_LE(T2dParticleRenderer::GetStoreIndexQuads(), T2dParticleRenderer::kMaxBatch);
}

TEST(ParticleRenderer, AnimatedFramesPickTheirRectangle)
{
  TDrawRecorderScope scope;
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "particle_frames_test.xml";
  std::ofstream(file) << "<sequence name=\"s\"><img name=\"sheet.png\" w=\"64\" h=\"32\"/><framelist>"
                         "<frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" regx=\"8\" regy=\"8\"/>"
                         "<frame x=\"16\" y=\"0\" w=\"20\" h=\"12\" regx=\"4\" regy=\"6\"/>"
                         "</framelist></sequence>";
  SetAssetPath("particle_frames_test.xml", TString(file.string().c_str()));
  auto animation = TAnimatedTexture::Create("particle_frames_test", "particle_frames_test::");
  ASSERT_TRUE(animation->LoadXml("particle_frames_test.xml"));
  ASSERT_EQ(animation->GetFrameCount(), 2);
  // Texture coordinates are pixel positions divided by the texture's size, so a surface of the
  // sheet's 64 by 32 has to exist first.
  animation->GetTextureData()->CreateSurface(64, 32, true);

  Particle p(0, 0, 2);
  p.f[kParticleFrame] = 1.7f;  // truncated to frame 1
  TVec2 size(5, 5), shift;
  TParticleUVRect uv = AnimatedFrameQuad(*animation, p.f, false, &size, &shift);
  // Frame 1 spans x from 16 to 16 + 20 = 36 on the sheet, giving 0.25 to 0.5625.
  EXPECT_FLOAT_EQ(uv.u0, 16.0f / 64);
  EXPECT_FLOAT_EQ(uv.u1, 36.0f / 64);
  EXPECT_FLOAT_EQ(uv.v1, 12.0f / 32);
  EXPECT_EQ(size.x, 5) << "the renderer's size without frame-sized particles";
  EXPECT_EQ(shift.x, 0);

  // Frame-sized: the frame's own size, moved by scale × ((R0 - Rf) + (size difference) / 2).
  uv = AnimatedFrameQuad(*animation, p.f, true, &size, &shift);
  EXPECT_EQ(size.x, 20);
  EXPECT_EQ(size.y, 12);
  // Frame 0 has its registration point at (8, 8) and frame 1 at (4, 6), so x moves by 2 * (4 + 2)
  // = 12. In y the two parts cancel: 2 * (2 - 2) = 0.
  EXPECT_EQ(shift.x, 2 * ((8 - 4) + (20 - 16) / 2));
  EXPECT_EQ(shift.y, 2 * ((8 - 6) + (12 - 16) / 2));

  // The sheet has frames 0 and 1 only.
  p.f[kParticleFrame] = 9;
  uv = AnimatedFrameQuad(*animation, p.f, false, &size, &shift);
  EXPECT_EQ(uv.u0, 0);
  EXPECT_EQ(uv.u1, 0);
  EXPECT_EQ(uv.v1, 0) << "a frame out of range draws with zero texture coordinates";
  // The registered path outlasts the test unless it is removed, and would then name a deleted
  // file.
  RemoveAssetPath("particle_frames_test.xml");
  std::filesystem::remove(file);
}

}  // namespace
