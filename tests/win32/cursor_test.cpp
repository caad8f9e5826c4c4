// The software cursor: drawn into the frame before it is presented, moved on the front surface by the
// mouse thread, erased; what lies under it comes back exactly; in full screen the screen shows it
// wherever it goes, the side bars of the wide mode included. Against a golden for the drawn cursor.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/base/systemcursor.h"
#include "core/base/tasset.h"
#include "core/render/ttexture.h"
#include "display_fixture.h"
#include "platform/display/pngio.h"
#include "tests/support/golden.h"
#include "win32/dxcontext.h"
#include "win32/dxtexturedata.h"

namespace displaytest {
namespace {

class CursorHost : public RecordingHost {
 public:
  TPoint mouse{-1, -1};
  uint32_t* clock = nullptr;
  TRect screen;  // the root screen window; empty for none
  bool GetCursorClientPosition(TPoint* p) override {
    if (mouse.x < 0) return false;
    *p = mouse;
    return true;
  }
  bool HasScreenWindow(TRect* r) override {
    if (screen.right <= 0) return false;
    *r = screen;
    return true;
  }
  uint32_t GetTimerNow() override { return *clock; }
};

// Keeps the rectangles of every frame it is shown.
class RectRecorder : public pdx::HeadlessPresenter {
 public:
  void Show(const pdx::FrameView& frame) override {
    for (size_t i = 0; i < frame.changedCount; ++i) rects.push_back(frame.changed[i]);
    everything = everything || frame.everything;
    HeadlessPresenter::Show(frame);
  }
  std::vector<pdx::Rect> rects;
  bool everything = false;
};

uint32_t Pattern(int x, int y) { return 0xFF000000u | (uint32_t(x * 4) << 16) | (uint32_t(y * 5) << 8) | 0x30u; }

class CursorTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    SetAssetManager(&manager);
    InstallDxTextureData();
    cursorHost.mainWindow = host.mainWindow;
    cursorHost.clock = &now;
    SetDisplayHost(&cursorHost);
    if (FullScreen()) {
      // A small full-screen mode stands in for the wide one: the same bars, fewer pixels.
      for (uint32_t bits : {16u, 32u}) pdx::Machine::Get().profile().modes.push_back({64, 48, bits});
      pdx::Machine::Get().SetPresenter(&recorder);
      cursorHost.screen = TRect(0, 0, 64, 48);
    }
    ASSERT_TRUE(Display(64, 48, FullScreen()));
    pdx::Surface* back = Handler()->GetContext()->GetBackBuffer();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) back->SetPixel(uint32_t(x), uint32_t(y), Pattern(x, y));
    // A 4 x 4 cursor: magenta corners are see-through, the rest a solid pattern of its own.
    std::vector<uint32_t> picture(16);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        picture[size_t(y * 4 + x)] = ((x == 0 || x == 3) && (y == 0 || y == 3)) ? 0xFFFF00FFu
                                                                               : 0xFF000000u | uint32_t(0x40 * x) << 16 |
                                                                                     uint32_t(0x40 * y);
    const std::filesystem::path file = folder / "cursor.png";
    ASSERT_TRUE(pdx::WritePngArgb(file.string(), 4, 4, picture.data()));
    texture = TTexture::GetSimple(("::" + file.string()).c_str());
    ASSERT_TRUE(texture);
  }
  void TearDown() override {
    texture.reset();
    TTexture::SetTextureDataFactory(nullptr);
    SetRenderTargetFactory(nullptr);
    SetAssetManager(nullptr);
    DisplayTest::TearDown();
  }
  TDXContext& Context() { return *Handler()->GetContext(); }
  TRect Area() { return Context().GetDisplay().GetWindowRect(); }
  // The window's pixels as the front surface shows them.
  std::vector<uint32_t> Front() {
    const TRect a = Area();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        pixels.push_back(Context().GetFrontBuffer()->GetPixel(uint32_t(a.left + x), uint32_t(a.top + y)) | 0xFF000000u);
    return pixels;
  }
  std::vector<uint32_t> Back() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) pixels.push_back(Context().GetBackBuffer()->GetPixel(uint32_t(x), uint32_t(y)) | 0xFF000000u);
    return pixels;
  }
  static std::vector<uint32_t> Expected() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) pixels.push_back(Pattern(x, y));
    return pixels;
  }
  static int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }

  virtual bool FullScreen() const { return false; }

  TAssetManager manager;
  CursorHost cursorHost;
  TTextureRef texture;
  RectRecorder recorder;
};

