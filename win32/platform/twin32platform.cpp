// TWin32Platform: the OS side of the platform object. The main window (an SDL2 window through the
// display's presenter), the folders and identity of the process, the single-instance lock, the
// cursor images, the owned framework objects, the event pump and the mouse thread.
#include "win32/platform/twin32platform.h"

#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/tgamestate.h"
#include "core/base/tplatformevent.h"
#include "core/sound/toggdatasource.h"
#include "core/sound/tsoundmanager.h"
#include "core/base/tsettings.h"
#include "core/base/tstringtable.h"
#include "core/base/ttask.h"
#include "core/base/txmlnode.h"
#include "core/base/userdatafolder.h"
#include "core/base/computerid.h"
#include "core/base/systemcursor.h"
#include "core/render/imagedecoder.h"
#include "core/render/tfontcache.h"
#include "core/render/trenderer.h"
#include "core/render/trenderertext.h"
#include "core/render/ttexture.h"
#include "platform/display/headlesspresenter.h"
#include "platform/display/machine.h"
#include "platform/display/sdlpresenter.h"
#include "platform/display/sdlwindowops.h"
#include "platform/os/oslibrary.h"
#include "platform/os/ospath.h"
#include "platform/os/ossignals.h"
#include "platform/window/windowevent.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxtexturedata.h"
#include "win32/platform/testeventhooks.h"
#include "win32/windowops.h"

namespace {

std::function<void(const char*)>& Observer() {
  static std::function<void(const char*)> observer;
  return observer;
}

TWindowSystemFactory& WindowSystemFactory() {
  static TWindowSystemFactory factory;
  return factory;
}

TDxDisplayHandler* Display() { return TRenderer::Peek() ? TDxDisplayHandler::Get() : nullptr; }

}  // namespace

void SetStartupObserver(std::function<void(const char*)> observer) { Observer() = std::move(observer); }

void NoteStartupStep(const char* step) {
  if (Observer()) Observer()(step);
}

void SetWindowSystemFactory(TWindowSystemFactory factory) { WindowSystemFactory() = std::move(factory); }

std::unique_ptr<TWindowSystem> CreateWindowSystem() {
  return WindowSystemFactory() ? WindowSystemFactory()() : nullptr;
}

// The window model the display code places and sizes; the pixels are shown by the presenter. Message
// boxes go to the log and, with a display, to the screen; a posted quit ends the game's loop.
class TPlatformWindowOps : public TNullWindowOps {
 public:
  explicit TPlatformWindowOps(TWin32Platform& platform, bool screen) : platform_(platform), screen_(screen) {}
  void MessageBox(TWindowHandle owner, const char* text, const char* caption, uint32_t kind) override {
    DebugLog("%s: %s", caption ? caption : "", text ? text : "");
    pdx::SdlWindowOps sdl;
    if (!screen_ || !sdl.ShowMessageBox(owner, text, caption, (kind & 0xF0) == kMbIconError,
                                        (kind & 0xF0) == kMbIconWarning))
      TNullWindowOps::MessageBox(owner, text, caption, kind);
  }
  void PostQuit(int code) override {
    TNullWindowOps::PostQuit(code);
    platform_.Quit(code);
  }

 private:
  TWin32Platform& platform_;
  bool screen_;
};

TWin32Platform::TWin32Platform(const TWin32PlatformOptions& options) : options_(options) {
  events_ = options.events;
  if (!events_) {
    ownEvents_ = MakeWindowEventSource();
    events_ = ownEvents_.get();
  }
  pump_ = std::make_unique<TEventPump>(*events_, *this);
}

TWin32Platform::~TWin32Platform() {
  StopMouseThread();
  signalWatch_.Stop();
  RemoveGlobalHooks();
}

