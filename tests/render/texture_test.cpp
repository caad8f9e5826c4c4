// Tests of the texture asset: keys and sharing, request flags, draws through the renderer, pixel copies,
// the asset map's image kind and the device-loss hooks, on a recording texture data and back end.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/tasset.h"
#include "core/base/tsettings.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "image_testutil.h"

namespace {

using imagetest::Bytes;
using imagetest::PngSpec;

// Drives textures through the asset manager and the renderer, with two recording fakes in place of
// the display. The fixture installs a factory for the fake texture data, and In2d installs one for
// the fake back end before it fetches the renderer. A test then requests, draws or copies a
// texture and reads what reached the fakes: creation flags, surface calls, blits, blend modes and
// vertices. Image files are served from memory. The manager, factories, renderer and settings are
// shared by the whole process, so TearDown resets them after each test.
struct BlitCall {
  int x, y;
  bool hasSource;
  TRect source;
  TTexture* target;
};

// Stands in for the display's texture data: records what the texture asks of it.
class FakeTextureData : public TTextureData {
 public:
  bool createResult = true;
  uint8_t flagsAtCreate = 0;
  int frees = 0, restores = 0;
  std::vector<BlitCall> blits;

  void FreeSurface() override { ++frees; }
  bool Restore() override {
    ++restores;
    return true;
  }
  bool SetPixels(int, int, const uint32_t*) override { return true; }
  bool CreateSurface(int width, int height, bool) override {
    // Captures the flags as they stand when the surface is requested, so flags added later do not
    // show up in the checks.
    flagsAtCreate = m_flags;
    m_surfaceWidth = width;
    m_surfaceHeight = height;
    // Image and surface get the same size here, which leaves no margin; SetSizes is the way to
    // make them differ.
    m_imageWidth = width;
    m_imageHeight = height;
    return createResult;
  }
  void Blit(int x, int y, const TRect* source, const TTextureRef& target) override {
    // The rectangle is copied because the pointer may lead to a temporary of the caller. hasSource
    // keeps a null source apart from an empty rectangle.
    blits.push_back({x, y, source != nullptr, source ? *source : TRect(), target.get()});
  }
  void Clear() override {}
  bool Lock(uint32_t**, int*) override { return false; }
  void Unlock() override {}

  void SetSizes(int imageWidth, int imageHeight, int surfaceWidth, int surfaceHeight) {
    m_imageWidth = imageWidth;
    m_imageHeight = imageHeight;
    m_surfaceWidth = surfaceWidth;
    m_surfaceHeight = surfaceHeight;
    // Integer division drops the half: an image 3 wide on a surface 4 wide gets offset 0, and one
    // 5 high on 8 gets 1.
    m_horizontalOffset = (surfaceWidth - imageWidth) / 2;
    m_verticalOffset = (surfaceHeight - imageHeight) / 2;
  }

 protected:
  bool RequiresSquareTextures() const override { return false; }
};

// Keeps the vertices of every draw and the texture bound for it.
class QuadBackend : public TDisplayBackend {
 public:
  std::vector<std::vector<TVertex>> draws;
  std::vector<int> blendModes;
  TRenderTextureRef bound;
  TRect viewport{0, 0, 800, 600};

  bool BeginDraw(bool) override { return true; }
  void EndDraw(bool) override {}
  bool Begin2d() override { return true; }
  void End2d() override {}
  bool Begin3d() override { return true; }
  void End3d() override {}
  bool BeginRenderTarget(const TRenderTextureRef&, int) override { return true; }
  void EndRenderTarget() override {}
  void SetBlendMode(int mode) override { blendModes.push_back(mode); }
  void SetTexture(const TRenderTextureRef& texture) override { bound = texture; }
  // Checks primitive and vertex format as each draw arrives, so a wrong one fails whichever test
  // is drawing.
  void DrawVertices(int kind, TVertexList* list) override {
    EXPECT_EQ(kind, kPrimTriangleFan);
    EXPECT_EQ(list->GetFormat(), 2);
    // The vertices are copied because the list only points at the caller's array, which may be
    // gone once the draw returns.
    draws.emplace_back(list->GetVertices(), list->GetVertices() + list->GetCount());
  }
  void DrawIndexedVertices(int, TVertexList*, const uint16_t*, int) override {}
  void FillRect(int, int, int, int, const TVec4&, const TRenderTextureRef&) override {}
  void SetCullMode(int) override {}
  void SetTextureFilter(int) override {}
  void SetTextureAddressMode(int, int) override {}
  bool SetClipRect(const TRect&) override { return true; }
  void GetViewport(int* l, int* t, int* r, int* b) override {
    *l = viewport.left;
    *t = viewport.top;
    *r = viewport.right;
    *b = viewport.bottom;
  }
  void PushViewport(int, int, int, int) override {}
  void PopViewport() override {}
  void SetOption(const TString&, const TString&) override {}
  TString GetOption(const TString&) override { return TString(); }
  bool RequiresSquareTextures() override { return false; }
};

Bytes Png(int width, int height) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colorType = 2;
  // Colour type 2 is RGB, so each pixel takes three samples; the cast makes the product a size_t
  // before it could overflow an int.
  spec.samples.assign(static_cast<size_t>(width) * height * 3, 90);
  return EncodePng(spec);
}

