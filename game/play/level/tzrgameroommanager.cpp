// TZRGameRoomManager: the running level's rooms, switching, click routing, the wrong-click block
// and hints.
#include "game/play/level/tzrgameroommanager.h"

#include "core/base/debuglog.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/playconstants.h"
#include "game/play/text/leveltext.h"

// Keeps the rooms read from a level's file and decides which one is shown, drawn and clicked. The
// index current_ is the room on screen and target_ the one being switched to, so they differ only
// while a switch is under way. SwitchTo starts a switch, Update carries it through zoom and
// cross-fade by the level's clock, and Draw paints both rooms during the fade. Clicks reach the
// room only in normal mode, where a run of wrong ones can lead to a timed block.
TZRGameRoomManager::~TZRGameRoomManager() = default;

bool TZRGameRoomManager::OverlaysHoldPlayField() const { return level_.MiniGameShown() || level_.DialogOpen(); }

bool TZRGameRoomManager::LoadLevel(const TString& levelName)
{
  SPlayHost& host = level_.Host();
  CallHook(host.panel.showState, -1);
  CallHook(host.panel.selectState, kTaskState);
  CallHook(host.panel.setCaseOpen, false);
  levelName_ = levelName;
  // The old rooms go before the file is opened, so a file that does not open ends in the empty
  // check below and returns false.
  rooms_.clear();
  current_ = target_ = -1;
  TLevelTextFile file;
  const TString name = TString::Format("levels/%s/level.cfg", levelName.CStr());
  if (file.Open(name)) LoadFrom(file);
  if (rooms_.empty()) {
    DebugLog("%s: the level has no rooms; nothing to show", name.CStr());
    return false;
  }
  return true;
}

void TZRGameRoomManager::LoadFrom(TLevelTextFile& file)
{
  rooms_.clear();
  while (!file.AtEnd()) {
    auto room = std::make_shared<TZRGameRoom>(level_);
    // Load fails when it finds no room name, which ends the list; the rooms read before it are
    // kept.
    if (!room->Load(file)) break;
    rooms_.push_back(std::move(room));
  }
  CheckBackRooms(file.Name());
  // A room's music and ambience start on the frame that enters it.
  for (const auto& room : rooms_)
    for (const TString* name : {&room->Music(), &room->Ambience()})
      if (name->Length() > 0) CallHook(level_.Host().readAheadSound, *name);
  level_.Logic().LinkObjectActions();
  level_.Logic().CheckReferences(*this);
  // A level with a taxi or intro game task, whatever that task's state, gets its first room made
  // current without its music and ambience being started here.
  bool enterFirst = true;
  for (const STask& task : level_.Logic().Tasks())
    if (task.type == kTaskStartGame && (task.argument == kMiniGameTaxi || task.argument == kMiniGameIntro))
      enterFirst = false;
  if (rooms_.empty()) {
    current_ = target_ = -1;
    return;
  }
  current_ = target_ = 0;
  // Needs current_ set first, because normal mode passes the last pointer position on to that
  // room.
  SetMode(kNormal);
  if (enterFirst) rooms_[0]->Enter();
}

void TZRGameRoomManager::CheckBackRooms(const TString& fileName)
{
  for (size_t i = 0; i < rooms_.size(); ++i) {
    const TZRGameRoom& room = *rooms_[i];
    if (!room.IsCloseUp()) continue;
    const int line = static_cast<int>(i) * 6 + 3;
    const TZRGameRoom* back = FindRoom(room.BackLocation());
    if (!back) {
      DebugLog("%s(%d): room '%s' has the back room '%s', which does not exist; it is drawn alone", fileName.CStr(),
               line, room.Name().CStr(), room.BackLocation().CStr());
      continue;
    }
    // Walk the chain of back rooms; coming back to this room is a loop.
    const TZRGameRoom* at = back;
    // The step limit ends the walk when the chain falls into a loop that leaves this room out:
    // from A with A to B, B to C and C to B, it would never come back to A.
    for (size_t steps = 0; at && steps <= rooms_.size(); ++steps) {
      if (at == &room) {
        DebugLog("%s(%d): room '%s' is its own back room (directly or through others); drawn once", fileName.CStr(),
                 line, room.Name().CStr());
        break;
      }
      at = at->IsCloseUp() ? FindRoom(at->BackLocation()) : nullptr;
    }
  }
}