TWin32Platform::EInit TWin32Platform::Init() {
  NoteStartupStep("win32:init");
  pump_->SetWideMode(IsEnabled("utf8mode"));
  TPlatform::StartTimer();
  windowSystem_ = CreateWindowSystem();
  assetManager_ = std::make_unique<TAssetManager>();
  SetAssetManager(assetManager_.get());
  stringTable_ = std::make_unique<TStringTable>();
  executablePath_ = TString(plat::ExecutablePath().c_str());
  std::string folder = plat::ExecutableFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  executableFolder_ = TString(folder.c_str());
  std::error_code ec;
  startupFolder_ = TString(std::filesystem::current_path(ec).string().c_str());
  // An installed game keeps its assets beside the executable; a build run from the source tree
  // keeps the working folder, where the assets are; a build run from elsewhere finds the source
  // tree it was made from.
  const auto hasAssets = [](const std::string& dir) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(dir) / "assets", error);
  };
  if (!folder.empty() && hasAssets(folder)) {
    std::filesystem::current_path(folder, ec);
  } else if (!hasAssets(".") && !options_.sourceFolder.empty() && hasAssets(options_.sourceFolder)) {
    std::filesystem::current_path(options_.sourceFolder, ec);
    DebugLog("The asset tree is the source tree's: %s/assets", options_.sourceFolder.c_str());
  }
  title_ = GetConfig("gamename", "Marrowgate Application");
  version_ = GetConfig("version", "");
#ifdef MG_GAME_VERSION
  if (!version_.Length()) version_ = MG_GAME_VERSION;
#endif
  if (!options_.allowMultiple) {
    const plat::LockResult r = lock_.Acquire(plat::InstanceLockName(executablePath_.CStr()), LockFolder());
    if (r == plat::LockResult::HeldElsewhere) {
      DebugLog("Another copy of the game is running; this one ends.");
      return EInit::kAnotherCopy;
    }
    if (r == plat::LockResult::Failed) DebugLog("The single-copy lock %s cannot be taken; the game runs without it", lock_.Path().c_str());
  }
  userFolder_ = commonFolder_ = desktopFolder_ = executableFolder_;
  StartMouseThread();
  // Only a program that took the end signals for itself (a window of its own) listens for them.
  // The loop sees the signal's flag at its next turn: the sleep it is in ends at once.
  if (!options_.events) signalWatch_.Start([this] { events_->Wake(); });
  return EInit::kOk;
}

std::string TWin32Platform::LockFolder() const {
  if (!options_.lockFolder.empty()) return options_.lockFolder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (runtime && runtime[0] == '/' && std::filesystem::is_directory(runtime, ec)) return runtime;
  // Without a run-time folder the lock stays among the player's own files, where no other user
  // can take it first.
  const TString user = QueryUserDataFolder(false, title_);
  if (!user.Length()) return std::string();
  std::filesystem::create_directories(user.CStr(), ec);
  return std::filesystem::is_directory(user.CStr(), ec) ? std::string(user.CStr()) : std::string();
}

bool TWin32Platform::HasAssetTree() const {
  std::error_code ec;
  return std::filesystem::is_directory("assets", ec);
}

void LoadSettingsFileReporting(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    DebugLog("%s: no settings file; the built-in settings hold", path.c_str());
    return;
  }
  TXmlNode root;
  if (!root.Load(TString(("::" + path).c_str()))) {
    DebugLog("%s: the settings file cannot be read; the built-in settings hold", path.c_str());
    return;
  }
  if (!root.FindChild("settings")) {
    DebugLog("%s:1: no <settings> element; nothing was stored", path.c_str());
    return;
  }
  LoadSettingsFile(TString(("::" + path).c_str()));
}

void TWin32Platform::SetHosted(bool hosted, bool browserControlTest) {
  hosted_ = hosted;
  browserControlTest_ = browserControlTest;
}

bool TWin32Platform::IsPqHostMode() {
  // Asked at every event: the command line does not change, so it is read once.
  if (pqHostMode_ < 0) pqHostMode_ = HasCommandLineSwitch(options_.commandLine, "-pq=") ? 1 : 0;
  return pqHostMode_ == 1;
}

