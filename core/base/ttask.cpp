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
  } while (result && catchUp_ && advanced && static_cast<uint32_t>(due_) < now);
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
  DeleteAll();
}

void TTaskList::AddTask(std::unique_ptr<TTask> task)
{
  if (task)
    tasks_.push_back(std::move(task));
}

bool TTaskList::Contains(const TTask* task) const
{
  return std::any_of(tasks_.begin(), tasks_.end(), [task](const auto& t) { return t.get() == task; });
}

bool TTaskList::IsPending(const TTask* task) const
{
  return std::find(pending_.begin(), pending_.end(), task) != pending_.end();
}

void TTaskList::DropPending(const TTask* task)
{
  pending_.erase(std::remove(pending_.begin(), pending_.end(), task), pending_.end());
}

std::unique_ptr<TTask> TTaskList::Unlink(const TTask* task)
{
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [task](const auto& t) { return t.get() == task; });
  if (it == tasks_.end())
    return nullptr;
  std::unique_ptr<TTask> owned = std::move(*it);
  tasks_.erase(it);
  return owned;
}

bool TTaskList::Remove(TTask* task)
{
  if (!task || !Contains(task))
    return false;
  if (running_) {
    if (!IsPending(task))
      pending_.push_back(task);
    return true;
  }
  // Unlinked before it is deleted, so its destructor sees a consistent list.
  Unlink(task).reset();
  return true;
}

std::unique_ptr<TTask> TTaskList::Take(TTask* task)
{
  if (running_ || !task)
    return nullptr;
  return Unlink(task);
}

void TTaskList::DeleteAll()
{
  if (running_) {
    for (const auto& t : tasks_)
      if (!IsPending(t.get()))
        pending_.push_back(t.get());
    return;
  }
  std::list<std::unique_ptr<TTask>> doomed;
  doomed.swap(tasks_);
  pending_.clear();
  while (!doomed.empty())
    doomed.pop_front();
}

void TTaskList::Run(int phase)
{
  if (running_)
    return;
  running_ = true;
  // The follower is taken before a task runs: only the running task is ever unlinked during the
  // pass, so the follower stays valid; tasks appended meanwhile are reached unless the follower
  // was already the end.
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    const auto next = std::next(it);
    TTask* task = it->get();
    if (!(!pending_.empty() && IsPending(task)) && task->Ready(phase) && !task->Run()) {
      std::unique_ptr<TTask> finished = std::move(*it);
      tasks_.erase(it);
      DropPending(task);
      finished.reset();
    }
    it = next;
  }
  running_ = false;

  std::vector<TTask*> pending;
  pending.swap(pending_);
  std::vector<std::unique_ptr<TTask>> doomed;
  for (TTask* task : pending)
    if (auto owned = Unlink(task))
      doomed.push_back(std::move(owned));
  doomed.clear();
}
