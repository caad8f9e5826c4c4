// Tests of scheduled tasks on a fake clock and of the owning task list's behaviour during a pass.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/tclock.h"
#include "core/base/tplatform.h"
#include "core/base/ttask.h"
#include "faketimer.h"

namespace {

// What happened to the probes of one test, in order: "run:a", "tick:a", "delete:a".
using Journal = std::vector<std::string>;

class ProbeTask : public TTask {
 public:
  ProbeTask(Journal& journal, std::string name, std::function<bool()> body = nullptr)
      : journal_(journal), name_(std::move(name)), body_(std::move(body))
  {
  }
  ~ProbeTask() override { journal_.push_back("delete:" + name_); }
  bool Run() override
  {
    journal_.push_back("run:" + name_);
    return body_ ? body_() : true;
  }

 private:
  Journal& journal_;
  std::string name_;
  std::function<bool()> body_;
};

class ProbeAnim : public TAnimTask {
 public:
  explicit ProbeAnim(TClock* clock = nullptr) : TAnimTask(clock) {}
  bool Tick() override
  {
    dues.push_back(GetDue());
    return onTick ? onTick(*this) : true;
  }
  std::vector<int32_t> dues;  // the due time seen by each tick
  std::function<bool(ProbeAnim&)> onTick;
};

int Count(const Journal& journal, const std::string& entry)
{
  int n = 0;
  for (const auto& e : journal)
    n += e == entry;
  return n;
}

} // namespace

TEST(AnimTaskTest, NewTaskIsDueAtOnceInPhaseZeroOnly)
{
  TFakeTimer timer(5000);
  ProbeAnim task;
  EXPECT_EQ(task.GetDue(), 5000);
  EXPECT_TRUE(task.Ready(0));
  EXPECT_FALSE(task.Ready(1));
  task.SetReady(true);
  EXPECT_TRUE(task.Ready(1));
  task.Cancel();
  EXPECT_FALSE(task.Ready(0));
  EXPECT_FALSE(task.Ready(1));
  EXPECT_EQ(task.TimeSinceDue(), -1);
}

TEST(AnimTaskTest, ScheduleCountsFromNowOrFromTheDueTime)
{
  TFakeTimer timer(5000);
  ProbeAnim task;
  task.Cancel();
  timer.Advance(20);
  task.Schedule(100, true, false, true);  // unscheduled: from now
  EXPECT_EQ(task.GetDue(), 5120);
  EXPECT_EQ(task.GetInterval(), 100);
  task.Schedule(100, true, false, true);  // scheduled: from the due time
  EXPECT_EQ(task.GetDue(), 5220);
  task.Schedule(30, false, true, false);  // from now, not repeating
  EXPECT_EQ(task.GetDue(), 5050);
  EXPECT_EQ(task.GetInterval(), 0);
  EXPECT_FALSE(task.Ready(0));
  timer.Advance(30);
  EXPECT_TRUE(task.Ready(0));
  EXPECT_EQ(task.TimeSinceDue(), 0);
}

TEST(AnimTaskTest, LateTicksCatchUpOrResynchronise)
{
  struct Case {
    const char* what;
    uint32_t late;
    bool fromNow;
    bool catchUp;
    std::vector<int32_t> dues;  // relative to the old due time, or to now after a resync
    bool resynced;
  };
  const Case cases[] = {
      {"350 late, catch-up", 350, false, true, {100, 200, 300, 400}, false},
      {"350 late, no catch-up", 350, false, false, {100}, false},
      {"on time", 0, false, true, {100}, false},
      {"from now never catches up", 350, true, true, {450}, false},
      // The loop stops once the due time reaches now; the tick due exactly now waits for the next pass.
      {"1000 late is not resynchronised", 1000, false, true, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}, false},
      {"1001 late drops the missed ticks", 1001, false, true, {100}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeTimer timer(5000);
    ProbeAnim task;
    task.Schedule(0, false, true, false);
    task.Schedule(100, true, c.fromNow, c.catchUp);  // due 5100 either way
    const int32_t oldDue = task.GetDue();
    timer.Set(static_cast<uint32_t>(oldDue) + c.late);
    EXPECT_TRUE(task.Run());
    const int32_t origin = c.resynced ? static_cast<int32_t>(timer.Now()) : oldDue;
    std::vector<int32_t> relative;
    for (int32_t due : task.dues)
      relative.push_back(due - origin);
    EXPECT_EQ(relative, c.dues);
    // Phase is kept: the next due time is the last one a tick saw.
    EXPECT_EQ(task.GetDue(), task.dues.back());
  }
}