void TWin32Platform::SetupFolders(const TString& title) {
  NoteStartupStep("win32:folders");
  if (!hosted_ || IsPqHostMode()) {
    const TString user = QueryUserDataFolder(false, title);
    if (user.Length()) userFolder_ = user;
    const TString common = QueryUserDataFolder(true, title);
    commonFolder_ = common.Length() ? common : userFolder_;
    const TString desktop = QueryDesktopFolder();
    desktopFolder_ = desktop.Length() ? desktop : userFolder_;
  }
  for (TString* f : {&userFolder_, &commonFolder_}) {
    const int n = f->Length();
    if (n > 1 && (f->CharAt(n - 1) == '/' || f->CharAt(n - 1) == '\\')) f->Erase(n - 1);
  }
  const TString wd = CommandLineValue(options_.commandLine, "-wd=");
  if (wd.Length()) {
    DebugLog("Switching current directory to: %s", wd.CStr());
    std::error_code ec;
    std::filesystem::current_path(wd.CStr(), ec);
    if (ec) DebugLog("Cannot switch to %s: %s", wd.CStr(), ec.message().c_str());
  }
}

// The collation library is an optional component installed beside the executable.
namespace {
plat::Library& CollationLibrary() {
  static plat::Library library;
  return library;
}
TString::CollateFunc LoadCollation() {
  if (!CollationLibrary().Open("tslocale.dll")) return nullptr;
  return CollationLibrary().SymbolAs<TString::CollateFunc>("tsCollate");
}
}  // namespace

void TWin32Platform::BeforeInstance() {
  NoteStartupStep("platform:formats");
  TString::SetCollationLoader(&LoadCollation);
  RegisterJpeg2000Formats();
}

void TWin32Platform::InstallSettingHooks() {
  SetSettingHook("vsync", [](const TString& value) {
    if (TDxDisplayHandler* d = Display()) d->SetVSync(value.ToInt() != 0);
  });
  SetSettingHook("memorymax", [](const TString& value) {
    DebugLogSetTarget(TString::Format("__MEMORYMAX__=%d", value.ToInt()).CStr());
  });
  SetSettingHook("viewportscale", [this](const TString& value) { SetViewportScale(value.ToFloat()); });
}

void TWin32Platform::RemoveGlobalHooks() {
  for (const char* key : {"vsync", "memorymax", "viewportscale"}) SetSettingHook(key, nullptr);
  if (&GetDisplayHost() == this) SetDisplayHost(nullptr);
  if (windowOps_ && &GetWindowOps() == windowOps_.get()) SetWindowOps(nullptr);
  PortalSetEnvironment(nullptr);
  TPlatform::SetPausedTimeSource(nullptr);
  SetGameStateCreatedHook(nullptr);
  SetGameStateAvailability(nullptr);
  if (GetAssetManager() == assetManager_.get()) SetAssetManager(nullptr);
  if (fontCache_) TFontCache::SetShared(nullptr);
}

void TWin32Platform::AfterAttach() {
  NoteStartupStep("platform:attach");
  InstallSettingHooks();
  SetDisplayHost(this);
  PortalSetEnvironment(this);
  TPlatform::SetPausedTimeSource([] { return PortalGetPausedTime(); });
  SetGameStateAvailability([] { return TPlatform::GetInstance() != nullptr; });
  fontCache_ = std::make_unique<TFontCache>();
  TFontCache::SetShared(fontCache_.get());
  InstallDxTextureData();
  if (windowSystem_) windowSystem_->AttachScript();
  NoteStartupStep("platform:script");
  SetConfig("computerid", ComputeComputerId());
  LoadSettingsFileReporting("assets/settings.xml");
  NoteStartupStep("platform:settings");
  SetStandardFolders(userFolder_, commonFolder_, desktopFolder_);
  if (IsEnabled("firstpeek")) SetAssetFirstPeek(true);
  InitAssetPaths();
  NoteStartupStep("platform:assets");
  if (stringTable_->LoadStartupFiles() && windowSystem_) windowSystem_->ExchangeScriptFlag(1);
  SetConfig("buildtag", buildTag_);
  DebugLog("%s, version %s.", title_.CStr(), version_.CStr());
  SetConfig("gamename", title_);
  SetConfig("version", version_);
  GetGameState();
  NoteStartupStep("platform:gamestate");
}

