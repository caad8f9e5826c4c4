// Units of repeated work (plain and scheduled tasks) and the owning list that runs them.
#include "core/base/ttask.h"

#include <algorithm>

#include "core/base/tclock.h"
#include "core/base/tplatform.h"

namespace {

// Past this lateness a task drops its missed ticks instead of replaying them.
constexpr int32_t kResyncLateness = 1000;

int32_t Since(uint32_t now, int32_t due)
{
  return static_cast<int32_t>(now - static_cast<uint32_t>(due));
}

} // namespace

bool TTask::Ready(int)
{
  return true;
}

TAnimTask::TAnimTask(TClock* clock) : clock_(clock)
{
  due_ = static_cast<int32_t>(GetTime());
}

uint32_t TAnimTask::GetTime() const
{
  return clock_ ? clock_->GetTime() : TPlatform::GetTimer();
}

bool TAnimTask::Ready(int phase)
{
  if (phase == 1)
    return ready_;
  return due_ != kNotScheduled && Since(GetTime(), due_) >= 0;
}

bool TAnimTask::Run()
{
  const uint32_t now = GetTime();
  if (Since(now, due_) > kResyncLateness)
    due_ = static_cast<int32_t>(GetTime());
  bool result;
  bool advanced;
  do {
    const int32_t before = due_;
    due_ = static_cast<int32_t>((fromNow_ ? now : static_cast<uint32_t>(due_)) + static_cast<uint32_t>(interval_));
    result = Tick();
    // A round that leaves the due time where it was (no interval, and Tick did not reschedule)
    // would replay forever.
    advanced = Since(static_cast<uint32_t>(due_), before) > 0;
  } while (result && catchUp_ && advanced && Since(now, due_) > 0);
  return result;
}

void TAnimTask::Schedule(int32_t delay, bool repeat, bool fromNow, bool catchUp)
{
  fromNow_ = fromNow;
  catchUp_ = catchUp;
  const uint32_t base = (fromNow || due_ == kNotScheduled) ? GetTime() : static_cast<uint32_t>(due_);
  due_ = static_cast<int32_t>(base + static_cast<uint32_t>(delay));
  interval_ = repeat ? delay : 0;
}

uint32_t TAnimTask::DueIn() const
{
  if (due_ == kNotScheduled)
    return kNeverDue;
  const int32_t since = Since(GetTime(), due_);
  if (since >= 0)
    return 0;
  // A paused clock reaches no later time (a task already due on one is still ready at once).
  return clock_ && clock_->IsPaused() ? kNeverDue : static_cast<uint32_t>(-since);
}

int32_t TAnimTask::TimeSinceDue() const
{
  if (due_ == kNotScheduled)
    return -1;
  return Since(GetTime(), due_);
}

void TAnimTask::Cancel()
{
  due_ = kNotScheduled;
  ready_ = false;
}

void TAnimTask::SetClock(TClock* clock)
{
  if (due_ == kNotScheduled) {
    clock_ = clock;
    return;
  }
  const int32_t since = Since(GetTime(), due_);
  clock_ = clock;
  due_ = static_cast<int32_t>(GetTime() - static_cast<uint32_t>(since));
}

TTaskList::~TTaskList()
{
  if (body_->running) {
    // Destroyed from inside one of its own tasks: the pass on the stack finishes the job.
    body_->orphaned = true;
    return;
  }
  body_->DeleteAll();
}

void TTaskList::AddTask(std::unique_ptr<TTask> task)
{
  if (task && !body_->orphaned)
    body_->tasks.push_back(std::move(task));
}

bool TTaskList::TBody::Contains(const TTask* task) const
{
  return std::any_of(tasks.begin(), tasks.end(), [task](const auto& t) { return t.get() == task; });
}

bool TTaskList::Contains(const TTask* task) const
{
  return body_->Contains(task);
}

bool TTaskList::TBody::IsPending(const TTask* task) const
{
  return std::find(pending.begin(), pending.end(), task) != pending.end();
}

void TTaskList::TBody::DropPending(const TTask* task)
{
  pending.erase(std::remove(pending.begin(), pending.end(), task), pending.end());
}

