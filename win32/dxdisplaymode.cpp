// Display modes and device recovery: the handler's life, SetDisplay with its forcing rules and
// fall-backs, the DirectX-broken mark, Restore, and low-memory video with "common:display.xml".
#include <algorithm>
#include <cstdio>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tfile.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/base/txmlnode.h"
#include "platform/display/d3dx.h"
#include "win32/displayhost.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxerror.h"

using namespace pdx;

// Builds and rebuilds the display, and decides what happens when that fails. SetDisplay takes the
// mouse mutex and a re-entry flag, then SetDisplayLocked settles window or full screen, drops the
// old device, creates the new one and reloads the assets. A failure either marks DirectX broken,
// asks SetDisplay for one attempt in the other mode, or sets the fatal flag. Restore revives lost
// surfaces where it can and otherwise goes through Recreate back into SetDisplay. The methods
// share their state through data_, and the assets must be released before the device and restored
// after it.
#define MODE_ERROR(r) LogDxError((r), "dxdisplaymode", __LINE__)

namespace {

TDxDisplayHandler*& Registered() {
  static TDxDisplayHandler* handler = nullptr;
  return handler;
}

constexpr const char* kLowMemoryFile = "common:display.xml";
constexpr uint32_t kBrokenHoldBack = 1000;  // no display change this soon after a broken mark

// Clears a flag on every way out of a scope.
class TFlagScope {
 public:
  // Holds a reference, so the flag must outlive the scope. Copying is deleted because a copy's
  // destructor would clear the flag too early.
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
};

// Lives as long as the program and is not cleared when the display is rebuilt, so the system
// cursor image is set at most once.
bool once_cursorImageSet = false;

}  // namespace

// Null before a handler is constructed and after the registered one is destroyed; callers such as
// LogDxError test for that.
TDxDisplayHandler* TDxDisplayHandler::Get() { return Registered(); }

// Registers itself as the last step, so Get does not hand out a handler whose data_ is still
// missing.
TDxDisplayHandler::TDxDisplayHandler() {
  D3DXInitialize();
  data_ = std::make_unique<TDxDisplayData>();
  // A hosted Pq run ignores the saved low-memory setting. Elsewhere a missing file or Settings
  // node leaves the default in place.
  if (!GetDisplayHost().IsPqHostMode()) {
    TXmlNode root;
    if (root.Load(kLowMemoryFile)) {
      if (TXmlNode* settings = root.FindChild("Settings")) {
        data_->lowMemoryVideo = settings->GetAttribute("LowMemoryVideo").ToInt() != 0;
        DebugLog("Low memory video card setting enabled!");
      }
    }
  }
  Registered() = this;
}

TDxDisplayHandler::~TDxDisplayHandler() {
  // Released by hand because a member would otherwise be destroyed after this body, when
  // D3DXUninitialize has already run.
  data_.reset();
  // A handler created later may have taken the slot, and then its registration must stay.
  if (Registered() == this) Registered() = nullptr;
  D3DXUninitialize();
}

// Reports the mode last attempted, not one known to work: SetDisplayLocked stores the size before
// it creates the display. Recreate relies on this to ask for the same mode again.
void TDxDisplayHandler::GetDisplayMode(int* width, int* height, bool* fullScreen) const {
  *width = data_->displayRect.right - data_->displayRect.left;
  *height = data_->displayRect.bottom - data_->displayRect.top;
  *fullScreen = data_->fullScreen;
}

void TDxDisplayHandler::UpdateDesktopMode() {
  const TDesktopInfo d = GetWindowOps().GetDesktop();
  GetContext()->SetDesktopMode(d.colours, d.width, d.height);
}