void TWin32Platform::DestroyOwned() {
  // The mouse thread reads the window manager and draws through the display: it ends first.
  StopMouseThread();
  NoteStartupStep("shutdown:mousethread");
  windowSystem_.reset();
  NoteStartupStep("shutdown:windowmanager");
  TPlatform::GetTaskList().DeleteAll();
  NoteStartupStep("shutdown:tasks");
  // After the windows and tasks: the sounds they held stop through the manager.
  StopSound();
  NoteStartupStep("shutdown:sound");
  if (rendererTextInstalled_) UninstallRendererText();
  rendererTextInstalled_ = false;
  TRenderer::Destroy();
  NoteStartupStep("shutdown:renderer");
}

void TWin32Platform::DestroyLate() {
  DeleteGameState();
  stringTable_.reset();
  if (GetAssetManager() == assetManager_.get()) SetAssetManager(nullptr);
  assetManager_.reset();
  NoteStartupStep("shutdown:assets");
  RemoveGlobalHooks();
  mainCursor_.reset();
  overlayCursor_.reset();
  systemCursor_.reset();
  lock_.Release();
  if (windowOps_ && mainWindow_) windowOps_->RemoveWindow(mainWindow_);
  mainWindow_ = nullptr;
  pdx::Machine::Get().SetWindowRectQuery(nullptr);
  pdx::Machine::Get().SetPresenter(nullptr);
  sdlPresenter_.reset();
  windowOps_.reset();
  fontCache_.reset();
  NoteStartupStep("shutdown:window");
}

void TWin32Platform::AfterSettingsCleared() {
  ClearAssetPaths();
  NoteStartupStep("shutdown:paths");
}

void TWin32Platform::CreateMainWindow() {
  NoteStartupStep("platform:mainwindow");
  if (IsEnabled("utf8mode")) pump_->SetWideMode(true);
  pdx::Presenter* presenter = options_.presenter;
  const bool screen = !options_.events && !presenter;
  if (screen) {
    sdlPresenter_ = std::make_unique<pdx::SdlPresenter>(title_.CStr());
    if (sdlPresenter_->Open()) {
      presenter = sdlPresenter_.get();
      // A screen shows a frame a refresh: presents are taken up then, and frames come no faster.
      pdx::Machine::Get().profile().paceToRefresh = true;
    }
  }
  if (presenter) pdx::Machine::Get().SetPresenter(presenter);
  windowOps_ = std::make_unique<TPlatformWindowOps>(*this, screen);
  mainWindow_ = windowOps_->AddWindow(TRect(0, 0, 480, 360));
  windowOps_->foreground = mainWindow_;
  // The real screen's desktop and modes, so a wide desktop gets the wide full-screen mode.
  if (screen) pdx::UseDesktop(pdx::Machine::Get().profile(), pdx::SdlWindowOps().GetDesktopModes());
  SetWindowOps(windowOps_.get());
  TPlatformWindowOps* ops = windowOps_.get();
  pdx::Machine::Get().SetWindowRectQuery([ops](pdx::WindowHandle window, pdx::Rect* out) {
    if (!ops->Find(window)) return false;
    const TRect r = ops->GetClientScreenRect(window);
    *out = pdx::Rect{r.left, r.top, r.right, r.bottom};
    return true;
  });
  SetConfig("hwnd", TString::Format("%d", static_cast<int>(reinterpret_cast<uintptr_t>(mainWindow_) & 0x7FFFFFFF)));
  if (browserControlTest_) hostWindow_ = mainWindow_;
}

TWindowManager* TWin32Platform::GetWindowManager() {
  return windowSystem_ ? windowSystem_->GetWindowManager() : nullptr;
}

bool TWin32Platform::IsActive() { return pump_->IsActive(); }

