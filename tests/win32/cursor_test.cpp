// The software cursor: drawn into the frame before it is presented, moved on the front surface by the
// mouse thread, erased; what lies under it comes back exactly. Against a golden for the drawn cursor.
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
  bool GetCursorClientPosition(TPoint* p) override {
    if (mouse.x < 0) return false;
    *p = mouse;
    return true;
  }
  uint32_t GetTimerNow() override { return *clock; }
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
    ASSERT_TRUE(Display(64, 48, false));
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

  TAssetManager manager;
  CursorHost cursorHost;
  TTextureRef texture;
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