std::string Str(const TString& s) { return s.CStr(); }

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAssetManager(&manager);
    // The lambda reads createResult when a texture is made, not now, so a test can change it
    // midway. The pointers kept in made do not own the data, so an entry may be read only while
    // its texture lives.
    TTexture::SetTextureDataFactory([this] {
      auto data = std::make_unique<FakeTextureData>();
      data->createResult = createResult;
      made.push_back(data.get());
      return std::unique_ptr<TTextureData>(std::move(data));
    });
  }
  void TearDown() override {
    // The backend pointer must not be used from here on. The factories capture this fixture, so
    // they have to be cleared before it is destroyed.
    TRenderer::Destroy();
    TRenderer::SetBackendFactory(nullptr);
    TTexture::SetTextureDataFactory(nullptr);
    SetAssetManager(nullptr);
    TSettings::Instance().Clear();
  }

  static FakeTextureData& Data(const TTextureRef& texture) {
    // The cast is unchecked: the texture must have data, and it must come from a factory that
    // makes the fake.
    return *static_cast<FakeTextureData*>(texture->GetTextureData());
  }
  // A texture whose picture is imageWidth x imageHeight on a surface of the given size.
  TTextureRef Sized(int imageWidth, int imageHeight, int surfaceWidth, int surfaceHeight) {
    TTextureRef texture = TTexture::Create("sized:tex");
    // No image is loaded; the sizes go straight into the fake, so a test can choose its margins
    // freely.
    Data(texture).SetSizes(imageWidth, imageHeight, surfaceWidth, surfaceHeight);
    return texture;
  }
  // The renderer on a recording back end, inside a frame and a 2-D block.
  TRenderer* In2d() {
    TRenderer::SetBackendFactory([this] {
      auto b = std::make_unique<QuadBackend>();
      // Ownership moves away on the next line, so the plain pointer has to be taken first.
      backend = b.get();
      return std::unique_ptr<TDisplayBackend>(std::move(b));
    });
    TRenderer* renderer = TRenderer::Get();
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function with a result.
    EXPECT_TRUE(renderer->BeginDraw(false));
    EXPECT_TRUE(renderer->Begin2d());
    return renderer;
  }

  TAssetManager manager;
  imagetest::MemoryFiles files;
  std::vector<FakeTextureData*> made;
  bool createResult = true;
  QuadBackend* backend = nullptr;
};

// The last argument is the texture's v coordinate, since v already names the vertex.
void ExpectCorner(const TVertex& v, float x, float y, float u, float w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.u, u);
  EXPECT_FLOAT_EQ(v.v, w);
}

