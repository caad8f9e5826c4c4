// SetDisplay under capability profiles: the forcing rules, the fall-backs between full screen and a
// window, fatal conditions reported instead of ending the process, chip-set rules and the mouse mutex.
#include "display_fixture.h"

#include <thread>

#include "win32/scopedmutexlock.h"

namespace displaytest {
namespace {

using namespace pdx;

// Sets up displays on machines with altered capabilities and checks what the handler ends up with:
// full screen, a window, a broken state or a fatal one. The machine profile, faults and options
// are changed before Display is called, since set-up is where they take effect. Outcomes are read
// from the handler's data, the configuration keys, the log and the recorded message boxes. Broken
// and fatal are separate: a fatal state refuses later attempts, while a broken one is only marked
// and shows no box. The last tests cover the mouse mutex and the placing of rectangles on a
// monitor.
const char kFullScreenFailed[] =
    "Failed to initialize full screen mode. Your video card is not supported. Trying to run in a window.";
const char kWindowFailed[] =
    "Failed to initialize window. Please try running the game again. If that doesn't help, try changing the screen "
    "resolution and color depth. If that fails, then your video card does not support this game.";

TEST_F(DisplayTest, WindowedDisplayIsSetUp) {
  ASSERT_TRUE(Display(800, 600, false));
  TDxDisplayData& d = Data();
  EXPECT_TRUE(d.displaySetUp);
  EXPECT_FALSE(d.fullScreen);
  EXPECT_EQ(d.displayRect, TRect(0, 0, 800, 600));
  EXPECT_EQ(d.displayBitDepth, 32);
  EXPECT_EQ(GetConfig("monitorfrequency"), TString("60"));
  EXPECT_EQ(GetConfig("dxbroken"), TString("0"));
  EXPECT_TRUE(Handler()->IsDisplayReady());
  EXPECT_EQ(host.resets, 1);
  const TNullWindowOps::Window* w = ops.Find(host.mainWindow);
  // The caption style may consist of several bits, so the mask is compared with itself and not
  // just tested for non-zero.
  EXPECT_EQ(w->style & kWsCaption, kWsCaption);
  EXPECT_TRUE(w->visible);
  // Centred on the monitor, client area of the asked size.
  const TRect client = ops.GetClientScreenRect(host.mainWindow);
  EXPECT_EQ(client.right - client.left, 800);
  EXPECT_EQ(client.bottom - client.top, 600);
  EXPECT_GT(w->rect.left, 0);

  // The same mode again without force only marks it set up.
  const int released = host.released;
  // The fourth argument is the force flag, which the Display helper passes as true. Without it an
  // unchanged mode releases no assets, so the count stays the same.
  EXPECT_TRUE(Handler()->SetDisplay(800, 600, false, false, false, false));
  EXPECT_EQ(host.released, released);
}

TEST_F(DisplayTest, TwelveMegabytesGiveASixteenBitScreen) {
  // 12 << 20 is 12 megabytes in bytes. No depth is requested anywhere here; the 16 bits come from
  // this amount of memory.
  Machine::Get().profile().videoMemoryTotal = 12u << 20;
  TDebugLogCapture log;
  ASSERT_TRUE(Display(1024, 768, true));
  EXPECT_TRUE(log.Contains("Created screen at 16 bpp."));
  EXPECT_EQ(Data().displayBitDepth, 16);
  EXPECT_EQ(Handler()->GetOption("16bitmode"), TString("1"));
  EXPECT_TRUE(Data().fullScreenSucceeded);
  EXPECT_TRUE(ops.Find(host.mainWindow)->style & kWsPopup);
}

TEST_F(DisplayTest, NoHardwareDeviceFallsBackOnceThenGivesUp) {
  // Takes the hardware away from the full-screen attempt and from the window attempt alike, so the
  // fall-back cannot succeed either.
  Machine::Get().profile().hardwareDevice = false;
  TDebugLogCapture log;
  EXPECT_FALSE(Display(1024, 768, true));
  EXPECT_TRUE(log.Contains("TDXContext::Create failed! Could not find a hardware renderer."));
  EXPECT_TRUE(log.Contains("ERROR FALLBACK FAILED"));
  // The window attempt's failure box comes first, the full-screen notice after it.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kWindowFailed, kFullScreenFailed}));
  EXPECT_EQ(ops.quitPosted, 1);
  EXPECT_TRUE(Handler()->IsFatal());
  // A fatal state refuses later attempts without ending the process.
  Machine::Get().profile().hardwareDevice = true;
  // The hardware is back, so this refusal can only come from the fatal state.
  EXPECT_FALSE(Handler()->SetDisplay(1024, 768, true, true, false, false));
}

TEST_F(DisplayTest, RefusedFullScreenTriesEveryDeviceThenRunsInAWindow) {
  Machine::Get().faults().refuseFullScreen = true;
  TDebugLogCapture log;
  // The call counts as a success although full screen was refused, so callers have to look at the
  // fullScreen flag to learn what they got.
  EXPECT_TRUE(Display(1024, 768, true));
  EXPECT_TRUE(log.Contains("Failed to create a DirectDraw device after trying all GUIDs"));
  EXPECT_FALSE(Data().fullScreen);
  EXPECT_TRUE(Data().displaySetUp);
  ASSERT_EQ(Boxes().size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning of the text.
  EXPECT_EQ(Boxes()[0].rfind("Sorry, but this product isn't compatible with your display.", 0), 0u);
  EXPECT_EQ(Boxes()[1], kFullScreenFailed);
  EXPECT_FALSE(Data().fallbackTried);  // cleared by the successful set-up
}

TEST_F(DisplayTest, ExtraAdaptersAreTriedInTurn) {
  AdapterInfo second;
  second.guid = Guid{0x1234, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  second.description = "second display";
  Machine::Get().profile().adapters.push_back(second);
  // With a count of 1 only the first adapter is refused. The second one takes the mode, so full
  // screen holds and no message box appears.
  Machine::Get().FailNext(Op::SetCooperativeLevel, DDERR_NOEXCLUSIVEMODE, 1);  // the display driver refuses once
  EXPECT_TRUE(Display(1024, 768, true));
  EXPECT_TRUE(Data().fullScreen);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplayTest, WindowedRequestsAreForcedToFullScreen) {
  // The setup function gets the test itself, because one case changes the handler's data and the
  // others only the machine.
  struct Case {
    const char* name;
    std::function<void(DisplayTest*)> setup;
    const char* log;
  };
  const Case cases[] = {
      {"small desktop", [](DisplayTest*) {
         Machine::Get().profile().desktopWidth = 1024;
         Machine::Get().profile().desktopHeight = 768;
       }, "SetDisplay Forcing Fullscreen (SMALL)"},
      {"256 colours", [](DisplayTest*) { Machine::Get().profile().desktopBits = 8; },
       "SetDisplay Forcing Fullscreen (PALLETTED)"},
      {"low-memory video", [](DisplayTest* t) { t->Data().lowMemoryVideo = true; },
       "SetDisplay Forcing Fullscreen (MEMORY)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh machine and renderer, so the fixture is taken down and set up again
    // by hand. The calls stay paired, because the framework's own SetUp came before and its
    // TearDown follows the last round.
    TearDown();
    SetUp();
    c.setup(this);
    TDebugLogCapture log;
    EXPECT_TRUE(Display(1024, 768, false));
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_TRUE(Data().fullScreen);
  }
}

TEST_F(DisplayTest, SixteenColourDesktopRefusesEveryDisplay) {
  Machine::Get().profile().desktopBits = 4;
  EXPECT_FALSE(Display(1024, 768, false));
  EXPECT_TRUE(Handler()->IsFatal());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("DirectX requires that you have your screen set to 256 color mode", 0), 0u);
  // A fatal state also refuses a later change to windowed mode.
  EXPECT_FALSE(Handler()->SetFullScreen(false));
}

TEST_F(DisplayTest, InactiveFailureMarksBrokenInsteadOfFallingBack) {
  Machine::Get().profile().hardwareDevice = false;
  // Apart from this line the setting is the same as in the fall-back test above. Without the
  // foreground the failure is taken as one that may pass: no fall-back, no box, and not fatal.
  ops.foreground = nullptr;
  TDebugLogCapture log;
  EXPECT_FALSE(Display(1024, 768, true));
  EXPECT_TRUE(log.Contains("SetDisplay marking DirectX Broken: ACTIVE, BACKGROUND"));
  EXPECT_TRUE(Data().directXBroken);
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Handler()->IsFatal());
}

TEST_F(DisplayTest, AntialiasHintIsDroppedWhenRefused) {
  Machine::Get().faults().refuseAntialiasHint = true;
  // Set before the display is made, because the hint matters while its surfaces are created. After
  // the refusal both options read 0, so the plain option does not outlive the hint.
  Handler()->SetOption("hint_antialias", "1");
  Handler()->SetOption("antialias", "1");
  EXPECT_TRUE(Display(800, 600, false));
  EXPECT_EQ(Handler()->GetOption("hint_antialias"), TString("0"));
  EXPECT_EQ(Handler()->GetOption("antialias"), TString("0"));
}

TEST_F(DisplayTest, WindowedOutOfVideoMemoryMakesLaterWindowsFullScreen) {
  // A window is requested and full screen comes out. The context remembers that windows are
  // impossible, which is why the later switch to windowed mode is refused.
  Machine::Get().faults().outOfVideoMemoryAt = 1;  // the back surface of the window
  EXPECT_TRUE(Display(800, 600, false));
  EXPECT_TRUE(Handler()->GetContext()->IsWindowedImpossible());
  EXPECT_TRUE(Data().fullScreen);
  EXPECT_FALSE(Handler()->SetFullScreen(false));
}

TEST_F(DisplayTest, ChipSetRules) {
  struct Case {
    const char* description;
    bool brokenIndexed;
  };
  // The maker's name is needed as well as the number, so "Other 82845" does not count. 82845 still
  // matches with a letter right behind it, while "965Express" without a blank does not.
  const Case cases[] = {
      {"Mobile Intel(R) 82845G Graphics", true},
      {"Intel 82945 Express", true},
      {"Intel GMA 915", true},
      {"Intel GMA915", false},  // " 915" needs the blank before it
      {"Intel GMA X3100 965 Express", true},
      {"Intel 965Express", false},
      {"Other 82845", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // The key set for one description would otherwise carry over to the next; TearDown clears it.
    TearDown();
    SetUp();
    Machine::Get().profile().description = c.description;
    ASSERT_TRUE(Display(800, 600, false));
    EXPECT_EQ(IsEnabled("brokenindexedverts"), c.brokenIndexed);
    // Find gives a position, so 0 is also a hit.
    EXPECT_TRUE(Handler()->GetContext()->GetDeviceInfo().Find(c.description) >= 0);
  }
}

TEST_F(DisplayTest, NamedSisDeviceCopiesIndexedVerticesAndGoesLowMemory) {
  Machine::Get().profile().description = "SiS Mirage 3 Graphics";
  SetConfig("largevramusage", "1");
  ASSERT_TRUE(Display(800, 600, false));
  // The name alone switches on copying of indexed vertices; the test does not call the setter.
  EXPECT_TRUE(Handler()->GetCopyIndexedVertices());
  EXPECT_TRUE(Data().lowMemoryVideo);
  EXPECT_EQ(Handler()->GetOption("16bitmode"), TString("1"));
}

TEST_F(DisplayTest, DeviceWithoutLargeTexturesIsRefused) {
  // Only the width is lowered. One side below 1024 is enough to refuse the device.
  Machine::Get().profile().maxTextureWidth = 512;
  TDebugLogCapture log;
  EXPECT_FALSE(Display(800, 600, false));
  EXPECT_TRUE(log.Contains("TDXContext::Create - context does not support 1024x1024 textures! Failing!"));
}

TEST_F(DisplayTest, MouseMutexNameIsFreshPerContext) {
  const std::string first = Handler()->GetContext()->GetMouseMutexName();
  // This context is never set up, so the name must already exist once the object is constructed.
  TDXContext other;
  EXPECT_EQ(first.rfind("TDXContextMouseMutex:", 0), 0u);
  EXPECT_NE(first, other.GetMouseMutexName());
  int colons = 0;
  for (char ch : first) colons += ch == ':';
  // One colon belongs to the prefix checked above, so three more separate the parts that follow
  // it.
  EXPECT_EQ(colons, 4);
}

TEST_F(DisplayTest, ShortMutexWaitGivesUpWhileAnotherThreadHoldsIt) {
  plat::RecursiveMutex& mutex = Handler()->GetContext()->GetMouseMutex();
  {
    // The mutex is recursive, so a second lock on this thread would succeed and prove nothing; the
    // rival attempt has to come from another thread.
    ScopedMutexLock held(mutex, true);
    EXPECT_TRUE(held.Held());
    // Starts as the opposite of the expected answer, so a thread that wrote nothing would fail the
    // check. Joining in the same statement makes sure the result is written before it is read.
    bool other = true;
    std::thread([&] { other = ScopedMutexLock(mutex, false).Held(); }).join();
    EXPECT_FALSE(other);
  }
  bool other = false;
  // The end of the block released the lock, so the same short attempt now succeeds.
  std::thread([&] { other = ScopedMutexLock(mutex, false).Held(); }).join();
  EXPECT_TRUE(other);
}

TEST_F(DisplayTest, FitRectToMonitorCentresOrMovesInside) {
  TRect r(-50, 10, 150, 110);
  FitRectToMonitor(r, 0);
  // Without the centring flag the 200x100 rectangle only moves as far as needed: left goes from
  // -50 to 0, and the top stays at 10.
  EXPECT_EQ(r, TRect(0, 10, 200, 110));
  FitRectToMonitor(r, 1);
  // On the 1920x1080 monitor, (1920 - 200) / 2 = 860 and (1080 - 100) / 2 = 490.
  EXPECT_EQ(r, TRect(860, 490, 1060, 590));
  FitRectToMonitor(r, 3);  // the work area ends 40 pixels above the bottom
  // The usable height is now 1040, so the top becomes (1040 - 100) / 2 = 470.
  EXPECT_EQ(r, TRect(860, 470, 1060, 570));
  TRect huge(0, 0, 5000, 100);
  FitRectToMonitor(huge, 1);
  // A rectangle wider than the monitor is left exactly as it was, and its height is not centred
  // either.
  EXPECT_EQ(huge, TRect(0, 0, 5000, 100));
}

}  // namespace
}  // namespace displaytest
