// Text through the whole display stack: the renderer's text sink on the headless device, text in
// render-target textures, the rasteriser's self-test at install, and the statistics overlay.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/tasset.h"
#include "core/render/textlayoutptr.h"
#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/trenderertext.h"
#include "core/render/ttextlayout.h"
#include "core/render/ttexture.h"
#include "core/render/ttexturetexttarget.h"
#include "core/render/ttsminivecdraw.h"
#include "display_fixture.h"
#include "tests/support/golden.h"
#include "win32/dxtexturedata.h"

namespace displaytest {
namespace {

using namespace pdx;

constexpr const char* kFont = "fonts/default.mvec";
constexpr uint32_t kPaper = 0xFFF0F0E0u;  // ARGB, a light background the text is drawn on
constexpr int kTextWidth = 300, kTextHeight = 90;

const TString kParagraph =
    "<center><font size=\"20\">Velmora</font></center>"
    "Text on the <b>screen</b>, <i>slanted</i>, <u>underlined</u> and <font color=\"#c02020\">red</font>.\n"
    "<outline size=\"2\" color=\"e0c040\"><font color=\"#ffffff\">Outlined</font></outline> <tab pos=\"180\">tabbed";

TextLayoutPtr Paragraph() {
  return TextLayoutPtr(
      TTextLayout::Create(kParagraph, kTextWidth, kTextHeight, 0, kFont, 14, TVec4(0.1f, 0.1f, 0.3f, 1)));
}

int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }
bool Inked(uint32_t argb) { return (argb & 0x00FFFFFFu) != (kPaper & 0x00FFFFFFu); }
// Largest difference of red, green or blue.
int ColourDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
  return most;
}

// The paragraph blended by the rasteriser into memory: what the screen must show.
std::vector<uint32_t> BlendedParagraph() {
  auto target = std::make_shared<TMemoryTextTarget>(kTextWidth, kTextHeight, kPaper);
  Paragraph()->Draw(TVec2(0, 0), kTextHeight, 1.0f, 0, 1.0f, target);
  return target->Pixels();
}

class TextFrameTest : public TextDisplayTest {
 protected:
  void SetUp() override {
    TextDisplayTest::SetUp();
    const std::vector<uint8_t> data = AssetFontData();
    ASSERT_GT(data.size(), 1000u);
    fonts.Insert(kFont, TMiniVecFont::Parse(data));
  }

  // The platform's first display set-up: the mode, then text on the renderer.
  void Start() {
    ASSERT_TRUE(Display(640, 480, false));
    TRendererTextHooks hooks;
    hooks.invalidateWindows = [this] { host.InvalidateWindows(); };
    ASSERT_TRUE(InstallRendererText(hooks));
  }

  static TVec4 Colour(uint32_t argb) {
    return TVec4(Channel(argb, 16) / 255.0f, Channel(argb, 8) / 255.0f, Channel(argb, 0) / 255.0f, 1.0f);
  }

  // One presented frame: the screen in paper colour, then draw() inside a 2-D block.
  Frame PresentFrame(const std::function<void()>& draw) {
    TRenderer* r = Renderer();
    EXPECT_TRUE(r->BeginDraw(false));
    EXPECT_TRUE(r->Begin2d());
    r->FillRect(TRect(0, 0, 640, 480), Colour(kPaper), TRenderTextureRef());
    draw();
    r->End2d();
    r->EndDraw(true);
    return Screen();
  }

  // The game's 640 x 480 out of the presented desktop, from where the window sits.
  Frame Screen() {
    const Frame desktop = presenter.LastFrame();
    const TPoint origin = Handler()->GetDisplayOrigin();
    Frame screen;
    if (origin.x < 0 || origin.y < 0 || uint32_t(origin.x) + 640 > desktop.width ||
        uint32_t(origin.y) + 480 > desktop.height) {
      ADD_FAILURE() << "the window lies outside the presented frame";
      return screen;
    }
    screen.width = 640;
    screen.height = 480;
    screen.pixels.resize(size_t(640) * 480);
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < 640; ++x)
        screen.pixels[size_t(y) * 640 + x] = desktop.At(uint32_t(origin.x) + x, uint32_t(origin.y) + y);
    return screen;
  }

};

// Where the frame differs from what the rasteriser blends into memory for the same text: the
// device's lines must land on the pixels the spans name, with the same colours.
struct Comparison {
  int inked = 0;       // reference pixels that are not paper
  int different = 0;   // pixels off by more than blending rounding
  int strayOutside = 0;  // frame pixels off the paper outside the text's box
};