TEST_F(TextureTest, EachRequestIsSharedUnderItsKey) {
  files.Serve("images/a.png", Png(4, 4));
  // The request for pic below leaves out the extension, so the lookup has to find this file by
  // itself.
  files.Serve("pic.jpg", imagetest::EncodeJpeg(2, 2, 1, Bytes(4, 200), 90));
  struct Case {
    const char* name;
    int bits;
    const char* key;
  } cases[] = {
      {"images/a.png", 0, "images/a.png:tex"},
      {"images\\a.png", 0, "images/a.png:tex"},
      {"images/a.png", kTextureRequestAlphaOff, "images/a.png:tex"},
      {"images/a.png?alpha", 0, "images/a.png?alpha:tex"},
      {"images/a.png", kTextureRequestAlphaOn | kTextureRequestMipMap, "images/a.png:a:m:tex"},
      {"pic", 0, "pic:tex"},
  };
  // Holding the textures keeps them alive, so the comparisons below show real sharing and not a
  // reused address.
  std::vector<TTextureRef> held;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextureRef texture = TTexture::Get(c.name, c.bits);
    ASSERT_TRUE(texture);
    // Asking the manager for the exact key pins its spelling: the name with forward slashes, then
    // marks such as :a and :m, then :tex.
    EXPECT_EQ(AssetAsTexture(manager.Find(c.key).get()), texture);
    held.push_back(texture);
  }
  // Backslashes and bit 4 alone share; the option text and the marks make textures of their own.
  EXPECT_EQ(held[0], held[1]);
  EXPECT_EQ(held[0], held[2]);
  EXPECT_NE(held[0], held[3]);
  EXPECT_NE(held[0], held[4]);
  EXPECT_EQ(Str(held[5]->GetTextureData()->GetFileName()), "pic.jpg");

  TTextureRef simple = TTexture::GetSimple("images/a.png");
  ASSERT_TRUE(simple);
  EXPECT_EQ(AssetAsTexture(manager.Find("images/a.png:s:tex").get()), simple);
  EXPECT_EQ(TTexture::GetSimple("images\\a.png"), simple);

  files.Serve("room.jpg", imagetest::EncodeJpeg(2, 2, 1, Bytes(4, 200), 90));
  files.Serve("room.mask.png", Png(2, 2));
  TTextureRef masked = TTexture::GetWithMask("room.jpg", "room.mask.png", kTextureRequestMipMap);
  ASSERT_TRUE(masked);
  EXPECT_EQ(AssetAsTexture(manager.Find("room.jpg:room.mask.png:m:tex").get()), masked);
  EXPECT_EQ(Str(masked->GetFileNameWithMask()), "room.jpg.room.mask.png");
}

TEST_F(TextureTest, RequestBitsBecomeTextureFlags) {
  files.Serve("a.png", Png(4, 4));
  files.Serve("b.jpg", imagetest::EncodeJpeg(2, 2, 1, Bytes(4, 200), 90));
  files.Serve("b.png", Png(2, 2));
  struct Case {
    const char* what;
    std::function<TTextureRef()> get;
    uint8_t flags;
  } cases[] = {
      {"detect", [] { return TTexture::Get("a.png", 0); }, kTextureDetectAlpha},
      {"alpha on", [] { return TTexture::Get("a.png", kTextureRequestAlphaOn); }, kTextureAlpha},
      {"alpha off", [] { return TTexture::Get("a.png?x", kTextureRequestAlphaOff); }, 0},
      {"mip-map", [] { return TTexture::Get("a.png", kTextureRequestMipMap); }, kTextureDetectAlpha | kTextureMipMap},
      {"simple", [] { return TTexture::GetSimple("a.png"); }, kTextureSimple | kTextureDetectAlpha},
      {"mask", [] { return TTexture::GetWithMask("b.jpg", "b.png", 0); }, kTextureAlpha},
      {"slow option", [] { return TTexture::Get("a.png?slow", 0); },
       kTextureDetectAlpha | kTextureSimple | kTextureLarge},
  };
  // Alpha off adds no mark to the key, so its row uses ?x to stay apart from the plain request.
  // Asking for alpha on or off also drops the detect flag, while mip-map leaves it in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTextureRef texture = c.get();
    ASSERT_TRUE(texture);
    // This works only if the row made a new texture; a shared one would leave an earlier row's
    // entry at the back.
    EXPECT_EQ(made.back()->flagsAtCreate, c.flags);
  }
}

TEST_F(TextureTest, FailedLoadsGiveNothingAndTheNextSuccessTakesTheKey) {
  EXPECT_FALSE(TTexture::Get("missing.png", 0));
  EXPECT_FALSE(TTexture::GetSimple("missing"));
  EXPECT_FALSE(TTexture::GetWithMask("missing.jpg", "m.png", 0));
  // A failed request must leave nothing to be found under the key, or the retry below could not
  // take it.
  EXPECT_FALSE(manager.Find("missing.png:tex"));

  files.Serve("missing.png", Png(2, 2));
  TTextureRef texture = TTexture::Get("missing.png", 0);
  ASSERT_TRUE(texture);
  EXPECT_EQ(AssetAsTexture(manager.Find("missing.png:tex").get()), texture);

  // Without texture data (no display) nothing can be made.
  TTexture::SetTextureDataFactory(nullptr);
  EXPECT_FALSE(TTexture::Get("other.png", 0));
  EXPECT_FALSE(TTexture::CreateRenderTarget(8, 8, true));
}

