// Device loss and recovery: the broken mark, Restore's paths, textures re-uploaded and the next frame
// equal to one before the loss; out of video memory switching to low-memory video and its file.
#include "display_fixture.h"

#include <fstream>
#include <sstream>

#include "core/base/txmlnode.h"
#include "win32/dxerror.h"

namespace displaytest {
namespace {

using namespace pdx;

// Gives each texel a colour that tells its position, so a shifted, swapped or lost texel shows:
// red is x * 16, green y * 16, blue a fixed 0x40. Texel (15, 15) is 0xFFF0F040. Sides above 16
// would spill into the next channel.
std::vector<uint32_t> Pattern(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y * w + x)] = 0xFF000000u | (static_cast<uint32_t>(x * 16) << 16) |
                                          (static_cast<uint32_t>(y * 16) << 8) | 0x40;
  return p;
}

class RecoveryTest : public DisplayTest {
 public:
  // A failed ASSERT in here returns from this helper only; the calling test goes on to its own
  // checks.
  void DrawFrame(const TRenderTextureRef& texture) {
    TRenderer* r = Renderer();
    ASSERT_TRUE(r->BeginDraw(false));
    ASSERT_TRUE(r->Begin2d());
    r->FillRect(TRect(0, 0, 640, 480), TVec4(0, 0, 0.5f, 1), TRenderTextureRef());
    r->SetTextureFilter(0);
    TVertex quad[4];
    // Listed round the edge, as a fan needs. The 16 x 16 quad matches the 16 x 16 texture, so one
    // pixel shows one texel.
    TVec2 corners[4] = {TVec2(100, 100), TVec2(116, 100), TVec2(116, 116), TVec2(100, 116)};
    const TVec2 tex[2] = {TVec2(0, 0), TVec2(1, 1)};
    BuildTexturedQuad(TVec2(0, 0), quad, corners, tex, TMat3(), 1.0f, TVec4(1, 1, 1, 1));
    r->SetTexture(texture);
    TVertexList list;
    list.InitFormat2(quad, 4);
    r->DrawVertices(kPrimTriangleFan, &list);
    r->End2d();
    r->EndDraw(true);
  }
};

TEST_F(RecoveryTest, LostDeviceComesBackWithTexturesAndTheSameFrame) {
  ASSERT_TRUE(Display(640, 480, true));
  auto texture = std::make_shared<KeptTexture>(16, 16, Pattern(16, 16));
  ASSERT_TRUE(texture->Upload());
  // The fixture's host plays the application: the handler only calls these hooks, and the second
  // one puts the texture's pixels back after a recovery.
  host.onReleaseAssets = [&] { texture->ReleaseSurface(); };
  host.onRestoreAssets = [&] { texture->Upload(); };
  for (int i = 0; i < 3; ++i) DrawFrame(texture);
  const Frame before = presenter.LastFrame();
  ASSERT_EQ(before.width, 640u);
  EXPECT_EQ(before.At(100, 100) & 0xFFFFFF, 0x000040u);
  // Pixel (115, 115) shows texel (15, 15), and 15 * 16 is 0xF0 in red and green. The mask drops
  // the top byte.
  EXPECT_EQ(before.At(115, 115) & 0xFFFFFF, 0xF0F040u);

  Machine::Get().LoseAllSurfaces();
  // The refused frame comes first, because the three checks after it look at what the loss leaves
  // behind: the flag, the config value and the handler's readiness.
  EXPECT_FALSE(Renderer()->BeginDraw(false));
  EXPECT_TRUE(Data().directXBroken);
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
  EXPECT_FALSE(Handler()->IsDisplayReady());

  // Taken after the loss, so the difference counts Restore's work alone; restoring the assets
  // twice would fail too.
  const int restored = host.restored;
  Handler()->Restore();
  EXPECT_FALSE(Data().directXBroken);
  EXPECT_EQ(GetConfig("dxbroken"), TString("0"));
  EXPECT_EQ(host.restored, restored + 1);
  DrawFrame(texture);
  const Frame after = presenter.LastFrame();
  // Compares the whole frame, the filled background as well as the quad.
  EXPECT_EQ(after.pixels, before.pixels);
}

// A display that has just been made has a working count of 0, and Restore then builds it anew
// through SetDisplay, seen as one more reset.
TEST_F(RecoveryTest, RestoreSoonAfterSetUpRecreatesTheDisplay) {
  ASSERT_TRUE(Display(640, 480, false));
  Handler()->MarkDirectXBroken();
  const int resets = host.resets;
  TDebugLogCapture log;
  Handler()->Restore();
  EXPECT_TRUE(log.Contains("TPlatformData::Restore: Working count too small (0). Calling SetDisplay()"));
  EXPECT_EQ(host.resets, resets + 1);
  EXPECT_TRUE(Handler()->IsDisplayReady());
}