Comparison CompareWithReference(const Frame& frame, int left, int top, const std::vector<uint32_t>& reference) {
  Comparison c;
  for (int y = 0; y < int(frame.height); ++y) {
    for (int x = 0; x < int(frame.width); ++x) {
      const uint32_t shown = frame.At(uint32_t(x), uint32_t(y));
      const int rx = x - left, ry = y - top;
      if (rx < 0 || ry < 0 || rx >= kTextWidth || ry >= kTextHeight) {
        c.strayOutside += Inked(shown);
        continue;
      }
      const uint32_t want = reference[size_t(ry) * kTextWidth + size_t(rx)];
      c.inked += Inked(want);
      c.different += ColourDistance(shown, want) > 3;
    }
  }
  return c;
}

// The same for a texture of the text box's size, read through its lock (rows pitch pixels apart).
Comparison CompareTexture(const TTextureRef& texture, int tolerance) {
  Comparison c;
  uint32_t* p = nullptr;
  int pitch = 0;
  if (!texture->Lock(&p, &pitch)) {
    ADD_FAILURE() << "the texture cannot be locked";
    return c;
  }
  const std::vector<uint32_t> reference = BlendedParagraph();
  for (int y = 0; y < kTextHeight; ++y)
    for (int x = 0; x < kTextWidth; ++x) {
      const uint32_t want = reference[size_t(y) * kTextWidth + size_t(x)];
      c.inked += Inked(want);
      c.different += ColourDistance(p[y * pitch + x], want) > tolerance;
    }
  texture->Unlock();
  return c;
}

TEST_F(TextFrameTest, InstallingRunsTheSelfTestOnceAndLeavesTheScreenClear) {
  ASSERT_TRUE(Display(640, 480, false));
  Handler()->FillRect(0, 0, 640, 480, TVec4(1, 1, 1, 1), TRenderTextureRef());
  ASSERT_TRUE(InstallRendererText());
  TTsMiniVecDraw& raster = TTsMiniVecDraw::Shared();
  EXPECT_NE(raster.GetSink(), nullptr);
  // The headless device draws the test lines exactly, so a measured combination is kept (every
  // measured start offset is negative, unlike the initial one) rather than the fallback, and
  // batches stay full size.
  const bool fallback = raster.GetStartXOffset() == -0.75f && raster.GetEndXOffset() == -0.75f;
  EXPECT_LT(raster.GetStartXOffset(), 0.0f);
  EXPECT_FALSE(fallback);
  EXPECT_EQ(raster.GetBatchCapacity(), 256);
  EXPECT_FALSE(InstallRendererText()) << "the rasteriser is made once";
  EXPECT_EQ(&TTsMiniVecDraw::Shared(), &raster);
  for (int x : {0, 100, 639})
    for (int y : {0, 3, 479}) EXPECT_EQ(BackPixel(x, y), 0u) << x << "," << y;
  UninstallRendererText();
  // What answers now is an unmeasured rasteriser without a sink, not the one installed.
  EXPECT_EQ(TTsMiniVecDraw::Shared().GetStartXOffset(), 0.25f);
  EXPECT_EQ(TTsMiniVecDraw::Shared().GetSink(), nullptr);
}

TEST_F(TextFrameTest, WithoutRenderTargetsTheSelfTestKeepsItsOffsets) {
  ASSERT_TRUE(Display(640, 480, false));
  TTexture::SetTextureDataFactory(nullptr);  // no texture can be made
  ASSERT_TRUE(InstallRendererText());
  EXPECT_EQ(TTsMiniVecDraw::Shared().GetStartXOffset(), 0.25f);
  EXPECT_EQ(TTsMiniVecDraw::Shared().GetBatchCapacity(), 256);
}

TEST_F(TextFrameTest, ATestTargetThatCannotBeBegunGivesTheFallbackOffsets) {
  ASSERT_TRUE(Display(640, 480, false));
  ASSERT_TRUE(Renderer()->BeginDraw(false));  // render-target blocks are refused inside a frame
  ASSERT_TRUE(InstallRendererText());
  Renderer()->EndDraw(false);
  const TTsMiniVecDraw& raster = TTsMiniVecDraw::Shared();
  EXPECT_EQ(raster.GetStartXOffset(), -0.75f);
  EXPECT_EQ(raster.GetEndXOffset(), -0.75f);
  EXPECT_EQ(raster.GetYOffset(), 0.25f);
  EXPECT_EQ(raster.GetBatchCapacity(), 256) << "nothing was drawn, so nothing counts as blank";
}

