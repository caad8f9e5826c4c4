// TZRLevelLogic: the tasks of "logic.cfg", click judgement and the per-frame arming and running.
#include "game/play/level/tzrlevellogic.h"

#include <cstring>

#include "core/base/debuglog.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/text/leveltext.h"

namespace {

constexpr int kLevelNameMax = 31;  // the profile's level-name field without its terminator
const char* const kMissingLabel = "#####";

struct SKeyword {
  const char* word;
  uint8_t type;
};
constexpr SKeyword kKeywords[] = {
    {"SwitchRoom", kTaskSwitchRoom},       {"SwitchPlace", kTaskSwitchPlace},   {"Shot", kTaskShot},
    {"StartGame", kTaskStartGame},         {"StartDialog", kTaskStartDialog},   {"AddInventory", kTaskAddInventory},
    {"UseInventory", kTaskUseInventory},   {"CaseVisible", kTaskCaseVisible},   {"PlayAnim", kTaskPlayAnim},
    {"Use", kTaskUse},                     {"SwitchInterface", kTaskSwitchInterface},
    {"SetVisible", kTaskSetVisible},       {"SetUnvisible", kTaskSetUnvisible}, {"SetTrigMClick", kTaskSetTrigMClick},
    {"SetDarkness", kTaskSetDarkness},     {"ShowTutorial", kTaskShowTutorial}, {"CloseTutorial", kTaskShowTutorial},
    {"ShowBug", kTaskShowBug},             {"QuitLevel", kTaskQuitLevel},
};

void ReadHeader(const TString& line, STask& task)
{
  const std::vector<TString> pieces = SplitString(line, ',');
  if (pieces.empty()) return;
  task.name = pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::vector<TString> parts = SplitString(pieces[i], '=');
    if (parts.size() < 2) continue;
    if (parts[0] == "Interface")
      task.interfaceFlag = parts[1].ToInt() == 1;
    else if (parts[0] == "ShowItemCount")
      task.showItemCount = parts[1].ToInt() == 1;
  }
}

}  // namespace

bool TaskTypeFromKeyword(const TString& keyword, uint8_t& type)
{
  for (const SKeyword& entry : kKeywords)
    if (keyword == entry.word) {
      type = entry.type;
      return true;
    }
  type = kTaskNone;
  return false;
}

void TZRLevelLogic::Load(const TString& levelName)
{
  Clear();
  TLevelTextFile file;
  if (!file.Open(TString::Format("levels/%s/logic.cfg", levelName.CStr()))) return;
  LoadFrom(file, levelName);
}

void TZRLevelLogic::LoadFrom(TLevelTextFile& file, const TString& levelName)
{
  fileName_ = file.Name();
  TString line;
  while (!file.AtEnd()) {
    STask task;
    const bool more = file.Next(line);
    const int headerLine = file.LineNumber();
    ReadHeader(line, task);
    if (!more) {
      if (line.Length() > 0) file.Report("task '%s' has no keyword line; dropped", task.name.CStr());
      break;
    }
    task.label = TString::Format("%s_%s", levelName.CStr(), task.name.CStr());
    if (!file.Next(line))
      DebugLog("%s(%d): task '%s' is cut off by the end of the file; its missing lines are taken as empty",
               file.Name().CStr(), headerLine, task.name.CStr());
    for (const TString& reference : SplitString(line, ',')) task.references.push_back({reference, -1});
    if (!task.references.empty()) task.state = kTaskWaiting;
    file.Next(line);
    const std::vector<TString> parts = SplitString(line, ':');
    if (!parts.empty() && !TaskTypeFromKeyword(parts[0], task.type))
      file.Report("unknown keyword '%s' in task '%s'; taken as a plain task that its objects finish",
                  parts[0].CStr(), task.name.CStr());
    if (parts.size() > 1) task.argument = parts[1];
    file.Next(task.clickSound);
    file.Next(task.executionSound);
    file.Next(line);
    if (task.name.Length() == 0) DebugLog("%s(%d): a task without a name", file.Name().CStr(), headerLine);
    tasks_.push_back(std::move(task));
  }
  LinkTaskReferences();
}

void TZRLevelLogic::Clear()
{
  for (STask& task : tasks_) task.references.clear();
  tasks_.clear();
  reported_.clear();
}

STask* TZRLevelLogic::TaskOrNull(int index)
{
  return index >= 0 && index < GetTaskCount() ? &tasks_[static_cast<size_t>(index)] : nullptr;
}

const STask* TZRLevelLogic::TaskOrNull(int index) const
{
  return index >= 0 && index < GetTaskCount() ? &tasks_[static_cast<size_t>(index)] : nullptr;
}

int TZRLevelLogic::FindTask(const TString& name) const
{
  if (name.Length() == 0) return -1;
  for (size_t i = 0; i < tasks_.size(); ++i)
    if (tasks_[i].name == name) return static_cast<int>(i);
  return -1;
}