TZRGameRoom* TZRGameRoomManager::RoomAt(int index) const
{
  return index >= 0 && static_cast<size_t>(index) < rooms_.size() ? rooms_[static_cast<size_t>(index)].get() : nullptr;
}

// During a switch this is already the room being entered, while Update, Draw and the mouse methods
// work on current_ until the fade is over.
TZRGameRoom* TZRGameRoomManager::GetCurrentRoom() const
{
  if (current_ == -1) return nullptr;
  if (current_ != target_) return RoomAt(target_);
  return RoomAt(current_);
}

int TZRGameRoomManager::FindRoomIndex(const TString& name) const
{
  // With duplicate names the first room in file order is found.
  for (size_t i = 0; i < rooms_.size(); ++i)
    if (rooms_[i]->Name() == name) return static_cast<int>(i);
  return -1;
}

TZRGameRoom* TZRGameRoomManager::FindRoom(const TString& name) const { return RoomAt(FindRoomIndex(name)); }

void TZRGameRoomManager::SwitchTo(int index, bool immediate)
{
  if (!RoomAt(index)) return;
  if (TZRGameRoom* shown = GetCurrentRoom()) shown->Enter();
  if (index == current_) return;
  target_ = index;
  // An immediate switch has no transition, autosave or scene count, and does not call Enter on the
  // new room.
  if (immediate) {
    current_ = index;
    SetMode(kNormal);
    return;
  }
  TZRGameRoom* room = RoomAt(target_);
  SetMode(room->IsCloseUp() ? kCrossFade : kZoomOut);
  // Set after SetMode, which may have turned the zoom into a cross-fade that is timed from here. A
  // zoom that does run sets it again when it ends.
  phaseTime_ = level_.Now();
  CallHook(level_.Host().selectCursor, kCursorDefault);
  AutoSave(level_);
  room->Enter();
  room->SetPointer(pointerX_, pointerY_);
  level_.AddStat("SceneChanges", 1);
}

void TZRGameRoomManager::SwitchToRoomByName(const TString& name, bool immediate)
{
  const int index = FindRoomIndex(name);
  if (index >= 0) SwitchTo(index, immediate);
}

void TZRGameRoomManager::SetMode(int mode)
{
  mode_ = static_cast<uint8_t>(mode);
  switch (mode) {
    case kNormal:
      wrongClicks_ = 0;
      // Pointer moves during a transition or block are only stored, so the room now catches up on
      // its cursor and close button.
      if (TZRGameRoom* room = RoomAt(current_)) room->OnMouseMove(pointerX_, pointerY_);
      break;
    case kZoomOut: {
      const TZRGameRoom* target = RoomAt(target_);
      const int backDoor = level_.Logic().FindTask("FindBackDoorAfterDiff");
      const STask* task = level_.Logic().TaskOrNull(backDoor);
      // Close-ups fade in without a zoom, and so does every room once the named task is done. The
      // nested call leaves mode_ at kCrossFade.
      if ((target && target->IsCloseUp()) || (task && task->state == kTaskDone)) {
        SetMode(kCrossFade);
        break;
      }
      zoomStart_ = level_.Now();
      zoomDirX_ = pointerX_ - kPlayFieldCentreX;
      zoomDirY_ = pointerY_ - kPlayFieldCentreY;
      break;
    }
    case kBlocked:
      CallHook(level_.Host().selectCursor, kCursorBlocked);
      break;
    default:
      break;
  }
}