TEST_F(TextFrameTest, ScreenTextInTheHeadlessFrameMatchesTheBlendedTextAndItsGolden) {
  Start();
  const std::vector<uint32_t> reference = BlendedParagraph();
  constexpr int kLeft = 40, kTop = 30;
  TextLayoutPtr block = Paragraph();
  const Frame frame = PresentFrame([&] {
    // Text positions are relative to the viewport.
    Renderer()->PushViewport(TRect(kLeft, kTop, kLeft + kTextWidth, kTop + kTextHeight));
    block->Draw(TVec2(0, 0), kTextHeight, 1.0f, 0, 1.0f, TTextTargetRef());
    Renderer()->PopViewport();
  });
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);

  const Comparison c = CompareWithReference(frame, kLeft, kTop, reference);
  EXPECT_GT(c.inked, 2000);
  EXPECT_LE(c.different, c.inked / 100) << c.different << " of " << c.inked << " pixels differ";
  EXPECT_EQ(c.strayOutside, 0);
  // Key pixels: the stem of the centred title's "V" is ink, the paper around the text is not.
  int titleInk = 0;
  for (int y = kTop; y < kTop + 24; ++y)
    for (int x = kLeft + 100; x < kLeft + 200; ++x) titleInk += Inked(frame.At(uint32_t(x), uint32_t(y)));
  EXPECT_GT(titleInk, 200) << "the title is centred in the box";
  EXPECT_EQ(frame.At(kLeft + 2, kTop + 2), kPaper) << "a centred title leaves the top-left corner empty";

  // The golden is the top-left 400 x 150 of the frame.
  constexpr uint32_t kGoldenW = 400, kGoldenH = 150;
  std::vector<uint32_t> region(size_t(kGoldenW) * kGoldenH);
  for (uint32_t y = 0; y < kGoldenH; ++y)
    for (uint32_t x = 0; x < kGoldenW; ++x) region[size_t(y) * kGoldenW + x] = frame.At(x, y) | 0xFF000000u;
  testsupport::GoldenTolerance tolerance;
  tolerance.channel = 40;
  tolerance.differingShare = 1.0 / 500;
  tolerance.alpha = false;
  EXPECT_TRUE(testsupport::MatchesGolden("text_frame_paragraph", kGoldenW, kGoldenH, region, tolerance));
}

// Columns from the leftmost to the rightmost inked pixel of the frame.
int InkWidth(const Frame& frame) {
  int left = int(frame.width), right = -1;
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x)
      if (Inked(frame.At(x, y))) {
        left = std::min(left, int(x));
        right = std::max(right, int(x));
      }
  return right < left ? 0 : right - left + 1;
}

TEST_F(TextFrameTest, ScreenTextInAHostWindowIsScaledByTheHostScale) {
  ASSERT_TRUE(Display(640, 480, false));
  float hostScale = 0.0f;
  TRendererTextHooks hooks;
  hooks.hostScale = [&] { return hostScale; };
  ASSERT_TRUE(InstallRendererText(hooks));
  TextLayoutPtr block(TTextLayout::Create("Velmora", 400, 100, 0, kFont, 20, TVec4(0, 0, 0, 1)));
  auto draw = [&] { block->Draw(TVec2(10, 10), 200, 1.0f, 0, 1.0f, TTextTargetRef()); };
  const int plain = InkWidth(PresentFrame(draw));
  hostScale = 2.0f;
  const int hosted = InkWidth(PresentFrame(draw));
  EXPECT_GT(plain, 50);
  EXPECT_NEAR(hosted, 2 * plain, 4);
}

TEST_F(TextFrameTest, TextBlendsIntoARenderTargetTextureAcrossItsPitch) {
  Start();
  // 300 pixels wide on a wider surface: rows of the lock are further apart than the picture.
  TTextureRef texture = TTexture::CreateRenderTarget(kTextWidth, kTextHeight, true);
  ASSERT_NE(texture, nullptr);
  Renderer()->FillRect(TRect(0, 0, kTextWidth, kTextHeight), Colour(kPaper), texture);
  const int invalidations = host.invalidations;
  DrawTextObjectAt(Paragraph().get(), TRect(0, 0, kTextWidth, kTextHeight), 1.0f, 0, 1.0f, texture);
  EXPECT_GT(host.invalidations, invalidations) << "windows showing the texture are redrawn";

  const Comparison c = CompareTexture(texture, 0);
  EXPECT_GT(c.inked, 2000);
  EXPECT_EQ(c.different, 0) << "the same blending as into memory";
}