// Keeps the size and moves only the position. With flag 1, an 800x600 rectangle on a 1920x1080
// area at 0,0 lands at left 560, top 240.
void FitRectToMonitor(TRect& rect, int flags) {
  TRect area, work;
  GetWindowOps().GetMonitorAreas(rect, &area, &work);
  const TRect a = (flags & 2) ? work : area;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  const int aw = a.right - a.left, ah = a.bottom - a.top;
  // A rectangle too large in either direction is left as it is. Past this line both differences
  // are zero or more, so the unsigned casts below are harmless.
  if (w > aw || h > ah) return;
  if (flags & 1) {
    rect.left = a.left + static_cast<int>(static_cast<unsigned>(aw - w) / 2);
    rect.top = a.top + static_cast<int>(static_cast<unsigned>(ah - h) / 2);
  } else {
    // Without centring, the rectangle moves just far enough to fit: left 1500 with width 800 on an
    // area 0 to 1920 becomes 1120.
    rect.left = std::max(a.left, std::min(rect.left, a.right - w));
    rect.top = std::max(a.top, std::min(rect.top, a.bottom - h));
  }
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
}

void CentreWindowOnMonitor(TWindowHandle window, int flags) {
  TRect r = GetWindowOps().GetWindowRect(window);
  FitRectToMonitor(r, flags);
  GetWindowOps().MoveWindow(window, r);
}

// Only records the state; nothing is rebuilt here. IsDeviceReady and IsDisplayReady turn false
// until SetDisplayLocked or Restore clears the mark.
void TDxDisplayHandler::MarkDirectXBroken() {
  data_->lastBrokenTime = TPlatform::GetTimer();
  // A separate flag, because the timer itself may read 0 at a real mark.
  data_->lastBrokenTimeSet = true;
  data_->directXBroken = true;
  SetConfig("dxbroken", "1");
}

void TDxDisplayHandler::MarkDirectXBrokenThrottled() {
  const uint32_t now = TPlatform::GetTimer();
  // The unsigned difference stays right when the timer wraps: a mark at 0xFFFFFFF0 and a call at
  // 0x10 are 32 apart. A skipped call leaves the earlier mark time unchanged.
  if (data_->lastBrokenTimeSet && now - data_->lastBrokenTime < 250u) return;
  MarkDirectXBroken();
}

// More than a query: if a device pointer is missing, it marks DirectX broken and writes the
// setting. After that the first test returns early, so repeated calls do not write again.
bool TDxDisplayHandler::IsDeviceReady() {
  if (data_->directXBroken) return false;
  if (data_->directDraw && data_->direct3D && data_->device) return true;
  MarkDirectXBroken();
  return false;
}

// Unlike IsDeviceReady this changes nothing, so it can be polled freely.
bool TDxDisplayHandler::IsDisplayReady() const {
  return data_ && data_->displaySetUp && !data_->directXBroken;
}

void TDxDisplayHandler::FlipToGdiSurface() {
  if (data_ && data_->directDraw) data_->directDraw->FlipToGDISurface();
}

// Needs a ready device, so callers must clear the broken mark and set the device pointers first.
// Windows are invalidated last, once the assets they draw with are back.
void TDxDisplayHandler::RestoreAssets() {
  if (!IsDeviceReady()) {
    DebugLog("RestoreAssets: DX broken");
    return;
  }
  TDisplayHost& host = GetDisplayHost();
  host.RestoreAllAssets();
  host.RunRestoreTasks();
  host.InvalidateWindows();
}

// Reached from LogDxError in the middle of some failing call, so it only records the switch to
// low-memory mode. The next Restore sees the pending flag and does the rebuild.
void TDxDisplayHandler::HandleOutOfVideoMemory() {
  TDxDisplayData& d = *data_;
  // Setting lowMemoryVideo below makes this work happen once per run. Without a Direct3D object,
  // as during creation of a display, the failure is left to SetDisplayLocked.
  if (d.lowMemoryVideo || !d.direct3D) return;
  DebugLog("OutOfVideoMemory triggered!");
  d.lowMemoryVideo = true;
  MarkDirectXBroken();
  d.lowMemorySwitchPending = true;

  // The file is replaced by this one element, so nothing else stored in it survives.
  TXmlNode settings("Settings");
  settings.SetAttribute("LowMemoryVideo", "1");
  const TString text = settings.ToString();
  // Written beside the file and moved over it, so a crash never leaves half a file.
  const TString temporary = TString::Concat(kLowMemoryFile, ".tmp");
  TFile* file = FileOpen(temporary.CStr(), kFileWriteText);
  bool written = false;
  if (file) {
    written = FileWrite(file, text.CStr(), text.Length()) == text.Length();
    FileClose(file);
  }
  // If saving fails, low-memory mode still holds for this run, but the next start will not know of
  // it.
  if (!written || !FileRename(temporary, kLowMemoryFile)) {
    FileDelete(temporary);
    DebugLog("Could not write %s", kLowMemoryFile);
  }
}