void TWin32Platform::SetDisplayMode(int width, int height, bool fullScreen) {
  if (windowSystem_ && !windowSystem_->HasRoot()) windowSystem_->CreateRoot(width, height);
  NoteStartupStep("display:set");
  if (IsPqHostMode()) fullScreen = false;
  SetViewportScale(1.0f);
  TDxDisplayHandler* display = Display();
  if (!display) {
    TRenderer::Get();
    display = TDxDisplayHandler::Get();
  }
  if (!display) return;
  const bool ok = display->SetDisplay(width, height, fullScreen, false, false, hostWindow_ != nullptr);
  if (display->IsFatal()) {
    // The game cannot run on this display: it ends through its own loop so it can save first.
    DebugLog("The display cannot be set up (%dx%d); the game ends.", width, height);
    const TString log = DebugLogGetPath();
    std::fprintf(stderr, "velmora: the display cannot be set up at %dx%d (%s%s)\n", width, height,
                 log.Length() ? "the log is " : "no log is kept", log.CStr());
    exitCode_ = 1;
    Quit(1);
    return;
  }
  if (ok && !displaySetOnce_) {
    displaySetOnce_ = true;
    TRendererTextHooks hooks;
    hooks.invalidateWindows = [this] { InvalidateWindows(); };
    hooks.hostScale = [this] { return hosted_ ? GetViewportScale() : 0.0f; };
    rendererTextInstalled_ = InstallRendererText(hooks);
  }
  if (ok) display->RunRenderSelfTest();
  RestoreCursorImages();
  TRenderer* renderer = TRenderer::Get();
  renderer->PopClipRect();
  renderer->PushClipRect(TRect(0, 0, width, height));
}

void TWin32Platform::GetDisplayMode(int* width, int* height, bool* fullScreen) {
  *width = *height = 0;
  *fullScreen = false;
  if (TDxDisplayHandler* d = Display()) d->GetDisplayMode(width, height, fullScreen);
}

bool TWin32Platform::IsFullScreen() {
  TDxDisplayHandler* d = Display();
  return d && d->IsFullScreen();
}

bool TWin32Platform::SetFullScreen(bool fullScreen) {
  TDxDisplayHandler* d = Display();
  if (IsPqHostMode()) {
    if (d) d->SetFullScreen(false);
    return true;
  }
  return d && d->SetFullScreen(fullScreen);
}

void TWin32Platform::SetWindowTitle(const TString& text) {
  title_ = text;
  if (sdlPresenter_) sdlPresenter_->SetTitle(text.CStr());
}

bool TWin32Platform::StringToClipboard(const TString& text) { return events_->SetClipboardText(text.CStr()); }

TString TWin32Platform::StringFromClipboard() { return TString(events_->GetClipboardText().c_str()); }

void TWin32Platform::SetMousePosition(const TPoint& point) {
  // Game pixels to window pixels: the inverse of the letterbox the presenter draws.
  int mx, my, ww, wh;
  if (!events_->GetMouse(&mx, &my, &ww, &wh)) return;
  int w = 0, h = 0;
  bool full = false;
  GetDisplayMode(&w, &h, &full);
  const float scale = GetViewportScale();
  double x = point.x * scale, y = point.y * scale;
  if (w > 0 && h > 0 && (ww != w || wh != h)) {
    const double s = std::min(double(ww) / w, double(wh) / h);
    x = x * s + (ww - w * s) / 2;
    y = y * s + (wh - h * s) / 2;
  }
  events_->WarpMouse(static_cast<int>(x), static_cast<int>(y));
}

void TWin32Platform::SetCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  if (TDxDisplayHandler* d = Display()) d->GetContext()->ShowCursor(visible);
}

