// The sprite hit test on a recording back end whose render targets take the alpha of the quad that
// covers pixel (1, 1): rectangle and pixel tests, depth, "hittestchildren", the 16-bit threshold rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/tsettings.h"
#include "core/render/ttexture.h"
#include "core/sprite/tsprite.h"
#include "tests/support/drawrecorder.h"

namespace {

// Draws into a render target by writing the alpha of a quad's first vertex to every pixel the quad's
// bounds cover; FillRect clears. Enough to see what a hit test reads back.
class AlphaTargetRecorder : public drawrecorder::TDrawRecorder {
 public:
  // Target and mode are noted even when the call is refused. The strong reference lets Paint reach
  // the target between Begin and End.
  bool BeginRenderTarget(const TRenderTextureRef& target, int mode) override
  {
    target_ = target;
    lastTarget = target;
    modes.push_back(mode);
    return refuse ? false : TDrawRecorder::BeginRenderTarget(target, mode);
  }
  void EndRenderTarget() override
  {
    // Dropping the strong reference here lets lastTarget expire once the sprites have released the
    // target.
    target_.reset();
    TDrawRecorder::EndRenderTarget();
  }
  void FillRect(int l, int t, int r, int b, const TVec4& colour, const TRenderTextureRef& target) override
  {
    Paint(l, t, r, b, static_cast<uint32_t>(colour.w * 255.0f));
    TDrawRecorder::FillRect(l, t, r, b, colour, target);
  }
  void DrawVertices(int kind, TVertexList* list) override
  {
    // The base class has to record the draw first, since draws.back() below is read as this very
    // quad.
    TDrawRecorder::DrawVertices(kind, list);
    // Adding 0.5 and truncating picks pixels by their centres: a left edge at 0.4 starts at pixel
    // 0, one at 0.6 at pixel 1. The alpha is scaled last, so an opaque 255 with alphaScale 240
    // leaves 240.
    const drawrecorder::TRecordedDraw& d = draws.back();
    // Pixel centres inside the quad's bounds.
    Paint(static_cast<int>(d.MinX() + 0.5f), static_cast<int>(d.MinY() + 0.5f), static_cast<int>(d.MaxX() + 0.5f),
          static_cast<int>(d.MaxY() + 0.5f), static_cast<uint32_t>(d.Alpha()) * alphaScale / 255);
  }
  TString GetOption(const TString& name) override
  {
    if (name == "16bitmode")
      return sixteenBit ? "1" : "0";
    return TDrawRecorder::GetOption(name);
  }

  bool refuse = false;
  bool sixteenBit = false;
  uint32_t alphaScale = 255;  // the alpha a fully opaque quad leaves
  std::vector<int> modes;
  // Weak, so that watching the target does not keep it alive.
  std::weak_ptr<TRenderTexture> lastTarget;

 private:
  // Takes a half-open rectangle and an alpha of at most 255, which replaces the top byte and
  // leaves the colour bits alone. Without a target, or if the lock fails, nothing is written.
  void Paint(int l, int t, int r, int b, uint32_t alpha)
  {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!target_ || !target_->Lock(&pixels, &pitch))
      return;
    // Clips to the first 4 x 4 pixels, which include the pixel (1, 1) that matters here; a
    // rectangle lying outside them runs no iteration. The pitch is applied to a uint32_t pointer,
    // so it counts pixels, not bytes.
    for (int y = std::max(t, 0); y < std::min(b, 4); ++y)
      for (int x = std::max(l, 0); x < std::min(r, 4); ++x)
        pixels[y * pitch + x] = (pixels[y * pitch + x] & 0x00FFFFFFu) | (alpha << 24);
    target_->Unlock();
  }
  TRenderTextureRef target_;
};

// Counts the draws made outside a hit test, standing in for a sprite whose drawing advances some
// state.
class Stepping : public TSprite {
 public:
  static std::shared_ptr<Stepping> Make(const TTextureRef& texture) { return Attach(new Stepping, texture); }
  void Draw(const TDrawParams& parent, int depth) override
  {
    if (!IsHitTesting())
      ++steps;
    TSprite::Draw(parent, depth);
  }
  int steps = 0;

 private:
  Stepping() : TSprite(0) {}
};

class HitTestTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // Any earlier renderer goes before the factories are replaced, so that Get() below builds one
    // on the recorder. The factory stores the raw pointer before handing over ownership, so
    // recorder is valid only while that renderer lives.
    TRenderer::Destroy();
    TRenderer::SetBackendFactory([this] {
      auto backend = std::make_unique<AlphaTargetRecorder>();
      recorder = backend.get();
      return std::unique_ptr<TDisplayBackend>(std::move(backend));
    });
    TTexture::SetTextureDataFactory([] { return std::make_unique<drawrecorder::TMemoryTextureData>(); });
    TRenderer::Get();
  }
  void TearDown() override
  {
    SetConfig("hittestchildren", "");
    // The renderer owns the recorder and goes first. The factory must then be cleared because it
    // captures this fixture, which is about to be destroyed.
    TRenderer::Destroy();
    TRenderer::SetBackendFactory(nullptr);
    TTexture::SetTextureDataFactory(nullptr);
  }

  // A 20 x 10 image centred on (100, 50), drawn at the given opacity.
  TSpriteRef Image(float opacity)
  {
    auto sprite = TSprite::Create(0, TTexture::CreateRenderTarget(20, 10, true));
    sprite->drawParams.opacity = opacity;
    return sprite;
  }

  AlphaTargetRecorder* recorder = nullptr;
  // With the 20 x 10 image this covers x from 90 up to but not including 110, and y from 45 up to
  // but not including 55.
  TDrawParams place{TVec2(100, 50), 1.0f, 1.0f, 0};
};

} // namespace