bool TZRGameRoomManager::Update(float step)
{
  if (OverlaysHoldPlayField()) return true;
  const uint32_t now = level_.Now();
  switch (mode_) {
    case kNormal:
      level_.Logic().Update(step);
      // The window runs from the latest wrong click, not the first: with a window of 1000 ms,
      // wrong clicks at 0, 900 and 1800 all count together.
      if (penaltyOn_ && now - lastWrongClick_ > penaltyWindow_) wrongClicks_ = 0;
      break;
    case kBlocked:
      level_.Logic().Update(step);
      // Clicks are refused while blocked, so lastWrongClick_ stays at the click that caused the
      // block.
      if (penaltyOn_ && now - lastWrongClick_ > blockTime_) SetMode(kNormal);
      break;
    case kZoomOut: {
      const uint32_t elapsed = now - zoomStart_;
      // The signed copy keeps a direction left of or above the centre negative in the product;
      // unsigned arithmetic would wrap it to a huge value.
      const int64_t e = elapsed;
      if (TZRGameRoom* room = RoomAt(current_)) {
        // The pan offsets the growth so that the clicked point stays in place: 200 pixels right of
        // the centre, after 500 ms, the zoom of 1.5 takes it to 300 and the pan of -100 brings it
        // back.
        room->SetPan(static_cast<int>(-(zoomDirX_ * e) / 1000), static_cast<int>(-(zoomDirY_ * e) / 1000));
        room->SetZoom(float(elapsed) / 1000.0f + 1.0f);
      }
      if (elapsed > kZoomMs) {
        phaseTime_ = now;
        SetMode(kCrossFade);
      }
      break;
    }
    case kCrossFade:
      if (now - phaseTime_ > kCrossFadeMs) {
        if (TZRGameRoom* room = RoomAt(current_)) {
          // The room left behind stays zoomed through the fade; without this reset it would still
          // be so when next shown.
          room->SetPan(0, 0);
          room->SetZoom(1.0f);
        }
        current_ = target_;
        SetMode(kNormal);
      }
      break;
    default:
      break;
  }
  return true;
}

void TZRGameRoomManager::Draw()
{
  TZRGameRoom* current = RoomAt(current_);
  if (!current) return;
  // A close-up fading in over the room behind it draws that room first itself, over the whole field:
  // drawn here as well, the room would only be drawn over.
  TZRGameRoom* fading = mode_ == kCrossFade ? RoomAt(target_) : nullptr;
  // CoversField is false while the current room is panned or zoomed, so it is then drawn here.
  // When it is skipped, its flash and hint are not drawn either.
  const bool drawnOver = fading && fading->IsCloseUp() && FindRoom(fading->BackLocation()) == current &&
                         current->CoversField();
  if (!drawnOver) current->DrawWithEffects();
  if (mode_ == kCrossFade)
    if (TZRGameRoom* target = RoomAt(target_)) {
      // The clamp matters because the fade ends only in an Update past kCrossFadeMs, and overlays
      // can hold Update back.
      const float opacity = std::min(1.0f, float(level_.Now() - phaseTime_) / float(kCrossFadeMs));
      target->Draw(opacity);
    }
}

bool TZRGameRoomManager::OnMouseDown(int x, int y)
{
  if (x > kPlayFieldWidth || OverlaysHoldPlayField() || mode_ != kNormal) return false;
  TZRGameRoom* room = RoomAt(current_);
  if (!room) return false;
  // OnClick is true only for a wrong click, so a correct or ignored one, or one on the close
  // button, starts the count again.
  if (room->OnClick(x, y)) {
    ++wrongClicks_;
    lastWrongClick_ = level_.Now();
    if (penaltyOn_ && wrongClicks_ >= penaltyLimit_) SetMode(kBlocked);
  } else {
    wrongClicks_ = 0;
  }
  return false;
}

bool TZRGameRoomManager::OnMouseMove(int x, int y)
{
  if (OverlaysHoldPlayField()) return false;
  TZRGameRoom* room = RoomAt(current_);
  if (!room) return false;
  // Stored in every mode, since SwitchTo, the zoom direction and the return to normal mode all
  // read it.
  pointerX_ = x;
  pointerY_ = y;
  if (mode_ == kNormal)
    room->OnMouseMove(x, y);
  else if (mode_ == kBlocked)
    CallHook(level_.Host().selectCursor, kCursorBlocked);
  return false;
}