void TWin32Platform::SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool overlay) {
  std::shared_ptr<TTexture> image = texture;
  if (overlay) {
    overlayCursor_ = texture;
    overlayHotX_ = hotX;
    overlayHotY_ = hotY;
    haveOverlayCursor_ = true;
  } else {
    mainCursor_ = texture;
    mainHotX_ = hotX;
    mainHotY_ = hotY;
    haveMainCursor_ = true;
    if (!cursorVisible_) return;
    if (!image) {
      if (!systemCursor_) systemCursor_ = TTexture::GetSimple(kSystemCursorName);
      image = systemCursor_;
    }
  }
  TDxDisplayHandler* d = Display();
  if (!d) return;
  d->GetContext()->SetMouseImage(image, hotX, hotY, overlay);
  // The software cursor stands in for the system's while it has an image.
  events_->ShowSystemCursor(!d->GetContext()->HasCursorTexture());
}

void TWin32Platform::RestoreCursorImages() {
  if (haveMainCursor_) SetCursorImage(mainCursor_, mainHotX_, mainHotY_, false);
  if (haveOverlayCursor_) SetCursorImage(overlayCursor_, overlayHotX_, overlayHotY_, true);
}

void TWin32Platform::SetSystemCursorImage() { SetCursorImage(nullptr, 0, 0, false); }

bool TWin32Platform::IsPresentReady() {
  TDxDisplayHandler* d = Display();
  return d && d->IsPresentDone();
}

uint32_t TWin32Platform::PresentReadyIn() {
  TDxDisplayHandler* d = Display();
  return d ? d->PresentDoneIn() : TPlatform::kPresentUnknown;
}

void TWin32Platform::HandleOutOfVideoMemory() {
  if (TDxDisplayHandler* d = Display()) d->HandleOutOfVideoMemory();
}

bool TWin32Platform::OpenUrl(const TString& url) {
  // Only web addresses, handed to the desktop's opener as one argument, never through a shell.
  const std::string text = url.CStr();
  const bool web = text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0 ||
                   text.rfind("HTTP://", 0) == 0 || text.rfind("HTTPS://", 0) == 0;
  if (!web || !plat::IsOpenableUrl(text)) {
    DebugLog("OpenUrl: refused %s", text.c_str());
    return false;
  }
  return plat::OpenUrl(text);
}

void TWin32Platform::Quit(int) { pump_->PostQuit(); }

bool TWin32Platform::IsEndRequested() { return plat::EndSignalReceived() != 0; }

void TWin32Platform::Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TWin32Platform::ReleaseAllAssets() {
  if (assetManager_) assetManager_->ReleaseAll();
}

void TWin32Platform::RestoreAllAssets() {
  if (assetManager_) assetManager_->RestoreAll();
}

void TWin32Platform::RunRestoreTasks() {
  if (TPlatform* p = TPlatform::GetInstance()) p->GetRestoreTasks().Run(0);
}

void TWin32Platform::InvalidateWindows() {
  if (windowSystem_) windowSystem_->Invalidate();
}

bool TWin32Platform::IsMoviePlaying() { return windowSystem_ && windowSystem_->IsMoviePlaying(); }
bool TWin32Platform::IsMovieInputBlocked() { return windowSystem_ && windowSystem_->IsMovieInputBlocked(); }
void TWin32Platform::CloseMovie() {
  if (windowSystem_) windowSystem_->CloseMovie();
}

bool TWin32Platform::HasScreenWindow(TRect* rect) {
  if (!windowSystem_ || !windowSystem_->HasRoot()) return false;
  *rect = windowSystem_->GetRootRect();
  return true;
}

bool TWin32Platform::GetCursorClientPosition(TPoint* position) {
  int mx, my, ww, wh;
  if (!events_->GetMouse(&mx, &my, &ww, &wh)) return false;
  int w = 0, h = 0;
  bool full = false;
  GetDisplayMode(&w, &h, &full);
  int x = mx, y = my;
  plat::MapWindowToFrame(mx, my, ww, wh, w, h, &x, &y);
  position->x = x;
  position->y = y;
  return true;
}

TPoint TWin32Platform::GetCursorPosition() {
  if (TDxDisplayHandler* d = Display()) return d->GetContext()->GetCursorPosition();
  TPoint p{0, 0};
  GetCursorClientPosition(&p);
  return p;
}

bool TWin32Platform::IsInHostBreak() { return PortalIsInHostBreak(); }

