// TZRLevelLogic: the running level's tasks read from "logic.cfg"; judges clicks on scene objects,
// arms tasks whose references are done and runs them once no active object holds them back.
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/tstring.h"

class TZRLevel;
class TLevelTextFile;
class TZRGameRoomManager;
struct SSceneObject;

enum ETaskType : uint8_t {
  kTaskNone = 0,
  kTaskSwitchRoom = 1,
  kTaskSwitchPlace = 2,
  kTaskShot = 3,
  kTaskStartGame = 4,
  kTaskStartDialog = 5,
  kTaskAddInventory = 6,
  kTaskUseInventory = 7,
  kTaskCaseVisible = 8,
  kTaskPlayAnim = 9,
  kTaskUse = 10,
  kTaskSwitchInterface = 11,
  kTaskSetVisible = 12,
  kTaskSetUnvisible = 13,
  kTaskSetTrigMClick = 14,
  kTaskSetDarkness = 15,
  kTaskShowTutorial = 16,  // also "CloseTutorial"
  kTaskShowBug = 17,
  kTaskQuitLevel = 18,
};

enum ETaskState : uint8_t { kTaskWaiting = 0, kTaskArmed = 1, kTaskDone = 2 };

// Click results.
enum EClickResult : int { kClickCorrect = 0, kClickWrong = 1, kClickIgnored = 2 };

struct STaskReference {
  TString name;
  int index = -1;
};

struct STask {
  TString name;
  TString argument;
  TString clickSound;
  TString executionSound;
  TString label;
  std::vector<STaskReference> references;
  uint8_t type = kTaskNone;
  uint8_t state = kTaskArmed;
  int timer = 0;
  uint8_t interfaceFlag = 1;
  uint8_t showItemCount = 1;
  int line = 0;  // the header line in "logic.cfg", for messages
};

// The keyword's code; false when no keyword matches (the code is then 0).
bool TaskTypeFromKeyword(const TString& keyword, uint8_t& type);

class TZRLevelLogic {
 public:
  explicit TZRLevelLogic(TZRLevel& level) : level_(level) {}

  void Load(const TString& levelName);
  void LoadFrom(TLevelTextFile& file, const TString& levelName);
  void Clear();
  int GetTaskCount() const { return static_cast<int>(tasks_.size()); }
  STask& TaskAt(int index) { return tasks_[static_cast<size_t>(index)]; }
  const STask& TaskAt(int index) const { return tasks_[static_cast<size_t>(index)]; }
  // Null for an index that is no task.
  STask* TaskOrNull(int index);
  const STask* TaskOrNull(int index) const;
  int FindTask(const TString& name) const;
  void LinkTaskReferences();
  void LinkObjectActions();
  // Once the rooms are read: logs every task whose argument names a room, object, task or
  // mini-game that the level does not have, tasks that wait for each other in a loop, and a
  // "StartIntro" with no task after it. Nothing is changed.
  void CheckReferences(const TZRGameRoomManager& rooms);
  int EvaluateClick(SSceneObject* object);
  void Update(float step);
  void ExecuteTask(int index);
  bool IsTaskListed(const STask& task) const;
  std::vector<STask>& Tasks() { return tasks_; }

 private:
  // A reference or action to a task that does not exist is logged once per name.
  void ReportMissingTask(const TString& file, int line, const TString& owner, const TString& name);
  void ReportReferenceLoops();
  // ExecuteTask's work for each task type, given the task's argument.
  void RunSwitchRoom(int index, const TString& room);
  void RunUse(int index, const TString& delay);
  void RunAddInventory(const TString& item);
  void RunUseInventory(const TString& item);
  void RunPlayAnim(const TString& object);
  void RunSwitchInterface(const TString& mode);
  void RunSetTrigMClick(const TString& objectAndTask);
  void RunSetDarkness(const TString& roomAndLevel);
  void RunShowTutorial(const TString& file);
  void RunQuitLevel(const TString& nextLevel);

  TZRLevel& level_;
  std::vector<STask> tasks_;
  std::vector<int> armedCounts_;  // Update's count of active objects linked to each task
  std::vector<TString> reported_;
  TString fileName_;
};
