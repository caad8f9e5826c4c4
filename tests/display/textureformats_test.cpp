// Every format a picture can be loaded into (scenes without alpha, pictures with alpha or a key, the
// 16- and 24-bit formats of the smaller display depths, render targets drawn and then sampled) is
// sampled on a fast path: no draw takes the per-texel codec path, and what is drawn is what drawing
// the texels the format holds from a 32-bit texture gives.
#include <string>
#include <vector>

#include "displaytest.h"
#include "platform/display/rasteriser.h"

namespace pdxtest {
namespace {

std::vector<uint32_t> Picture(uint32_t w, uint32_t h) {
  std::vector<uint32_t> p;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t a = (x * 37 + y * 11) % 5 == 0 ? 0 : ((x * 29 + y * 53) & 0xFF);
      p.push_back((a << 24) | ((x * 97 + y * 13) & 0xFF) << 16 | ((x * 7 + y * 71) & 0xFF) << 8 | ((x + y) * 31 & 0xFF));
    }
  return p;
}

// A scaled, a turned and a 1:1 quad of the texture, tinted, over an opaque ground.
void DrawFrame(Scene& s, Surface* texture) {
  Device* d = s.dev;
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  d->SetTexture(0, texture);
  s.Quad(3.25f, 2.5f, 61.75f, 41.0f);
  s.Quad(64, 8, 96, 40, 0, 0, 1, 1, 0xC0FFA040u);
  const D3DLVERTEX turned[4] = {{30, 44, 0.1f, 0, 0xFFFFFFFFu, 0, 0, 0},
                                {60, 50, 0.1f, 0, 0xFFFFFFFFu, 0, 1, 0},
                                {54, 78, 0.1f, 0, 0xFFFFFFFFu, 0, 1, 1},
                                {24, 72, 0.1f, 0, 0xFFFFFFFFu, 0, 0, 1}};
  ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, turned, 4, 0), D3D_OK);
  ASSERT_EQ(d->EndScene(), D3D_OK);
}

// The texels a surface holds, as A8R8G8B8 values.
std::vector<uint32_t> Texels(Surface* t) {
  SurfaceDesc desc;
  EXPECT_EQ(t->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  std::vector<uint32_t> out;
  const PixelCodec& c = t->codec();
  for (uint32_t y = 0; y < t->height(); ++y)
    for (uint32_t x = 0; x < t->width(); ++x)
      out.push_back(c.Unpack(c.Read(static_cast<const uint8_t*>(desc.surface) + y * desc.pitch + x * c.bytes)));
  t->Unlock(nullptr);
  return out;
}

TEST(TextureFormats, EveryPictureFormatIsSampledOnAFastPath) {
  struct Case {
    const char* name;
    FormatKind kind;
    bool renderTarget;
  };
  const Case cases[] = {
      {"x8r8g8b8 (a scene without alpha)", FormatKind::X8R8G8B8, false},
      {"a8r8g8b8 (a picture with alpha)", FormatKind::A8R8G8B8, false},
      {"r8g8b8", FormatKind::R8G8B8, false},
      {"r5g6b5", FormatKind::R5G6B5, false},
      {"x1r5g5b5", FormatKind::X1R5G5B5, false},
      {"a1r5g5b5 (a keyed picture at 16 bits)", FormatKind::A1R5G5B5, false},
      {"a4r4g4b4 (a picture with alpha at 16 bits)", FormatKind::A4R4G4B4, false},
      {"a8r8g8b8 render target", FormatKind::A8R8G8B8, true},
      {"x8r8g8b8 render target (a snapshot)", FormatKind::X8R8G8B8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(100, 80), reference(100, 80);
    std::vector<std::string> notices;
    Machine::Get().SetNoticeSink([&](const std::string& text) { notices.push_back(text); });
    Surface* texture = nullptr;
    if (c.renderTarget) {
      // Drawn into by the device, then sampled as a texture.
      SurfaceDesc desc;
      desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      desc.width = 32;
      desc.height = 32;
      desc.pixelFormat = MakeFormat(c.kind);
      desc.caps.caps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE;
      ASSERT_EQ(scene.dd->CreateSurface(&desc, &texture, nullptr), DD_OK);
      scene.textures.push_back(texture);
      Surface* picture = scene.MakeTexture(32, 32, FormatKind::A8R8G8B8, Picture(32, 32));
      scene.Begin2d();
      ASSERT_EQ(scene.dev->SetRenderTarget(texture, 0), D3D_OK);
      scene.Begin2d();
      scene.Fill(0x40102030);
      ASSERT_EQ(scene.dev->BeginScene(), D3D_OK);
      scene.dev->SetTexture(0, picture);
      scene.Quad(0, 0, 32, 32);
      ASSERT_EQ(scene.dev->EndScene(), D3D_OK);
      ASSERT_EQ(scene.dev->SetRenderTarget(scene.target, 0), D3D_OK);
    } else {
      texture = scene.MakeTexture(32, 32, c.kind, Picture(32, 32));
    }
    ASSERT_NE(texture, nullptr);
    Surface* same = reference.MakeTexture(32, 32, FormatKind::A8R8G8B8, Texels(texture));
    for (Scene* s : {&scene, &reference}) {
      s->Begin2d();
      s->Fill(0xFF204060);
    }
    DrawFrame(scene, texture);
    DrawFrame(reference, same);
    for (const std::string& n : notices) EXPECT_EQ(n.find("slow path"), std::string::npos) << n;
    const std::vector<uint32_t> a = Pixels(scene.target), b = Pixels(reference.target);
    ASSERT_EQ(a.size(), b.size());
    Machine::Get().SetNoticeSink(nullptr);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "pixel " << i % 100 << "," << i / 100;
  }
}

// A small picture knows its alpha spans at the first ask. A large one only once its pixels have stayed
// as they were from one ask to the next: a picture drawn frame after frame is looked at once, a target
// drawn into between its draws never.
TEST(TextureFormats, ALargePictureGetsItsAlphaSpansOnceItsPixelsStayTheSame) {
  Scene s(8, 8);
  std::vector<uint32_t> small(16 * 16, 0x80FFFFFFu), large(512 * 256, 0u);
  large[300] = 0xFF102030u;
  Surface* a = s.MakeTexture(16, 16, FormatKind::A8R8G8B8, small);
  Surface* b = s.MakeTexture(512, 256, FormatKind::A8R8G8B8, large);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->AlphaSpans(), nullptr);
  EXPECT_EQ(b->AlphaSpans(), nullptr) << "first ask";
  const uint16_t* spans = b->AlphaSpans();
  ASSERT_NE(spans, nullptr) << "asked again, unchanged";
  EXPECT_EQ(spans[raster::kAlphaSpanWords * 0 + 0], 300);
  EXPECT_EQ(spans[raster::kAlphaSpanWords * 0 + 1], 301);
  EXPECT_EQ(spans[raster::kAlphaSpanWords * 1 + 1], 0) << "a clear row";
  // Changed between every ask, as a target drawn into is: never looked at.
  for (int i = 0; i < 3; ++i) {
    b->SetPixel(5, 5, 0xFF000000u | static_cast<uint32_t>(i));
    EXPECT_EQ(b->AlphaSpans(), nullptr) << "changed before ask " << i;
  }
  spans = b->AlphaSpans();
  ASSERT_NE(spans, nullptr);
  EXPECT_EQ(spans[raster::kAlphaSpanWords * 5 + 0], 5) << "the spans are of the pixels as they are now";
}

}  // namespace
}  // namespace pdxtest
