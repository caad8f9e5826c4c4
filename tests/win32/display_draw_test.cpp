// Frames, vertex draws with the identity-index path, rectangle fills and viewports on the device.
#include "display_fixture.h"

namespace displaytest {
namespace {

using namespace pdx;

// Runs whole frames through the renderer and checks them by pixels read from the back buffer, the
// log and the presenter's frame count. Drawing follows a fixed nesting: BeginDraw, then a 2-D
// block, then the draws, each closed in reverse order. A refused BeginDraw opens no frame, so
// tests that need one assert on it. Most frames end with EndDraw(false) and are read from the back
// buffer afterwards.
TEST_F(DisplayTest, FrameStillFlippingIsSkippedSilently) {
  ASSERT_TRUE(Display(640, 480, true));
  Machine::Get().faults().stillDrawing = 1;
  const uint32_t working = Data().workingCount;
  TDebugLogCapture log;
  EXPECT_FALSE(Renderer()->BeginDraw(false));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(Data().workingCount, working);
  EXPECT_TRUE(Renderer()->BeginDraw(false));
  EXPECT_EQ(Data().workingCount, working + 1);
  const uint64_t frames = presenter.frameCount();
  Renderer()->EndDraw(true);
  EXPECT_GT(presenter.frameCount(), frames);
}

TEST_F(DisplayTest, FailedSceneEndMarksBroken) {
  ASSERT_TRUE(Display(640, 480, false));
  ASSERT_TRUE(Renderer()->BeginDraw(false));
  // The failure is met when EndDraw closes the scene, and since EndDraw returns nothing here, the
  // broken flag is how it shows. From then on BeginDraw refuses.
  Machine::Get().FailNext(Op::EndScene, D3DERR_SCENE_END_FAILED);
  Renderer()->EndDraw(true);
  EXPECT_TRUE(Data().directXBroken);
  EXPECT_FALSE(Renderer()->BeginDraw(false));
}

TEST_F(DisplayTest, RefusedViewportKeepsThePreviousOne) {
  ASSERT_TRUE(Display(640, 480, false));
  Handler()->SetViewport(10, 10, 200, 200);
  Machine::Get().FailNext(Op::SetViewport, DDERR_INVALIDPARAMS);
  TDebugLogCapture log;
  // The push saves the current viewport before trying the new one, so the matching pop stays
  // balanced whether or not the device accepted it.
  Renderer()->PushViewport(TRect(10, 20, 30, 40));
  EXPECT_TRUE(log.Contains("Bad viewport: 10, 20, 30, 40"));
  EXPECT_EQ(Renderer()->GetViewport(), TRect(10, 10, 200, 200));
  ASSERT_EQ(Data().viewportStack.size(), 1u);  // saved even though refused
  Renderer()->PopViewport();
  EXPECT_EQ(Renderer()->GetViewport(), TRect(10, 10, 200, 200));
}

TEST_F(DisplayTest, ScreenFillsInAndOutsideFrames) {
  ASSERT_TRUE(Display(640, 480, false));
  ASSERT_TRUE(Renderer()->BeginDraw(false));
  Renderer()->FillRect(TRect(0, 0, 50, 50), TVec4(1, 0, 0, 0.5f), TRenderTextureRef());  // opaque on the screen
  EXPECT_FALSE(Renderer()->IsIn2d());  // the fill opened and closed its own block
  Renderer()->EndDraw(false);
  EXPECT_EQ(BackPixel(10, 10), 0xFF0000u);
  // Outside a frame a colour fill; out-of-range channels are held to 0..1.
  Renderer()->FillRect(TRect(100, 100, 120, 120), TVec4(2.0f, -1.0f, 0.5f, 1), TRenderTextureRef());
  // Red 2.0 is held to 1 and gives FF, green -1.0 is held to 0, and blue 0.5 * 255 = 127.5 is cut
  // to 127, which is 7F.
  EXPECT_EQ(BackPixel(110, 110), 0xFF007Fu);
  // Clipped to the clip rectangle.
  Renderer()->PushClipRect(TRect(0, 0, 105, 105));
  // The clip ends at 105, so only 100 to 105 turns green: the pixel at 102 changes and the one at
  // 110 keeps the earlier colour.
  Renderer()->FillRect(TRect(100, 100, 120, 120), TVec4(0, 1, 0, 1), TRenderTextureRef());
  Renderer()->PopClipRect();
  EXPECT_EQ(BackPixel(102, 102), 0x00FF00u);
  EXPECT_EQ(BackPixel(110, 110), 0xFF007Fu);
}

// A triangle list whose only visible triangle is the last one.
std::vector<TVertex> LongList(int count) {
  std::vector<TVertex> v(static_cast<size_t>(count));
  for (TVertex& x : v) {
    x.z = 0.1f;
    x.w = 0.5f;
    x.diffuse = 0xFFFF0000u;
  }
  // Needs a count of at least 3, or the index below would go negative. The corners (90,90),
  // (130,90) and (90,130) enclose the pixel (95,95) that the tests read.
  TVertex* last = &v[static_cast<size_t>(count - 3)];
  last[0].x = 90;  last[0].y = 90;
  last[1].x = 130; last[1].y = 90;
  last[2].x = 90;  last[2].y = 130;
  return v;
}

TEST_F(DisplayTest, BrokenIndexedDriversDrawThroughIdentityIndices) {
  ASSERT_TRUE(Display(640, 480, false));
  SetConfig("brokenindexedverts", "1");
  ASSERT_TRUE(Renderer()->BeginDraw(false));
  ASSERT_TRUE(Renderer()->Begin2d());
  // 40000 % 3 is 1, so the list has 39999 vertices and ends on a whole triangle, which must be the
  // visible one.
  std::vector<TVertex> v = LongList(40000 - 40000 % 3);
  TVertexList list;
  list.InitFormat2(v.data(), static_cast<int>(v.size()));
  Renderer()->DrawVertices(kPrimTriangleList, &list);
  // The table is made for the full range at once and not for the 39999 vertices drawn, so later
  // lists need no new one.
  EXPECT_EQ(Data().identityIndexCapacity, 65535u);
  const uint16_t* indices = Data().identityIndices.get();
  TVertexList small;
  small.InitFormat2(v.data(), 10);
  Renderer()->DrawVertices(kPrimTriangleList, &small);
  EXPECT_EQ(Data().identityIndices.get(), indices);  // reused
  Renderer()->End2d();
  Renderer()->EndDraw(false);
  EXPECT_EQ(BackPixel(95, 95), 0xFF0000u);
}

TEST_F(DisplayTest, ListsLongerThanTheIndexRangeAreDrawnInPieces) {
  ASSERT_TRUE(Display(640, 480, false));
  SetConfig("brokenindexedverts", "1");
  ASSERT_TRUE(Renderer()->BeginDraw(false));
  ASSERT_TRUE(Renderer()->Begin2d());
  // 70002 is 3 * 23334, and its visible triangle starts at vertex 69999, beyond what a 16-bit
  // index can reach. It appears only if a later piece starts further into the list.
  std::vector<TVertex> v = LongList(70002);
  TVertexList list;
  list.InitFormat2(v.data(), static_cast<int>(v.size()));
  Renderer()->DrawVertices(kPrimTriangleList, &list);
  Renderer()->End2d();
  Renderer()->EndDraw(false);
  EXPECT_EQ(BackPixel(95, 95), 0xFF0000u);  // the last triangle is not cut off
}

TEST_F(DisplayTest, CopiedIndexedVerticesDrawTheSamePicture) {
  ASSERT_TRUE(Display(640, 480, false));
  Handler()->SetCopyIndexedVertices(true);
  ASSERT_TRUE(Renderer()->BeginDraw(false));
  ASSERT_TRUE(Renderer()->Begin2d());
  std::vector<TVertex> v = LongList(6);
  TVertexList list;
  list.InitFormat2(v.data(), 6);
  // Indices 3 to 5 pick the second of the two triangles, the visible one.
  const uint16_t indices[] = {3, 4, 5, 9};  // the last index lies past the list and is not read
  Renderer()->DrawIndexedVertices(kPrimTriangleList, &list, indices, 3);
  Renderer()->End2d();
  Renderer()->EndDraw(false);
  EXPECT_EQ(BackPixel(95, 95), 0xFF0000u);
}

}  // namespace
}  // namespace displaytest
