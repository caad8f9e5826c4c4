// The DirectDraw display on its own: mode depth choice, the antialias retry, child windows, present
// retries, off-screen surfaces; and the SDL2 window services without a display.
#include "display_fixture.h"

#include "win32/ddutil.h"

namespace displaytest {
namespace {

using namespace pdx;

// Exercises CDisplay directly on the machine, without renderer or handler, and checks result
// codes, window changes and surfaces. A display is first created, full screen or windowed, and
// only then can it present or make surfaces; calls before that return error codes. Faults are
// planted in the machine just before the call that should meet them. The last test needs no
// machine at all and goes to the SDL2 window services.
TEST_F(DisplayTest, FullScreenDepthFollowsTheListedModes) {
  Machine::Get().profile().modes = {{800, 600, 32}, {1024, 768, 32}, {1024, 768, 16}};
  CDisplay display;
  TDebugLogCapture log;
  // The list offers 1024x768 in 32 and 16 bits but not in the requested 24, and the display
  // settles on 16 instead of going up to 32.
  ASSERT_EQ(display.CreateFullScreenDisplay(host.mainWindow, 1024, 768, 24, 0), S_OK);
  SurfaceDesc mode;
  display.GetDirectDraw()->GetDisplayMode(&mode);
  EXPECT_EQ(mode.pixelFormat.bitCount, 16u);
  EXPECT_TRUE(log.Contains("Created screen at 16 bpp."));
  EXPECT_EQ(display.GetWindowRect(), TRect(0, 0, 1024, 768));
  EXPECT_TRUE(display.WasCreatedOnce());
}

TEST_F(DisplayTest, RefusedAntialiasHintIsRetriedWithout) {
  Machine::Get().faults().refuseAntialiasHint = true;
  CDisplay display;
  TDebugLogCapture log;
  // Creation still succeeds, and the log line is the only trace of the refused first attempt.
  ASSERT_EQ(display.CreateFullScreenDisplay(host.mainWindow, 640, 480, 32, CDisplay::kFlagAntialias), S_OK);
  EXPECT_TRUE(log.Contains("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL"));
  EXPECT_NE(display.GetBackBuffer(), nullptr);
}

TEST_F(DisplayTest, ChildWindowsAreNotRestyled) {
  TNullWindowOps::Window* w = ops.Find(host.mainWindow);
  w->style = kWsChild | kWsVisible;
  // The window measures 100x100 while 320x240 is requested below, so an unchanged rectangle shows
  // that the size was not applied.
  w->rect = TRect(5, 6, 105, 106);
  CDisplay display;
  ASSERT_EQ(display.CreateWindowedDisplay(host.mainWindow, nullptr, 320, 240, false, CDisplay::kFlagChildWindow),
            S_OK);
  EXPECT_EQ(w->style, kWsChild | kWsVisible);
  EXPECT_EQ(w->rect, TRect(5, 6, 105, 106));
  CDisplay restyled;
  w->style = kWsPopup | kWsSysMenu;
  ASSERT_EQ(restyled.CreateWindowedDisplay(host.mainWindow, nullptr, 320, 240, false, 0), S_OK);
  EXPECT_EQ(w->style, (kWsSysMenu | 0xC60000u));  // popup bit cleared, caption and frame set
  const TRect client = ops.GetClientScreenRect(host.mainWindow);
  // The requested size applies to the client area, so that is measured and not the outer
  // rectangle, which includes the frame.
  EXPECT_EQ(client.right - client.left, 320);
}

TEST_F(DisplayTest, PresentRetriesWhileTheFlipIsBusyAndReportsLoss) {
  CDisplay display;
  ASSERT_EQ(display.CreateFullScreenDisplay(host.mainWindow, 640, 480, 32, 0), S_OK);
  // Three busy answers have to be used up inside one Present call before the frame gets out.
  Machine::Get().faults().stillDrawing = 3;
  const uint64_t frames = presenter.frameCount();
  EXPECT_EQ(display.Present(), S_OK);
  EXPECT_GT(presenter.frameCount(), frames);
  Machine::Get().LoseAllSurfaces();
  // The loss is reported to the caller even though both buffers are usable again when the call
  // returns.
  EXPECT_EQ(display.Present(), DDERR_SURFACELOST);
  EXPECT_EQ(display.GetFrontBuffer()->IsLost(), DD_OK);  // restored on the spot
  EXPECT_EQ(display.GetBackBuffer()->IsLost(), DD_OK);
  CDisplay none;
  EXPECT_EQ(none.Present(), E_POINTER);
}

TEST_F(DisplayTest, OffScreenSurfaces) {
  CDisplay display;
  CSurface* surface = nullptr;
  EXPECT_EQ(display.CreateSurface(&surface, 8, 8, nullptr, nullptr), E_POINTER);
  ASSERT_EQ(display.CreateWindowedDisplay(host.mainWindow, nullptr, 320, 240, false, 0), S_OK);
  EXPECT_EQ(display.CreateSurface(nullptr, 8, 8, nullptr, nullptr), E_INVALIDARG);
  ASSERT_EQ(display.CreateSurface(&surface, 8, 4, nullptr, nullptr), S_OK);
  EXPECT_EQ(surface->GetDesc().width, 8u);
  EXPECT_EQ(surface->GetDesc().height, 4u);
  // A surface handed out by CreateSurface belongs to the caller.
  delete surface;
  Machine::Get().FailNext(Op::CreateSurface, DDERR_OUTOFVIDEOMEMORY);
  // A non-null marker, not to be dereferenced: finding null afterwards proves that the failing
  // call cleared the pointer.
  surface = reinterpret_cast<CSurface*>(1);
  EXPECT_EQ(display.CreateSurface(&surface, 8, 4, nullptr, nullptr), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(surface, nullptr);
}

TEST(DisplaySdlWindowOps, MessageBoxesGoToTheLogAndStandardErrorToo) {
  TDebugLogCapture log;
  // Capturing has to start before the box is shown; reading the text back also ends the capture.
  testing::internal::CaptureStderr();
  GetSdlWindowOps()->MessageBox(nullptr, "Something happened.", "Error", kMbIconError);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.Contains("MessageBox (Error): Something happened."));
  EXPECT_NE(said.find("Error: Something happened.\n"), std::string::npos) << said;
  EXPECT_FALSE(GetSdlWindowOps()->IsWindow(nullptr));
  const TDesktopInfo d = GetSdlWindowOps()->GetDesktop();
  EXPECT_GT(d.width, 0);
}

}  // namespace
}  // namespace displaytest