void TZRLevelLogic::ReportMissingTask(const TString& owner, const TString& name)
{
  for (const TString& seen : reported_)
    if (seen == name) return;
  reported_.push_back(name);
  DebugLog("%s: '%s' names the task '%s', which does not exist; it is never done",
           fileName_.Length() ? fileName_.CStr() : "logic.cfg", owner.CStr(), name.CStr());
}

void TZRLevelLogic::LinkTaskReferences()
{
  for (STask& task : tasks_)
    for (STaskReference& reference : task.references) {
      reference.index = FindTask(reference.name);
      if (reference.index < 0) ReportMissingTask(task.name, reference.name);
    }
}

void TZRLevelLogic::LinkObjectActions()
{
  for (SSceneObject& object : level_.Objects().Objects()) {
    for (SObjectAction& action : object.mouseClick) {
      action.taskIndex = FindTask(action.taskName);
      if (action.taskIndex < 0) ReportMissingTask(object.name, action.taskName);
    }
    for (SObjectAction& action : object.animEnd) {
      action.taskIndex = FindTask(action.taskName);
      if (action.taskIndex < 0) ReportMissingTask(object.name, action.taskName);
    }
  }
}

int TZRLevelLogic::EvaluateClick(SSceneObject* object)
{
  level_.Notify(kTutAnyClick);
  int result = kClickWrong;
  if (!object || object->mouseClick.empty()) return result;
  const bool camera = level_.PanelState() == 1;
  bool accepted = false;
  bool fade = false;
  bool holdsOpenUse = false;
  for (const SObjectAction& action : object->mouseClick) {
    const STask* t = TaskOrNull(action.taskIndex);
    if (t && t->type == kTaskUseInventory && t->state != kTaskDone) holdsOpenUse = true;
  }
  TZRGameInventory* inventory = level_.Inventory();
  const SInvObject* selected = inventory ? inventory->GetSelectedItem() : nullptr;
  for (const SObjectAction& action : object->mouseClick) {
    STask* t = TaskOrNull(action.taskIndex);
    if (!t || t->state != kTaskArmed) continue;
    if ((t->type == kTaskShot) != camera) continue;
    if (t->type == kTaskShot) {
      CallHook(level_.Host().playEffect, TString("audio/sfx/photoclick.ogg"));
      if (TZRGameRoomManager* rooms = level_.Rooms())
        if (TZRGameRoom* room = rooms->GetCurrentRoom()) room->Flash();
      level_.Notify(kTutPhoto);
    }
    const bool passive = t->type == kTaskPlayAnim || t->type == kTaskSetVisible || t->type == kTaskSetUnvisible ||
                         t->type == kTaskNone;
    if (passive && holdsOpenUse) continue;
    const bool ok = t->type == kTaskUseInventory ? selected && selected->name == t->argument : selected == nullptr;
    if (!ok) continue;
    accepted = true;
    if (t->type == kTaskSwitchRoom || t->type == kTaskSwitchPlace) result = kClickIgnored;
    if (t->type == kTaskShowBug && !camera) level_.Notify(kTutBugFound);
    if (t->type != kTaskUseInventory && t->type != kTaskSwitchRoom && t->type != kTaskSwitchPlace)
      fade = object->hideByClick != 0;
    if (t->clickSound.Length() > 0) CallHook(level_.Host().playEffect, t->clickSound);
  }
  if (accepted) {
    level_.Notify(kTutObjectFound, object->name);
    level_.Notify(kTutAfterFind);
    level_.Notify(kTutAfterFind2);
    object->active = 0;
    object->visible = object->hideByClick == 0;
    object->foundFade = fade ? 0.001f : 0.0f;
    if (result == kClickWrong) result = kClickCorrect;
  }
  return result;
}

void TZRLevelLogic::Update(float step)
{
  if (level_.TutorialActive()) return;
  TZRGameRoomManager* rooms = level_.Rooms();
  SPlayHost& host = level_.Host();
  // An executed task may change the list (it never does today), so walk by index.
  for (int k = 0; k < GetTaskCount(); ++k) {
    STask& task = tasks_[static_cast<size_t>(k)];
    switch (task.state) {
      case kTaskWaiting: {
        bool ready = true;
        for (const STaskReference& reference : task.references) {
          const STask* other = TaskOrNull(reference.index);
          if (!other || other->state != kTaskDone) ready = false;
        }
        // A change of mode waits while the panel still shows the player the find just made;
        // armed, it would already empty the film.
        if (ready && task.type == kTaskSwitchInterface && CallHook(host.panel.confirmingFind)) ready = false;
        if (ready) task.state = kTaskArmed;
        break;
      }
      case kTaskArmed: {
        int all = rooms ? rooms->CountTaskObjects(k).first : level_.Objects().CountActiveForTask(k, TString());
        if (task.type == kTaskCaseVisible) CallHook(host.panel.setCaseShown, all == 0);
        if (task.type == kTaskStartGame && task.argument.Find("Phone") >= 0 && level_.PanelState() != 2) ++all;
        if (task.type == kTaskSwitchInterface && CallHook(host.panel.confirmingFind)) ++all;
        if (all == 0) ExecuteTask(k);
        break;
      }
      case kTaskDone:
        if (task.type == kTaskUse ||
            ((task.type == kTaskSwitchRoom || task.type == kTaskSwitchPlace) && task.timer > 0)) {
          task.timer += static_cast<int>(step * -1000.0f);
          if (task.timer <= 0) {
            task.timer = 0;
            task.state = kTaskArmed;
          }
        }
        break;
      default:
        break;
    }
  }
}