// None of these displays has drawn a frame, yet two rows expect no reset. The cooperative level
// must therefore be tested before the working count, which would otherwise lead to SetDisplay.
TEST_F(RecoveryTest, CooperativeLevelResults) {
  struct Case {
    const char* name;
    std::vector<Result> results;
    std::vector<uint32_t> sleeps;
    bool recreated;
  };
  const Case cases[] = {
      {"another program owns the screen", {DDERR_NOEXCLUSIVEMODE}, {100}, false},
      {"mode changed", {DDERR_WRONGMODE}, {}, true},
      {"lost five times", {E_FAIL}, {100, 100, 100, 100, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a new fixture, or faults and flags of the row before would leak in. The last
    // SetUp is matched by the framework's own TearDown.
    TearDown();
    SetUp();
    ASSERT_TRUE(Display(640, 480, false));
    Handler()->MarkDirectXBroken();
    // Queued after Display, so that setting up cannot use the results. The last row queues a
    // single E_FAIL and still expects five sleeps, 500 ms in all, before Restore gives up.
    for (Result r : c.results) Machine::Get().faults().testCooperativeLevel.push_back(r);
    host.sleeps.clear();
    const int resets = host.resets;
    Handler()->Restore();
    EXPECT_EQ(host.sleeps, c.sleeps);
    EXPECT_EQ(host.resets > resets, c.recreated);
    // Must be cleared on every way out; a flag left set would make the next Restore return as a
    // nested call.
    EXPECT_FALSE(Data().inRestore);
  }
}

TEST_F(RecoveryTest, ReentryAndParkingAreRefused) {
  ASSERT_TRUE(Display(640, 480, false));
  // Set by hand to act as a Restore already running. The inner call sleeps 50 ms and returns with
  // the display still marked broken.
  Data().inRestore = true;
  Handler()->Restore();
  EXPECT_TRUE(Data().directXBroken);
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>{50});
  Data().inRestore = false;
  host.parked = true;
  host.sleeps.clear();
  const int released = host.released;
  Handler()->Restore();
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>{100});
  // A parked host gets one 100 ms sleep and keeps its assets, since Restore returns before
  // releasing them.
  EXPECT_EQ(host.released, released);
}

TEST_F(RecoveryTest, NestedSetDisplayWaitsAndReturns) {
  ASSERT_TRUE(Display(640, 480, false));
  Data().inSetDisplay = true;
  host.sleeps.clear();
  const int resets = host.resets;
  // The inner call may not clear a flag it did not set, or a third call could enter while the
  // outer one is still at work.
  EXPECT_FALSE(Handler()->SetDisplay(800, 600, false, true, false, false));
  EXPECT_EQ(host.sleeps, std::vector<uint32_t>{50});
  EXPECT_EQ(host.resets, resets);
  EXPECT_TRUE(Data().inSetDisplay);  // still the outer call's
  Data().inSetDisplay = false;
}

TEST_F(RecoveryTest, HostedOnAPalettedDesktopIsFatal) {
  // Set before Display, which has to find the 8-bit desktop while it creates the display.
  Machine::Get().profile().desktopBits = 8;
  host.hosted = true;
  host.hostWindow = ops.AddWindow(TRect(0, 0, 1024, 768));
  EXPECT_FALSE(Display(640, 480, false));
  EXPECT_TRUE(Handler()->IsFatal());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0],
            "You cannot run this application when your video mode is 8 bits or less. Change your display settings "
            "and run again.");
}

TEST_F(RecoveryTest, FailedRestoreOfAllSurfacesRecreates) {
  ASSERT_TRUE(Display(640, 480, false));
  // Gets past the working count check, which would call SetDisplay before RestoreAllSurfaces is
  // ever reached.
  Data().workingCount = 5;
  Handler()->MarkDirectXBroken();
  Machine::Get().FailNext(Op::RestoreAllSurfaces, DDERR_WRONGMODE);
  TDebugLogCapture log;
  Handler()->Restore();
  EXPECT_TRUE(log.Contains("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay."));
  EXPECT_TRUE(Handler()->IsDisplayReady());
}