// Full screen as the wide mode shows it: the play area between black side bars, drawn by the device
// every frame the same, so that the frame cache leaves a standing screen as it is.
class WideFullScreenCursorTest : public CursorTest {
 protected:
  static constexpr int kBar = 8;
  bool FullScreen() const override { return true; }
  void DrawFrame() {
    ASSERT_TRUE(Renderer()->BeginDraw(false));
    const TVec4 black(0, 0, 0, 1);
    Renderer()->FillRect(TRect(0, 0, kBar, 48), black, TRenderTextureRef());
    Renderer()->FillRect(TRect(64 - kBar, 0, 64, 48), black, TRenderTextureRef());
    Renderer()->FillRect(TRect(kBar, 0, 64 - kBar, 48), TVec4(0.25f, 0.5f, 0.75f, 1), TRenderTextureRef());
    Renderer()->EndDraw(true);
  }
  // The whole front surface, which is the screen in full screen.
  std::vector<uint32_t> Screen() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        pixels.push_back(Context().GetFrontBuffer()->GetPixel(uint32_t(x), uint32_t(y)) | 0xFF000000u);
    return pixels;
  }
  std::vector<uint32_t> Shown() {
    std::vector<uint32_t> pixels = recorder.LastFrame().pixels;
    EXPECT_EQ(pixels.size(), 64u * 48u) << "a frame was shown";
    pixels.resize(64u * 48u);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return pixels;
  }
  // Where the 4 x 4 cursor with its hot spot at (1, 1) covers the screen.
  static pdx::Rect CursorRect(TPoint p) { return pdx::Rect{p.x - 1, p.y - 1, p.x + 3, p.y + 3}; }
};

TEST_F(CursorTest, DrawnMovedAndErasedWithTheBackgroundRestoredExactly) {
  cursorHost.mouse = TPoint(10, 10);
  ASSERT_TRUE(Context().SetMouseImage(texture, 1, 1, false));
  EXPECT_TRUE(Context().HasCursorTexture());
  Context().Present();
  // The frame itself keeps no cursor; the window shows it.
  EXPECT_EQ(Differences(Back(), Expected()), 0);
  const std::vector<uint32_t> drawn = Front();
  EXPECT_EQ(Differences(drawn, Expected()), 12);  // 16 pixels less the 4 see-through corners
  EXPECT_TRUE(testsupport::MatchesGolden("cursor_drawn", 64, 48, drawn));
  EXPECT_EQ(drawn[size_t(9 * 64 + 9)], Pattern(9, 9));                     // a corner: see-through
  EXPECT_EQ(drawn[size_t(9 * 64 + 10)] & 0xFFFFFFu, 0x400000u);           // the cursor's (1, 0)

  // The mouse thread moves it by one pixel: the cursors overlap.
  cursorHost.mouse = TPoint(11, 10);
  now += 20;
  EXPECT_EQ(Context().DrawSoftwareCursor(-1, -1, false).x, 11);
  const std::vector<uint32_t> moved = Front();
  EXPECT_EQ(Differences(moved, Expected()), 12);
  for (int y = 9; y < 13; ++y) EXPECT_EQ(moved[size_t(y * 64 + 9)], Pattern(9, y)) << y;
  // Too soon after the last draw, the mouse thread leaves it alone.
  cursorHost.mouse = TPoint(30, 30);
  now += 5;
  Context().DrawSoftwareCursor(-1, -1, false);
  EXPECT_EQ(Differences(Front(), moved), 0);

  EXPECT_TRUE(Context().EraseSoftwareCursor());
  EXPECT_EQ(Differences(Front(), Expected()), 0);
}

