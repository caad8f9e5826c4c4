// TWindowManager: owner of the window tree; modal stack, focus, mouse capture, messages, deferred deletion, frames.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/tplatformevent.h"
#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/ui/twindow.h"

class TMessage;
class TModalWindow;
class TScreen;
class TTask;
class TWindowScript;

// What the manager asks of the platform. An empty hook asks the platform object (TPlatform::GetInstance)
// and, without one, takes the default given.
struct TWindowManagerHost {
  std::function<bool()> isActive;        // the application is in the foreground (true)
  std::function<bool()> isPresentReady;  // the display can take a frame now (true)
  // While it cannot: milliseconds until it can (TPlatform::kPresentUnknown when it cannot tell)
  std::function<uint32_t()> presentReadyIn;
  std::function<bool()> isDisplayReady;  // the display exists and is not lost (true)
  std::function<bool()> fastFrames;      // "-pq=" on the command line, or hosted in a portal (false)
  std::function<int()> mouseMode;        // 0 normal, else relative (0)
  std::function<void(int)> quit;         // ends the application (nothing)
  std::function<TPoint()> displaySize;   // the display mode's size (the renderer's viewport)
};

class TWindowManager {
 public:
  // The newest manager becomes the one GetWindowManager answers, until it is destroyed.
  TWindowManager();
  virtual ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  void SetHost(TWindowManagerHost host) { host_ = std::move(host); }
  const TWindowManagerHost& GetHost() const { return host_; }
  bool HostIsActive() const;
  bool HostIsPresentReady() const;
  uint32_t HostPresentReadyIn() const;
  bool HostIsDisplayReady() const;
  bool HostFastFrames() const;
  int HostMouseMode() const;
  void HostQuit(int code) const;
  TPoint HostDisplaySize() const;

  // Every platform event of the main loop.
  void HandleEvent(const TPlatformEvent& event);
  // The frame step: draws the modal stack when something changed and the interval has passed.
  void UpdateFrame();
  void Draw(int kind);
  void Invalidate() { redrawNeeded_ = true; }
  // Milliseconds until a tick has something to do: the top layer's tasks, a redraw once the frame
  // interval has passed and the display can take the frame (polled every kPresentPoll when it cannot
  // tell when), a queued message; 0 for the next tick, TTask::kNeverDue when nothing is due until an
  // event comes. Tasks due before the next frame can be drawn are due with it (see kFrameGather).
  uint32_t NextDueIn() const;
  // Milliseconds until the next frame can be drawn when that is at most kFrameGather away (a task
  // list's work due before then may wait for it: TTaskList::DueInGathered), else 0.
  uint32_t FrameGatherIn() const;
  static constexpr uint32_t kPresentPoll = 4;
  // Tasks due before the next frame wait for it when it comes within this many milliseconds (a
  // frame at 60 Hz and a little); past it (behind other windows, say) they keep their times.
  static constexpr uint32_t kFrameGather = 20;
  bool IsRedrawNeeded() const { return redrawNeeded_; }
  // Drawn into every frame over the modal stack, just before the frame is shown (the game's black
  // side bars on a wide display); empty for nothing.
  void SetFrameOverlay(std::function<void()> overlay) { frameOverlay_ = std::move(overlay); }
  // The part of a layer the player sees when the root is wider (a wide display's play area between
  // the side bars the frame overlay fills): a window of this size covers its layer as one of the
  // layer's own size does, so the layers under it are not drawn. 0 x 0: the layers' own size only.
  void SetShownSize(int width, int height);
  TPoint GetShownSize() const { return shownSize_; }
  // 12 ms active (or fast frames), 200 ms otherwise.
  static constexpr uint32_t kActiveInterval = 12;
  static constexpr uint32_t kInactiveInterval = 200;

  // Modal stack; the manager owns every layer (the root itself, the others through the tree).
  void SetRoot(std::unique_ptr<TScreen> screen);
  TScreen* GetRoot() const { return root_; }
  TModalWindow* GetTopModal() const;
  const std::list<TModalWindow*>& GetModalStack() const { return modals_; }
  bool IsOnModalStack(const TWindow* window) const;
  // Becomes a child of the current top; returns the layer as a handle.
  TModalWindow* PushModal(std::unique_ptr<TModalWindow> modal);
  void PopModal();
  // Pops down to and including the layer whose name or id string is text; resumes the new top's clock.
  void PopModalsTo(const TString& text);

  // Focus and mouse capture (neither owned).
  TWindow* GetFocus() const { return focus_; }
  void SetFocus(TWindow* window);
  void AddMouseListener(TWindow* window);
  void RemoveMouseListener(TWindow* window);
  bool IsMouseListener(const TWindow* window) const;
  const std::list<TWindow*>& GetMouseListeners() const { return listeners_; }

  // Deferred deletion. The caller has detached the window; the queue owns it from now on and
  // deletes it at the start of the next event.
  void QueueDelete(TWindow* window);
  void DeleteQueuedWindows();
  bool IsQueuedForDeletion(const TWindow* window) const;
  // From the window destructor: forgets every reference the manager keeps to the window.
  void WindowDestroyed(TWindow* window);

