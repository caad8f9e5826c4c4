// TZRLevelLogic: the tasks of "logic.cfg", click judgement and the per-frame arming and running.
#include "game/play/level/tzrlevellogic.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tstringtable.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/play/playconstants.h"
#include "game/play/text/leveltext.h"

namespace {

// Reads a level's tasks from text, links them by name and moves them from waiting to armed to
// done. A waiting task is armed once all the tasks it references are done; an armed one runs once
// no active object links to it any more. EvaluateClick only judges a click and deactivates the
// object, and Update then sees the link count fall and calls ExecuteTask, which acts through the
// rooms, inventory, objects and host hooks. Links are indices into tasks_, so they hold only while
// that list is unchanged, and -1 stands for a missing task.
constexpr int kLevelNameMax = 31;  // the profile's level-name field without its terminator
const char* const kIntroTask = "StartIntro";
// Lines of a task record after its header, and of an object record after its name.
constexpr int kReferencesLine = 1;
constexpr int kKeywordLine = 2;
constexpr int kActionsLine = 4;
constexpr int kFlagsLine = 5;

struct SKeyword {
  const char* word;
  uint8_t type;
};
// CloseTutorial shares the type of ShowTutorial, so both load the tutorial file given as their
// argument.
constexpr SKeyword kKeywords[] = {
    {"SwitchRoom", kTaskSwitchRoom},       {"SwitchPlace", kTaskSwitchPlace},   {"Shot", kTaskShot},
    {"StartGame", kTaskStartGame},         {"StartDialog", kTaskStartDialog},   {"AddInventory", kTaskAddInventory},
    {"UseInventory", kTaskUseInventory},   {"CaseVisible", kTaskCaseVisible},   {"PlayAnim", kTaskPlayAnim},
    {"Use", kTaskUse},                     {"SwitchInterface", kTaskSwitchInterface},
    {"SetVisible", kTaskSetVisible},       {"SetUnvisible", kTaskSetUnvisible}, {"SetTrigMClick", kTaskSetTrigMClick},
    {"SetDarkness", kTaskSetDarkness},     {"ShowTutorial", kTaskShowTutorial}, {"CloseTutorial", kTaskShowTutorial},
    {"ShowBug", kTaskShowBug},             {"QuitLevel", kTaskQuitLevel},
};

// Takes a line such as "Door,Interface=1,ShowItemCount=0": the first piece is the name, the rest
// are settings in any order. A piece without a value or with an unknown key is skipped, and a flag
// is set by the value 1 alone.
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

// The type is written in both cases: an unknown keyword gives kTaskNone and false, so the caller
// can report it and still keep the task.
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

// A record is six lines, for example "Door,Interface=1", then "Key,Lamp" (references),
// "SwitchRoom:Hall" (keyword and argument), the click sound, the execution sound and a last line
// that is read and dropped. Tasks are appended to the list; Load clears it beforehand.
void TZRLevelLogic::LoadFrom(TLevelTextFile& file, const TString& levelName)
{
  fileName_ = file.Name();
  TString line;
  while (!file.AtEnd()) {
    STask task;
    const bool more = file.Next(line);
    // Taken before the other lines of the record are read, because each read moves the file's line
    // number on.
    const int headerLine = file.LineNumber();
    task.line = headerLine;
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
    // Only a task with references has to wait; one without keeps the state a new STask starts
    // with.
    if (!task.references.empty()) task.state = kTaskWaiting;
    file.Next(line);
    const std::vector<TString> parts = SplitString(line, ':');
    if (!parts.empty() && !TaskTypeFromKeyword(parts[0], task.type))
      file.Report("unknown keyword '%s' in task '%s'; taken as a plain task that its objects finish",
                  parts[0].CStr(), task.name.CStr());
    // Only the piece between the first and second colon is kept, so an argument cannot itself
    // contain a colon.
    if (parts.size() > 1) task.argument = parts[1];
    file.Next(task.clickSound);
    file.Next(task.executionSound);
    file.Next(line);
    if (task.name.Length() == 0) DebugLog("%s(%d): a task without a name", file.Name().CStr(), headerLine);
    tasks_.push_back(std::move(task));
  }
  // Linked after the whole file is read, since a task may reference one that stands further down.
  LinkTaskReferences();
}

// The reported names go too, so that the next level's missing tasks are logged even if they have
// the same names.
void TZRLevelLogic::Clear()
{
  for (STask& task : tasks_) task.references.clear();
  tasks_.clear();
  reported_.clear();
}

// Accepts an unlinked index of -1, which lets callers pass a reference's index on without testing
// it first.
STask* TZRLevelLogic::TaskOrNull(int index)
{
  return index >= 0 && index < GetTaskCount() ? &tasks_[static_cast<size_t>(index)] : nullptr;
}

const STask* TZRLevelLogic::TaskOrNull(int index) const
{
  return index >= 0 && index < GetTaskCount() ? &tasks_[static_cast<size_t>(index)] : nullptr;
}

// With duplicate names the first task in the file wins. An empty name never matches, so a blank
// reference cannot link to a task that has no name.
int TZRLevelLogic::FindTask(const TString& name) const
{
  if (name.Length() == 0) return -1;
  for (size_t i = 0; i < tasks_.size(); ++i)
    if (tasks_[i].name == name) return static_cast<int>(i);
  return -1;
}

// Logs each missing name once per level. Tasks and objects share the list, so a name already told
// for a task is not told again for an object that uses it.
void TZRLevelLogic::ReportMissingTask(const TString& file, int line, const TString& owner, const TString& name)
{
  for (const TString& seen : reported_)
    if (seen == name) return;
  reported_.push_back(name);
  DebugLog("%s(%d): '%s' names the task '%s', which does not exist; it is never done", file.CStr(), line,
           owner.CStr(), name.CStr());
}

// A reference left at -1 is never satisfied: Update counts a missing task as not done, so the task
// that holds the reference stays waiting.
void TZRLevelLogic::LinkTaskReferences()
{
  const TString file = fileName_.Length() ? fileName_ : TString("logic.cfg");
  for (STask& task : tasks_)
    for (STaskReference& reference : task.references) {
      reference.index = FindTask(reference.name);
      if (reference.index < 0) ReportMissingTask(file, task.line + kReferencesLine, task.name, reference.name);
    }
}

// Needs both the objects and the tasks loaded, as it looks up each object's action names in
// tasks_. Click and animation-end actions are linked alike.
void TZRLevelLogic::LinkObjectActions()
{
  TZRSceneObjects& objects = level_.Objects();
  const TString file = objects.FileName().Length() ? objects.FileName() : TString("objects.cfg");
  for (SSceneObject& object : objects.Objects()) {
    for (SObjectAction& action : object.mouseClick) {
      action.taskIndex = FindTask(action.taskName);
      if (action.taskIndex < 0) ReportMissingTask(file, object.line + kActionsLine, object.name, action.taskName);
    }
    for (SObjectAction& action : object.animEnd) {
      action.taskIndex = FindTask(action.taskName);
      if (action.taskIndex < 0) ReportMissingTask(file, object.line + kActionsLine, object.name, action.taskName);
    }
  }
}

// Only logs; nothing is repaired or removed. Each check splits the argument the way the matching
// Run method does, so the message says what will happen in play. It needs tasks, objects and rooms
// loaded and the references linked, because the loop search at the end follows indices.
void TZRLevelLogic::CheckReferences(const TZRGameRoomManager& rooms)
{
  const TZRSceneObjects& objects = level_.Objects();
  const TString file = fileName_.Length() ? fileName_ : TString("logic.cfg");
  // Names looked up by hash: a long level file must not make the check quadratic.
  std::unordered_map<std::string, const SSceneObject*> objectNames;
  // emplace keeps the first object of a name, so a later duplicate is not the one checked.
  for (const SSceneObject& object : objects.Objects()) objectNames.emplace(object.name.CStr(), &object);
  std::unordered_set<std::string> roomNames, taskNames;
  for (const auto& room : rooms.Rooms()) roomNames.insert(room->Name().CStr());
  for (const STask& task : tasks_) taskNames.insert(task.name.CStr());
  auto findObject = [&](const TString& name) -> const SSceneObject* {
    const auto it = objectNames.find(name.CStr());
    return it == objectNames.end() ? nullptr : it->second;
  };
  auto report = [&](const STask& task, const char* format, auto... args) {
    const TString message = TString::Format(format, args...);
    DebugLog("%s(%d): task '%s' %s", file.CStr(), task.line + kKeywordLine, task.name.CStr(), message.CStr());
  };
  auto checkRoom = [&](const STask& task, const TString& room, const char* done) {
    if (!roomNames.count(room.CStr()))
      report(task, "names the room '%s', which does not exist; %s", room.CStr(), done);
  };
  auto checkObject = [&](const STask& task, const TString& object, const char* done) {
    if (!findObject(object)) report(task, "names the object '%s', which does not exist; %s", object.CStr(), done);
  };
  for (const STask& task : tasks_) {
    const TString& argument = task.argument;
    // Nothing to look up: ExecuteTask finishes a task without an argument and does no more, except
    // for QuitLevel, where empty means the end of the game.
    if (argument.Length() == 0) continue;
    const std::vector<TString> parts = SplitString(argument, '=');
    switch (task.type) {
      case kTaskSwitchRoom:
      case kTaskSwitchPlace:
        checkRoom(task, argument, "the switch does nothing");
        break;
      case kTaskSetDarkness:
        if (parts.size() < 2)
          report(task, "expected room=0, 1 or 2 after SetDarkness, found '%s'; nothing is darkened", argument.CStr());
        else
          checkRoom(task, parts[0], "nothing is darkened");
        break;
      case kTaskSetVisible:
      case kTaskShowBug:
        checkObject(task, argument, "nothing is shown");
        break;
      case kTaskSetUnvisible:
        checkObject(task, argument, "nothing is hidden");
        break;
      case kTaskPlayAnim: {
        const TString name = parts.empty() ? argument : parts[0];
        const SSceneObject* object = findObject(name);
        if (!object)
          checkObject(task, name, "no animation plays");
        else if (object->spriteKind != kSpriteAnimation)
          report(task, "plays an animation of '%s', whose sprite is no animation (.xml); nothing plays", name.CStr());
        break;
      }
      case kTaskSetTrigMClick:
        if (parts.size() != 2) {
          report(task, "expected object=task after SetTrigMClick, found '%s'; no click action is added", argument.CStr());
          break;
        }
        checkObject(task, parts[0], "no click action is added");
        if (!taskNames.count(parts[1].CStr()))
          report(task, "gives a click action of the task '%s', which does not exist; a click on it is wrong", parts[1].CStr());
        break;
      case kTaskStartDialog:
        if (!FileExists(argument))
          report(task, "names the conversation '%s', which does not exist; nothing is shown", argument.CStr());
        break;
      case kTaskShowTutorial:
        if (!FileExists(argument))
          report(task, "names the tutorial step '%s', which does not exist; nothing is shown", argument.CStr());
        break;
      case kTaskStartGame: {
        // The mini-game's name is what stands before the first '='; the rest of the argument is
        // not checked. If no mini-game manager has been made, the name is not checked at all.
        const TString name = parts.empty() ? argument : parts[0];
        if (level_.miniGames && !level_.miniGames->Find(name))
          report(task, "starts the mini-game '%s', which the game does not have; nothing starts", name.CStr());
        break;
      }
      default:
        break;
    }
  }
  for (const SSceneObject& object : objects.Objects())
    if (object.location.Length() > 0 && !roomNames.count(object.location.CStr()))
      DebugLog("%s(%d): object '%s' is in the room '%s', which does not exist; it is never seen",
               objects.FileName().CStr(), object.line + kFlagsLine, object.name.CStr(), object.location.CStr());
  ReportReferenceLoops();
  if (!tasks_.empty() && tasks_.back().name == kIntroTask)
    DebugLog("%s(%d): task '%s' is the level's last task; a task after it was expected (the rooms show once both "
             "are done); the rooms show once it is done", file.CStr(), tasks_.back().line, kIntroTask);
}

void TZRLevelLogic::ReportReferenceLoops()
{
  // Depth-first over the references, with a stack of its own (a level file may be long): a task
  // met again while its own references are being walked waits for itself. Each loop is told once.
  enum EMark : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> mark(tasks_.size(), kUnseen);
  struct SStep {
    int task;
    size_t next;  // the reference to follow next
  };
  std::vector<SStep> path;
  const TString file = fileName_.Length() ? fileName_ : TString("logic.cfg");
  for (size_t start = 0; start < tasks_.size(); ++start) {
    if (mark[start] != kUnseen) continue;
    path.push_back({int(start), 0});
    mark[start] = kOnPath;
    while (!path.empty()) {
      SStep& step = path.back();
      // The mark and path vectors work together: a task is marked kOnPath exactly while it stands
      // in path, and becomes kDone when its last reference has been followed.
      const std::vector<STaskReference>& references = tasks_[size_t(step.task)].references;
      if (step.next == references.size()) {
        mark[size_t(step.task)] = kDone;
        path.pop_back();
        continue;
      }
      // The position moves on before anything is pushed, because push_back may reallocate path and
      // leave step dangling. After the push the loop starts over and takes the new back of path.
      const int to = references[step.next++].index;
      // Missing tasks lead nowhere, and a finished task has had its references walked already.
      // Skipping it keeps the search to one visit per task.
      if (to < 0 || mark[size_t(to)] == kDone) continue;
      if (mark[size_t(to)] == kUnseen) {
        mark[size_t(to)] = kOnPath;
        path.push_back({to, 0});
        continue;
      }
      std::string loop;
      // The loop is the part of the path from the task met again to the end. With A, B, C on the
      // path and C referencing B, the text becomes "B -> C -> B"; A only leads into the loop and
      // is left out.
      auto at = std::find_if(path.begin(), path.end(), [to](const SStep& s) { return s.task == to; });
      for (; at != path.end(); ++at) loop += std::string(tasks_[size_t(at->task)].name.CStr()) + " -> ";
      const STask& first = tasks_[size_t(to)];
      loop += first.name.CStr();
      DebugLog("%s(%d): task '%s' waits for itself (%s); tasks that wait for each other are never armed",
               file.CStr(), first.line + kReferencesLine, first.name.CStr(), loop.c_str());
    }
  }
}

// Judges a click without running any task: accepting it makes the object inactive, and Update runs
// the linked tasks once no active object links to them. Returns kClickWrong when nothing accepts
// the click, kClickIgnored when an accepted task switches rooms, and kClickCorrect otherwise. A
// null object still sends the any-click notice.
int TZRLevelLogic::EvaluateClick(SSceneObject* object)
{
  level_.Notify(TYPE_ANY_CLICK);
  int result = kClickWrong;
  if (!object || object->mouseClick.empty()) return result;
  const bool camera = level_.PanelState() == kCameraState;
  bool accepted = false;
  bool fade = false;
  bool holdsOpenUse = false;
  // Looked up ahead of the main loop, because the order of the actions must not matter. A use-item
  // task that is still waiting counts too, not just an armed one.
  for (const SObjectAction& action : object->mouseClick) {
    const STask* t = TaskOrNull(action.taskIndex);
    if (t && t->type == kTaskUseInventory && t->state != kTaskDone) holdsOpenUse = true;
  }
  TZRGameInventory* inventory = level_.Inventory();
  const SInvObject* selected = inventory ? inventory->GetSelectedItem() : nullptr;
  for (const SObjectAction& action : object->mouseClick) {
    STask* t = TaskOrNull(action.taskIndex);
    if (!t || t->state != kTaskArmed) continue;
    // In the camera state only Shot tasks can accept a click, and outside it a Shot task never
    // does.
    if ((t->type == kTaskShot) != camera) continue;
    if (t->type == kTaskShot) {
      CallHook(level_.Host().playEffect, TString("audio/sfx/photoclick.ogg"));
      if (TZRGameRoomManager* rooms = level_.Rooms())
        if (TZRGameRoom* room = rooms->GetCurrentRoom()) room->Flash();
      level_.Notify(TYPE_PHOTO);
    }
    const bool passive = t->type == kTaskPlayAnim || t->type == kTaskSetVisible || t->type == kTaskSetUnvisible ||
                         t->type == kTaskNone;
    // An object that still needs an item must not be spent on a side effect. If it links to both a
    // UseInventory and a PlayAnim task, a click with empty hands would otherwise be accepted for
    // the animation and deactivate the object before the item was used.
    if (passive && holdsOpenUse) continue;
    // A use-item task wants exactly its own item selected; any other task wants no item selected,
    // so clicking with the wrong item in hand is a wrong click.
    const bool ok = t->type == kTaskUseInventory ? selected && selected->name == t->argument : selected == nullptr;
    if (!ok) continue;
    accepted = true;
    if (t->type == kTaskSwitchRoom || t->type == kTaskSwitchPlace) result = kClickIgnored;
    if (t->type == kTaskShowBug && !camera) level_.Notify(TYPE_BUG);
    // Using an item or switching rooms does not start the fade by itself, though hideByClick still
    // hides the object below.
    if (t->type != kTaskUseInventory && t->type != kTaskSwitchRoom && t->type != kTaskSwitchPlace)
      fade = object->hideByClick != 0;
    if (t->clickSound.Length() > 0) CallHook(level_.Host().playEffect, t->clickSound);
  }
  if (accepted) {
    level_.Notify(TYPE_CLICK_OBJ, object->name);
    level_.Notify(TYPE_INT_HINT);
    level_.Notify(TYPE_SILUETE);
    // This is what lets the linked tasks proceed, as only active objects are counted for them.
    // RunUse and RunSwitchRoom ask the rooms to reactivate such objects for tasks that can be used
    // again.
    object->active = 0;
    object->visible = object->hideByClick == 0;
    object->foundFade = fade ? 0.001f : 0.0f;
    // A kClickIgnored set by a room switch is kept, even if other tasks of the object accepted the
    // same click.
    if (result == kClickWrong) result = kClickCorrect;
  }
  return result;
}

// Handles one state of each task per call, in file order, so a task armed now runs in the next
// call at the earliest. If task 0 runs and task 1 waits for it, task 1 is armed in the same call;
// were it listed before task 0, it would be armed one call later. While a tutorial is active all
// of this stands still, timers included.
void TZRLevelLogic::Update(float step)
{
  if (level_.TutorialActive()) return;
  SPlayHost& host = level_.Host();
  // The objects' links are counted once for all armed tasks, and again after a task ran (it may
  // show, hide or link objects).
  bool counted = false;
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
        if (!counted) {
          level_.Objects().CountActiveForAllTasks(GetTaskCount(), armedCounts_);
          counted = true;
        }
        int all = armedCounts_[static_cast<size_t>(k)];
        // Sent on every update while the task is armed. The last call before the task is done
        // passes true, so the case stays shown afterwards.
        if (task.type == kTaskCaseVisible) CallHook(host.panel.setCaseShown, all == 0);
        // Adds a pretend link, so that the telephone game is held back until the panel is in its
        // phone state, even when no object is left to click.
        if (task.type == kTaskStartGame && task.argument.Find(kMiniGamePhone) >= 0 && level_.PanelState() != kPhoneState)
          ++all;
        if (task.type == kTaskSwitchInterface && CallHook(host.panel.confirmingFind)) ++all;
        if (all == 0) {
          ExecuteTask(k);
          // The counts are stale once a task has run, so the next armed task in this same pass
          // counts again.
          counted = false;
        }
        break;
      }
      case kTaskDone:
        // These tasks can run again. Use always returns to armed when its delay is over, a room
        // switch only if RunSwitchRoom gave it a timer. The return comes no earlier than the next
        // pass, so tasks listed after it have seen it done in the same pass and those before it in
        // the next one.
        if (task.type == kTaskUse ||
            ((task.type == kTaskSwitchRoom || task.type == kTaskSwitchPlace) && task.timer > 0)) {
          // Seconds to whole milliseconds, cut toward zero: with a step of 0.1 a delay of 2000
          // takes 20 updates, and a step under 1 ms takes nothing off.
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

// The state becomes done before anything else, so even a task without an argument releases those
// that wait for it. Such a task returns before its execution sound. Types with no case below, such
// as Shot, have no effect of their own beyond that sound.
void TZRLevelLogic::ExecuteTask(int index)
{
  STask* task = TaskOrNull(index);
  if (!task) return;
  task->state = kTaskDone;
  if (task->argument.Length() == 0 && task->type != kTaskQuitLevel) return;
  if (task->executionSound.Length() > 0) CallHook(level_.Host().playEffect, task->executionSound);
  const TString argument = task->argument;  // the task list may be cleared by what follows
  switch (task->type) {
    case kTaskSwitchRoom:
    case kTaskSwitchPlace:
      RunSwitchRoom(index, argument);
      break;
    case kTaskUse:
      RunUse(index, argument);
      break;
    case kTaskStartGame:
      CallHook(level_.Host().overlays.activateMiniGame, argument, false);
      break;
    case kTaskStartDialog:
      CallHook(level_.Host().overlays.startDialog, argument, 0, false);
      break;
    case kTaskAddInventory:
      RunAddInventory(argument);
      break;
    case kTaskUseInventory:
      RunUseInventory(argument);
      break;
    case kTaskPlayAnim:
      RunPlayAnim(argument);
      break;
    case kTaskSwitchInterface:
      RunSwitchInterface(argument);
      break;
    case kTaskSetVisible:
    case kTaskShowBug:
      level_.Objects().SetVisible(argument, true);
      break;
    case kTaskSetUnvisible:
      level_.Objects().SetVisible(argument, false);
      break;
    case kTaskSetTrigMClick:
      RunSetTrigMClick(argument);
      break;
    case kTaskSetDarkness:
      RunSetDarkness(argument);
      break;
    case kTaskShowTutorial:
      RunShowTutorial(argument);
      break;
    case kTaskQuitLevel:
      RunQuitLevel(argument);
      break;
    default:
      break;
  }
}

// Objects are reactivated before they are counted, because only active ones count. With a link
// left, the timer of 1 brings the task back to armed, where it waits for the next click. With none
// it stays done; rearmed, it would find no link and switch rooms again straight away.
void TZRLevelLogic::RunSwitchRoom(int index, const TString& room) {
  TZRGameRoomManager* rooms = level_.Rooms();
  if (!rooms) return;
  rooms->ReactivateTaskObjects(index);
  if (rooms->CountAllTaskObjects(index) > 0) TaskAt(index).timer = 1;
  rooms->SwitchToRoomByName(room, false);
}

// The argument is the delay in milliseconds before Update arms the task again.
void TZRLevelLogic::RunUse(int index, const TString& delay) {
  if (TZRGameRoomManager* rooms = level_.Rooms()) rooms->ReactivateTaskObjects(index);
  TaskAt(index).timer = delay.ToInt();
}

void TZRLevelLogic::RunAddInventory(const TString& item) {
  CallHook(level_.Host().panel.setCaseOpen, true);
  if (TZRGameInventory* inventory = level_.Inventory()) inventory->AddItem(item);
}

// The case is closed only when the last item has gone; with others left it stays as it is.
void TZRLevelLogic::RunUseInventory(const TString& item) {
  TZRGameInventory* inventory = level_.Inventory();
  if (!inventory) return;
  inventory->RemoveByName(item);
  if (inventory->GetItemCount() == 0) CallHook(level_.Host().panel.setCaseOpen, false);
}

void TZRLevelLogic::RunPlayAnim(const TString& object) {
  if (TZRGameRoomManager* rooms = level_.Rooms()) rooms->PlayObjectAnimation(object);
}

// An unknown mode leaves the panel in its present state, though the task still counts as done.
void TZRLevelLogic::RunSwitchInterface(const TString& mode) {
  int state = -1;
  if (mode == "Phone")
    state = kPhoneState;
  else if (mode == "Task")
    state = kTaskState;
  else if (mode == "Camera")
    state = kCameraState;
  else if (mode == "Bugs")
    state = kBugsState;
  if (state >= 0) CallHook(level_.Host().panel.selectState, state);
}

// The task index is looked up here, since this action is added during play and not read from the
// object file. Anything but exactly "object=task" is ignored.
void TZRLevelLogic::RunSetTrigMClick(const TString& objectAndTask) {
  const std::vector<TString> parts = SplitString(objectAndTask, '=');
  if (parts.size() == 2) level_.Objects().AddClickAction(parts[0], parts[1], FindTask(parts[1]));
}

// For "Hall=2" the room Hall gets darkness 2. An unknown room or a missing level changes nothing.
void TZRLevelLogic::RunSetDarkness(const TString& roomAndLevel) {
  const std::vector<TString> parts = SplitString(roomAndLevel, '=');
  TZRGameRoomManager* rooms = level_.Rooms();
  if (parts.size() < 2 || !rooms) return;
  if (TZRGameRoom* room = rooms->FindRoom(parts[0])) room->SetDarkness(static_cast<uint8_t>(parts[1].ToInt()));
}

// With the tutorial flag at anything but 1 no file is loaded, but the task is already done, so
// those that wait for it go on.
void TZRLevelLogic::RunShowTutorial(const TString& file) {
  SPlayHost& host = level_.Host();
  if (CallHook(host.tutorialFlag) == 1) CallHook(host.overlays.loadTutorial, file);
}

// With a next level, the profile gets its name, cut to 31 characters, and an empty progress block.
// With an empty argument the whole block is zeroed, the profile goes back to "level1" and the main
// menu follows.
void TZRLevelLogic::RunQuitLevel(const TString& nextLevel) {
  // The level is over: nothing of its state may be stored into the profile after this.
  level_.MarkCompleted();
  SPlayHost& host = level_.Host();
  const SProgressBlockRef block = CallHook(host.profileProgress);
  if (nextLevel.Length() > 0) {
    CallHook(host.setProfileLevelName,
             nextLevel.Length() > kLevelNameMax ? nextLevel.Substr(0, kLevelNameMax) : nextLevel);
    if (block.used) *block.used = 0;
  } else {
    if (block.data) std::memset(block.data, 0, SProgressBlockRef::kSize);
    if (block.used) *block.used = 0;
    CallHook(host.setProfileLevelName, TString("level1"));
  }
  // Saved after the name and progress have been changed, so that the stored profile already points
  // at the level to play next.
  CallHook(host.saveProfiles);
  // Set before control passes to the next level or the menu, because a Reset of the level puts the
  // statistic back to "N".
  level_.SetStat("CompletedYN", "Y");
  if (nextLevel.Length() > 0)
    CallHook(host.startNextLevel);
  else
    CallHook(host.quitLevelToMainMenu);
}

// Without Interface=1 a task is never listed. The types named below are listed as they are, and so
// are mini-games apart from the two final ones. Anything else needs a text in the string table
// under its label: task Door of level1 is listed only if "level1_Door" has one.
bool TZRLevelLogic::IsTaskListed(const STask& task) const
{
  if (!task.interfaceFlag) return false;
  if (task.type == kTaskStartGame && task.argument != kMiniGameFinal && task.argument != kMiniGameFinalDemo) return true;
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
      return text.Length() > 0 && text != TStringTable::kMissing;
    }
  }
}