// In a window the cursor goes into each frame for its copy to the screen and comes out right after:
// the window shows it wherever it goes, and the frame cache finds the frame's pixels as it left them,
// so a standing screen draws no tile again however the cursor moves over it.
TEST_F(CursorTest, ACursorInAWindowedFrameMakesTheFrameCacheDrawNothingAgain) {
  cursorHost.mouse = TPoint(20, 20);
  ASSERT_TRUE(Context().SetMouseImage(texture, 1, 1, false));
  auto frame = [&] {
    ASSERT_TRUE(Renderer()->BeginDraw(false));
    Renderer()->FillRect(TRect(0, 0, 64, 48), TVec4(0.25f, 0.5f, 0.75f, 1), TRenderTextureRef());
    Renderer()->FillRect(TRect(10, 10, 40, 30), TVec4(0.75f, 0.25f, 0.5f, 1), TRenderTextureRef());
    Renderer()->EndDraw(true);
  };
  for (int i = 0; i < 3; ++i) frame();
  const std::vector<uint32_t> picture = Back();
  pdx::Device* device = Data().device;
  ASSERT_TRUE(device);
  for (TPoint p : {TPoint(20, 20), TPoint(21, 20), TPoint(35, 12), TPoint(5, 40), TPoint(5, 40)}) {
    SCOPED_TRACE(::testing::Message() << "pointer at " << p.x << "," << p.y);
    cursorHost.mouse = p;
    const uint64_t drawn = device->tilesDrawn();
    frame();
    EXPECT_EQ(device->tilesDrawn() - drawn, 0u);
    EXPECT_EQ(Differences(Back(), picture), 0) << "the frame keeps no cursor";
    const std::vector<uint32_t> shown = Front();
    EXPECT_EQ(Differences(shown, picture), 12) << "the window shows one whole cursor";
    EXPECT_EQ(shown[size_t(p.y * 64 + p.x)] & 0xFFFFFFu, 0x400040u) << "the cursor's own (1, 1) under the hot spot";
  }
}

TEST_F(CursorTest, AHiddenCursorIsNotDrawnAndShowingItAgainDoesNotDisturbTheFrame) {
  cursorHost.mouse = TPoint(20, 20);
  ASSERT_TRUE(Context().SetMouseImage(texture, 0, 0, false));
  Context().ShowCursor(false);
  Context().Present();
  EXPECT_EQ(Differences(Front(), Expected()), 0);
  Context().ShowCursor(true);
  // The game draws its next frame, then presents it.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) Context().GetBackBuffer()->SetPixel(uint32_t(x), uint32_t(y), Pattern(x, y));
  Context().Present();
  EXPECT_EQ(Differences(Front(), Expected()), 12);
  EXPECT_EQ(Differences(Back(), Expected()), 0);
}

TEST_F(CursorTest, ACursorAtTheEdgeIsClipped) {
  cursorHost.mouse = TPoint(63, 47);
  ASSERT_TRUE(Context().SetMouseImage(texture, 0, 0, false));
  Context().Present();
  // Only the cursor's top-left pixel is inside, and it is see-through.
  EXPECT_EQ(Differences(Front(), Expected()), 0);
  EXPECT_EQ(Differences(Back(), Expected()), 0);
  EXPECT_TRUE(Context().EraseSoftwareCursor());
  EXPECT_EQ(Differences(Front(), Expected()), 0);
}

// A cursor that cannot be drawn on the front (partly off the desktop) is drawn by the frames: the mouse
// thread asks for a new frame when it moved, not on every tick while it rests.
TEST_F(CursorTest, ACursorOffTheDesktopAsksForAFrameOnlyWhenItMoves) {
  // The desktop ends with the window: a cursor at its right edge sticks out.
  Context().SetDesktopMode(-1, Area().right, Area().bottom);
  cursorHost.mouse = TPoint(62, 20);
  ASSERT_TRUE(Context().SetMouseImage(texture, 0, 0, false));
  Context().Present();
  const int before = cursorHost.invalidations;
  for (int i = 0; i < 5; ++i) {
    now += 20;
    Context().DrawSoftwareCursor(-1, -1, false);
  }
  EXPECT_EQ(cursorHost.invalidations, before) << "resting where the last frame drew it";
  cursorHost.mouse = TPoint(62, 23);
  now += 20;
  Context().DrawSoftwareCursor(-1, -1, false);
  EXPECT_EQ(cursorHost.invalidations, before + 1) << "moved";
}

