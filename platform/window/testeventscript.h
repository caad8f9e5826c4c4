// A test-only event source: plays a script of clicks, keys and waits at game coordinates into the
// main window, on top of the real window's own events, and takes screenshots between them. The
// program turns it on only when VELMORA_TEST_EVENTS names a script; nothing a player does reaches it.
//
// One command a line; blank lines and lines starting with "#" are skipped:
//   wait MS                 real milliseconds before the next command
//   move X Y                the pointer to game pixel (X, Y)
//   sweep X1 Y1 X2 Y2 MS    the pointer along the line from (X1, Y1) to (X2, Y2) over MS
//                           milliseconds, a move every 10 ms as a hand's mouse reports them
//   click X Y               move there, press and release the left button
//   rclick X Y              the same with the right button
//   key NAME                press and release a key: a letter or digit, escape, return, back, tab,
//                           space, delete, left, right, up, down, f1..f12
//   type TEXT               the rest of the line typed character by character
//   shot NAME               the last frame drawn as NAME.png in the shot folder
//   copy PATH NAME          a copy of the file PATH (as it is now) as NAME in the shot folder; a
//                           PATH with wildcards copies the first file matching it
//   waitfile PATH MS        until PATH exists, at most MS
//   waitlog TEXT... MS      until the program's log has a line holding TEXT, at most MS
//   waitwindow NAME MS      until a window of that name is on the screen, at most MS; when it is
//                           not there in time the rest of the script is dropped and the window
//                           closed, since what follows would click into the wrong screen
//   clickwindow NAME MS     waitwindow, then a click at the middle of that window
//   clickwindowif NAME MS   the same for a window that may not come: then the script goes on
//   expect WHAT VALUE MS    until the program answers VALUE when asked for WHAT (a task's state,
//                           the room shown: the program says what it answers), at most MS; when
//                           it does not, the rest is dropped as for waitwindow
//   note TEXT               a line in the progress file
//   report WHAT             what the program answers now when asked for WHAT, as a line in the
//                           progress file ("report WHAT ANSWER")
//   quit                    the window's close box
//   realpointer             from here on the real pointer's moves reach the program and are where
//                           the pointer is (a harness leading the window with real input, timing
//                           it with waitfile and report); until then they are dropped
// Every command done, and every wait that ran out, is a line in the progress file "steps.txt" of
// the shot folder, so that a harness can tell how far the program got.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/eventsource.h"

namespace plat {

class TestEventScript : public EventSource {
 public:
  // What the script reaches outside the window; an unset hook makes its commands fail softly.
  struct Hooks {
    std::function<uint32_t()> now;                                  // milliseconds; the system clock if unset
    std::function<bool(const std::string& pngPath)> screenshot;     // the last frame drawn
    std::function<bool(const std::string& text)> logContains;       // some log line since start holds text
    // A window of that name is on the screen (and visible); its rectangle in frame pixels.
    std::function<bool(const std::string& name, int* left, int* top, int* right, int* bottom)> windowShown;
    // What the program says of WHAT now (empty when it does not know it).
    std::function<std::string(const std::string& what)> state;
    // The size of the frame being shown, which can be wider than the game's area (side bars); the
    // game's area when unset.
    std::function<bool(int* width, int* height)> frameSize;
  };
  // The game's area, which script coordinates are in; it sits centred in a wider frame.
  static constexpr int kFrameWidth = 1024, kFrameHeight = 768;

  TestEventScript(std::unique_ptr<EventSource> inner, Hooks hooks);
  ~TestEventScript() override;

  // Reads the script; false with "file:line: reason" for the first bad line (nothing is played then).
  bool Load(const std::string& text, const std::string& fileName, std::string* error);
  // Where screenshots, copies and steps.txt go (created when missing).
  void SetShotFolder(const std::string& folder);

  bool Poll(WindowEvent* event) override;
  void Wait(uint32_t milliseconds) override;
  bool GetMouse(int* x, int* y, int* windowWidth, int* windowHeight) override;
  void WarpMouse(int x, int y) override;
  void ShowSystemCursor(bool show) override { inner_->ShowSystemCursor(show); }
  bool SetClipboardText(const std::string& text) override { return inner_->SetClipboardText(text); }
  std::string GetClipboardText() override { return inner_->GetClipboardText(); }
  // An event handed in by the program itself goes out before the script's next one.
  void Inject(const WindowEvent& event) override { pending_.push_front(Timed{Now(), event}); }
  void Wake() override { inner_->Wake(); }

  bool Finished() const { return next_ >= commands_.size() && pending_.empty(); }
  // The progress lines written so far.
  const std::vector<std::string>& Steps() const { return steps_; }

 private:
  struct Command {
    enum Kind { kWait, kMove, kSweep, kClick, kRightClick, kKey, kType, kShot, kCopy, kWaitFile, kWaitLog, kWaitWindow, kClickWindow, kClickWindowIf, kExpect, kNote, kReport, kQuit, kRealPointer };
    Kind kind = kWait;
    int line = 0;
    int x = 0, y = 0;
    int toX = 0, toY = 0;  // a sweep's end
    uint32_t ms = 0;
    int32_t key = 0;
    bool extended = false;
    std::string text, name;
  };
  struct Timed {
    uint32_t due;
    WindowEvent event;
  };

  uint32_t Now() const;
  void Advance(uint32_t now);
  // Runs one command; false while a wait-until still waits.
  bool Run(const Command& command, uint32_t now);
  void Queue(uint32_t due, const WindowEvent& event);
  // The pointer's move to game pixel (x, y), at due; answers the event (in window pixels).
  WindowEvent QueueMove(int x, int y, uint32_t due);
  void QueueClick(const Command& command, uint32_t now, int button);
  void QueueKey(uint32_t due, int32_t key, bool extended, const char* text);
  // The frame being shown: the game's area, or wider when the game shows side bars.
  void FrameSize(int* width, int* height) const;
  void ToWindow(int gameX, int gameY, int* windowX, int* windowY);
  void Step(const std::string& line);

  std::unique_ptr<EventSource> inner_;
  Hooks hooks_;
  std::string fileName_;
  std::string folder_;
  std::vector<Command> commands_;
  size_t next_ = 0;
  uint32_t due_ = 0;
  bool started_ = false;
  uint32_t waitStart_ = 0;
  bool waiting_ = false;
  std::deque<Timed> pending_;
  int pointerX_ = 0, pointerY_ = 0;  // window pixels
  bool realPointer_ = false;
  std::vector<std::string> steps_;
};

// The main window's event source: SDL's, wrapped in a test event script when VELMORA_TEST_EVENTS
// names one (shots go to VELMORA_TEST_SHOTS, or beside the script). A script that cannot be read
// is one line on standard error and the program runs on SDL's events alone.
std::unique_ptr<EventSource> MakeMainEventSource(TestEventScript::Hooks hooks);

}  // namespace plat