void TWin32Platform::SetGameStateInt(const char* key, int value) {
  if (TGameState* state = GetGameState()) state->SetStateInt(key, value);
}

bool TWin32Platform::IsDeviceReady() {
  TDxDisplayHandler* d = Display();
  return !d || !displaySetOnce_ || d->IsDeviceReady();
}

void TWin32Platform::RestoreDisplay() {
  if (TDxDisplayHandler* d = Display()) d->Restore();
}

void TWin32Platform::ResetWorkingCount() {
  if (TDxDisplayHandler* d = Display()) d->ResetWorkingCount();
}

bool TWin32Platform::IsDisplayFullScreen() { return IsFullScreen(); }

bool TWin32Platform::ToggleFullScreen() {
  if (IsPqHostMode()) {
    SetFullScreen(!IsFullScreen());
    return IsFullScreen();
  }
  TDxDisplayHandler* d = Display();
  if (!d) return false;
  d->SetFullScreen(!d->IsFullScreen());
  return d->IsFullScreen();
}

void TWin32Platform::ToggleStatistics() {
  if (TRenderer* r = TRenderer::Peek()) r->ToggleStatistics();
}

void TWin32Platform::OnMouseMoved(int, int) {
  TDxDisplayHandler* d = Display();
  if (!d || !displaySetOnce_) return;
  d->GetContext()->RefreshCursorArea();
  d->GetContext()->DrawSoftwareCursor(-1, -1, false);
  // The mouse thread sleeps while the pointer stands; it draws what this draw had to leave for later.
  WakeMouseThread();
}

void TWin32Platform::OnMouseLeft() {
  if (TDxDisplayHandler* d = Display()) d->GetContext()->EraseSoftwareCursor();
}

void TWin32Platform::RunIdle() {
  // Frames the mouse thread staged are shown by the thread that owns the window.
  if (sdlPresenter_) sdlPresenter_->Pump();
  if (TSoundManager* sound = GetSoundManager()) sound->DeliverStreamEvents();
  TPlatform::GetTaskList().Run(0);
}

uint32_t TWin32Platform::GetTickInterval() {
  // In front, work due at every tick is ticked every 4 ms (timed work is ticked when it is due).
  // Behind other windows the window manager draws five frames a second, and the ticks follow it.
  constexpr uint32_t kFrontTick = 4, kBehindTick = 200;
  return pump_->IsActive() ? kFrontTick : kBehindTick;
}

uint32_t TWin32Platform::GetNextDueIn() {
  // Behind other windows, and while a movie plays, every tick as before.
  if (!pump_->IsActive() || IsMoviePlaying()) return 0;
  uint32_t due = windowSystem_ ? windowSystem_->NextDueIn() : 0;
  // The effects step on this list: what they do before the next frame waits for its tick too.
  if (due > 0)
    due = std::min(due, TPlatform::GetTaskList().DueInGathered(windowSystem_->FrameGatherIn()));
  return due == TTask::kNeverDue ? TEventPump::kNothingDue : due;
}

void TWin32Platform::BeforeWait() {
  // A cursor the mouse thread drew waits in the presenter for this thread.
  if (sdlPresenter_) sdlPresenter_->Pump();
}

bool TWin32Platform::StartSound() {
  RegisterOggDecoder();
  if (::StartSound()) return true;
  DebugLog("No sound device could be opened; the game runs silent.");
  // A player on a screen hears nothing and should know why; tests run silent by design.
  if (!options_.events)
    std::fprintf(stderr, "%s: no sound device; the game runs silent\n",
                 std::filesystem::path(executablePath_.CStr()).filename().string().c_str());
  return false;
}

void TWin32Platform::SetSoundActive(bool active) {
  if (TSoundManager* sound = GetSoundManager()) sound->SetActive(active);
}

void TWin32Platform::HideCursorForBreak() {
  SetCursorVisible(false);
  events_->ShowSystemCursor(true);
}

void TWin32Platform::RestoreCursorAfterBreak() {
  RestoreCursorImages();
  SetCursorVisible(true);
}