TEST_F(CursorTest, TheBuiltInCursorShowsOnlyItsArrow) {
  RegisterSystemCursorImage();
  TTextureRef arrow = TTexture::GetSimple(kSystemCursorName);
  ASSERT_TRUE(arrow);
  cursorHost.mouse = TPoint(4, 4);
  ASSERT_TRUE(Context().SetMouseImage(arrow, 0, 0, false));
  Context().Present();
  const std::vector<uint32_t> drawn = Front();
  const int changed = Differences(drawn, Expected());
  // An arrow covers a small share of its 32 x 32 picture; an opaque square would cover it all.
  EXPECT_GT(changed, 20);
  EXPECT_LT(changed, 32 * 32 / 3);
  // Right of the arrow's tip and at the picture's far corner the frame shows through.
  EXPECT_EQ(drawn[size_t(5 * 64 + 30)], Pattern(30, 5));
  EXPECT_EQ(drawn[size_t(35 * 64 + 35)], Pattern(35, 35));
  EXPECT_TRUE(Context().EraseSoftwareCursor());
  EXPECT_EQ(Differences(Front(), Expected()), 0);
}

TEST_F(WideFullScreenCursorTest, APointerMovedInOneStepIsShownOnAStandingScreenAndOverTheBars) {
  cursorHost.mouse = TPoint(30, 20);
  ASSERT_TRUE(Context().SetMouseImage(texture, 1, 1, false));
  DrawFrame();
  DrawFrame();
  // The picture without the cursor: the bars and the play area's colour.
  const uint32_t play = Screen()[5 * 64 + 40];
  ASSERT_NE(play & 0xFFFFFFu, 0u);
  std::vector<uint32_t> frame;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) frame.push_back(x < kBar || x >= 64 - kBar ? 0xFF000000u : play);
  ASSERT_EQ(Differences(Shown(), Screen()), 0) << "the screen shows the front surface";
  EXPECT_EQ(Differences(Shown(), frame), 12);
  // Each step lands anywhere at once: in the play area, over either bar, and back, frame after frame.
  TPoint before = cursorHost.mouse;
  for (TPoint p : {TPoint(3, 20), TPoint(60, 30), TPoint(59, 31), TPoint(30, 40), TPoint(2, 2)}) {
    SCOPED_TRACE(::testing::Message() << "pointer at " << p.x << "," << p.y);
    cursorHost.mouse = p;
    recorder.rects.clear();
    recorder.everything = false;
    DrawFrame();
    const std::vector<uint32_t> shown = Shown();
    ASSERT_EQ(Differences(shown, Screen()), 0) << "the screen shows the front surface";
    EXPECT_EQ(Differences(shown, frame), 12) << "one whole cursor and nothing else";
    EXPECT_EQ(shown[size_t(p.y * 64 + p.x)] & 0xFFFFFFu, 0x400040u) << "the cursor's own (1, 1) under the hot spot";
    // Only where the cursor was and where it is went to the screen again.
    const pdx::Rect a = CursorRect(before), b = CursorRect(p);
    const pdx::Rect around{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                           std::max(a.bottom, b.bottom)};
    EXPECT_FALSE(recorder.everything);
    EXPECT_FALSE(recorder.rects.empty());
    for (const pdx::Rect& r : recorder.rects)
      EXPECT_TRUE(r.left >= around.left && r.top >= around.top && r.right <= around.right && r.bottom <= around.bottom)
          << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    before = p;
  }
  // The mouse thread moves it on the screen between frames; the next frame shows it there too.
  cursorHost.mouse = TPoint(61, 10);
  now += 20;
  Context().DrawSoftwareCursor(-1, -1, false);
  EXPECT_EQ(Differences(Shown(), Screen()), 0);
  EXPECT_EQ(Shown()[size_t(10 * 64 + 61)] & 0xFFFFFFu, 0x400040u);
  DrawFrame();
  EXPECT_EQ(Differences(Shown(), Screen()), 0);
  EXPECT_EQ(Differences(Shown(), frame), 12);
}