void TZRGameRoomManager::SetMissClickPenalty(int limit, uint32_t windowMs, uint32_t blockMs)
{
  penaltyOn_ = true;
  penaltyLimit_ = limit;
  penaltyWindow_ = windowMs;
  blockTime_ = blockMs;
}

// Takes the armed tasks in index order and rings the first active, visible object in the current
// room whose click serves one. True only when a ring is shown; otherwise a dialog is started,
// unless an overlay is open.
bool TZRGameRoomManager::UseHint()
{
  if (OverlaysHoldPlayField()) return false;
  SPlayHost& host = level_.Host();
  TZRLevelLogic& logic = level_.Logic();
  TZRGameRoom* room = RoomAt(current_);
  for (int k = 0; k < logic.GetTaskCount(); ++k) {
    const STask& task = logic.TaskAt(k);
    if (task.state != kTaskArmed) continue;
    // Matches arguments that begin with the phone game's name. It has to come before the next
    // test, which passes over every kTaskStartGame.
    if (task.type == kTaskStartGame && task.argument.Find(kMiniGamePhone) == 0) {
      CallHook(host.overlays.startDialog, TString("assets/levels/dialogs/dialog_calling.cfg"), 0, false);
      return false;
    }
    if (task.type == kTaskStartGame || task.type == kTaskSwitchInterface || task.type == kTaskSetVisible ||
        task.type == kTaskSetUnvisible)
      continue;
    if ((task.type == kTaskSwitchRoom || task.type == kTaskSwitchPlace) && !logic.IsTaskListed(task)) continue;
    if (!room) continue;
    for (const SSceneObject& object : level_.Objects().Objects()) {
      if (!object.active || !object.visible || object.location != room->Name()) continue;
      for (const SObjectAction& action : object.mouseClick)
        if (action.taskIndex == k) {
          room->ShowHint(object.placements[0].x, object.placements[0].y);
          CallHook(host.playEffect, TString("audio/sfx/hint.ogg"));
          return true;
        }
    }
  }
  CallHook(host.overlays.startDialog, TString("assets/levels/dialogs/dialog_hint.cfg"), 0, false);
  return false;
}

void TZRGameRoomManager::ReactivateTaskObjects(int task) { level_.Objects().ReactivateForTask(task); }

std::pair<int, int> TZRGameRoomManager::CountTaskObjects(int task) const
{
  // The first number counts over the level, the second in the current room only, or 0 without one.
  const TZRGameRoom* room = RoomAt(current_);
  return {CountAllTaskObjects(task), room ? level_.Objects().CountActiveForTask(task, room->Name()) : 0};
}

int TZRGameRoomManager::CountAllTaskObjects(int task) const { return level_.Objects().CountActiveForTask(task, TString()); }

void TZRGameRoomManager::PlayObjectAnimation(const TString& argument)
{
  // CutToken moves through a writable buffer, so the argument is copied with its closing zero.
  // "door=open" plays "open" on every animated object named "door".
  std::vector<char> text(argument.CStr(), argument.CStr() + argument.Length() + 1);
  char* cursor = text.data();
  const TString object = CutToken(&cursor, '=');
  const TString animation = cursor;
  for (SSceneObject& candidate : level_.Objects().Objects())
    if (candidate.name == object && candidate.spriteKind == kSpriteAnimation) candidate.PlayAnimation(animation);
}

void TZRGameRoomManager::Clear()
{
  CallHook(level_.Host().selectCursor, kCursorDefault);
  // Rooms are shared pointers, so Release frees their pictures and animations even if something
  // else still holds a room.
  for (auto& room : rooms_) room->Release();
  rooms_.clear();
  current_ = target_ = -1;
  mode_ = kNormal;
}
