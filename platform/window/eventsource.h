// Where the main window's events come from: SDL2 in the program, a scripted queue in tests; with the
// clipboard and pointer services that go with the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/window/windowevent.h"

namespace plat {

class EventSource {
 public:
  virtual ~EventSource() = default;
  // Takes the next waiting event; false when none waits.
  virtual bool Poll(WindowEvent* event) = 0;
  // Sleeps until an event may be waiting, at most the given time.
  virtual void Wait(uint32_t milliseconds) = 0;
  // The pointer in window pixels and the window's size; false without a window.
  virtual bool GetMouse(int* x, int* y, int* windowWidth, int* windowHeight) = 0;
  virtual void WarpMouse(int x, int y) = 0;
  virtual void ShowSystemCursor(bool show) = 0;
  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual std::string GetClipboardText() = 0;
  // Hands in an event as if the window had sent it (test runs of the program); it ends a wait.
  virtual void Inject(const WindowEvent& event) = 0;
  // Ends a Wait now or the next one, from any thread, without an event (something else needs the
  // waiting thread: a signal, a frame another thread left for it).
  virtual void Wake() = 0;
};

// Events handed in by a test, a pointer set by hand and an in-memory clipboard.
class ScriptedEventSource : public EventSource {
 public:
  std::deque<WindowEvent> queue;
  int mouseX = 0, mouseY = 0, windowWidth = 800, windowHeight = 600;
  bool hasWindow = true;
  bool systemCursorShown = true;
  bool clipboardWorks = true;
  std::string clipboard;
  uint32_t waited = 0;
  std::atomic<int> wakes{0};

  void Push(const WindowEvent& event) { queue.push_back(event); }
  bool Poll(WindowEvent* event) override;
  void Wait(uint32_t milliseconds) override { waited += milliseconds; }
  bool GetMouse(int* x, int* y, int* width, int* height) override;
  void WarpMouse(int x, int y) override {
    mouseX = x;
    mouseY = y;
  }
  void ShowSystemCursor(bool show) override { systemCursorShown = show; }
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override { return clipboard; }
  void Inject(const WindowEvent& event) override { queue.push_back(event); }
  void Wake() override { ++wakes; }
};

// SDL2's events of every window of the process (the program has one). Video must be started
// (StartVideo) before events arrive.
class SdlEventSource : public EventSource {
 public:
  // Starts SDL video; false with a one-line reason when there is no display to open a window on.
  static bool StartVideo(std::string* reason);
  // Balances StartVideo.
  static void StopVideo();
  bool Poll(WindowEvent* event) override;
  void Wait(uint32_t milliseconds) override;
  bool GetMouse(int* x, int* y, int* width, int* height) override;
  void WarpMouse(int x, int y) override;
  void ShowSystemCursor(bool show) override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
  void Inject(const WindowEvent& event) override;
  void Wake() override;

 private:
  std::deque<WindowEvent> injected_;
  // A wait has just brought in the window system's events: the polls right after it need not again.
  bool justWaited_ = false;
};

}  // namespace plat