TEST_F(WideFullScreenCursorTest, TheFramesKeepNoCursorAndDrawNothingAgainForIt) {
  // The cursor goes into each frame for its flip and out of it when the flip brings its store back as
  // the back buffer: the screen shows it, the frame cache draws no tile again for it.
  cursorHost.mouse = TPoint(30, 20);
  ASSERT_TRUE(Context().SetMouseImage(texture, 1, 1, false));
  // Each of the two stores drawn three times: the third finds its tiles as the second left them.
  for (int i = 0; i < 6; ++i) DrawFrame();
  const uint32_t play = Screen()[5 * 64 + 40];
  std::vector<uint32_t> frame;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) frame.push_back(x < kBar || x >= 64 - kBar ? 0xFF000000u : play);
  pdx::Device* device = Data().device;
  ASSERT_TRUE(device);
  auto expectShownAt = [&](TPoint p, bool backClean = true) {
    const std::vector<uint32_t> shown = Shown();
    EXPECT_EQ(Differences(shown, Screen()), 0) << "the screen shows the front surface";
    EXPECT_EQ(Differences(shown, frame), 12) << "one whole cursor and nothing else";
    EXPECT_EQ(shown[size_t(p.y * 64 + p.x)] & 0xFFFFFFu, 0x400040u) << "the cursor's own (1, 1) under the hot spot";
    if (backClean) {
      EXPECT_EQ(Differences(Back(), frame), 0) << "the frame coming back holds no cursor";
    }
  };
  for (TPoint p : {TPoint(30, 20), TPoint(31, 20), TPoint(40, 30), TPoint(40, 30), TPoint(12, 8), TPoint(60, 40)}) {
    SCOPED_TRACE(::testing::Message() << "pointer at " << p.x << "," << p.y);
    cursorHost.mouse = p;
    const uint64_t drawn = device->tilesDrawn();
    DrawFrame();
    EXPECT_EQ(device->tilesDrawn() - drawn, 0u);
    expectShownAt(p);
  }
  // The mouse thread moves it on the screen between frames: that store comes back holding the cursor,
  // and is drawn again where the cursor went; the frames show it right and then keep none of it.
  cursorHost.mouse = TPoint(50, 10);
  now += 20;
  Context().DrawSoftwareCursor(-1, -1, false);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << i << " after the mouse thread's move");
    DrawFrame();
    expectShownAt(TPoint(50, 10), i > 0);
  }
}

TEST(CursorRuns, SeeThroughPixelsByKeyOrAlpha) {
  // Each row: pixels, whether the magenta key applies, then which pixels are drawn.
  struct Case {
    const char* name;
    std::vector<uint32_t> row;
    bool keyed;
    std::vector<int> drawn;
  } cases[] = {
      {"keyed picture", {0xFFFF00FF, 0xFF102030, 0xFF405060, 0xFFF800F8, 0xFF000000}, true, {1, 2, 4}},
      {"keyed picture marked by alpha", {0x00000000, 0xFFFFFFFF, 0x00000000, 0xFF000000}, true, {1, 3}},
      {"alpha picture", {0x00FFFFFF, 0x80FF0000, 0xFFFF00FF}, false, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = static_cast<int>(c.row.size());
    std::vector<int> drawn;
    for (const TCursorRun& run : BuildCursorRunsFromPixels(c.row.data(), width, width, 1, c.keyed))
      for (size_t i = 0; i < run.pixels.size(); ++i) drawn.push_back(run.x + static_cast<int>(i));
    EXPECT_EQ(drawn, c.drawn);
  }
}

TEST(CursorRuns, KeyedAndAlphaPicturesMakeRuns) {
  const uint32_t row[5] = {0xFFFF00FF, 0xFF102030, 0xFF405060, 0xFFF800F8, 0xFF000000};
  const std::vector<TCursorRun> keyed = BuildCursorRunsFromPixels(row, 5, 5, 1, true);
  ASSERT_EQ(keyed.size(), 2u);
  EXPECT_EQ(keyed[0].x, 1);
  EXPECT_EQ(keyed[0].pixels.size(), 2u);
  EXPECT_EQ(keyed[1].x, 4);
  const uint32_t halves[2] = {0x00FFFFFF, 0x80FF0000};
  const std::vector<TCursorRun> alpha = BuildCursorRunsFromPixels(halves, 2, 2, 1, false);
  ASSERT_EQ(alpha.size(), 1u);
  EXPECT_EQ(alpha[0].x, 1);
  // Half red over blue.
  EXPECT_EQ(BlendCursorPixel(0xFF0000FF, alpha[0].pixels[0]), 0xFF80007Fu);
}

}  // namespace
}  // namespace displaytest
