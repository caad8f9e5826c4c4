// The event pump: turns the main window's events and the notices the window collected into one
// TPlatformEvent per call, and does the idle work when nothing waits.
#pragma once

#include <cstdint>
#include <deque>

#include "core/base/tplatformevent.h"
#include "core/base/trect.h"
#include "platform/window/eventsource.h"

// What the pump reaches outside itself: the display, the window manager, the game state and the
// idle work. The Windows platform object implements it; tests record.
class TEventPumpHost {
 public:
  virtual ~TEventPumpHost() = default;
  virtual uint32_t GetTimer() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // The cursor in game coordinates.
  virtual TPoint GetCursorPosition() = 0;
  virtual bool IsHosted() { return false; }
  virtual bool IsPqHostMode() { return false; }
  virtual bool IsHostWindowGone() { return false; }
  virtual bool IsInHostBreak() { return false; }
  virtual void SetGameStateInt(const char* /*key*/, int /*value*/) {}
  virtual bool IsDeviceReady() { return true; }
  virtual void RestoreDisplay() {}
  virtual void ResetWorkingCount() {}
  virtual bool IsDisplayFullScreen() { return false; }
  // Alt+Enter: the display switches itself; the result is whether it is now full screen.
  virtual bool ToggleFullScreen() { return false; }
  virtual void ToggleStatistics() {}
  virtual bool IsMoviePlaying() { return false; }
  virtual bool IsMovieInputBlocked() { return false; }
  virtual bool HasWindowManager() { return false; }
  virtual void InvalidateWindows() {}
  virtual void CloseMovie() {}
  virtual void SetSoundActive(bool /*active*/) {}
  // The window procedure's cursor work on a move (window pixels) and when the pointer leaves.
  virtual void OnMouseMoved(int /*x*/, int /*y*/) {}
  virtual void OnMouseLeft() {}
  // Idle work: frames staged by other threads, sound notices, the task list's phase 0.
  virtual void RunIdle() {}
  // Milliseconds from one idle tick to the next when a tick is due at every one: the pump never
  // ticks more often than that.
  virtual uint32_t GetTickInterval() { return 1; }
  // Milliseconds until a tick has work to do (a timer, a redraw, a task, a stream's notice), so that
  // the pump sleeps until then unless an event comes first: 0 for "at every tick" (a host that
  // cannot tell), TEventPump::kNothingDue for nothing until an event.
  virtual uint32_t GetNextDueIn() { return 0; }
  // Just before the pump sleeps: work other threads left for this one (frames to show).
  virtual void BeforeWait() {}
};

class TEventPump {
 public:
  // The pause that makes a resting pointer a hover, as the desktop's default.
  static constexpr uint32_t kHoverTime = 400;
  // Clicks this soon after the click that activated the window do not reach the game.
  static constexpr uint32_t kClickFilterTime = 400;

  // The longest sleep with nothing due: what no one wakes the loop for (another thread's notice)
  // is met this late at worst.
  static constexpr uint32_t kLongestWait = 100;
  static constexpr uint32_t kNothingDue = UINT32_MAX;

  TEventPump(plat::EventSource& source, TEventPumpHost& host) : source_(source), host_(host) {}

  // How long the pump sleeps before its next tick, sinceTick after the last one, with the next work
  // due in dueIn milliseconds (0: at every tick, kNothingDue: none) and ticks interval apart when
  // they are due every time.
  static uint32_t TickWait(uint32_t interval, uint32_t sinceTick, uint32_t dueIn);
  // Sleeps taken so far (each call of the source's Wait), for tests and counts.
  uint64_t GetWaitCount() const { return waits_; }

  // Fills every field of the event.
  void GetEvent(TPlatformEvent* event);

  // Notices (the window procedure's part).
  void OnVisibilityChanged(bool visible);
  void OnActivateApp(bool active);
  void OnPaint();
  void OnCloseRequest() { closeRequested_ = true; }
  void NoteMouseActivate();
  void SetDisplayResetPending() { displayResetPending_ = true; }
  void PostQuit() { quitPosted_ = true; }

  bool IsVisible() const { return visible_; }
  bool IsActive() const { return active_; }
  bool IsParked() const { return parked_; }
  bool ActivationChanged() const { return activationChanged_; }
  bool IsQuitPosted() const { return quitPosted_; }
  // Characters come as the 8-bit kind (13) unless the window is wide (14).
  void SetWideMode(bool wide) { wide_ = wide; }

 private:
  static void Make(TPlatformEvent* e, int kind, int x = 0, int y = 0, int data = 0, int modifiers = 0);
  void Translate(const plat::WindowEvent& w, TPlatformEvent* e);
  bool ClickFiltered(bool up);
  void KeyDown(const plat::WindowEvent& w, TPlatformEvent* e);
  void QueueCharacter(uint32_t codePoint);

  plat::EventSource& source_;
  TEventPumpHost& host_;
  bool firstCall_ = true;
  bool wide_ = false;
  bool displayResetPending_ = false;
  bool visible_ = true, visibilityChanged_ = false;
  bool closeRequested_ = false;
  bool active_ = true, activationChanged_ = false;
  bool parked_ = false;
  bool repaintPending_ = false;
  bool clickActivation_ = false;
  uint32_t clickActivationTime_ = 0;
  bool hoverArmed_ = false;
  uint32_t hoverStart_ = 0;
  bool mouseLeftPending_ = false;
  bool quitPosted_ = false;
  bool ticked_ = false;
  uint32_t lastTick_ = 0;
  uint64_t waits_ = 0;
  // Characters typed (text input, and Enter, Escape, Backspace and Tab, which text input leaves out),
  // handed out one per call after the key that made them.
  std::deque<uint32_t> characters_;
};

// The framework key code of a virtual key.
int32_t TranslateVirtualKey(int32_t virtualKey);