TEST_F(TextureTest, RenderTargetsAreKeyedByAddressAndLeaveWithTheirKey) {
  TTextureRef target = TTexture::CreateRenderTarget(300, 200, true);
  ASSERT_TRUE(target);
  EXPECT_EQ(made.back()->flagsAtCreate, kTextureRenderTarget | kTextureAlpha);
  EXPECT_EQ(target->GetWidth(), 300);
  EXPECT_TRUE(target->HasAlpha());
  char key[40];
  // The key starts with the address in lower-case hexadecimal without a prefix. With 64-bit
  // pointers that is at most 16 digits, plus 6 characters and the terminator, so 23 of the 40
  // bytes.
  std::snprintf(key, sizeof key, "%" PRIxPTR ":tex:r", reinterpret_cast<uintptr_t>(target.get()));
  EXPECT_EQ(AssetAsTexture(manager.Find(key).get()), target);
  const int entries = manager.GetCount();
  // Dropping the reference must remove the entry as well: a later object can get the same address,
  // and a leftover key would then clash with it.
  target.reset();
  EXPECT_EQ(manager.GetCount(), entries - 1);

  // A file texture's entry stays (dead) after it goes.
  files.Serve("kept.png", Png(2, 2));
  TTextureRef kept = TTexture::Get("kept.png", 0);
  const int before = manager.GetCount();
  kept.reset();
  EXPECT_EQ(manager.GetCount(), before);

  // The next fake copies this switch, its CreateSurface fails, and the caller gets no target.
  createResult = false;
  EXPECT_FALSE(TTexture::CreateRenderTarget(16, 16, false));
}

TEST_F(TextureTest, DeviceLossReachesTheTextureDataThroughTheManager) {
  files.Serve("a.png", Png(2, 2));
  TTextureRef texture = TTexture::Get("a.png", 0);
  ASSERT_TRUE(texture);
  manager.ReleaseAll();
  manager.RestoreAll();
  // Exactly one call each also shows that loading by itself neither frees nor restores.
  EXPECT_EQ(Data(texture).frees, 1);
  EXPECT_EQ(Data(texture).restores, 1);
}

TEST_F(TextureTest, SurfaceSizeAddsBothMarginsRoundedDownToEven) {
  int w = 0, h = 0;
  // The margins are (1024 - 600) / 2 = 212 and (512 - 300) / 2 = 106; adding each twice leads back
  // to the surface size.
  Sized(600, 300, 1024, 512)->GetSurfaceSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 512);
  Sized(3, 5, 4, 8)->GetSurfaceSize(&w, &h);  // offsets 0 and 1
  // The sums 3 + 2 * 0 = 3 and 5 + 2 * 1 = 7 are odd; the expected sizes are the even numbers just
  // above them.
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 8);
}

TEST_F(TextureTest, DrawCentresTheQuadAndMapsTheSourceRectangle) {
  TRenderer* renderer = In2d();
  // Texture coordinates are divided by the surface size, so this picture ends at u = 64 / 128 =
  // 0.5 and v = 32 / 128 = 0.25.
  TTextureRef texture = Sized(64, 32, 128, 128);

  TDrawParams whole(TVec2(100, 50), 1.0f, 1.0f, 0);
  whole.blendMode = 2;
  texture->Draw(whole);
  ASSERT_EQ(backend->draws.size(), 1u);
  // Adding a draw may move the vector's elements, so q must not be used after the next Draw.
  const auto& q = backend->draws[0];
  // Half the picture size is taken off the position: 100 - 32 = 68 and 50 - 16 = 34.
  ExpectCorner(q[0], 68, 34, 0, 0);
  ExpectCorner(q[1], 132, 34, 0.5f, 0);
  ExpectCorner(q[2], 132, 66, 0.5f, 0.25f);
  ExpectCorner(q[3], 68, 66, 0, 0.25f);
  EXPECT_FLOAT_EQ(q[0].z, 0.1f);
  EXPECT_EQ(backend->bound.get(), static_cast<TRenderTexture*>(texture.get()));
  EXPECT_EQ(backend->blendModes, std::vector<int>{2});

  TDrawParams part(TVec2(0, 0), 1.0f, 1.0f, TDrawParams::kUseSourceRect);
  // The quad takes the source's size, 32 x 32, and stays centred on the position; u starts at 32 /
  // 128 = 0.25.
  part.sourceRect = TRect(32, 0, 64, 32);
  texture->Draw(part);
  const auto& p = backend->draws.back();
  ExpectCorner(p[0], -16, -16, 0.25f, 0);
  ExpectCorner(p[2], 16, 16, 0.5f, 0.25f);
  EXPECT_EQ(backend->blendModes.size(), 1u);  // -1 keeps the blend mode

  TDrawParams centred(TVec2(10, 10), 1.0f, 1.0f, TDrawParams::kUseCentre);
  // The centre is measured from the picture's top-left corner and lands on the position, which
  // puts that corner at (10 - 4, 10 - 2) = (6, 8).
  centred.centre = TVec2(4, 2);
  texture->Draw(centred);
  ExpectCorner(backend->draws.back()[0], 6, 8, 0, 0);
  ExpectCorner(backend->draws.back()[2], 70, 40, 0.5f, 0.25f);
  (void)renderer;
}