// False means that a window was refused. True means that the switch was attempted; IsDisplayReady
// tells whether it worked.
bool TDxDisplayHandler::SetFullScreen(bool fullScreen) {
  TDXContext& c = *GetContext();
  int w, h;
  bool current;
  GetDisplayMode(&w, &h, &current);
  // Refuses a window under conditions where SetDisplayLocked would turn the request back into full
  // screen, which spares a pointless rebuild.
  if (!fullScreen && (c.GetDesktopColours() != -1 || c.IsDesktopTooSmall(w, h) || c.IsWindowedImpossible() ||
                      data_->lowMemoryVideo))
    return false;
  SetDisplay(w, h, fullScreen, false, false, false);
  return true;
}

bool TDxDisplayHandler::SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet,
                                   bool childWindow) {
  TDxDisplayData& d = *data_;
  // Cleared before anything can return. It turns true again when the wanted mode is found in place
  // or a new display is complete.
  d.displaySetUp = false;
  plat::MutexLock lock(GetContext()->GetMouseMutex());
  // A call made while another is under way, for example from a message handled inside it, must not
  // tear down the half-built display.
  if (d.inSetDisplay) {
    GetDisplayHost().Sleep(50);
    return false;
  }
  bool retry = false;
  bool retryFullScreen = false, retryForce = false;
  bool result;
  {
    TFlagScope guard(d.inSetDisplay);
    result = SetDisplayLocked(width, height, fullScreen, force, quiet, childWindow);
    // A fall-back asked for another attempt; it runs after the guard is down.
    if (!result && d.pendingFallback) {
      // The request is copied and cleared before the second attempt, which may leave a request of
      // its own.
      retry = true;
      retryFullScreen = d.pendingFallbackFullScreen;
      retryForce = d.pendingFallbackForce;
      d.pendingFallback = false;
    }
  }
  if (!retry) return result;
  const bool fromFullScreen = !retryFullScreen;
  // The retry is neither quiet nor a child window, whatever the first call asked for.
  // fallbackTried, set with the request, keeps the attempts from alternating for ever.
  result = SetDisplay(width, height, retryFullScreen, retryForce, false, false);
  // Shown after the windowed attempt, so the box does not come up while the failed full-screen
  // display is being replaced.
  if (fromFullScreen && d.pendingFallbackMessage) {
    d.pendingFallbackMessage = false;
    if (!quiet)
      GetWindowOps().MessageBox(nullptr,
                                "Failed to initialize full screen mode. Your video card is not supported. Trying "
                                "to run in a window.",
                                "Error", kMbOk);
  }
  return result;
}