void TWin32Platform::StartMouseThread() {
  stopMouseThread_.store(false);
  mouseThread_.Start([this] { MouseThreadProc(); }, plat::ThreadPriority::TimeCritical);
}

void TWin32Platform::StopMouseThread() {
  if (!mouseThread_.Joinable()) return;
  {
    std::lock_guard<std::mutex> hold(mouseWaitMutex_);
    stopMouseThread_.store(true);
  }
  mouseWake_.notify_all();
  mouseThread_.Join();
}

void TWin32Platform::WakeMouseThread() {
  if (!mouseThread_.Joinable()) return;
  {
    std::lock_guard<std::mutex> hold(mouseWaitMutex_);
    pointerMoved_ = true;
  }
  mouseWake_.notify_one();
}

namespace {
constexpr uint32_t kMouseWaitUntilMoved = UINT32_MAX;
}  // namespace

uint32_t TWin32Platform::MousePass(bool* drew) {
  *drew = false;
  // The display is not there or a movie plays: looked at again now and then, as nothing says when
  // that ends.
  constexpr uint32_t kNotReadyWait = 250;
  // The front is drawn on at most this often (TDXContext's own limit); a move sooner is drawn then.
  constexpr uint32_t kRedrawInterval = 16, kFrameSlack = 8;
  TDxDisplayHandler* d = displaySetOnce_ ? Display() : nullptr;
  if (!d || !windowSystem_ || windowSystem_->IsMoviePlaying() || !d->IsDisplayReady()) return kNotReadyWait;
  TDXContext* context = d->GetContext();
  uint32_t drawnAt = 0;
  {
    plat::MutexLock hold(context->GetMouseMutex());
    drawnAt = context->GetCursorState().lastDrawTime;
  }
  context->DrawSoftwareCursor(-1, -1, false);
  // Where the pointer is now against where the cursor was drawn: a cursor behind the pointer (a
  // move too soon after the last draw, the cursor's lock busy) is tried again when it may be drawn.
  // A cursor that is hidden, has no picture or has not been placed yet waits for the next move,
  // as does one that stands where it was drawn.
  plat::MutexLock hold(context->GetMouseMutex());
  const TCursorState& c = context->GetCursorState();
  *drew = c.lastDrawTime != drawnAt;
  if (!c.shown || c.width <= 0 || !c.positionKnown || c.restorePending || IsParked()) return kMouseWaitUntilMoved;
  TPoint client;
  if (!GetCursorClientPosition(&client)) return kMouseWaitUntilMoved;
  const float scale = GetViewportScale();
  const TPoint pointer = scale > 0 ? TPoint(static_cast<int>(client.x / scale), static_cast<int>(client.y / scale)) : client;
  if (c.drawn && c.lastDrawn == pointer) return kMouseWaitUntilMoved;
  // Behind where the front cannot take the cursor, the frames draw it: the cursor asked the
  // window's thread for one.
  if (c.unusable) *drew = true;
  // Tried again a little after it may be drawn: while frames come, each draws the cursor where the
  // pointer is (and counts as its last draw), so a retry timed to the frame would draw it on the
  // front between two frames for nothing.
  const uint32_t since = GetTimerNow() - c.lastDrawTime;
  return since >= kRedrawInterval + kFrameSlack ? 1 : kRedrawInterval + kFrameSlack - since;
}

void TWin32Platform::MouseThreadProc() {
  while (!stopMouseThread_.load()) {
    bool drew = false;
    const uint32_t wait = MousePass(&drew);
    // The frame it drew on is shown by the thread that owns the window, which may be asleep.
    if (drew) events_->Wake();
    std::unique_lock<std::mutex> hold(mouseWaitMutex_);
    const auto woken = [this] { return stopMouseThread_.load() || pointerMoved_; };
    if (wait == kMouseWaitUntilMoved)
      mouseWake_.wait(hold, woken);
    else
      mouseWake_.wait_for(hold, std::chrono::milliseconds(wait), woken);
    pointerMoved_ = false;
  }
}