TEST_F(RecoveryTest, OutOfVideoMemorySwitchesToLowMemoryVideo) {
  ASSERT_TRUE(Display(640, 480, false));
  // Armed after Display so that the failure lands in the frame below. The vertices can stay as
  // constructed, because the draw fails anyway.
  Machine::Get().FailNext(Op::DrawPrimitive, DDERR_OUTOFVIDEOMEMORY);
  TDebugLogCapture log;
  ASSERT_TRUE(Renderer()->BeginDraw(false));
  ASSERT_TRUE(Renderer()->Begin2d());
  TVertex v[3];
  TVertexList list;
  list.InitFormat2(v, 3);
  Renderer()->DrawVertices(kPrimTriangleList, &list);
  Renderer()->End2d();
  Renderer()->EndDraw(true);
  EXPECT_TRUE(log.Contains("DrawVertices out of video memory"));
  EXPECT_TRUE(log.Contains("OutOfVideoMemory triggered!"));
  EXPECT_TRUE(Data().lowMemoryVideo);
  // The report only records the choice and marks the display broken; the new display is made
  // later, by Restore.
  EXPECT_TRUE(Data().directXBroken);

  const std::filesystem::path file = folder / "display.xml";
  ASSERT_TRUE(std::filesystem::exists(file));
  TXmlNode root;
  ASSERT_TRUE(root.Load("common:display.xml"));
  ASSERT_NE(root.FindChild("Settings"), nullptr);
  EXPECT_EQ(root.FindChild("Settings")->GetAttribute("LowMemoryVideo"), TString("1"));
  EXPECT_FALSE(std::filesystem::exists(folder / "display.xml.tmp"));

  // A second report in the same run changes nothing.
  std::filesystem::remove(file);
  // With the file deleted, a second save would show as the file coming back.
  Handler()->HandleOutOfVideoMemory();
  EXPECT_FALSE(std::filesystem::exists(file));

  // The event pump's restore reconfigures: full screen at 16 bits after the notice.
  log.Clear();
  // The display began in a window at the desktop's depth; the switch replaces both, whatever the
  // first Display call asked for.
  Handler()->Restore();
  EXPECT_TRUE(log.Contains("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()"));
  EXPECT_TRUE(log.Contains("SetDisplay Forcing Fullscreen (MEMORY)"));
  ASSERT_FALSE(ops.boxes.empty());
  EXPECT_EQ(ops.boxes.back().caption, "Reconfiguring");
  EXPECT_TRUE(Data().fullScreen);
  EXPECT_EQ(Data().displayBitDepth, 16);
  EXPECT_TRUE(Handler()->IsDisplayReady());
}

TEST_F(RecoveryTest, LowMemoryFileIsReadAtStartUnlessHostedByThePortal) {
  {
    std::ofstream out(folder / "display.xml");
    out << "<Settings LowMemoryVideo=\"7\"></Settings>";
  }
  {
    TDebugLogCapture log;
    // The file is read when the data is first asked for, so the file and the log capture must both
    // exist before this line. A value of 7 counts as on, not only 1.
    EXPECT_TRUE(Data().lowMemoryVideo);
    EXPECT_TRUE(log.Contains("Low memory video card setting enabled!"));
  }
  // Drops the state already read, so that the next Data() call starts afresh.
  TRenderer::Destroy();
  host.pq = true;
  EXPECT_FALSE(Data().lowMemoryVideo);
  // Already in low-memory video under the portal the display cannot be made; the caller decides.
  Data().lowMemoryVideo = true;
  EXPECT_FALSE(Display(640, 480, false));
  EXPECT_TRUE(Handler()->IsFatal());
  TRenderer::Destroy();
  host.pq = false;
  {
    std::ofstream out(folder / "display.xml");
    out << "<Settings LowMemoryVideo=\"0\"></Settings>";
  }
  EXPECT_FALSE(Data().lowMemoryVideo);
}

TEST_F(RecoveryTest, OutOfVideoMemoryInAnyDeviceCallIsReported) {
  ASSERT_TRUE(Display(640, 480, false));
  // No draw is involved: logging this one error code is enough to start the switch, whichever call
  // met it.
  LogDxError(DDERR_OUTOFVIDEOMEMORY, "test", 1);
  EXPECT_TRUE(Data().lowMemoryVideo);
  EXPECT_TRUE(Data().lowMemorySwitchPending);
}

TEST_F(RecoveryTest, HostedChangesWaitAfterABrokenMark) {
  TWindowHandle page = ops.AddWindow(TRect(0, 0, 1024, 768));
  host.hosted = true;
  host.hostWindow = page;
  ASSERT_TRUE(Display(640, 480, false));
  Handler()->MarkDirectXBroken();
  // A change 500 after the mark is refused and one 1100 after it is accepted, so the waiting time
  // ends somewhere between the two.
  now += 500;
  EXPECT_FALSE(Handler()->SetDisplay(640, 480, false, true, true, false));
  now += 600;
  EXPECT_TRUE(Handler()->SetDisplay(640, 480, false, true, true, false));
  EXPECT_EQ(ops.Find(host.mainWindow)->parent, page);
  // A lost host page is reported, not fatal to the process.
  ops.RemoveWindow(page);
  EXPECT_FALSE(Handler()->SetDisplay(640, 480, false, true, true, false));
  EXPECT_TRUE(Handler()->IsFatal());
}

}  // namespace
}  // namespace displaytest
