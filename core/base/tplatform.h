// The application facade every subsystem reaches without being handed it: its clock, the
// application task list, and the one platform object that owns the framework's long-lived
// objects and answers for events, display, clipboard, cursor and web links.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/tstring.h"

class TAssetManager;
class TStringTable;
class TTask;
class TTaskList;
class TTexture;
class TWindowManager;
struct TPlatformEvent;
struct TPoint;

// The OS side behind the facade, implemented by the Windows platform object. Start-up and
// shut-down call the hooks in their fixed order; everything else forwards.
class TPlatformBackend {
 public:
  virtual ~TPlatformBackend() = default;

  // Start-up, before the platform object becomes the instance (image formats).
  virtual void BeforeInstance() {}
  // Start-up once the backend is attached and the random generator seeded: window script,
  // identity, settings file, folders, string table, build tag, game state.
  virtual void AfterAttach() {}
  // Shut-down up to the renderer (window manager, tasks, sound, vector drawing, renderer).
  virtual void DestroyOwned() {}
  // Shut-down after the instance is gone (game state, string table, asset manager, backend).
  virtual void DestroyLate() {}
  // Shut-down, last (asset path map, image formats).
  virtual void AfterSettingsCleared() {}

  virtual uint32_t Random() = 0;
  virtual void SeedRandom(const uint32_t* key, int length) = 0;
  virtual void GetEvent(TPlatformEvent* event) = 0;
  virtual void CreateMainWindow() = 0;
  virtual bool IsActive() = 0;
  virtual void SetDisplayMode(int width, int height, bool fullScreen) = 0;
  virtual void GetDisplayMode(int* width, int* height, bool* fullScreen) = 0;
  virtual bool IsFullScreen() = 0;
  virtual bool SetFullScreen(bool fullScreen) = 0;
  virtual void SetWindowTitle(const TString& text) = 0;
  virtual bool StringToClipboard(const TString& text) = 0;
  virtual TString StringFromClipboard() = 0;
  virtual void SetMousePosition(const TPoint& point) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool overlay) = 0;
  virtual bool IsPresentReady() = 0;
  // Milliseconds until the display can take a new frame while it cannot (IsPresentReady false), so
  // that the loop sleeps until then; TPlatform::kPresentUnknown when the display cannot tell.
  virtual uint32_t PresentReadyIn();
  virtual void HandleOutOfVideoMemory() = 0;
  virtual bool OpenUrl(const TString& url) = 0;
  virtual void Quit(int code) = 0;
  virtual bool IsEndRequested() { return false; }
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual bool StartSound() { return false; }
  virtual TWindowManager* GetWindowManager() { return nullptr; }
  virtual TAssetManager* GetAssetManager() { return nullptr; }
  virtual TStringTable* GetStringTable() { return nullptr; }
  virtual TString GetGameName() { return TString(); }
  virtual TString GetVersion() { return TString(); }
};

class TPlatform {
 public:
  // Milliseconds since the timer's origin, less the time spent in host breaks; wraps modulo 2^32.
  static uint32_t GetTimer();
  // Makes the current OS time the timer's origin (platform start-up).
  static void StartTimer();

  // Replaces the OS clock as the timer (tests drive time by hand); the source's value is
  // returned as it stands. An empty function puts the OS clock back.
  using TTimeSource = std::function<uint32_t()>;
  static void SetTimeSource(TTimeSource source);
  // The summed length of ended host breaks, which the OS clock leaves out; empty for none.
  static void SetPausedTimeSource(TTimeSource source);

  // The application task list: phase 0 runs when the event pump is idle, phase 1 before each frame
  // is drawn. It owns its tasks; RemoveTask deletes the task (after the pass when the list is
  // running), so callers never delete what they removed.
  static TTaskList& GetTaskList();
  // Appends; returns the task as a non-owning handle.
  static TTask* AddTask(std::unique_ptr<TTask> task);
  template <class T>
  static T* AddTask(std::unique_ptr<T> task)
  {
    T* raw = task.get();
    AddTask(std::unique_ptr<TTask>(std::move(task)));
    return raw;
  }
  // False when the list does not hold the task.
  static bool RemoveTask(TTask* task);

  // The platform object; null before start-up and after shut-down.
  static TPlatform* GetInstance();

  // Start-up with the OS side, which the platform object owns from here on; commandLine is the
  // one start-up settled on (after the test-harness hook).
  TPlatform(std::unique_ptr<TPlatformBackend> backend, const TString& commandLine);
  ~TPlatform();
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;

  TPlatformBackend* GetBackend() const { return backend_.get(); }
  TWindowManager* GetWindowManager() const;
  TAssetManager* GetAssetManager() const;
  TStringTable* GetStringTable() const;
  bool StartSound();

  // Tasks run once after the display has restored its surfaces.
  TTask* AddRestoreTask(std::unique_ptr<TTask> task);
  TTaskList& GetRestoreTasks() { return *restoreTasks_; }

  uint32_t Random();
  void Sleep(uint32_t milliseconds);
  void Quit(int code);
  // The session asked the program to end (a signal on POSIX): not a player's close request, so
  // nothing is asked; the game saves and quits.
  bool IsEndRequested();
  void GetEvent(TPlatformEvent* event);
  void CreateMainWindow();
  bool IsActive();
  void SetDisplayMode(int width, int height, bool fullScreen);
  void GetDisplayMode(int* width, int* height, bool* fullScreen);
  bool IsFullScreen();
  bool SetFullScreen(bool fullScreen);
  void SetWindowTitle(const TString& text);
  bool StringToClipboard(const TString& text);
  TString StringFromClipboard();
  void SetMousePosition(const TPoint& point);
  void SetCursorVisible(bool visible);
  void SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool overlay);
  int GetMouseMode() const { return 0; }
  bool IsPresentReady();
  uint32_t PresentReadyIn();
  static constexpr uint32_t kPresentUnknown = UINT32_MAX;
  void HandleOutOfVideoMemory();
  bool OpenUrl(const TString& url);
  TString GetGameName();
  TString GetVersion();

 private:
  std::unique_ptr<TPlatformBackend> backend_;
  std::unique_ptr<TTaskList> restoreTasks_;
};

// The value that follows a switch among the command line's words ("-url=" of "-url=x y" is "x"),
// "" when no word starts with it. Words are split at blanks; double quotes group blanks.
TString CommandLineValue(const TString& commandLine, const char* switchText);
// Whether a word of the command line starts with the switch text (a whole word for a switch
// without "=").
bool HasCommandLineSwitch(const TString& commandLine, const char* switchText);