// Must run under the flag that SetDisplay holds. Everything up to the asset release may return
// without touching the old device; from there on the old display is gone, whatever the result.
bool TDxDisplayHandler::SetDisplayLocked(int width, int height, bool fullScreen, bool force, bool quiet,
                                         bool childWindow) {
  TDxDisplayData& d = *data_;
  TDisplayHost& host = GetDisplayHost();
  TWindowOps& ops = GetWindowOps();
  TDXContext& context = *GetContext();
  const TWindowHandle mainWindow = host.GetMainWindow();
  const TWindowHandle hostWindow = host.GetHostWindow();

  // A second portal starts as a quiet window, although the low-memory and desktop rules below can
  // still force full screen.
  if (host.IsSecondPortal()) {
    fullScreen = false;
    quiet = true;
  }
  if (!host.HasPlatform()) return false;
  if (host.IsParked()) {
    host.Sleep(100);
    return false;
  }
  // Low memory rules out a window. In Pq host mode full screen is no way out, so the run ends
  // there.
  if (d.lowMemoryVideo) {
    if (host.IsPqHostMode()) {
      ops.MessageBox(nullptr,
                     "You cannot run this application at your current screen resolution or bit depth (out of "
                     "memory). Change your display settings and run again. Closing other applications might also "
                     "help.",
                     "Error", kMbIconWarning);
      d.fatal = true;
      return false;
    }
    DebugLog("SetDisplay Forcing Fullscreen (MEMORY)");
    fullScreen = true;
  }
  // Being visible is enough until the host has seen an activation change; from then on the window
  // must be active too. force skips the test, which Recreate and some fall-backs need.
  bool active = host.IsVisible();
  if (host.ActivationChanged()) active = host.IsVisible() && host.IsActive();
  if (!active && !force) return false;

  const bool hosted = host.IsHosted() && !host.IsBrowserControlTest();
  if (hosted && hostWindow) {
    // The host window belongs to someone else and can vanish at any time. Without it there is
    // nowhere to draw, so this is fatal.
    if (!ops.IsWindow(hostWindow)) {
      DebugLog("Error: mExternalWindowParent is lost, exiting!");
      d.fatal = true;
      return false;
    }
    if (fullScreen) {
      // A full-screen window has to be top-level, so it leaves its host first.
      ops.SetParent(mainWindow, nullptr);
    } else {
      ops.SetParent(mainWindow, hostWindow);
      // Also passes the child flag to Create and skips the centring and showing meant for a
      // top-level window.
      childWindow = true;
      ops.SetStyle(mainWindow, TWindowOps::kExStyle, 0);
      ops.SetStyle(mainWindow, TWindowOps::kStyle, kWsChild | kWsVisible);
      const TRect client = ops.GetClientScreenRect(hostWindow);
      // A child is placed relative to its parent, so only the size is taken: a client area from
      // 100,50 to 740,530 gives 0,0 to 640,480.
      ops.MoveWindow(mainWindow, TRect(0, 0, client.right - client.left, client.bottom - client.top));
    }
    context.SetWindow(mainWindow);
    ops.SetStyle(mainWindow, TWindowOps::kExStyle, fullScreen ? static_cast<uint32_t>(kWsExTopMost) : 0u);
    ops.SetStyle(mainWindow, TWindowOps::kStyle, fullScreen ? kWsPopup : (kWsChild | kWsVisible));
  } else if (hosted) {
    context.SetWindow(nullptr);
  }
  // Nothing in this function takes the fatal flag back, so one fatal failure stops the later
  // attempts as well.
  if (d.fatal) return false;
  // With a host window, a failed creation marks DirectX broken. This wait keeps the next calls
  // from rebuilding in a tight loop.
  if (hostWindow && d.lastBrokenTimeSet && TPlatform::GetTimer() - d.lastBrokenTime < kBrokenHoldBack) return false;
  // A new display has to prove itself: Restore rebuilds completely while this count is below 3.
  d.workingCount = 0;

  // Any value other than -1 is taken as a palette desktop, on which a window cannot run. A hosted
  // game gives up, while a free-standing one goes full screen.
  if (!fullScreen && context.GetDesktopColours() != -1) {
    if (hostWindow) {
      ops.MessageBox(nullptr,
                     "You cannot run this application when your video mode is 8 bits or less. Change your display "
                     "settings and run again.",
                     "Error", kMbIconWarning);
      d.fatal = true;
      return false;
    }
    DebugLog("SetDisplay Forcing Fullscreen (PALLETTED)");
    fullScreen = true;
  }
  // Compares the mode after the forcing above. A window request that was just turned into the
  // full-screen mode already in use therefore ends here without a rebuild.
  if (fullScreen == d.fullScreen && width == d.displayRect.right - d.displayRect.left &&
      height == d.displayRect.bottom - d.displayRect.top && !force) {
    d.displaySetUp = true;
    return true;
  }
  if (!fullScreen) {
    bool forced = false;
    if (!host.IsPqHostMode()) {
      // The window is as large as the scaled game: 800x600 at a scale of 1.5 needs room for
      // 1200x900.
      const float s = host.GetViewportScale();
      if (context.IsDesktopTooSmall(static_cast<int>(width * s), static_cast<int>(height * s))) {
        if (hostWindow) {
          ops.MessageBox(nullptr,
                         "You cannot run this application at your current screen resolution. Change your display "
                         "settings and run again.",
                         "Error", kMbIconWarning);
          d.fatal = true;
          return false;
        }
        DebugLog("SetDisplay Forcing Fullscreen (SMALL)");
        fullScreen = true;
        forced = true;
      }
    }
    // Not asked again once the size has already forced full screen.
    if (!forced && context.IsWindowedImpossible()) {
      if (hostWindow) {
        ops.MessageBox(nullptr,
                       "You cannot run this application at your current screen resolution or bit depth (out of "
                       "memory). Change your display settings and run again.",
                       "Error", kMbIconWarning);
        d.fatal = true;
        return false;
      }
      DebugLog("SetDisplay Forcing Fullscreen (MEMORY)");
      fullScreen = true;
    }
  }

  // Assets hold surfaces of the old device, so they must go before DestroyDisplay.
  host.ReleaseAllAssets();
  host.SetDisplayResetPending();
  // With a host window the styles were set above, and these top-level styles would undo them.
  if (!hostWindow) {
    ops.SetStyle(mainWindow, TWindowOps::kExStyle, fullScreen ? static_cast<uint32_t>(kWsExAppWindow | kWsExTopMost) : static_cast<uint32_t>(kWsExAppWindow));
    ops.SetStyle(mainWindow, TWindowOps::kStyle, fullScreen ? static_cast<uint32_t>(kWsPopup) : static_cast<uint32_t>(kWsWindowed));
  }
  // Stored before creation, so after a failure Recreate can repeat the same request.
  d.fullScreen = fullScreen;
  d.displayRect = d.viewport = d.savedRenderTargetViewport = d.clipRect = TRect(0, 0, width, height);
  // These three come from the context and are not released here, just dropped before
  // DestroyDisplay makes them invalid. renderTarget was obtained with its own reference and must
  // be released.
  d.directDraw = nullptr;
  d.direct3D = nullptr;
  d.device = nullptr;
  SafeRelease(d.renderTarget);
  // Starts with a clean mark; each failure below that can be retried sets it again.
  d.directXBroken = false;
  SetConfig("dxbroken", "0");
  context.DestroyDisplay();

  // Set by HandleOutOfVideoMemory. It must be cleared once handled, or Restore would rebuild the
  // display on every call.
  if (d.lowMemorySwitchPending) {
    ops.MessageBox(mainWindow,
                   "Your video card doesn't have enough memory in the current mode. Changing to another mode. This "
                   "setting will be saved so you won't see this box again. This will take less than a minute. Press "
                   "OK to continue.",
                   "Reconfiguring", kMbIconWarning);
    d.lowMemorySwitchPending = false;
  }
  // Half the depth halves each full surface: 800x600 takes 1,920,000 bytes at 32 bits and 960,000
  // at 16.
  const int bitDepth = d.lowMemoryVideo ? 16 : 32;
  int flags = 1 | (childWindow ? 2 : 0) | (d.hintAntialias ? 4 : 0);
  bool created = context.Create(mainWindow, fullScreen, width, height, bitDepth, flags);
  // Antialiasing is given up before the mode is. A child window with antialiasing starts with
  // flags 7 and retries with 3; the cleared hint keeps later calls from trying it again.
  while (!created && (flags & 4)) {
    d.antialias = d.hintAntialias = false;
    flags &= ~4;
    created = context.Create(mainWindow, fullScreen, width, height, bitDepth, flags);
  }

  if (created) {
    // A success allows a later failure its own fall-back.
    d.fallbackTried = false;
    if (!childWindow) {
      const TRect r = ops.GetWindowRect(mainWindow);
      // A window at exactly 0,0 is taken as not yet placed. One that the user has moved keeps its
      // position.
      if (r.left == 0 && r.top == 0 && !fullScreen) CentreWindowOnMonitor(mainWindow, 1);
      ops.ShowWindow(mainWindow);
      if (fullScreen) ops.SetActiveWindow(mainWindow);
    }
    // Must come before the state calls and RestoreAssets, which work through these pointers.
    d.directDraw = context.GetDirectDraw();
    d.direct3D = context.GetDirect3D();
    d.device = context.GetDevice();
    SetInitialDeviceState();
    host.ClearTexturePixelFormat();
    if (host.HasAssets() && host.HasWindowManager() && !host.IsMoviePlaying()) context.Present();
    // Asked again because a failing state call above can report out of video memory, which marks
    // the new display broken.
    if (!IsDeviceReady()) return false;
    SetReadyDeviceState();
    if (!context.HasCursorTexture() && !once_cursorImageSet) {
      once_cursorImageSet = true;
      host.SetSystemCursorImage();
    }
    RestoreAssets();
    host.InvalidateWindows();
    // From now on a failure in full screen counts as temporary and no longer leads to a window.
    if (fullScreen) d.fullScreenSucceeded = true;
    uint32_t frequency = 0;
    d.directDraw->GetMonitorFrequency(&frequency);
    SetConfig("monitorfrequency", TString::Format("%d", static_cast<int>(frequency)));
    SurfaceDesc mode;
    // Reads the depth really in use, since a window runs at the desktop's depth rather than the
    // requested one.
    if (Succeeded(d.directDraw->GetDisplayMode(&mode))) d.displayBitDepth = static_cast<int>(mode.pixelFormat.bitCount);
    d.displaySetUp = true;
    return true;
  }

  // The display could not be made.
  if (context.IsDesktopPaletted()) {
    if (!quiet)
      ops.MessageBox(nullptr,
                     "DirectX requires that you have your screen set to 256 color mode or higher for any DirectX "
                     "application to run. Please go to your control panel and select 256 color mode or install new "
                     "video drivers to run this game. Exiting.",
                     "Error", kMbOk);
    d.fatal = true;
    return false;
  }
  // No fall-back to full screen for a hosted game; it stays broken and is tried again after the
  // hold-back.
  if (hostWindow) {
    MarkDirectXBroken();
    return false;
  }
  // This machine has managed full screen before, so the failure is probably a passing one, such as
  // another program holding the display.
  if (fullScreen && d.fullScreenSucceeded) {
    MarkDirectXBroken();
    host.Sleep(150);
    return false;
  }
  const bool foreground = ops.GetForegroundWindow() == mainWindow;
  // Creation can fail just because the program is in the background. That must not use up the
  // fall-back, but once a fall-back is running its result counts.
  if (!d.fallbackTried && !(host.IsActive() && foreground)) {
    DebugLog("SetDisplay marking DirectX Broken: %s, %s", host.IsActive() ? "ACTIVE" : "INACTIVE",
             foreground ? "FOREGROUND" : "BACKGROUND");
    MarkDirectXBroken();
    return false;
  }
  // Checked again after the failure, this time with the unscaled size and also in Pq host mode,
  // where the size test above is skipped.
  if (!fullScreen && (context.GetDesktopColours() != -1 || context.IsDesktopTooSmall(width, height) ||
                      context.IsWindowedImpossible())) {
    if (!quiet) {
      const char* text = context.GetDesktopColours() != -1
                             ? "Cannot run in 256 color mode or lower in a window. Switching to full screen."
                         : context.IsDesktopTooSmall(width, height)
                             ? "Cannot run in a window when your desktop is set to 800x600 or lower resolution. "
                               "Switching to full screen."
                             : "Cannot run in a window: Insufficient video memory. Switching to full screen.";
      ops.MessageBox(nullptr, text, "Error", kMbOk);
    }
    d.fallbackTried = true;
    d.pendingFallback = true;
    d.pendingFallbackFullScreen = true;
    d.pendingFallbackForce = true;
    return false;
  }
  // Both modes have failed, so the program is told to quit.
  if (d.fallbackTried) {
    DebugLog("ERROR FALLBACK FAILED");
    ops.MessageBox(mainWindow,
                   "Failed to initialize window. Please try running the game again. If that doesn't help, try "
                   "changing the screen resolution and color depth. If that fails, then your video card does not "
                   "support this game.",
                   "Error", kMbIconError);
    ops.PostQuit(0);
    d.fatal = true;
    return false;
  }
  // Remembered until a display is created, so the other mode is tried once and its failure ends
  // the run.
  d.fallbackTried = true;
  d.pendingFallback = true;
  if (fullScreen) {
    d.pendingFallbackFullScreen = false;
    d.pendingFallbackForce = true;
    d.pendingFallbackMessage = true;
  } else {
    if (!quiet) ops.MessageBox(nullptr, "Failed to initialize windowed mode. Trying full screen.", "Error", kMbOk);
    d.pendingFallbackFullScreen = true;
    // Without force the attempt still depends on the window being active. It cannot end as an
    // unchanged mode, because fullScreen was stored as false.
    d.pendingFallbackForce = false;
  }
  return false;
}