TEST_F(TextureTest, MirrorsSwapTheCornersAndBothTurnHalfWay) {
  In2d();
  TTextureRef texture = Sized(64, 32, 128, 128);
  struct Case {
    int flags;
    float x0, y0, x2, y2;  // where the top-left and bottom-right texels land
  } cases[] = {
      {0, -32, -16, 32, 16},
      {TDrawParams::kMirrorHorizontal, 32, -16, -32, 16},
      {TDrawParams::kMirrorVertical, -32, 16, 32, -16},
      {TDrawParams::kMirrorHorizontal | TDrawParams::kMirrorVertical, 32, 16, -32, -16},
  };
  // Texture coordinates stay with their vertex and only the positions change sign. With both
  // mirrors x and y are negated, which equals a half turn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    texture->Draw(TDrawParams(TVec2(0, 0), 1.0f, 1.0f, c.flags));
    const auto& q = backend->draws.back();
    ExpectCorner(q[0], c.x0, c.y0, 0, 0);
    ExpectCorner(q[2], c.x2, c.y2, 0.5f, 0.25f);
  }
}

TEST_F(TextureTest, DrawAtScalesTurnsAboutTheMiddleAndMoves) {
  In2d();
  TTextureRef texture = Sized(64, 32, 128, 128);
  texture->DrawAt(100, 50, 0.5f, 2.0f, static_cast<float>(M_PI / 2), 0);
  ASSERT_EQ(backend->draws.size(), 1u);
  const auto& q = backend->draws[0];
  // Top-left (-32, -16) scaled to (-64, -32), turned clockwise a quarter to (32, -64).
  EXPECT_NEAR(q[0].x, 132, 1e-3);
  EXPECT_NEAR(q[0].y, -14, 1e-3);
  // Bottom-right (32, 16) is scaled to (64, 32), turned to (-32, 64) and moved to (68, 114).
  EXPECT_NEAR(q[2].x, 68, 1e-3);
  EXPECT_NEAR(q[2].y, 114, 1e-3);
  // The top byte is alpha: 0.5 * 255 = 127.5, truncated to 127.
  EXPECT_EQ(q[0].diffuse >> 24, 127u);
}

TEST_F(TextureTest, DrawsOutsideA2dBlockOnSimpleOrDatalessTexturesDoNothing) {
  TRenderer* renderer = In2d();
  // Made before the factory is removed, because Sized writes into the fake data.
  TTextureRef simple = Sized(8, 8, 8, 8);
  simple->GetTextureData()->AddFlags(kTextureSimple);
  simple->Draw(TDrawParams(TVec2(0, 0), 1, 1, 0));
  simple->DrawAt(0, 0, 1, 1, 0, 0);
  TTexture::SetTextureDataFactory(nullptr);
  TTextureRef empty = TTexture::Create("empty:tex");
  empty->Draw(TDrawParams(TVec2(0, 0), 1, 1, 0));
  empty->DrawAt(0, 0, 1, 1, 0, 0);
  EXPECT_EQ(empty->GetWidth(), 0);
  EXPECT_FALSE(empty->GetSurface());
  // Only the 2-D block ends here. The frame stays open, so it is the missing block that has to
  // stop the next draws.
  renderer->End2d();
  TTexture::SetTextureDataFactory([] { return std::unique_ptr<TTextureData>(new FakeTextureData()); });
  TTextureRef outside = Sized(8, 8, 8, 8);
  outside->Draw(TDrawParams(TVec2(0, 0), 1, 1, 0));
  outside->DrawAt(0, 0, 1, 1, 0, 0);
  EXPECT_TRUE(backend->draws.empty());
}

