// Units of repeated work (plain and scheduled tasks) and the owning list that runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class TClock;

class TTask {
 public:
  virtual ~TTask() = default;
  // Whether the task wants to run in this pass; phase 0 is the tick pass, phase 1 the pre-draw pass.
  virtual bool Ready(int phase);
  // One step of work; false means finished, and the list that runs the task deletes it.
  virtual bool Run() = 0;
  // Milliseconds until the task next wants a tick pass (phase 0), so that an idle loop can sleep
  // until then: 0 for the next pass, kNeverDue while it waits for someone to schedule it. A plain
  // task is ready at every pass.
  virtual uint32_t DueIn() const { return 0; }
  static constexpr uint32_t kNeverDue = UINT32_MAX;
};

// A task on a millisecond schedule read from a TClock, or from the platform timer without one.
class TAnimTask : public TTask {
 public:
  // Due at once on its clock.
  explicit TAnimTask(TClock* clock = nullptr);

  bool Ready(int phase) override;
  bool Run() override;
  // Unscheduled, or due later on a paused clock: never, until something changes that.
  uint32_t DueIn() const override;
  // One step of the animation; false ends the task.
  virtual bool Tick() = 0;

  uint32_t GetTime() const;
  // The next tick falls delay ms after now (fromNow, or when unscheduled) or after the current due
  // time; repeat makes delay the interval; catchUp lets a late task tick several times in one pass.
  void Schedule(int32_t delay, bool repeat, bool fromNow, bool catchUp);
  // -1 when unscheduled.
  int32_t TimeSinceDue() const;
  // Off the schedule until scheduled again; the task stays in its list.
  void Cancel();
  void SetReady(bool ready) { ready_ = ready; }
  // Keeps the time since due, so a task due now is due now on the new clock.
  void SetClock(TClock* clock);

  static constexpr int32_t kNotScheduled = -1;
  int32_t GetDue() const { return due_; }
  int32_t GetInterval() const { return interval_; }
  TClock* GetClock() const { return clock_; }

 private:
  bool ready_ = false;
  int32_t due_ = kNotScheduled;
  int32_t interval_ = 0;
  bool fromNow_ = false;
  bool catchUp_ = false;
  TClock* clock_ = nullptr; // not owned
};

// Owns its tasks: the list alone deletes them, so a caller never deletes a task it removed. Tasks
// may add to, remove from and clear the list that is running them, themselves included; what would
// free a task during a pass waits for its end. A task may even destroy the list that runs it (a
// modal window closing itself): the pass then stops after that task and frees what remains.
class TTaskList {
 public:
  TTaskList() = default;
  ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  // Appends; returns the task for the caller to keep as a (non-owning) handle.
  template <class T>
  T* Add(std::unique_ptr<T> task)
  {
    T* raw = task.get();
    AddTask(std::unique_ptr<TTask>(std::move(task)));
    return raw;
  }
  void AddTask(std::unique_ptr<TTask> task);

  // Takes the task off the list and deletes it: at once outside a pass; during a pass it is
  // skipped from now on and deleted when the pass ends. False when the list does not hold it.
  bool Remove(TTask* task);
  // Hands the task back to the caller. Only outside a pass (a task may be running, so it cannot
  // change hands then): during a pass, or when the list does not hold it, nothing happens and
  // the result is empty.
  std::unique_ptr<TTask> Take(TTask* task);
  // Deletes every task; during a pass the tasks now listed are skipped and deleted when it ends.
  void DeleteAll();

  // One pass; a nested call from inside a pass of the same list does nothing.
  void Run(int phase);

  bool Contains(const TTask* task) const;
  // The soonest DueIn of the tasks a pass would still run (TTask::kNeverDue for none). With gather,
  // the tasks due up to that many milliseconds after the soonest are waited for too, so that one wake
  // runs them all: none runs early, none more than gather late.
  uint32_t DueIn(uint32_t gather = 0) const;
  // What the main loop gathers: effects each stepped on its own timer, out of phase, would wake it
  // for every one.
  static constexpr uint32_t kLoopGather = 2;
  // DueIn(kLoopGather) for a loop whose next frame is due in frameIn milliseconds (0: none to wait
  // for): what a task does before that frame is seen in it and no sooner, so the tasks due until then
  // are due with it; the frame's tick runs them before it draws.
  uint32_t DueInGathered(uint32_t frameIn) const;
  bool IsRunning() const { return body_->running; }
  size_t GetCount() const { return body_->tasks.size(); }

 private:
  // Kept apart from the list object so that a pass can outlive the list that started it.
  struct TBody {
    bool running = false;
    bool orphaned = false; // the list object is gone; the running pass frees the rest
    std::list<std::unique_ptr<TTask>> tasks;
    std::vector<TTask*> pending; // listed tasks to unlink and delete when the pass ends
    bool IsPending(const TTask* task) const;
    void DropPending(const TTask* task);
    std::unique_ptr<TTask> Unlink(const TTask* task);
    bool Contains(const TTask* task) const;
    void DeleteAll();
  };
  static void RunBody(const std::shared_ptr<TBody>& body, int phase);

  std::shared_ptr<TBody> body_ = std::make_shared<TBody>();
};
