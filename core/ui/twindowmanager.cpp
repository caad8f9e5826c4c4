// TWindowManager: owner of the window tree; modal stack, focus, mouse capture, messages, deferred deletion, frames.
#include "core/ui/twindowmanager.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/base/ttask.h"
#include "core/render/trenderer.h"
#include "core/ui/tmessage.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowscript.h"
#include "platform/os/ptime.h"

namespace {

TWindowManager* gWindowManager = nullptr;

// The application task list's entry for the window script, which the manager owns: the list
// deletes this reference, never the script.
class TScriptTaskRef : public TTask {
 public:
  explicit TScriptTaskRef(TScript* script) : script_(script) {}
  bool Ready(int phase) override { return script_->Ready(phase); }
  bool Run() override { return script_->Run(); }
  uint32_t DueIn() const override { return script_->DueIn(); }

 private:
  TScript* script_;
};

int ScriptSetTopModalOnly(lua_State* L)
{
  if (TWindowManager* wm = GetWindowManager()) {
    // The first argument read as a boolean: nil false, numbers non-zero.
    bool on = lua_type(L, 1) == LUA_TNUMBER ? lua_tonumber(L, 1) != 0 : lua_toboolean(L, 1) != 0;
    wm->SetTopModalOnly(on);
  }
  return 0;
}

} // namespace

TWindowManager* GetWindowManager()
{
  if (TPlatform* platform = TPlatform::GetInstance())
    if (TWindowManager* wm = platform->GetWindowManager()) return wm;
  return gWindowManager;
}

TWindowManager::TWindowManager()
{
  gWindowManager = this;
  RegisterFrameworkWindowTypes(*this);
}

TWindowManager::~TWindowManager()
{
  destroying_ = true;
  while (!modals_.empty()) PopModal();
  DeleteQueuedWindows();
  // Messages and windows may hold script values: both go before the script's state.
  messages_.clear();
  if (scriptTask_) TPlatform::RemoveTask(scriptTask_);
  scriptTask_ = nullptr;
  script_.reset();
  if (gWindowManager == this) gWindowManager = nullptr;
}

// Without a hook the platform object answers, and without one either the defaults hold.
bool TWindowManager::HostIsActive() const
{
  if (host_.isActive) return host_.isActive();
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->IsActive() : true;
}
bool TWindowManager::HostIsPresentReady() const
{
  if (host_.isPresentReady) return host_.isPresentReady();
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->IsPresentReady() : true;
}
uint32_t TWindowManager::HostPresentReadyIn() const
{
  if (host_.presentReadyIn) return host_.presentReadyIn();
  // A hook that tells only whether says nothing of when.
  if (host_.isPresentReady) return TPlatform::kPresentUnknown;
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->PresentReadyIn() : TPlatform::kPresentUnknown;
}
bool TWindowManager::HostIsDisplayReady() const { return host_.isDisplayReady ? host_.isDisplayReady() : true; }
bool TWindowManager::HostFastFrames() const { return host_.fastFrames ? host_.fastFrames() : false; }
int TWindowManager::HostMouseMode() const
{
  if (host_.mouseMode) return host_.mouseMode();
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetMouseMode() : 0;
}
void TWindowManager::HostQuit(int code) const
{
  if (host_.quit) {
    host_.quit(code);
  } else if (TPlatform* platform = TPlatform::GetInstance()) {
    platform->Quit(code);
  }
}
TPoint TWindowManager::HostDisplaySize() const
{
  if (host_.displaySize) return host_.displaySize();
  if (TPlatform* platform = TPlatform::GetInstance()) {
    int w = 0, h = 0;
    bool fullScreen = false;
    platform->GetDisplayMode(&w, &h, &fullScreen);
    return TPoint(w, h);
  }
  TRect v = TRenderer::Get()->GetViewport();
  return TPoint(v.right - v.left, v.bottom - v.top);
}