TEST_F(TextFrameTest, ScreenTextInsideARenderTargetBlockLandsInTheTexture) {
  Start();
  TTextureRef texture = TTexture::CreateRenderTarget(kTextWidth, kTextHeight, true);
  ASSERT_NE(texture, nullptr);
  TRenderer* r = Renderer();
  ASSERT_TRUE(r->BeginRenderTarget(texture, 0));
  ASSERT_TRUE(r->Begin2d());
  r->FillRect(TRect(0, 0, kTextWidth, kTextHeight), Colour(kPaper), TRenderTextureRef());
  DrawTextObjectAt(Paragraph().get(), TRect(0, 0, kTextWidth, kTextHeight), 1.0f, 0, 1.0f, TRenderTextureRef());
  r->End2d();
  r->EndRenderTarget();

  const Comparison c = CompareTexture(texture, 3);
  EXPECT_GT(c.inked, 2000);
  EXPECT_LE(c.different, c.inked / 100);
}

TEST_F(TextFrameTest, TextOnATextureWhoseLockFailsIsDroppedWithALogLine) {
  Start();
  TTextureRef texture = TTexture::CreateRenderTarget(64, 32, true);
  ASSERT_NE(texture, nullptr);
  uint32_t* p = nullptr;
  int pitch = 0;
  ASSERT_TRUE(texture->Lock(&p, &pitch));  // a second lock is refused while this one is held
  {
    TDebugLogCapture log;
    DrawTextObjectAt(Paragraph().get(), TRect(0, 0, 64, 32), 1.0f, 0, 1.0f, texture);
    EXPECT_TRUE(log.Contains("could not be locked"));
  }
  texture->Unlock();
}

// The overlay's box is black behind red text; everything else keeps the frame's paper.
struct OverlayLook {
  int blackInBox = 0, redInBox = 0, offPaperOutside = 0;
};
OverlayLook Look(const Frame& frame) {
  OverlayLook look;
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 400; ++x) {
      const uint32_t p = frame.At(x, y);
      if (x < 300 && y < 64) {
        look.blackInBox += (p & 0x00FFFFFFu) == 0;
        look.redInBox += Channel(p, 16) > 128 && Channel(p, 8) < 40 && Channel(p, 0) < 40;
      } else {
        look.offPaperOutside += Inked(p);
      }
    }
  return look;
}

TEST_F(TextFrameTest, StatisticsOverlayShowsOnlyWhenSwitchedOn) {
  struct Case {
    const char* name;
    std::function<void(TRenderer*)> configure;
    bool shown;
  };
  const Case cases[] = {
      {"off by default", [](TRenderer*) {}, false},
      {"toggled on", [](TRenderer* r) { r->ToggleStatistics(); }, true},
      {"toggled on and off", [](TRenderer* r) { r->ToggleStatistics(); r->ToggleStatistics(); }, false},
      {"fps option on", [](TRenderer* r) { r->SetOption("fps", "1"); }, true},
      {"fps option off again", [](TRenderer* r) { r->SetOption("fps", "1"); r->SetOption("fps", "0"); }, false},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Renderer()->ToggleStatistics()) Renderer()->ToggleStatistics();  // start from off
    c.configure(Renderer());
    const OverlayLook look = Look(PresentFrame([] {}));
    EXPECT_EQ(look.offPaperOutside, 0);
    if (c.shown) {
      EXPECT_GT(look.redInBox, 150) << "red text";
      EXPECT_GT(look.blackInBox, 300 * 64 / 2) << "on its black box";
    } else {
      EXPECT_EQ(look.redInBox, 0);
      EXPECT_EQ(look.blackInBox, 0);
    }
  }
}

TEST_F(TextFrameTest, StatisticsOverlayUsesTheBuiltInFontAndTheMeasuredRate) {
  Start();
  Renderer()->ToggleStatistics();
  for (int i = 0; i < 15; ++i) {
    now += 20;
    PresentFrame([] {});
  }
  const TTextLayout* text = GetStatisticsText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text->GetFontName().CStr()), TFontCache::kBuiltInName);
  const std::string shown = text->GetText().CStr();
  EXPECT_EQ(shown.rfind("Marrowgate Version 4.0.23.1<br>", 0), 0u) << shown;
  EXPECT_NE(shown.find(std::to_string(Renderer()->GetFramesPerSecond()).substr(0, 5)), std::string::npos) << shown;
  EXPECT_GE(text->GetLineCount(), 4);
}

}  // namespace
}  // namespace displaytest