// Runs before IsDeviceReady is asked, so it copes with a missing device. The capability flags are
// only ever set here, so a limit found once stays for later displays.
void TDxDisplayHandler::SetInitialDeviceState() {
  TDxDisplayData& d = *data_;
  if (!d.device) return;
  DeviceDesc7 caps;
  if (Succeeded(d.device->GetCaps(&caps))) {
    if (caps.devCaps & D3DDEVCAPS_SEPARATETEXTUREMEMORIES) d.separateTextureMemories = true;
    if (!(caps.triCaps.shadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB)) d.noSpecularGouraud = true;
    // A device with a low aspect limit is treated as square-only: a limit of 8 would refuse a
    // 512x8 texture, which is 64 to 1.
    if ((caps.triCaps.textureCaps & D3DPTEXTURECAPS_SQUAREONLY) || caps.maxTextureAspectRatio < 64)
      d.squareTexturesOnly = true;
  }
  SafeRelease(d.renderTarget);
  // GetRenderTarget adds a reference, hence the release before it. On failure the pointer stays
  // null, which the render-target code tests for.
  if (Result r = d.device->GetRenderTarget(&d.renderTarget); Failed(r)) {
    d.renderTarget = nullptr;
    MODE_ERROR(r);
  }
  RenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFFu, __LINE__);
  SetZTest(true);
  SetZWrite(true);
  struct State {
    bool stage;
    uint32_t type, value;
  };
  static constexpr State kStates[] = {
      {false, D3DRENDERSTATE_COLORVERTEX, 1},
      {false, D3DRENDERSTATE_LIGHTING, 1},
      {false, D3DRENDERSTATE_NORMALIZENORMALS, 1},
      {false, D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
      {false, D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
      {false, D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
      {false, D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
      {false, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
      {false, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {false, D3DRENDERSTATE_ALPHABLENDENABLE, 1},
      {false, D3DRENDERSTATE_WRAP0, 0},
      {true, D3DTSS_MAGFILTER, D3DTFG_LINEAR},
      {true, D3DTSS_MINFILTER, D3DTFN_LINEAR},
      {true, D3DTSS_MIPFILTER, D3DTFP_LINEAR},
      {true, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {true, D3DTSS_COLORARG2, D3DTA_CURRENT},
      {true, D3DTSS_COLOROP, D3DTOP_MODULATE},
      {true, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
      {true, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
      {true, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
      // Texels whose drawn alpha is 0 are never written.
      {false, D3DRENDERSTATE_ALPHATESTENABLE, 1},
      {false, D3DRENDERSTATE_ALPHAREF, 1},
      {false, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL},
  };
  // The stage flag picks the call, because render states and texture-stage states are numbered
  // separately.
  for (const State& state : kStates) {
    if (state.stage)
      StageState(state.type, state.value, __LINE__);
    else
      RenderState(state.type, state.value, __LINE__);
  }
  SetShadeMode(2);
}

// Called once IsDeviceReady has passed. A new device keeps nothing from the old one, so the
// transforms, light and material start from these values after every rebuild.
void TDxDisplayHandler::SetReadyDeviceState() {
  SetWorldTransform(TMat4());
  SetViewTransform(TMat4());
  SetPerspective(0.1f, 1000.0f, 0.785398f, 0.0f);
  SetAmbientLight(TVec4(1, 1, 1, 1));
  Material7 material;
  material.diffuse = {1, 1, 1, 1};
  material.ambient = {0.5f, 0.5f, 0.5f, 1};
  material.specular = {1, 1, 1, 1};
  material.emissive = {0, 0, 0, 1};
  material.power = 1.0f;
  SetMaterial(material);
}

// Forces the call, since the mode is unchanged and SetDisplayLocked would otherwise return without
// doing anything.
void TDxDisplayHandler::Recreate(bool quiet) {
  int w, h;
  bool full;
  GetDisplayMode(&w, &h, &full);
  SetDisplay(w, h, full, true, quiet, false);
}

// Tries the cheap way first, bringing back the surfaces of the existing device, and rebuilds the
// display when that cannot work. Several paths return with nothing restored, so the caller has to
// call again while the display is broken.
void TDxDisplayHandler::Restore() {
  TDxDisplayData& d = *data_;
  TDisplayHost& host = GetDisplayHost();
  if (d.inRestore) {
    MarkDirectXBroken();
    host.Sleep(50);
    return;
  }
  TFlagScope guard(d.inRestore);
  if (host.IsParked()) {
    host.Sleep(100);
    return;
  }
  host.ReleaseAllAssets();
  // A low-memory switch needs another bit depth, which restoring surfaces cannot give.
  if (!d.directDraw || d.lowMemorySwitchPending) {
    DebugLog("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()");
    Recreate(true);
    return;
  }
  Result r = d.directDraw->TestCooperativeLevel();
  if (Failed(r)) {
    // Waits for the display to come free, at most five passes of 100 ms. A wrong mode is rebuilt
    // at once, and a lost exclusive mode returns after one wait.
    for (int pass = 0; Failed(r); ++pass) {
      if (r == DDERR_WRONGMODE) {
        Recreate(false);
        return;
      }
      if (!host.IsVisible()) return;
      host.Sleep(100);
      if (r == DDERR_NOEXCLUSIVEMODE) return;
      if (r == DDERR_EXCLUSIVEMODEALREADYSET)
        r = d.directDraw->SetCooperativeLevel(host.GetMainWindow(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
      if (pass == 4 && Failed(r)) return;
    }
    if (r > 0) MODE_ERROR(r);
    DebugLog("Restore: Test Cooperative level failed. Calling SetDisplay");
    // Even when the cooperative level is good again, the display is rebuilt rather than restored,
    // because it had been lost.
    Recreate(false);
    return;
  }
  // The display broke soon after it was made, so restoring its surfaces is unlikely to help. A
  // hidden window just stays broken.
  if (d.workingCount < 3) {
    if (!host.IsVisible()) {
      MarkDirectXBroken();
      return;
    }
    DebugLog("TPlatformData::Restore: Working count too small (%d). Calling SetDisplay()",
             static_cast<int>(d.workingCount));
    Recreate(false);
    return;
  }
  d.workingCount = 0;
  // Must be cleared before RestoreAssets, which does nothing while DirectX is marked broken.
  d.directXBroken = false;
  SetConfig("dxbroken", "0");
  // Gives the surfaces their memory back but not their contents, which is why the assets are
  // reloaded next.
  r = d.directDraw->RestoreAllSurfaces();
  if (Succeeded(r)) {
    RestoreAssets();
    host.RestoreCursorImages();
    host.InvalidateWindows();
  } else if (r == DDERR_WRONGMODE) {
    // The display mode changed after the check above, and the old surfaces cannot be restored in
    // another mode.
    DebugLog("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.");
    Recreate(false);
  } else {
    DebugLog("RestoreAllSurfaces failed!\n");
    MODE_ERROR(r);
    Recreate(false);
  }
}