TEST(AnimTaskTest, CancelInsideTickEndsTheCatchUpAndKeepsTheTaskIdle)
{
  TFakeTimer timer(5000);
  TTaskList list;
  auto* task = list.Add(std::make_unique<ProbeAnim>());
  task->Schedule(100, true, false, true);
  task->onTick = [](ProbeAnim& self) {
    self.Cancel();
    return true;
  };
  timer.Advance(450);
  list.Run(0);
  EXPECT_EQ(task->dues.size(), 1u);
  EXPECT_TRUE(list.Contains(task));
  timer.Advance(5000);
  EXPECT_FALSE(task->Ready(0));
  list.Run(0);
  EXPECT_EQ(task->dues.size(), 1u);
  task->Schedule(10, true, true, false);
  timer.Advance(10);
  list.Run(0);
  EXPECT_EQ(task->dues.size(), 2u);
}

TEST(AnimTaskTest, CatchUpWithoutIntervalDoesNotSpin)
{
  TFakeTimer timer(5000);
  ProbeAnim still;
  still.Schedule(0, false, false, true);  // interval 0, catch-up, late
  timer.Advance(500);
  EXPECT_TRUE(still.Run());
  EXPECT_EQ(still.dues.size(), 1u);

  // A non-repeating task that reschedules itself from its due time still catches up.
  ProbeAnim stepper;
  stepper.Schedule(0, false, false, true);
  stepper.onTick = [](ProbeAnim& self) {
    self.Schedule(200, false, false, true);
    return true;
  };
  timer.Advance(500);
  EXPECT_TRUE(stepper.Run());
  EXPECT_EQ(stepper.dues.size(), 3u);  // 0, 200, 400 past the old due time
}

TEST(AnimTaskTest, SetClockKeepsTheTimeSinceDue)
{
  TFakeTimer timer(5000);
  TClock clock;
  clock.Resume();
  timer.Advance(40);

  ProbeAnim fresh;
  fresh.SetClock(&clock);
  EXPECT_EQ(fresh.GetDue(), 40);
  EXPECT_TRUE(fresh.Ready(0));

  ProbeAnim later;
  later.Schedule(60, true, true, false);  // 60 ms ahead on the platform timer
  later.SetClock(&clock);
  EXPECT_EQ(later.TimeSinceDue(), -60);
  EXPECT_EQ(later.GetDue(), 100);

  ProbeAnim idle;
  idle.Cancel();
  idle.SetClock(&clock);
  EXPECT_EQ(idle.GetDue(), TAnimTask::kNotScheduled);

  // A paused clock holds its tasks.
  clock.Pause();
  timer.Advance(1000);
  EXPECT_FALSE(later.Ready(0));
}