TEST_F(HitTestTest, RectangleAndPixelTestsAcrossThresholdsDepthsAndSettings)
{
  // A threshold of -1 skips the alpha comparison; otherwise the alpha read back must reach the
  // threshold. Depth -1 takes in the whole tree, while 0 stops at the tested sprite. In 16-bit
  // mode thresholds above 240 are lowered to 240, so 250 and 241 both hit at alpha 240. Lower ones
  // are not rounded down to a step: 200 still misses at alpha 192, which a threshold rounded to
  // 192 would hit.
  struct Case {
    const char* what;
    float opacity;      // of the image sprite
    bool asChild;       // the image hangs under a sprite without texture, which is tested
    int x, y;
    int threshold;
    int depth;
    bool hitChildren;   // "hittestchildren"
    bool sixteenBit;
    uint32_t alphaScale;
    bool hit;
  } cases[] = {
      {"inside, opaque", 1.0f, false, 100, 50, 128, -1, false, false, 255, true},
      {"outside the rectangle", 1.0f, false, 110, 50, -1, -1, false, false, 255, false},
      {"left edge is inside", 1.0f, false, 90, 45, -1, -1, false, false, 255, true},
      {"transparent fails the pixel test", 0.0f, false, 100, 50, 1, -1, false, false, 255, false},
      {"threshold -1 takes transparent pixels", 0.0f, false, 100, 50, -1, -1, false, false, 255, true},
      {"half alpha below 200", 0.5f, false, 100, 50, 200, -1, false, false, 255, false},
      {"half alpha at 100", 0.5f, false, 100, 50, 100, -1, false, false, 255, true},
      {"no texture, setting off", 1.0f, true, 100, 50, 128, -1, false, false, 255, false},
      {"no texture, setting on, whole tree", 1.0f, true, 100, 50, 128, -1, true, false, 255, true},
      {"no texture, setting on, depth 0", 1.0f, true, 100, 50, -1, 0, true, false, 255, false},
      {"250 in 32-bit against 240", 1.0f, false, 100, 50, 250, -1, false, false, 240, false},
      {"250 in 16-bit is 240", 1.0f, false, 100, 50, 250, -1, false, true, 240, true},
      {"200 in 16-bit stays 200", 1.0f, false, 100, 50, 200, -1, false, true, 192, false},
      {"241 in 16-bit is 240", 1.0f, false, 100, 50, 241, -1, false, true, 240, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set on every pass, as are the two recorder fields, so no case depends on the one before it.
    SetConfig("hittestchildren", c.hitChildren ? "1" : "0");
    recorder->sixteenBit = c.sixteenBit;
    recorder->alphaScale = c.alphaScale;
    TSpriteRef image = Image(c.opacity);
    TSpriteRef tested = image;
    // The parent has no texture and so no rectangle of its own; a hit can come only from the
    // child.
    if (c.asChild) {
      tested = TSprite::Create(0);
      tested->AddChild(image);
    }
    EXPECT_EQ(tested->HitTest(TPoint(c.x, c.y), place, c.threshold, c.depth), c.hit);
  }
  // The last case uses threshold 241 and so runs the pixel test, which guarantees that a mode has
  // been recorded.
  EXPECT_EQ(recorder->modes.back(), 4);
}

TEST_F(HitTestTest, InvisibleRefusedAndReleasedTargetsAnswerAsTheyShould)
{
  TSpriteRef image = Image(1.0f);
  image->SetVisible(false);
  // The point is the centre of the image and -1 asks for no alpha, so being invisible is the only
  // cause left for a miss.
  EXPECT_FALSE(image->HitTest(TPoint(100, 50), place, -1));
  image->SetVisible(true);
  recorder->refuse = true;
  // Needs a threshold other than -1, because the rectangle test alone does not depend on the
  // render target.
  EXPECT_FALSE(image->HitTest(TPoint(100, 50), place, 1)) << "a refused target is a miss";
  recorder->refuse = false;
  EXPECT_TRUE(image->HitTest(TPoint(100, 50), place, 1));

  // The shared target goes with the last sprite and comes back with the next test.
  const int others = TSprite::GetLiveCount() - 1;
  // Any other live sprite could keep the shared target alive and make the expiry check below fail
  // for an unrelated reason, so the test stops here.
  ASSERT_EQ(others, 0) << "another test left sprites alive";
  image.reset();
  EXPECT_TRUE(recorder->lastTarget.expired());
  TSpriteRef next = Image(1.0f);
  EXPECT_TRUE(next->HitTest(TPoint(100, 50), place, 1));
  // Still alive after the hit test has returned, because next exists and the target is held for as
  // long as sprites do.
  EXPECT_FALSE(recorder->lastTarget.expired());
}

TEST_F(HitTestTest, AHitTestLeavesWhatASpriteDrawsNextAlone)
{
  // Opaque and hit at its centre with threshold 1, so the pixel test really has to draw the
  // sprite; a rectangle test would leave steps at 0 without proving anything.
  auto sprite = Stepping::Make(TTexture::CreateRenderTarget(20, 10, true));
  EXPECT_TRUE(sprite->HitTest(TPoint(100, 50), place, 1));
  EXPECT_EQ(sprite->steps, 0) << "the pixel test draws as a hit test";
  // The flag must be down again after the test, or the real draw below would not be counted.
  EXPECT_FALSE(TSprite::IsHitTesting());

  // A real draw still steps.
  TRenderer* renderer = TRenderer::Get();
  // The 2D section nests inside the frame, so the two are closed in reverse order.
  renderer->BeginDraw(false);
  renderer->Begin2d();
  sprite->Draw(place, -1);
  renderer->End2d();
  renderer->EndDraw(true);
  EXPECT_EQ(sprite->steps, 1);
}