void TWindowManager::HandleEvent(const TPlatformEvent& event)
{
  if (event.kind == TPlatformEvent::kNothing) return;
  // A close request wakes the screen script as a due tick would (its wait returns nothing).
  if (event.kind == TPlatformEvent::kCloseRequested && script_) script_->Tick();
  DeleteQueuedWindows();
  if (modals_.empty()) return;
  TModalWindow* top = modals_.front();
  if (!top) {
    HostQuit(0);
    return;
  }
  switch (event.kind) {
    case TPlatformEvent::kTick: {
      const auto start = std::chrono::steady_clock::now();
      const uint32_t startedAt = TPlatform::GetTimer();
      const double cpuStart = plat::ThreadCpuMs();
      frameDrawn_ = false;
      top->RunTasks(0);
      DispatchMessages();
      UpdateFrame();
      DispatchMessages();
      if (frameDrawn_) {
        constexpr size_t kKeep = 4096;
        const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
        const TFrameRecord record{startedAt, TPlatform::GetTimer(), ms,
                                  static_cast<float>(plat::ThreadCpuMs() - cpuStart)};
        if (frameRecords_.size() < kKeep)
          frameRecords_.push_back(record);
        else
          frameRecords_[nextFrameRecord_] = record;
        nextFrameRecord_ = (nextFrameRecord_ + 1) % kKeep;
      }
      break;
    }
    case TPlatformEvent::kRepaint:
      Invalidate();
      DispatchMessages();
      UpdateFrame();
      DispatchMessages();
      break;
    case TPlatformEvent::kLeftDown:
    case TPlatformEvent::kOtherButton:
    case TPlatformEvent::kLeftUp:
    case TPlatformEvent::kMouseMove:
    case TPlatformEvent::kMouseHover:
      RouteMouse(event);
      break;
    case TPlatformEvent::kMouseLeave: {
      if (!listeners_.empty()) {
        listenersChanged_ = false;
        auto it = listeners_.begin();
        while (it != listeners_.end()) {
          TWindow* listener = *it;
          ++it;
          TWindow* next = it != listeners_.end() ? *it : nullptr;
          listener->OnMouseLeave();
          if (GetTopModal() != top) break;
          if (listenersChanged_) {
            listenersChanged_ = false;
            it = std::find(listeners_.begin(), listeners_.end(), next);
            if (!next) break;
          }
        }
      }
      DispatchMessages();
      break;
    }
    case TPlatformEvent::kKeyDown:
    case TPlatformEvent::kKeyUp:
    case TPlatformEvent::kChar:
    case TPlatformEvent::kUnicodeChar: {
      // A hot key swallows the character of its own key press only: the next key press ends
      // the swallowing, so a key that makes no character cannot eat the next typed one.
      if (event.kind == TPlatformEvent::kKeyDown) swallowChar_ = false;
      TWindow* target = focus_ ? focus_ : top;
      target->DispatchEvent(event);
      DispatchMessages();
      break;
    }
    case TPlatformEvent::kActivation:
      break;
    default:
      DispatchMessages();
      if (TModalWindow* now = GetTopModal()) now->DispatchEvent(event);
      break;
  }
}

void TWindowManager::RouteMouse(const TPlatformEvent& event)
{
  const TPoint screen(event.x, event.y);
  const int mouseMode = HostMouseMode();
  if (!listeners_.empty()) {
    listenersChanged_ = false;
    TModalWindow* top = GetTopModal();
    auto it = listeners_.begin();
    while (it != listeners_.end()) {
      TWindow* listener = *it;
      ++it;
      TWindow* next = it != listeners_.end() ? *it : nullptr;
      bool served = false;
      if (!listener->GetScreenRect().Contains(screen) && mouseMode == 0) {
        listener->OnMouseLeave();
        if (!IsMouseListener(listener)) {
          if (GetTopModal() != top) break;
          served = true; // nothing more for it
        }
      }
      if (!served) {
        TPlatformEvent copy = event;
        if (!(event.kind == TPlatformEvent::kMouseMove && mouseMode != 0)) {
          TPoint local = listener->ScreenToLocal(screen);
          copy.x = local.x;
          copy.y = local.y;
        }
        listener->DispatchEvent(copy);
      }
      if (GetTopModal() != top) break;
      if (listenersChanged_) {
        listenersChanged_ = false;
        if (!next) break;
        it = std::find(listeners_.begin(), listeners_.end(), next);
      }
    }
    // A move that took the pointer off every listener is also where the pointer now stands:
    // the window under it hears of it at once, so that one step from a button onto the scene
    // (or onto the next button) shows the hover there without waiting for another move.
    // Clicks keep to the listeners alone.
    const bool handOver = event.kind == TPlatformEvent::kMouseMove && mouseMode == 0 && listeners_.empty() &&
                          GetTopModal() == top;
    DispatchMessages();
    if (!handOver) return;
  }
  if (event.kind == TPlatformEvent::kMouseMove && mouseMode != 0) return;
  TModalWindow* top = GetTopModal();
  TWindow* target = top->FindChildAt(top->ScreenToLocal(screen), -1);
  if (!target) target = top;
  TPlatformEvent copy = event;
  TPoint local = target->ScreenToLocal(screen);
  copy.x = local.x;
  copy.y = local.y;
  bool handled = target->DispatchEvent(copy);
  if (!handled && event.kind == TPlatformEvent::kLeftUp && IsEnabled("overlaymouse"))
    PostMessage(std::make_unique<TMessage>(kPressAnyKey, "mouse:up"));
  DispatchMessages();
}