std::unique_ptr<TTask> TTaskList::TBody::Unlink(const TTask* task)
{
  auto it = std::find_if(tasks.begin(), tasks.end(), [task](const auto& t) { return t.get() == task; });
  if (it == tasks.end())
    return nullptr;
  std::unique_ptr<TTask> owned = std::move(*it);
  tasks.erase(it);
  return owned;
}

bool TTaskList::Remove(TTask* task)
{
  TBody& b = *body_;
  if (!task || !b.Contains(task))
    return false;
  if (b.running) {
    if (!b.IsPending(task))
      b.pending.push_back(task);
    return true;
  }
  // Unlinked before it is deleted, so its destructor sees a consistent list.
  b.Unlink(task).reset();
  return true;
}

std::unique_ptr<TTask> TTaskList::Take(TTask* task)
{
  if (body_->running || !task)
    return nullptr;
  return body_->Unlink(task);
}

uint32_t TTaskList::DueIn(uint32_t gather) const
{
  const TBody& b = *body_;
  auto counts = [&b](const std::unique_ptr<TTask>& t) { return b.pending.empty() || !b.IsPending(t.get()); };
  uint32_t soonest = TTask::kNeverDue;
  for (const auto& t : b.tasks) {
    if (!counts(t))
      continue;
    soonest = std::min(soonest, t->DueIn());
    if (soonest == 0)
      return 0;
  }
  if (gather == 0 || soonest == TTask::kNeverDue)
    return soonest;
  uint32_t last = soonest;
  for (const auto& t : b.tasks)
    if (counts(t)) {
      const uint32_t due = t->DueIn();
      if (due != TTask::kNeverDue && due - soonest <= gather)
        last = std::max(last, due);
    }
  return last;
}

uint32_t TTaskList::DueInGathered(uint32_t frameIn) const
{
  const uint32_t due = DueIn(kLoopGather);
  // A screen whose effects step on timers of their own then wakes once a frame instead of once a
  // step. A task due already is not held: a tick runs a task once, and one that fell a step behind
  // (a 15 ms step under 16.7 ms frames) would fall further behind at every frame.
  return due > 0 && due < frameIn ? frameIn : due;
}

void TTaskList::TBody::DeleteAll()
{
  if (running) {
    for (const auto& t : tasks)
      if (!IsPending(t.get()))
        pending.push_back(t.get());
    return;
  }
  // Tasks deleted here may still remove others from this list: each goes only after it is unlinked.
  std::list<std::unique_ptr<TTask>> doomed;
  doomed.swap(tasks);
  pending.clear();
  while (!doomed.empty())
    doomed.pop_front();
}

void TTaskList::DeleteAll()
{
  body_->DeleteAll();
}

void TTaskList::Run(int phase)
{
  // The pass holds its own reference: a task may destroy this list object while it runs.
  std::shared_ptr<TBody> body = body_;
  RunBody(body, phase);
}

void TTaskList::RunBody(const std::shared_ptr<TBody>& body, int phase)
{
  TBody& b = *body;
  if (b.running)
    return;
  b.running = true;
  // The follower is taken before a task runs: only the running task is ever unlinked during the
  // pass, so the follower stays valid; tasks appended meanwhile are reached unless the follower
  // was already the end.
  for (auto it = b.tasks.begin(); it != b.tasks.end() && !b.orphaned;) {
    const auto next = std::next(it);
    TTask* task = it->get();
    if (!(!b.pending.empty() && b.IsPending(task)) && task->Ready(phase) && !task->Run()) {
      std::unique_ptr<TTask> finished = std::move(*it);
      b.tasks.erase(it);
      b.DropPending(task);
      finished.reset();
    }
    it = next;
  }
  b.running = false;

  if (b.orphaned) {
    b.DeleteAll();
    return;
  }
  std::vector<TTask*> pending;
  pending.swap(b.pending);
  std::vector<std::unique_ptr<TTask>> doomed;
  for (TTask* task : pending)
    if (auto owned = b.Unlink(task))
      doomed.push_back(std::move(owned));
  // In the order they were removed: an owner may remove a coroutine before the state it runs on.
  for (auto& task : doomed)
    task.reset();
}
