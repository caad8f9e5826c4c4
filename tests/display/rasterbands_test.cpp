// Frames drawn on several raster threads hold every byte that one thread leaves: textured, blended,
// shaded, scissored and depth-tested draws, a render target drawn into and then drawn from, in frames
// that move and frames that stay, with the frame cache and without.
#include <cmath>
#include <cstring>

#include "displaytest.h"

namespace pdxtest {
namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;

std::vector<uint32_t> Disc(int size, uint32_t tint) {
  std::vector<uint32_t> px;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float r = std::hypot(x - (size - 1) / 2.0f, y - (size - 1) / 2.0f);
      const uint32_t a = static_cast<uint32_t>(std::clamp((size / 2.0f - r) * 50.0f, 0.0f, 255.0f));
      px.push_back((a << 24) | ((uint32_t(x * 255 / size) << 16) ^ tint) | (uint32_t(y * 255 / size) << 8) | 0x30);
    }
  return px;
}

// Every byte of every row of the surface, padding at the row ends left out.
std::vector<uint8_t> Bytes(Surface* s) {
  SurfaceDesc d;
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  const size_t rowBytes = static_cast<size_t>(s->width()) * s->codec().bytes;
  std::vector<uint8_t> out(rowBytes * s->height());
  for (uint32_t y = 0; y < s->height(); ++y)
    std::memcpy(out.data() + y * rowBytes, static_cast<const uint8_t*>(d.surface) + static_cast<size_t>(y) * d.pitch,
                rowBytes);
  s->Unlock(nullptr);
  return out;
}

struct Way {
  const char* name;
  FormatKind format;
  bool zBuffer;
  bool cache;
};

// The bytes of the target after each frame, and how many bands the frames' flushes were cut into at most.
struct Drawn {
  std::vector<std::vector<uint8_t>> frames;
  uint32_t mostBands = 0;
};