  // Messages.
  void PostMessage(std::unique_ptr<TMessage> message);
  void DispatchMessages();
  void DispatchMessage(std::unique_ptr<TMessage> message);
  size_t GetQueuedMessageCount() const { return messages_.size(); }
  const std::list<std::unique_ptr<TMessage>>& GetQueuedMessages() const { return messages_; }

  // The window script: owned here; the application task list only refers to it.
  void AttachScript(std::unique_ptr<TWindowScript> script);
  TWindowScript* GetWindowScript() const { return script_.get(); }
  // The window script's label-lookup switch; returns its previous value.
  uint8_t ExchangeScriptFlag(uint8_t value);

  // Window types by name. The framework's own types are registered at construction.
  void RegisterWindowType(const TString& name, TWindowFactory factory);
  TWindowFactory FindWindowType(const TString& name) const;
  const std::map<TString, TWindowFactory>& GetWindowTypes() const { return types_; }
  // A new window of a registered type; null for an unknown name.
  std::unique_ptr<TWindow> CreateWindowOfType(const TString& name) const;

  // Switches.
  void SetDrawingSuspended(bool on) { drawingSuspended_ = on; }  // a movie is playing
  bool IsDrawingSuspended() const { return drawingSuspended_; }
  void SetMovieHasMouse(bool on) { movieHasMouse_ = on; }
  bool MovieHasMouse() const { return movieHasMouse_; }
  void SetTopModalOnly(bool on) { topModalOnly_ = on; }
  bool IsTopModalOnly() const { return topModalOnly_; }
  // Set by a hot key: the character event of the same key press is dropped.
  void SetSwallowChar(bool on) { swallowChar_ = on; }
  bool GetSwallowChar() const { return swallowChar_; }
  bool PoppedDuringDraw() const { return poppedDuringDraw_; }
  uint32_t GetLastFrameTime() const { return lastFrameTime_; }

  // The frames drawn in the last `spanMs` milliseconds: how many, what one took from the start of its
  // tick's work to the end of its present (median and 99th percentile, in real time and in processor
  // time of the drawing thread) and how many came a second, from when their ticks began: a frame
  // begins when the display takes one, and one that took longer to draw than the one before would
  // otherwise count as a frame shown late.
  struct TFrameStats {
    int frames = 0;
    double medianMs = 0, p99Ms = 0, cpuMedianMs = 0, cpuP99Ms = 0, perSecond = 0;
  };
  TFrameStats GetFrameStats(uint32_t spanMs) const;
  // The same over the frames that ended within any of the spans [from, to] of platform time; frames
  // a second from the time between the beginnings of each span's first and last frame (over the
  // spans' total length when no span holds two).
  struct TFrameSpan {
    uint32_t from = 0, to = 0;
  };
  TFrameStats GetFrameStats(const std::vector<TFrameSpan>& spans) const;

 private:
  // Milliseconds until the next frame can be drawn (0: at the next tick).
  uint32_t FrameIn() const;
  // Of FrameIn's answer, what tasks due before the frame wait for (0: they keep their times).
  static uint32_t Gathered(uint32_t frameIn) { return frameIn <= kFrameGather ? frameIn : 0; }
  void RouteMouse(const TPlatformEvent& event);
  void MouseLeaveListeners();
  void PushModalLayer(TModalWindow* modal);

  TWindowManagerHost host_;
  TScreen* root_ = nullptr;
  std::unique_ptr<TScreen> ownedRoot_;
  std::list<std::unique_ptr<TModalWindow>> parentless_; // layers pushed on an empty stack
  bool poppedDuringDraw_ = false;
  uint32_t lastFrameTime_ = 0;
  std::list<TModalWindow*> modals_;  // front = top
  std::list<TWindow*> deletions_;    // owned
  bool drawingSuspended_ = false;
  bool movieHasMouse_ = false;
  bool topModalOnly_ = false;
  bool redrawNeeded_ = true;
  std::function<void()> frameOverlay_;
  TPoint shownSize_{0, 0};
  bool listenersChanged_ = false;
  bool swallowChar_ = false;
  std::list<TWindow*> listeners_;
  TWindow* focus_ = nullptr;
  std::unique_ptr<TWindowScript> script_;
  TTask* scriptTask_ = nullptr; // the application task list's reference to the script
  std::list<std::unique_ptr<TMessage>> messages_;
  std::map<TString, TWindowFactory> types_;
  bool destroying_ = false;
  uint8_t labelLookup_ = 0; // kept until a script is attached
  struct TFrameRecord {
    uint32_t start, end;  // platform milliseconds: its tick's work began, its present ended
    float ms;      // what the frame took
    float cpuMs;   // of it, processor time of this thread
  };
  std::vector<TFrameRecord> frameRecords_;  // a ring of the latest frames
  size_t nextFrameRecord_ = 0;
  bool frameDrawn_ = false;
};

// The manager of the running program; null when none exists.
TWindowManager* GetWindowManager();
// The framework's window types ("Window", "Bitmap", and the widgets as they come), by name.
const std::vector<std::pair<const char*, TWindowFactory>>& FrameworkWindowTypes();
void RegisterFrameworkWindowTypes(TWindowManager& manager);
