// TWin32Platform: the OS side of the platform object. The main window (an SDL2 window through the
// display's presenter), the folders and identity of the process, the single-instance lock, the
// cursor images, the owned framework objects, the event pump and the mouse thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/tplatform.h"
#include "core/base/trandom.h"
#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "platform/os/osprocess.h"
#include "platform/os/ossignals.h"
#include "platform/os/osthread.h"
#include "platform/window/eventsource.h"
#include "win32/displayhost.h"
#include "win32/platform/teventpump.h"
#include "win32/platform/twindowsystem.h"
#include "win32/portal.h"

class TAssetManager;
class TFontCache;
class TStringTable;
class TTexture;
namespace pdx {
class Presenter;
class SdlPresenter;
}
class TPlatformWindowOps;

// Records the start-up and shut-down steps by name (tests check the order); empty for none.
void SetStartupObserver(std::function<void(const char*)> observer);
void NoteStartupStep(const char* step);

struct TWin32PlatformOptions {
  TString commandLine;
  bool allowMultiple = false;
  // Null: SDL's events and a window on the screen. A test source runs headless.
  plat::EventSource* events = nullptr;
  // Frames go here instead of to a window (null: an SDL window, or the built-in headless one with a
  // test source).
  pdx::Presenter* presenter = nullptr;
  // Where the lock file goes ("" for the user's run-time folder, or the game's per-user folder
  // where there is none).
  std::string lockFolder;
  // The source tree the build was made from: its asset tree is the last place looked in ("" for
  // none).
  std::string sourceFolder;
};

// Reads the settings file (a disk path) into the settings store; a file that is missing,
// cannot be read or holds no "settings" element is a log line, and the defaults hold.
void LoadSettingsFileReporting(const std::string& path);

class TWin32Platform : public TPlatformBackend, public TDisplayHost, public TEventPumpHost, public TPortalEnvironment {
 public:
  enum class EInit { kOk, kAnotherCopy, kFailed };

  explicit TWin32Platform(const TWin32PlatformOptions& options);
  ~TWin32Platform() override;
  // Steps of the Windows side's own start-up: owned objects, folders, identity, lock, mouse thread.
  EInit Init();
  // Per-user, all-users and desktop folders and "-wd=".
  void SetupFolders(const TString& title);
  void SetHosted(bool hosted, bool browserControlTest);

  TEventPump& GetPump() { return *pump_; }
  const TString& GetUserFolder() const { return userFolder_; }
  const TString& GetCommonFolder() const { return commonFolder_; }
  const TString& GetExecutableFolder() const { return executableFolder_; }
  const TString& GetStartupFolder() const { return startupFolder_; }
  TWindowSystem* GetWindowSystem() const { return windowSystem_.get(); }
  bool IsMouseThreadRunning() const { return mouseThread_.Joinable(); }
  // The exit code start-up should end with (a fatal display), 0 otherwise.
  int GetExitCode() const { return exitCode_; }
  bool WantsQuit() const { return pump_->IsQuitPosted(); }
  // An event as if the main window had sent it (test runs of the program).
  void InjectEvent(const plat::WindowEvent& event) { events_->Inject(event); }
  // Whether the working folder holds the asset tree (an "assets" folder).
  bool HasAssetTree() const;