Drawn DrawFrames(const Way& setup, int threads) {
  Scene s(kWidth, kHeight, setup.format, setup.zBuffer);
  s.dev->SetRasterThreads(threads);
  // The game shares out only flushes of a few hundred tiles; these frames change a few dozen.
  s.dev->SetBandedTiles(8, 4);
  s.dev->SetFrameCache(setup.cache);
  std::vector<uint32_t> back;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) back.push_back(0xFF000000u | (x << 16) | (y << 8) | ((x * y) & 0xFF));
  Surface* background = s.MakeTexture(256, 256, FormatKind::A8R8G8B8, back);
  Surface* sprite = s.MakeTexture(32, 32, FormatKind::A8R8G8B8, Disc(32, 0), true);
  Surface* spark = s.MakeTexture(8, 8, FormatKind::A4R4G4B4, Disc(8, 0xFF0000));
  // A texture that is also a render target: drawn into at the start of every frame.
  SurfaceDesc rd;
  rd.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  rd.width = 128;
  rd.height = 96;
  rd.pixelFormat = MakeFormat(FormatKind::A8R8G8B8);
  rd.caps.caps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE;
  Surface* canvas = nullptr;
  EXPECT_EQ(s.dd->CreateSurface(&rd, &canvas, nullptr), DD_OK);
  if (!canvas) return {};
  s.textures.push_back(canvas);

  Drawn out;
  // Frames 0 and 1 the same, then everything but the background moves, then only the light does.
  const float motion[] = {0, 0, 3.5f, 9.25f, 9.25f, 17};
  for (int frame = 0; frame < 6; ++frame) {
    const float m = motion[frame];
    const bool lightOnly = frame == 5;
    const float t = lightOnly ? motion[4] : m;
    // The render target: a shaded quad and a sprite, then back to the screen.
    EXPECT_EQ(s.dev->SetRenderTarget(canvas, 0), D3D_OK);
    s.Begin2d();
    EXPECT_EQ(s.dev->BeginScene(), D3D_OK);
    s.dev->SetTexture(0, nullptr);
    {
      const D3DTLVERTEX q[4] = {{0, 0, 0, 1, 0xFF2040FFu, 0, 0, 0},
                                {128, 0, 0, 1, 0x80FF2020u, 0, 0, 0},
                                {128, 96, 0, 1, 0xFF20FF20u, 0, 0, 0},
                                {0, 96, 0, 1, 0x40FFFFFFu, 0, 0, 0}};
      EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
    }
    s.dev->SetTexture(0, sprite);
    s.Quad(10 + t, 8, 74 + t, 72);
    EXPECT_EQ(s.dev->EndScene(), D3D_OK);
    EXPECT_EQ(s.dev->SetRenderTarget(s.target, 0), D3D_OK);

    s.Begin2d();
    if (setup.zBuffer) {
      s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
      s.dev->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
      EXPECT_EQ(s.dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    }
    EXPECT_EQ(s.dev->BeginScene(), D3D_OK);
    // The background, stretched and filtered.
    s.dev->SetTexture(0, background);
    s.Quad(0, 0, kWidth, kHeight);
    // Sprites turned and scaled, tinted by their vertices, mipmapped where they shrink.
    s.dev->SetTexture(0, sprite);
    s.dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    for (int i = 0; i < 24; ++i) {
      const float cx = 14.0f + (i * 53) % 300 + t * (i % 3 - 1), cy = 12.0f + (i * 37) % 220 + t * 0.5f;
      const float a = i * 0.45f + t * 0.1f, sc = 0.3f + (i % 7) * 0.35f;
      const float c = std::cos(a) * 16 * sc, sn = std::sin(a) * 16 * sc;
      const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
      D3DLVERTEX q[4];
      for (int k = 0; k < 4; ++k)
        q[k] = {cx + corners[k][0] * c - corners[k][1] * sn,
                cy + corners[k][0] * sn + corners[k][1] * c,
                0.1f + 0.03f * (i % 5),
                0,
                0xFFFFFFFFu - uint32_t(k) * 0x20300010u,
                0,
                corners[k][2],
                corners[k][3]};
      EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0), D3D_OK);
    }
    s.dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    // The render target's picture, drawn 1:1 and then half-transparent through a modulating colour.
    s.dev->SetTexture(0, canvas);
    s.Quad(180, 120, 308, 216);
    s.Quad(20, 150, 148, 246, 0, 0, 1, 1, 0x90FFC080u);
    // Additive sparks from a 16-bit texture, in a scissored viewport.
    Viewport7 vp{40, 30, 200, 150, 0.0f, 1.0f};
    EXPECT_EQ(s.dev->SetViewport(&vp), D3D_OK);
    s.Begin2d();
    if (setup.zBuffer) s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    s.dev->SetTexture(0, spark);
    std::vector<D3DLVERTEX> sparks;
    for (int i = 0; i < 120; ++i) {
      const float x = static_cast<float>((i * 29) % 220) + t * 0.7f, y = static_cast<float>((i * 17) % 170) - t;
      const uint32_t colour = 0x80000000u | ((i * 0x1F3A5Bu) & 0xFFFFFF);
      const D3DLVERTEX v[4] = {{x, y, 0.1f, 0, colour, 0, 0, 0},
                               {x + 8, y, 0.1f, 0, colour, 0, 1, 0},
                               {x + 8, y + 8, 0.1f, 0, colour, 0, 1, 1},
                               {x, y + 8, 0.1f, 0, colour, 0, 0, 1}};
      for (int k : {0, 1, 2, 0, 2, 3}) sparks.push_back(v[k]);
    }
    EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, sparks.data(),
                                   static_cast<uint32_t>(sparks.size()), 0),
              D3D_OK);
    Viewport7 all{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    EXPECT_EQ(s.dev->SetViewport(&all), D3D_OK);
    s.Begin2d();
    // Untextured lines and points, blended, and a darkness with a light in it, shaded per vertex.
    s.dev->SetTexture(0, nullptr);
    std::vector<D3DTLVERTEX> lines;
    for (int i = 0; i < 60; ++i) {
      const float y = static_cast<float>(i * 4) + 0.5f, x = static_cast<float>((i * 41) % 280);
      lines.push_back({x, y, 0, 1, 0xA0FFE080u, 0, 0, 0});
      lines.push_back({x + 30.5f + i % 9, y + (i % 4) * 3.0f, 0, 1, 0x60FF80FFu, 0, 0, 0});
    }
    EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, lines.data(), static_cast<uint32_t>(lines.size()), 0),
              D3D_OK);
    std::vector<D3DTLVERTEX> points;
    for (int i = 0; i < 50; ++i)
      points.push_back({static_cast<float>((i * 61) % 320), static_cast<float>((i * 23) % 240), 0, 1, 0xC0FFFFFFu, 0, 0, 0});
    EXPECT_EQ(
        s.dev->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points.data(), static_cast<uint32_t>(points.size()), 0),
        D3D_OK);
    const float lx = 160 + m * 6, ly = 120 - m * 2;
    const uint32_t dark = 0xD0000000u, lit = 0x00000000u;
    std::vector<D3DTLVERTEX> fan{{lx, ly, 0, 1, lit, 0, 0, 0}};
    for (int k = 0; k <= 16; ++k) {
      const float a = k * 6.2831853f / 16;
      fan.push_back({lx + std::cos(a) * 70, ly + std::sin(a) * 55, 0, 1, dark, 0, 0, 0});
    }
    EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, fan.data(), static_cast<uint32_t>(fan.size()), 0),
              D3D_OK);
    EXPECT_EQ(s.dev->EndScene(), D3D_OK);
    out.mostBands = std::max(out.mostBands, s.dev->lastFlush().bands);
    out.frames.push_back(Bytes(s.target));
  }
  return out;
}

TEST(RasterBands, EveryByteAsOnOneThread) {
  const Way setups[] = {{"32-bit target, frame cache", FormatKind::X8R8G8B8, false, true},
                          {"32-bit target, no cache", FormatKind::X8R8G8B8, false, false},
                          {"16-bit target, frame cache", FormatKind::R5G6B5, false, true},
                          {"depth buffer", FormatKind::X8R8G8B8, true, true}};
  for (const Way& setup : setups) {
    SCOPED_TRACE(setup.name);
    const Drawn one = DrawFrames(setup, 1);
    ASSERT_EQ(one.frames.size(), 6u);
    EXPECT_EQ(one.mostBands, 1u);
    EXPECT_NE(one.frames[2], one.frames[1]) << "the frames do not move";
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      const Drawn many = DrawFrames(setup, threads);
      ASSERT_EQ(many.frames.size(), one.frames.size());
      EXPECT_GT(many.mostBands, 1u) << "the work was not shared out";
      for (size_t f = 0; f < one.frames.size(); ++f) EXPECT_TRUE(many.frames[f] == one.frames[f]) << "frame " << f;
    }
  }
}

}  // namespace
}  // namespace pdxtest