void TZRLevelLogic::ExecuteTask(int index)
{
  STask* t = TaskOrNull(index);
  if (!t) return;
  STask& task = *t;
  task.state = kTaskDone;
  if (task.argument.Length() == 0 && task.type != kTaskQuitLevel) return;
  SPlayHost& host = level_.Host();
  if (task.executionSound.Length() > 0) CallHook(host.playEffect, task.executionSound);
  TZRGameRoomManager* rooms = level_.Rooms();
  TZRGameInventory* inventory = level_.Inventory();
  const TString argument = task.argument;  // the task list may be cleared by what follows
  switch (task.type) {
    case kTaskSwitchRoom:
    case kTaskSwitchPlace:
      if (!rooms) break;
      rooms->ReactivateTaskObjects(index);
      if (rooms->CountTaskObjects(index).first > 0) task.timer = 1;
      rooms->SwitchToRoomByName(argument, false);
      break;
    case kTaskUse:
      if (rooms) rooms->ReactivateTaskObjects(index);
      task.timer = argument.ToInt();
      break;
    case kTaskStartGame:
      CallHook(host.overlays.activateMiniGame, argument, false);
      break;
    case kTaskStartDialog:
      CallHook(host.overlays.startDialog, argument, 0, false);
      break;
    case kTaskAddInventory:
      CallHook(host.panel.setCaseOpen, true);
      if (inventory) inventory->AddItem(argument);
      break;
    case kTaskUseInventory:
      if (inventory) {
        inventory->RemoveByName(argument);
        if (inventory->GetItemCount() == 0) CallHook(host.panel.setCaseOpen, false);
      }
      break;
    case kTaskPlayAnim:
      if (rooms) rooms->PlayObjectAnimation(argument);
      break;
    case kTaskSwitchInterface: {
      int state = -1;
      if (argument == "Phone") state = 2;
      else if (argument == "Task") state = 0;
      else if (argument == "Camera") state = 1;
      else if (argument == "Bugs") state = 3;
      if (state >= 0) CallHook(host.panel.selectState, state);
      break;
    }
    case kTaskSetVisible:
    case kTaskShowBug:
      level_.Objects().SetVisible(argument, true);
      break;
    case kTaskSetUnvisible:
      level_.Objects().SetVisible(argument, false);
      break;
    case kTaskSetTrigMClick: {
      const std::vector<TString> parts = SplitString(argument, '=');
      if (parts.size() == 2) level_.Objects().AddClickAction(parts[0], parts[1], FindTask(parts[1]));
      break;
    }
    case kTaskSetDarkness: {
      const std::vector<TString> parts = SplitString(argument, '=');
      if (parts.size() < 2 || !rooms) break;
      if (TZRGameRoom* room = rooms->FindRoom(parts[0])) room->SetDarkness(static_cast<uint8_t>(parts[1].ToInt()));
      break;
    }
    case kTaskShowTutorial:
      if (CallHook(host.profileTutorialOn)) CallHook(host.overlays.loadTutorial, argument);
      break;
    case kTaskQuitLevel: {
      // The level is over: nothing of its state may be stored into the profile after this.
      level_.MarkCompleted();
      const SProgressBlockRef block = CallHook(host.profileProgress);
      if (argument.Length() > 0) {
        CallHook(host.setProfileLevelName, argument.Length() > kLevelNameMax ? argument.Substr(0, kLevelNameMax) : argument);
        if (block.used) *block.used = 0;
      } else {
        if (block.data) std::memset(block.data, 0, SProgressBlockRef::kSize);
        if (block.used) *block.used = 0;
        CallHook(host.setProfileLevelName, TString("level1"));
      }
      CallHook(host.saveProfiles);
      level_.SetStat("CompletedYN", "Y");
      if (argument.Length() > 0)
        CallHook(host.startNextLevel);
      else
        CallHook(host.quitLevelToMainMenu);
      break;
    }
    default:
      break;
  }
}

bool TZRLevelLogic::IsTaskListed(const STask& task) const
{
  if (!task.interfaceFlag) return false;
  if (task.type == kTaskStartGame && task.argument != "Final" && task.argument != "FinalDemo") return true;
  switch (task.type) {
    case kTaskNone:
    case kTaskShot:
    case kTaskAddInventory:
    case kTaskUseInventory:
    case kTaskCaseVisible:
    case kTaskShowBug:
      return true;
    default: {
      const TString text = CallHook(level_.Host().getString, task.label);
      return text.Length() > 0 && text != kMissingLabel;
    }
  }
}