  // TPlatformBackend.
  void BeforeInstance() override;
  void AfterAttach() override;
  void DestroyOwned() override;
  void DestroyLate() override;
  void AfterSettingsCleared() override;
  uint32_t Random() override { return random_.Next(); }
  void SeedRandom(const uint32_t* key, int length) override { random_.SeedByArray(key, length); }
  void GetEvent(TPlatformEvent* event) override { pump_->GetEvent(event); }
  bool IsEndRequested() override;
  void CreateMainWindow() override;
  bool IsActive() override;
  void SetDisplayMode(int width, int height, bool fullScreen) override;
  void GetDisplayMode(int* width, int* height, bool* fullScreen) override;
  bool IsFullScreen() override;
  bool SetFullScreen(bool fullScreen) override;
  void SetWindowTitle(const TString& text) override;
  bool StringToClipboard(const TString& text) override;
  TString StringFromClipboard() override;
  void SetMousePosition(const TPoint& point) override;
  void SetCursorVisible(bool visible) override;
  void SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool overlay) override;
  bool IsPresentReady() override;
  uint32_t PresentReadyIn() override;
  void HandleOutOfVideoMemory() override;
  bool OpenUrl(const TString& url) override;
  void Quit(int code) override;
  void Sleep(uint32_t milliseconds) override;
  // Registers the Ogg decoder and makes the sound manager; false leaves the game silent.
  bool StartSound() override;
  TWindowManager* GetWindowManager() override;
  TAssetManager* GetAssetManager() override { return assetManager_.get(); }
  TStringTable* GetStringTable() override { return stringTable_.get(); }
  TString GetGameName() override { return title_; }
  TString GetVersion() override { return version_; }

  // TDisplayHost.
  TWindowHandle GetMainWindow() override { return mainWindow_; }
  TWindowHandle GetHostWindow() override { return hostWindow_; }
  bool IsHosted() override { return hosted_; }
  bool IsBrowserControlTest() override { return browserControlTest_; }
  bool IsPqHostMode() override;
  bool IsVisible() override { return pump_->IsVisible(); }
  bool IsActiveWindow() { return pump_->IsActive(); }
  bool ActivationChanged() override { return pump_->ActivationChanged(); }
  bool IsParked() override { return pump_->IsParked(); }
  bool IsCursorVisible() override { return cursorVisible_; }
  void SetDisplayResetPending() override { pump_->SetDisplayResetPending(); }
  void ReleaseAllAssets() override;
  void RestoreAllAssets() override;
  bool HasAssets() override { return assetManager_ != nullptr; }
  void RunRestoreTasks() override;
  bool HasWindowManager() override { return windowSystem_ != nullptr; }
  void InvalidateWindows() override;
  bool IsMoviePlaying() override;
  void SetSystemCursorImage() override;
  void RestoreCursorImages() override;
  bool GetCursorClientPosition(TPoint* position) override;
  bool HasScreenWindow(TRect* rect) override;

  // TEventPumpHost.
  uint32_t GetTimer() override { return TPlatform::GetTimer(); }
  TPoint GetCursorPosition() override;
  bool IsInHostBreak() override;
  void SetGameStateInt(const char* key, int value) override;
  bool IsDeviceReady() override;
  void RestoreDisplay() override;
  void ResetWorkingCount() override;
  bool IsDisplayFullScreen() override;
  bool ToggleFullScreen() override;
  void ToggleStatistics() override;
  bool IsMovieInputBlocked() override;
  void CloseMovie() override;
  void OnMouseMoved(int x, int y) override;
  void OnMouseLeft() override;
  void RunIdle() override;
  void SetSoundActive(bool active) override;
  uint32_t GetTickInterval() override;
  uint32_t GetNextDueIn() override;
  void BeforeWait() override;

  // TPortalEnvironment.
  void HideCursorForBreak() override;
  void RestoreCursorAfterBreak() override;

 private:
  // The folder the single-copy lock goes in.
  std::string LockFolder() const;
  void StartMouseThread();
  void StopMouseThread();
  void MouseThreadProc();
  // How long the mouse thread sleeps after a pass over the cursor (kMouseWaitUntilMoved: until
  // the pointer moves); drew: the window's thread has something to show or draw.
  uint32_t MousePass(bool* drew);
  void WakeMouseThread();
  void InstallSettingHooks();
  void RemoveGlobalHooks();

  TWin32PlatformOptions options_;
  plat::EventSource* events_ = nullptr;
  std::unique_ptr<plat::EventSource> ownEvents_;
  std::unique_ptr<TEventPump> pump_;
  std::unique_ptr<TPlatformWindowOps> windowOps_;
  std::unique_ptr<pdx::SdlPresenter> sdlPresenter_;
  bool hosted_ = false, browserControlTest_ = false;
  bool cursorVisible_ = true;
  std::shared_ptr<TTexture> mainCursor_, overlayCursor_, systemCursor_;
  int mainHotX_ = 0, mainHotY_ = 0, overlayHotX_ = 0, overlayHotY_ = 0;
  bool haveMainCursor_ = false, haveOverlayCursor_ = false;
  TString executablePath_, executableFolder_, userFolder_, commonFolder_, desktopFolder_, startupFolder_;
  TString title_, version_, buildTag_;
  std::unique_ptr<TWindowSystem> windowSystem_;
  std::unique_ptr<TAssetManager> assetManager_;
  std::unique_ptr<TStringTable> stringTable_;
  std::unique_ptr<TFontCache> fontCache_;
  TRandom random_;
  TWindowHandle mainWindow_ = nullptr;
  TWindowHandle hostWindow_ = nullptr;
  plat::InstanceLock lock_;
  plat::Thread mouseThread_;
  std::atomic<bool> stopMouseThread_{false};
  // The mouse thread sleeps on this between cursor draws; a stop or a move wakes it at once.
  std::mutex mouseWaitMutex_;
  std::condition_variable mouseWake_;
  bool pointerMoved_ = false;  // under mouseWaitMutex_
  plat::EndSignalWatch signalWatch_;  // wakes the loop's sleep when an end signal comes
  int pqHostMode_ = -1;  // the command line's "-pq=", read once (-1 until then)
  std::atomic<bool> displaySetOnce_{false};
  bool rendererTextInstalled_ = false;
  int exitCode_ = 0;
};