void TWindowManager::UpdateFrame()
{
  poppedDuringDraw_ = false;
  if (drawingSuspended_ || !redrawNeeded_) return;
  if (!HostIsPresentReady()) return;
  const uint32_t interval = (HostIsActive() || HostFastFrames()) ? kActiveInterval : kInactiveInterval;
  const uint32_t now = TPlatform::GetTimer();
  if (now < lastFrameTime_ + interval) return;
  lastFrameTime_ = now;
  if (!modals_.empty() && modals_.back() && TWindow::AnyRedrawMark()) {
    TWindowClearFlags clear(~static_cast<uint32_t>(kWindowRedrawMark), true);
    clear.Visit(modals_.back());
  }
  if (!GetTopModal()) return;
  if (HostIsPresentReady()) {
    TPlatform::GetTaskList().Run(1);
    if (TModalWindow* top = GetTopModal()) top->RunTasks(1);
  }
  // A task that popped the layer about to be drawn leaves nothing to present this time; the
  // pop asked for a redraw, so the next frame shows the new stack.
  if (poppedDuringDraw_ || !GetTopModal()) return;
  TRenderer* renderer = TRenderer::Get();
  if (!renderer->BeginDraw(false)) return;
  redrawNeeded_ = false;
  Draw(0);
  if (frameOverlay_) frameOverlay_();
  renderer->EndDraw(true);
  frameDrawn_ = true;
}

uint32_t TWindowManager::FrameIn() const
{
  // The interval after the last frame, once the display can take the next one.
  const uint32_t interval = (HostIsActive() || HostFastFrames()) ? kActiveInterval : kInactiveInterval;
  const uint32_t since = TPlatform::GetTimer() - lastFrameTime_;
  uint32_t in = since >= interval ? 0 : interval - since;
  if ((in > 0 || redrawNeeded_) && !HostIsPresentReady()) {
    // The loop sleeps until the display takes the frame, not in short polls that find it still busy.
    const uint32_t ready = HostPresentReadyIn();
    in = std::max(in, ready == TPlatform::kPresentUnknown ? kPresentPoll : std::max<uint32_t>(ready, 1));
  }
  return in;
}

uint32_t TWindowManager::FrameGatherIn() const
{
  if (modals_.empty() || !modals_.front() || drawingSuspended_) return 0;
  return Gathered(FrameIn());
}

uint32_t TWindowManager::NextDueIn() const
{
  if (modals_.empty()) return TTask::kNeverDue;
  TModalWindow* top = modals_.front();
  // No top ends the program at the next event; a movie runs on the tick.
  if (!top || drawingSuspended_) return 0;
  const uint32_t frameIn = FrameIn();
  const uint32_t due = redrawNeeded_ ? frameIn : TTask::kNeverDue;
  if (due == 0) return 0;
  // Messages posted outside a tick are dispatched by the next one.
  if (!messages_.empty()) return 0;
  TTaskList* tasks = top->GetTaskList();
  if (!tasks) return due;
  return std::min(due, tasks->DueInGathered(Gathered(frameIn)));
}

namespace {

void SummariseFrames(std::vector<float>& costs, std::vector<float>& cpu, TWindowManager::TFrameStats* stats)
{
  if (costs.empty()) return;
  std::sort(costs.begin(), costs.end());
  std::sort(cpu.begin(), cpu.end());
  const size_t p99 = std::min(costs.size() - 1, static_cast<size_t>(costs.size() * 0.99));
  stats->frames = static_cast<int>(costs.size());
  stats->medianMs = costs[costs.size() / 2];
  stats->p99Ms = costs[p99];
  stats->cpuMedianMs = cpu[cpu.size() / 2];
  stats->cpuP99Ms = cpu[p99];
}

} // namespace