TEST_F(TextureTest, SoftwareCullingSkipsQuadsOutsideTheClipButDrawsTouchingOnes) {
  TRenderer* renderer = In2d();
  backend->viewport = TRect(100, 100, 500, 500);
  renderer->PushClipRect(TRect(200, 200, 300, 300));  // 100..200 in viewport coordinates
  TTextureRef texture = Sized(20, 20, 32, 32);
  SetConfig("softwaretextureculling", "1");
  struct Case {
    float x;
    bool drawn;
  } cases[] = {{150, true}, {80, false}, {90, true}, {210, true}, {211, false}};
  // The quad is 20 wide and spans x - 10 to x + 10. At 80 it ends at 90, short of the clip's 100;
  // at 90 it ends on 100 and at 210 it starts on 200, and both are drawn; at 211 it starts at 201.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const size_t before = backend->draws.size();
    texture->Draw(TDrawParams(TVec2(c.x, 150), 1, 1, 0));
    EXPECT_EQ(backend->draws.size() - before, c.drawn ? 1u : 0u);
  }
  SetConfig("softwaretextureculling", "0");
  texture->Draw(TDrawParams(TVec2(80, 150), 1, 1, 0));
  // Three rows drew, and the quad at 80, skipped while culling was on, is the fourth.
  EXPECT_EQ(backend->draws.size(), 4u);
}

TEST_F(TextureTest, CopyPixelsClampsItsRectangleAsSignedValues) {
  // The surface is 64 high but the image only 32, so the first row shows that clamping goes by the
  // image size. The 16 x 16 target does not limit the source.
  TTextureRef texture = Sized(64, 32, 64, 64);
  TTextureRef target = Sized(16, 16, 16, 16);
  struct Case {
    TRect source;
    bool copied;
    TRect clamped;
  } cases[] = {
      {TRect(-5, -7, 1000, 1000), true, TRect(0, 0, 64, 32)},
      {TRect(8, 4, 20, 30), true, TRect(8, 4, 20, 30)},
      {TRect(0, 0, -1, 10), false, TRect()},  // a negative right is no huge one
      {TRect(70, 0, 80, 10), false, TRect()},
  };
  for (const Case& c : cases) {
    Data(texture).blits.clear();
    texture->CopyPixels(3, 4, &c.source, target);
    // A rectangle left empty by clamping causes no blit: a left edge of 70 lies beyond the width
    // of 64.
    ASSERT_EQ(Data(texture).blits.size(), c.copied ? 1u : 0u);
    if (!c.copied) continue;
    const BlitCall& b = Data(texture).blits[0];
    // The destination passes through unchanged, even where clamping moved the source's left edge
    // from -5 to 0.
    EXPECT_EQ(b.x, 3);
    EXPECT_EQ(b.y, 4);
    EXPECT_TRUE(b.hasSource);
    EXPECT_EQ(b.source, c.clamped);
    EXPECT_EQ(b.target, target.get());
  }
  Data(texture).blits.clear();
  // A null source is handed on as null and not replaced by the full image rectangle; a null target
  // is handed on too.
  texture->CopyPixels(1, 2, nullptr, nullptr);
  ASSERT_EQ(Data(texture).blits.size(), 1u);
  EXPECT_FALSE(Data(texture).blits[0].hasSource);
  EXPECT_EQ(Data(texture).blits[0].target, nullptr);

  // Inside a frame the copy is ignored.
  In2d();
  texture->CopyPixels(0, 0, nullptr, nullptr);
  // The one blit is still that from before the frame.
  EXPECT_EQ(Data(texture).blits.size(), 1u);
}

TEST_F(TextureTest, TheAssetMapLoadsImagesAsTextures) {
  files.Serve("scene.png", Png(4, 4));
  TAssetMap map;
  // The name has no extension: scene.png is what gets loaded, while the key keeps the name as
  // given, scene:tex.
  map.AddAsset("scene");
  TTextureRef texture = map.GetTexture("scene");
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->IsKindOf(&TAsset::GetClassId));
  EXPECT_STREQ(texture->GetClassName(), "TTexture");
  EXPECT_EQ(Str(texture->GetTextureData()->GetFileName()), "scene.png");
  EXPECT_EQ(AssetAsTexture(manager.Find("scene:tex").get()), texture);
  // A second map gets the live texture.
  TAssetMap other;
  // The first reference is still held, so this lookup finds a live texture under the same key.
  other.AddAsset("scene");
  EXPECT_EQ(other.GetTexture("scene"), texture);
}

}  // namespace