TEST(TaskListTest, TaskThatFinishesIsDeletedOnceEvenAfterDeleteAll)
{
  Journal journal;
  TTaskList list;
  list.Add(std::make_unique<ProbeTask>(journal, "a", [&list] {
    list.DeleteAll();
    return false;
  }));
  list.Add(std::make_unique<ProbeTask>(journal, "b"));
  list.Run(0);
  EXPECT_EQ(journal, (Journal{"run:a", "delete:a", "delete:b"}));
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(TaskListTest, RemoveDuringAPassSkipsAndDeletesWhenThePassEnds)
{
  Journal journal;
  TTaskList list;
  TTask* b = nullptr;
  list.Add(std::make_unique<ProbeTask>(journal, "a", [&] {
    EXPECT_TRUE(list.Remove(b));
    EXPECT_TRUE(list.Contains(b));  // still listed until the pass ends
    journal.push_back("removed:b");
    return true;
  }));
  b = list.Add(std::make_unique<ProbeTask>(journal, "b"));
  list.Add(std::make_unique<ProbeTask>(journal, "c"));
  list.Run(0);
  EXPECT_EQ(journal, (Journal{"run:a", "removed:b", "run:c", "delete:b"}));
  EXPECT_FALSE(list.Contains(b));
  EXPECT_EQ(list.GetCount(), 2u);
}

TEST(TaskListTest, TaskRemovingItselfAndFinishingIsDeletedOnce)
{
  Journal journal;
  TTaskList list;
  TTask* self = nullptr;
  self = list.Add(std::make_unique<ProbeTask>(journal, "a", [&] {
    list.Remove(self);
    return false;
  }));
  list.Run(0);
  EXPECT_EQ(Count(journal, "delete:a"), 1);
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(TaskListTest, RemoveOutsideAPassDeletesAtOnce)
{
  Journal journal;
  TTaskList list;
  TTask* a = list.Add(std::make_unique<ProbeTask>(journal, "a"));
  EXPECT_TRUE(list.Remove(a));
  EXPECT_EQ(journal, (Journal{"delete:a"}));
  EXPECT_FALSE(list.Remove(a));
  ProbeTask stranger(journal, "stranger");
  EXPECT_FALSE(list.Remove(&stranger));
}

TEST(TaskListTest, TakeHandsBackOwnershipOnlyOutsideAPass)
{
  Journal journal;
  TTaskList list;
  TTask* a = list.Add(std::make_unique<ProbeTask>(journal, "a", [&] {
    EXPECT_EQ(list.Take(a), nullptr);
    return true;
  }));
  list.Run(0);
  EXPECT_TRUE(list.Contains(a));
  std::unique_ptr<TTask> taken = list.Take(a);
  EXPECT_EQ(taken.get(), a);
  EXPECT_FALSE(list.Contains(a));
  EXPECT_EQ(Count(journal, "delete:a"), 0);
  taken.reset();
  EXPECT_EQ(Count(journal, "delete:a"), 1);
}

TEST(TaskListTest, DeleteAllInsideAPassStopsEveryListedTask)
{
  Journal journal;
  TTaskList list;
  list.Add(std::make_unique<ProbeTask>(journal, "a"));
  list.Add(std::make_unique<ProbeTask>(journal, "b", [&] {
    list.DeleteAll();
    list.Add(std::make_unique<ProbeTask>(journal, "late"));
    return true;
  }));
  list.Add(std::make_unique<ProbeTask>(journal, "c"));
  list.Run(0);
  // "late" was added after the clear, so it runs and survives; a, b and c do not run again.
  EXPECT_EQ(journal, (Journal{"run:a", "run:b", "run:late", "delete:a", "delete:b", "delete:c"}));
  EXPECT_EQ(list.GetCount(), 1u);
  list.Run(0);
  EXPECT_EQ(journal.back(), "run:late");
}

TEST(TaskListTest, TasksAddedDuringAPassRunInItUnlessAddedByTheLastTask)
{
  Journal journal;
  TTaskList list;
  bool added = false;
  list.Add(std::make_unique<ProbeTask>(journal, "a", [&] {
    if (!added) {
      added = true;
      list.Add(std::make_unique<ProbeTask>(journal, "new"));
    }
    return true;
  }));
  list.Add(std::make_unique<ProbeTask>(journal, "z"));
  list.Run(0);
  EXPECT_EQ(journal, (Journal{"run:a", "run:z", "run:new"}));

  Journal lastJournal;
  TTaskList last;
  last.Add(std::make_unique<ProbeTask>(lastJournal, "only", [&] {
    if (last.GetCount() == 1)
      last.Add(std::make_unique<ProbeTask>(lastJournal, "next"));
    return true;
  }));
  last.Run(0);
  EXPECT_EQ(lastJournal, (Journal{"run:only"}));
  last.Run(0);
  EXPECT_EQ(lastJournal, (Journal{"run:only", "run:only", "run:next"}));
}

TEST(TaskListTest, PhaseOneRunsPlainTasksAndReadyAnimationsOnly)
{
  TFakeTimer timer;
  Journal journal;
  TTaskList list;
  list.Add(std::make_unique<ProbeTask>(journal, "plain"));
  auto* idle = list.Add(std::make_unique<ProbeAnim>());
  auto* marked = list.Add(std::make_unique<ProbeAnim>());
  marked->SetReady(true);
  list.Run(1);
  EXPECT_EQ(journal, (Journal{"run:plain"}));
  EXPECT_TRUE(idle->dues.empty());
  EXPECT_EQ(marked->dues.size(), 1u);
}

TEST(TaskListTest, DestructorsRunWithTheListConsistent)
{
  // A task whose destructor removes another listed task: both are deleted exactly once.
  Journal journal;
  auto list = std::make_unique<TTaskList>();
  TTask* partner = nullptr;
  struct Linked : ProbeTask {
    Linked(Journal& j, TTaskList& l, TTask*& p) : ProbeTask(j, "linked", [] { return false; }), list(l), partner(p) {}
    ~Linked() override { list.Remove(partner); }
    TTaskList& list;
    TTask*& partner;
  };
  list->Add(std::make_unique<Linked>(journal, *list, partner));
  partner = list->Add(std::make_unique<ProbeTask>(journal, "partner"));
  list->Run(0);
  EXPECT_EQ(Count(journal, "delete:partner"), 1);
  EXPECT_EQ(Count(journal, "delete:linked"), 1);
  EXPECT_EQ(list->GetCount(), 0u);

  list->Add(std::make_unique<ProbeTask>(journal, "last"));
  list.reset();
  EXPECT_EQ(Count(journal, "delete:last"), 1);
}

TEST(TaskListTest, NestedPassOfTheSameListDoesNothing)
{
  Journal journal;
  TTaskList list;
  list.Add(std::make_unique<ProbeTask>(journal, "a", [&] {
    list.Run(0);
    return true;
  }));
  list.Run(0);
  EXPECT_EQ(journal, (Journal{"run:a"}));
}

TEST(TaskListTest, ATaskMayDestroyTheListThatRunsIt)
{
  // A modal window closing itself from one of its own tasks frees the list mid-pass: the running
  // task finishes, the tasks behind it never run, and everything is deleted exactly once.
  Journal journal;
  auto owner = std::make_unique<TTaskList>();
  owner->Add(std::make_unique<ProbeTask>(journal, "closer", [&] {
    owner.reset();
    journal.push_back("closer-returns");
    return true;
  }));
  owner->Add(std::make_unique<ProbeTask>(journal, "behind"));
  owner->Run(0);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(journal, (Journal{"run:closer", "closer-returns", "delete:closer", "delete:behind"}));
}

TEST(TaskListTest, PlatformListOwnsWhatIsAddedAndRemoveDeletesOnce)
{
  Journal journal;
  TTask* task = TPlatform::AddTask(std::make_unique<ProbeTask>(journal, "app"));
  EXPECT_TRUE(TPlatform::GetTaskList().Contains(task));
  EXPECT_TRUE(TPlatform::RemoveTask(task));
  EXPECT_FALSE(TPlatform::RemoveTask(task));
  EXPECT_EQ(journal, (Journal{"delete:app"}));
}

TEST(AnimTaskTest, CatchUpEndsAcrossTheClockWrap)
{
  // 140 ms late with a 100 ms interval just before the 32-bit clock wraps: two ticks, not forever.
  TFakeTimer timer(0xFFFFFF00u);
  ProbeAnim task;
  task.Schedule(100, true, false, true);
  timer.Set(0xFFFFFF00u + 240u);
  ASSERT_TRUE(task.Ready(0));
  task.Run();
  EXPECT_EQ(task.dues.size(), 2u);
  EXPECT_GT(task.TimeSinceDue(), -100);
  EXPECT_LE(task.TimeSinceDue(), 0);
}

TEST(TaskListTest, TheListIsDueWithItsSoonestTaskAndNeverForIdleOnes)
{
  TFakeTimer timer(5000);
  TClock clock;
  clock.Resume();
  TTaskList list;
  EXPECT_EQ(list.DueIn(), TTask::kNeverDue);
  ProbeAnim* idle = list.Add(std::make_unique<ProbeAnim>());
  idle->Cancel();
  EXPECT_EQ(list.DueIn(), TTask::kNeverDue);
  ProbeAnim* slow = list.Add(std::make_unique<ProbeAnim>(&clock));
  slow->Schedule(200, true, true, false);
  ProbeAnim* fast = list.Add(std::make_unique<ProbeAnim>(&clock));
  fast->Schedule(16, true, true, false);
  EXPECT_EQ(list.DueIn(), 16u);
  timer.Advance(10);
  EXPECT_EQ(list.DueIn(), 6u);
  timer.Advance(10);  // late: due at once
  EXPECT_EQ(fast->DueIn(), 0u);
  list.Run(0);
  EXPECT_EQ(list.DueIn(), 16u);
  // A paused clock reaches no later time: its tasks are never due, unless already due.
  clock.Pause();
  EXPECT_EQ(list.DueIn(), TTask::kNeverDue);
  timer.Advance(1000);
  EXPECT_EQ(list.DueIn(), TTask::kNeverDue);
  clock.Resume();
  timer.Advance(16);
  clock.Pause();
  EXPECT_EQ(list.DueIn(), 0u);
  EXPECT_TRUE(fast->Ready(0));
  // A plain task wants every pass; one removed during a pass no longer counts.
  Journal journal;
  TTask* plain = list.Add(std::make_unique<ProbeTask>(journal, "plain"));
  fast->Cancel();
  EXPECT_EQ(list.DueIn(), 0u);
  list.Remove(plain);
  EXPECT_EQ(list.DueIn(), TTask::kNeverDue);
  (void)slow;
}

TEST(TaskListTest, AGatheringDueTimeWaitsForTheTasksDueSoonAfterTheSoonestAndNoLonger)
{
  TFakeTimer timer(5000);
  TTaskList list;
  for (int32_t delay : {14, 10, 11, 40}) list.Add(std::make_unique<ProbeAnim>())->Schedule(delay, true, true, false);
  const struct {
    uint32_t gather, due;
  } cases[] = {{0, 10}, {1, 11}, {2, 11}, {3, 11}, {4, 14}, {29, 14}, {30, 40}, {1000, 40}};
  for (const auto& c : cases) EXPECT_EQ(list.DueIn(c.gather), c.due) << "gathering " << c.gather;
  // The wake at the gathered time runs every task due by then, none early: the one at 14 stays due.
  timer.Advance(list.DueIn(2));
  list.Run(0);
  EXPECT_EQ(list.DueIn(), 3u);
  // A task due now is due now, whatever else is due soon after.
  timer.Advance(3);
  EXPECT_EQ(list.DueIn(2), 0u);
  TTaskList idle;
  EXPECT_EQ(idle.DueIn(2), TTask::kNeverDue);
}

TEST(TaskListTest, TasksDueBeforeTheNextFrameAreDueWithItUnlessOneIsDueAlready)
{
  TFakeTimer timer(5000);
  TTaskList list;
  ProbeAnim* step = list.Add(std::make_unique<ProbeAnim>());
  step->Schedule(15, true, true, false);
  const struct {
    uint32_t frameIn, due;
  } cases[] = {{0, 15}, {10, 15}, {15, 15}, {16, 16}, {17, 17}};
  for (const auto& c : cases) EXPECT_EQ(list.DueInGathered(c.frameIn), c.due) << "a frame in " << c.frameIn;
  // Due now, it runs now: held for the frame, a 15 ms step under 17 ms frames would lose a step a frame.
  timer.Advance(15);
  EXPECT_EQ(list.DueInGathered(17), 0u);
  TTaskList idle;
  EXPECT_EQ(idle.DueInGathered(17), TTask::kNeverDue);
}