TWindowManager::TFrameStats TWindowManager::GetFrameStats(uint32_t spanMs) const
{
  TFrameStats stats;
  const uint32_t now = TPlatform::GetTimer();
  std::vector<float> costs, cpu;
  int64_t oldest = INT64_MIN, newest = INT64_MAX;  // ages of their beginnings in milliseconds
  for (const TFrameRecord& r : frameRecords_) {
    if (now - r.end > spanMs) continue;
    const int64_t age = static_cast<int32_t>(now - r.start);  // wraps like the clock
    oldest = std::max(oldest, age);
    newest = std::min(newest, age);
    costs.push_back(r.ms);
    cpu.push_back(r.cpuMs);
  }
  SummariseFrames(costs, cpu, &stats);
  if (oldest > newest) stats.perSecond = double(costs.size() - 1) * 1000.0 / double(oldest - newest);
  return stats;
}

TWindowManager::TFrameStats TWindowManager::GetFrameStats(const std::vector<TFrameSpan>& spans) const
{
  TFrameStats stats;
  std::vector<float> costs, cpu;
  uint64_t length = 0;
  for (const TFrameSpan& s : spans) length += s.to - s.from;
  // Of each span, when its first and last frame began (from the span's beginning; a frame that ended
  // in it may have begun before it) and how many fell in it.
  struct SInSpan {
    int64_t first = INT64_MAX, last = INT64_MIN;
    uint32_t frames = 0;
  };
  std::vector<SInSpan> in(spans.size());
  for (const TFrameRecord& r : frameRecords_)
    for (size_t i = 0; i < spans.size(); ++i) {
      const TFrameSpan& s = spans[i];
      if (r.end - s.from > s.to - s.from) continue;  // wraps like the clock
      costs.push_back(r.ms);
      cpu.push_back(r.cpuMs);
      const int64_t began = static_cast<int32_t>(r.start - s.from);
      in[i].first = std::min(in[i].first, began);
      in[i].last = std::max(in[i].last, began);
      ++in[i].frames;
      break;
    }
  SummariseFrames(costs, cpu, &stats);
  // The rate is the frames' own, from the time between the first and the last of each span: a span a
  // few frames long would otherwise gain or lose a whole frame by where its ends fall between two.
  int64_t between = 0;
  uint64_t intervals = 0;
  for (const SInSpan& s : in)
    if (s.frames >= 2) {
      between += s.last - s.first;
      intervals += s.frames - 1;
    }
  if (between > 0)
    stats.perSecond = double(intervals) * 1000.0 / double(between);
  else if (length)
    stats.perSecond = double(costs.size()) * 1000.0 / double(length);
  return stats;
}

void TWindowManager::Draw(int /*kind*/)
{
  if (poppedDuringDraw_ || modals_.empty() || !HostIsDisplayReady()) return;
  if (topModalOnly_) {
    modals_.front()->DrawTree();
    return;
  }
  auto start = std::prev(modals_.end());
  const TWindow* root = modals_.back();
  for (auto it = modals_.begin(); it != modals_.end(); ++it) {
    TModalWindow* m = *it;
    if ((m->GetFlags() & kWindowCovers) && m->GetWidth() == root->GetWidth() && m->GetHeight() == root->GetHeight()) {
      start = it;
      break;
    }
  }
  std::vector<TModalWindow*> order;
  for (auto it = start;; --it) {
    order.push_back(*it);
    if (it == modals_.begin()) break;
  }
  for (TModalWindow* m : order) {
    if (!HostIsDisplayReady() || poppedDuringDraw_) return;
    m->DrawTree();
  }
}

void TWindowManager::SetRoot(std::unique_ptr<TScreen> screen)
{
  if (!screen) return;
  if (root_) {
    DebugLog("TWindowManager: the root screen is already set");
    return;
  }
  root_ = screen.get();
  ownedRoot_ = std::move(screen);
  PushModalLayer(root_);
  TRect v = TRenderer::Get()->GetViewport();
  root_->SetSize(v.right - v.left, v.bottom - v.top);
  root_->OnActivate();
}

namespace {

// Each window of the tree tells its layer again whether it covers it.
class TReportCovering : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override
  {
    window->SetFlags(window->GetFlags());
    window->VisitChildren(*this);
    return true;
  }
};

}  // namespace

