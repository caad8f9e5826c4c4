// Render-target blocks in every mode, their refusals, and the start-up pixel-centre self-test.
#include "display_fixture.h"

namespace displaytest {
namespace {

using namespace pdx;

constexpr uint32_t kStart = 0x8000FF00u;  // half-transparent green

class RenderTargetTest : public DisplayTest {
 public:
  std::shared_ptr<TDxRenderTexture> Texture() {
    auto t = std::make_shared<TDxRenderTexture>(64, 64, true);
    EXPECT_TRUE(t->CreateSurface());
    uint32_t* p = nullptr;
    int pitch = 0;
    EXPECT_TRUE(t->Lock(&p, &pitch));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) p[y * pitch + x] = kStart;
    t->Unlock();
    return t;
  }
  uint32_t Pixel(TRenderTexture& t, int x, int y) {
    uint32_t* p = nullptr;
    int pitch = 0;
    EXPECT_TRUE(t.Lock(&p, &pitch));
    const uint32_t v = p[y * pitch + x];
    t.Unlock();
    return v;
  }
  // One block: a fill of the top-left 32 x 32 corner.
  void Block(const TRenderTextureRef& t, int mode, const TVec4& colour) {
    TRenderer* r = Renderer();
    ASSERT_TRUE(r->BeginRenderTarget(t, mode));
    EXPECT_EQ(r->GetViewport(), TRect(0, 0, 64, 64));
    ASSERT_TRUE(r->Begin2d());
    r->FillRect(TRect(0, 0, 32, 32), colour, TRenderTextureRef());
    r->End2d();
    r->EndRenderTarget();
    EXPECT_EQ(r->GetViewport(), TRect(0, 0, 640, 480));
  }
};

TEST_F(RenderTargetTest, EveryModeCopiesAsItShould) {
  ASSERT_TRUE(Display(640, 480, false));
  struct Case {
    int mode;
    uint32_t drawn, outside;  // the texture afterwards, inside the fill and outside it
    bool exactOutside;
  };
  const Case cases[] = {
      {0, 0xFFFF0000u, 0xFF000000u, false},  // the block starts with what the back surface holds
      {1, 0x00FF0000u, 0, false},            // colour only; alpha as the copy left it
      {2, 0xFFFF0000u, 0xFF00FF00u, true},   // the texture's picture is copied in first
      {3, 0xFFFF0000u, 0xFF00FF00u, true},
      {7, kStart, kStart, true},             // drawn normally, nothing copied back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto t = Texture();
    // The back surface holds black where the block will not draw.
    Handler()->FillRect(0, 0, 640, 480, TVec4(0, 0, 0, 1), TRenderTextureRef());
    Block(t, c.mode, TVec4(1, 0, 0, 1));
    const uint32_t mask = c.mode == 1 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    EXPECT_EQ(Pixel(*t, 5, 5) & mask, c.drawn);
    if (c.exactOutside || c.mode == 0) {
      EXPECT_EQ(Pixel(*t, 40, 40), c.outside);
    }
  }
}

TEST_F(RenderTargetTest, AlphaMaskBlockWritesCoverageIntoAlpha) {
  ASSERT_TRUE(Display(640, 480, false));
  auto t = Texture();
  TRenderer* r = Renderer();
  ASSERT_TRUE(r->BeginRenderTarget(t, 4));
  ASSERT_TRUE(r->Begin2d());
  // Normal blending adds coverage in an alpha target: two quarter fills make a half.
  r->FillRect(TRect(0, 0, 32, 32), TVec4(1, 1, 1, 0.25f), TRenderTextureRef());
  r->FillRect(TRect(0, 0, 16, 16), TVec4(1, 1, 1, 0.25f), TRenderTextureRef());
  r->End2d();
  r->EndRenderTarget();
  const uint32_t once = Pixel(*t, 20, 20), twice = Pixel(*t, 5, 5), none = Pixel(*t, 40, 40);
  EXPECT_EQ(once & 0x00FFFFFFu, 0x0000FF00u);  // colour stays
  EXPECT_NEAR(static_cast<int>(once >> 24), 63, 2);
  EXPECT_NEAR(static_cast<int>(twice >> 24), 127, 3);
  EXPECT_EQ(none >> 24, 0u);
}

// Reading the block back counts as a change of the corner it was drawn in only, so that the display
// keeps what it knows of the rest of the back surface (a hit test comes with every move of the pointer).
TEST_F(RenderTargetTest, ReadingABlockBackChangesOnlyItsCorner) {
  ASSERT_TRUE(Display(640, 480, false));
  for (int mode : {0, 4}) {
    SCOPED_TRACE(mode);
    auto t = Texture();
    Surface* back = Data().renderTarget;
    ASSERT_NE(back, nullptr);
    const uint64_t before = back->damage().Mark();
    Block(t, mode, TVec4(1, 1, 1, 1));
    Rect reach{0, 0, 0, 0};
    bool any = false;
    ASSERT_TRUE(back->damage().Since(before, &reach, [&](const Rect& r) {
      reach = any ? Rect{std::min(reach.left, r.left), std::min(reach.top, r.top), std::max(reach.right, r.right),
                         std::max(reach.bottom, r.bottom)}
                  : r;
      any = true;
    }));
    EXPECT_TRUE(any);
    EXPECT_LE(reach.right, 64);
    EXPECT_LE(reach.bottom, 64);
  }
}

TEST_F(RenderTargetTest, RefusedBlocksLeaveNothingBehind) {
  ASSERT_TRUE(Display(640, 480, false));
  auto t = Texture();
  host.SetViewportScale(0.75f);
  Handler()->MarkDirectXBroken();
  EXPECT_FALSE(Handler()->BeginRenderTarget(t, 0));
  EXPECT_TRUE(Data().viewportStack.empty());
  EXPECT_EQ(host.GetViewportScale(), 0.75f);
  // Without an open block the end only puts the scale back.
  Handler()->EndRenderTarget();
  EXPECT_EQ(host.GetViewportScale(), 1.0f);

  // A texture without a surface marks the display broken.
  Data().directXBroken = false;
  auto empty = std::make_shared<TDxRenderTexture>(64, 64, true);
  EXPECT_FALSE(Handler()->BeginRenderTarget(empty, 0));
  EXPECT_TRUE(Data().directXBroken);

  // A failed copy into a mode-2 block is undone.
  Data().directXBroken = false;
  Machine::Get().FailNext(Op::Blt, DDERR_GENERIC);
  TDebugLogCapture log;
  EXPECT_FALSE(Handler()->BeginRenderTarget(t, 2));
  EXPECT_TRUE(log.Contains("BeginRenderTarget failed because of the above DX error."));
  EXPECT_TRUE(Data().viewportStack.empty());
  EXPECT_FALSE(Data().renderTargetTexture);
}

TEST_F(RenderTargetTest, SixteenBitDisplaysCopyThroughTheFallbacks) {
  Machine::Get().profile().videoMemoryTotal = 12u << 20;
  ASSERT_TRUE(Display(640, 480, true));
  ASSERT_EQ(Data().displayBitDepth, 16);
  auto t = Texture();
  Block(t, 0, TVec4(1, 0, 0, 1));
  EXPECT_EQ(Pixel(*t, 5, 5), 0xFFFF0000u);
  Machine::Get().FailNext(Op::GetDC, DDERR_GENERIC, 4);  // the locked conversion
  auto u = Texture();
  Block(u, 0, TVec4(0, 0, 1, 1));
  EXPECT_EQ(Pixel(*u, 5, 5), 0xFF0000F8u);  // five blue bits, top bit on bit 7
}

TEST_F(RenderTargetTest, SelfTestChoosesTheHalfPixelOffset) {
  ASSERT_TRUE(Display(640, 480, true));
  Data().pixelCentreOffset = 0.3f;
  Handler()->RunRenderSelfTest();
  EXPECT_TRUE(Data().selfTestDone);
  EXPECT_FLOAT_EQ(Data().pixelCentreOffset, -0.5f);
  EXPECT_EQ(BackPixel(100, 100), 0u);  // the back surface is left black
  EXPECT_FALSE(Renderer()->IsDrawing());
  EXPECT_EQ(Renderer()->GetClipRect(), TRect(0, 0, 640, 480));
  // It works once per run.
  Data().pixelCentreOffset = 0.3f;
  Handler()->RunRenderSelfTest();
  EXPECT_FLOAT_EQ(Data().pixelCentreOffset, 0.3f);
}

TEST_F(RenderTargetTest, RefusedSelfTestRunsAgainLater) {
  ASSERT_TRUE(Display(640, 480, true));
  Machine::Get().faults().stillDrawing = 0;
  Machine::Get().FailNext(Op::BeginScene, DDERR_GENERIC);
  Handler()->RunRenderSelfTest();
  EXPECT_FALSE(Data().selfTestDone);
  Handler()->RunRenderSelfTest();
  EXPECT_TRUE(Data().selfTestDone);
  EXPECT_FLOAT_EQ(Data().pixelCentreOffset, -0.5f);
}

}  // namespace
}  // namespace displaytest