void TWindowManager::SetShownSize(int width, int height)
{
  const TPoint size(std::max(0, width), std::max(0, height));
  if (size.x == shownSize_.x && size.y == shownSize_.y) return;
  shownSize_ = size;
  if (modals_.empty() || !modals_.back()) return;
  TReportCovering report;
  report.Visit(modals_.back());
  Invalidate();
}

TModalWindow* TWindowManager::GetTopModal() const
{
  return modals_.empty() ? nullptr : modals_.front();
}

bool TWindowManager::IsOnModalStack(const TWindow* window) const
{
  return std::find(modals_.begin(), modals_.end(), window) != modals_.end();
}

TModalWindow* TWindowManager::PushModal(std::unique_ptr<TModalWindow> modal)
{
  if (!modal) return nullptr;
  TModalWindow* m = modal.get();
  if (modals_.empty()) {
    // A layer with nothing below it is held here until it is popped.
    parentless_.push_back(std::move(modal));
  } else {
    // The previous top owns it once attached; one that cannot be attached goes now.
    if (!modals_.front()->AddChild(m, false)) {
      DebugLog("Window manager: layer '%s' cannot go above '%s'; not pushed", m->GetName().CStr(),
               modals_.front()->GetName().CStr());
      return nullptr;
    }
    (void)modal.release();
  }
  PushModalLayer(m);
  return m;
}

void TWindowManager::PushModalLayer(TModalWindow* m)
{
  MouseLeaveListeners();
  TModalWindow* previous = GetTopModal();
  modals_.push_front(m);
  if (previous) {
    previous->AddChild(m, false);
    previous->GetClock().Pause();
  }
  SetFocus(m);
  if (script_) script_->ResetBuildStack(m);
  m->OnActivate();
  if (m->GetWidth() == 0 && m->GetParent()) m->SetSize(m->GetParent()->GetWidth(), m->GetParent()->GetHeight());
  Invalidate();
}

void TWindowManager::MouseLeaveListeners()
{
  if (listeners_.empty()) return;
  std::list<TWindow*> former;
  former.swap(listeners_);
  listenersChanged_ = true;
  for (TWindow* w : former) w->OnMouseLeave();
}

void TWindowManager::PopModal()
{
  if (modals_.empty()) return;
  TModalWindow* m = modals_.front();
  // Without its root screen the program has nothing left to show or to quit from; the root goes
  // only with the manager.
  if (m == root_ && !destroying_) {
    DebugLog("Window manager: the root screen cannot be popped; it stays");
    return;
  }
  if (m->GetParent()) m->GetParent()->RemoveChild(m);
  modals_.pop_front();
  // Ownership moves to the deletion queue.
  if (m == root_) {
    (void)ownedRoot_.release();
    root_ = nullptr;
  }
  for (auto it = parentless_.begin(); it != parentless_.end(); ++it) {
    if (it->get() == m) {
      (void)it->release();
      parentless_.erase(it);
      break;
    }
  }
  QueueDelete(m);
  m->DeleteAllTasks();
  if (!modals_.empty()) {
    TModalWindow* top = modals_.front();
    if (script_) script_->ResetBuildStack(top);
    SetFocus(top);
  } else if (script_) {
    script_->ResetBuildStack(nullptr);
  }
  TModalPoppedSpider popped;
  m->VisitChildren(popped);
  Invalidate();
  poppedDuringDraw_ = true;
}

void TWindowManager::PopModalsTo(const TString& text)
{
  TModalWindow* found = nullptr;
  for (TModalWindow* m : modals_) {
    if (m->GetName() == text || m->GetIdString() == text) {
      found = m;
      break;
    }
  }
  if (found == root_ && found) {
    DebugLog("Window manager: the root screen cannot be closed; the layers above it close");
    while (!modals_.empty() && modals_.front() != root_) PopModal();
  } else if (found) {
    while (!modals_.empty()) {
      TModalWindow* popped = modals_.front();
      PopModal();
      if (popped == found) break;
    }
  }
  if (TModalWindow* top = GetTopModal()) top->GetClock().Resume();
}

void TWindowManager::SetFocus(TWindow* window)
{
  TWindow* previous = focus_;
  focus_ = window;
  if (window) window->OnSetFocus(previous);
}

void TWindowManager::AddMouseListener(TWindow* window)
{
  if (!window || IsMouseListener(window)) return;
  listeners_.push_front(window);
}

void TWindowManager::RemoveMouseListener(TWindow* window)
{
  auto it = std::find(listeners_.begin(), listeners_.end(), window);
  if (it == listeners_.end()) return;
  listeners_.erase(it);
  listenersChanged_ = true;
}

bool TWindowManager::IsMouseListener(const TWindow* window) const
{
  return std::find(listeners_.begin(), listeners_.end(), window) != listeners_.end();
}

void TWindowManager::QueueDelete(TWindow* window)
{
  if (!window || IsQueuedForDeletion(window)) return;
  deletions_.push_back(window);
  for (auto& message : messages_)
    if (message->GetTarget() && window->Contains(message->GetTarget())) message->SetTarget(nullptr);
  RemoveMouseListener(window);
}

bool TWindowManager::IsQueuedForDeletion(const TWindow* window) const
{
  return std::find(deletions_.begin(), deletions_.end(), window) != deletions_.end();
}

void TWindowManager::DeleteQueuedWindows()
{
  if (deletions_.empty()) return;
  while (!deletions_.empty()) {
    TWindow* w = deletions_.front();
    deletions_.pop_front();
    delete w;
  }
  Invalidate();
}

void TWindowManager::WindowDestroyed(TWindow* window)
{
  if (focus_ == window) focus_ = nullptr;
  RemoveMouseListener(window);
  for (TModalWindow* m : modals_)
    if (m != window && m->GetFocusChild() == window) m->SetFocusChild(nullptr);
  // A window that goes some other way leaves no reference behind.
  deletions_.remove(window);
  modals_.remove_if([window](TModalWindow* m) { return static_cast<TWindow*>(m) == window; });
  for (auto& message : messages_)
    if (message->GetTarget() == window) message->SetTarget(nullptr);
  if (root_ == window) {
    (void)ownedRoot_.release();
    root_ = nullptr;
  }
  if (script_) script_->WindowDestroyed(window);
}

void TWindowManager::PostMessage(std::unique_ptr<TMessage> message)
{
  if (message) messages_.push_back(std::move(message));
}

void TWindowManager::DispatchMessages()
{
  while (!messages_.empty()) {
    std::unique_ptr<TMessage> message = std::move(messages_.front());
    messages_.pop_front();
    DispatchMessage(std::move(message));
  }
}

void TWindowManager::DispatchMessage(std::unique_ptr<TMessage> message)
{
  if (!message) return;
  if (message->GetKind() == kQuitNow) {
    message.reset();
    HostQuit(0);
    return;
  }
  if (!message->IsTargetAlive()) {
    DebugLog("Window manager: message '%s' (kind %d) names a window that no longer exists; dropped",
             message->GetName().CStr(), message->GetKind());
    return;
  }
  if (TWindow* target = message->GetTarget()) {
    target->SendMessage(std::move(message));
    return;
  }
  TWindow* receiver = focus_ ? focus_ : GetTopModal();
  if (receiver) receiver->SendMessage(std::move(message));
}

void TWindowManager::AttachScript(std::unique_ptr<TWindowScript> script)
{
  if (!script) return;
  if (scriptTask_) TPlatform::RemoveTask(scriptTask_);
  scriptTask_ = nullptr;
  script_ = std::move(script);
  for (const auto& [name, factory] : types_) script_->RegisterWindowType(name, factory);
  if (TModalWindow* top = GetTopModal()) script_->PushBuildWindow(top);
  lua_State* L = script_->GetState();
  lua_register(L, "SetTopModalOnly", ScriptSetTopModalOnly);
  scriptTask_ = TPlatform::AddTask(std::make_unique<TScriptTaskRef>(script_.get()));
}

uint8_t TWindowManager::ExchangeScriptFlag(uint8_t value)
{
  if (!script_) {
    uint8_t old = labelLookup_;
    labelLookup_ = value;
    return old;
  }
  uint8_t old = script_->GetLabelLookup();
  script_->SetLabelLookup(value);
  return old;
}

void TWindowManager::RegisterWindowType(const TString& name, TWindowFactory factory)
{
  if (!factory || !name.Length()) return;
  types_[name] = factory;
  if (script_) script_->RegisterWindowType(name, factory);
}

TWindowFactory TWindowManager::FindWindowType(const TString& name) const
{
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second;
}

std::unique_ptr<TWindow> TWindowManager::CreateWindowOfType(const TString& name) const
{
  TWindowFactory factory = FindWindowType(name);
  return factory ? factory() : nullptr;
}
