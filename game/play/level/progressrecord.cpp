// The progress record: the running level's state in the profile's progress block, and the autosave.
#include "game/play/level/progressrecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/debuglog.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/shell/profiles/tzrbytereader.h"

namespace {

// Appends to a bounded block; once anything does not fit, every further write is refused.
class TBlockWriter {
 public:
  // The block stays the caller's: the writer keeps only the pointer and the size, so the memory
  // has to outlive it.
  TBlockWriter(uint8_t* block, int size) : block_(block), size_(size) {}
  void Byte(int value)
  {
    // The room check comes before the store, so nothing is written past size_ and at_ stops where
    // the first refusal happened.
    if (!Room(1)) return;
    block_[at_++] = static_cast<uint8_t>(value & 0xFF);
  }
  // Four bytes, low byte first, the order in which TZRByteReader::Le32 takes them back.
  void Int(uint32_t value)
  {
    if (!Room(4)) return;
    StoreLe32(value, block_ + at_);
    at_ += 4;
  }
  void String(const TString& text)
  {
    if (!ok_) return;
    const int used = WriteProgressString(block_, size_, at_, text);
    // A stored string takes at least the 4 bytes of its length, even when empty, so 0 can only
    // mean that it was refused.
    if (used == 0) {
      ok_ = false;
      return;
    }
    at_ += used;
  }
  bool Ok() const { return ok_; }
  int Position() const { return at_; }

 private:
  // Checks and latches in one step: a failure clears ok_ for good, so a smaller value later cannot
  // slip in behind a missing one and shift the layout. StoreProgress can therefore test Ok() once,
  // at its end.
  bool Room(int n)
  {
    if (ok_ && at_ + n <= size_) return true;
    ok_ = false;
    return false;
  }
  uint8_t* block_;
  int size_;
  int at_ = 0;
  bool ok_ = true;
};

// A string of the block: a 32-bit length, then at most kProgressStringMax bytes. A zero length
// leaves the text as it was; false (the reader stopped) when the block is damaged there.
bool ReadString(TZRByteReader& in, TString& text) {
  // The limit is tested before Take, so a wild length is reported as such and never used as a byte
  // count.
  const uint32_t n = in.Le32("string length");
  if (in.Ok() && n > uint32_t(kProgressStringMax)) return in.Fail("string length", "over the string limit");
  const uint8_t* bytes = in.Take(n, "string");
  if (!bytes) return false;
  if (n > 0) text = TString(reinterpret_cast<const char*>(bytes), static_cast<int>(n));
  return true;
}

// Gives the text by value and drops the success flag. After a failed read the answer is the
// fallback, and the reader's Ok() is what tells the caller, which is why the loops of
// ParseProgress test it and its last line does too.
TString String(TZRByteReader& in, const TString& fallback = TString("")) {
  TString text = fallback;
  ReadString(in, text);
  return text;
}

// Null when the object has no sprite or one of another class; both callers test for it.
TAnimatedSprite* Animation(const SSceneObject& object)
{
  return dynamic_cast<TAnimatedSprite*>(object.sprite.get());
}

// The parsed block, checked whole before anything of it is applied.
struct SObjectState {
  // The animation, frame and playing fields are filled only when animated is set. The click tasks
  // are kept as names, because task indices are found again by linking after the restore.
  uint8_t visible = 1, active = 1, animated = 0;
  TString animation;
  int frame = 0;
  bool playing = false;
  std::vector<TString> clickTasks;
};
struct STaskState {
  uint8_t state = 0;
  int timer = 0;
  uint8_t mark = 0;
};
// The counts are kept as stored, that is modulo 256, while the vectors hold as many entries as
// were really read. Compare a count with the level's size modulo 256, not with its vector's size.
struct SProgress {
  uint32_t roomCount = 0;
  std::vector<uint8_t> darkness;
  TString room;
  uint32_t taskCount = 0;
  std::vector<STaskState> tasks;
  uint32_t objectCount = 0;
  std::vector<SObjectState> objects;
  uint8_t caseOpen = 0, caseShown = 0, state = 0;
  std::vector<TString> items;
  uint8_t tutorial = 0;
  TString tutorialFile;
  uint8_t dialog = 0;
  TString dialogFile;
  uint8_t dialogIndex = 0;
  uint8_t miniGame = 0;
  TString activation;
  // How far the block's counts match the level, each step taking in the ones before it.
  enum EMatch { kNoneMatch = 0, kRoomsMatch = 1, kTasksMatch = 2, kAllMatch = 3 };
  EMatch matched = kNoneMatch;
};

// How many entries a stored count stands for: the level's own number when the count is its low
// byte, else the count itself (a block written for another version of the level).
size_t Entries(uint32_t stored, size_t level) { return stored == static_cast<uint32_t>(level % 256) ? level : stored; }

// Parses the whole block by its own counts, checked whole before anything of it is applied;
// false when it is damaged (a read beyond its used length, bytes left over, an over-long text).
bool ParseProgress(TZRLevel& level, const uint8_t* block, int used, SProgress& out)
{
  // From here on the level is only read, for its sizes and its animation names. All results go to
  // out, so a block found damaged halfway has changed nothing in play.
  TZRByteReader in(block, static_cast<size_t>(used));
  TZRGameRoomManager* rooms = level.Rooms();
  const size_t roomCount = rooms ? rooms->Rooms().size() : 0;
  const size_t taskCount = static_cast<size_t>(level.Logic().GetTaskCount());
  const std::vector<SSceneObject>& objects = level.Objects().Objects();
  out.roomCount = static_cast<uint32_t>(in.Byte());
  // A level of 300 rooms stores 300 % 256 = 44, and Entries turns that 44 back into 300. A stored
  // 12 against a level of 10 rooms reads 12, which keeps the fields behind it in step.
  for (size_t i = 0, n = Entries(out.roomCount, roomCount); i < n && in.Ok(); ++i)
    out.darkness.push_back(static_cast<uint8_t>(in.Byte()));
  out.room = String(in);
  out.taskCount = in.Le32();
  // The count is a 32-bit value from the block, so the Ok() test matters: a huge false count ends
  // at the first read that fails instead of filling the vector up to it.
  for (size_t k = 0, n = Entries(out.taskCount, taskCount); k < n && in.Ok(); ++k) {
    STaskState task;
    task.state = static_cast<uint8_t>(in.Byte());
    task.timer = static_cast<int>(in.Le32());
    task.mark = static_cast<uint8_t>(in.Byte());
    out.tasks.push_back(task);
  }
  out.objectCount = in.Le32();
  for (size_t i = 0, n = Entries(out.objectCount, objects.size()); i < n && in.Ok(); ++i) {
    SObjectState object;
    object.visible = static_cast<uint8_t>(in.Byte());
    object.active = static_cast<uint8_t>(in.Byte());
    object.animated = static_cast<uint8_t>(in.Byte());
    if (object.animated) {
      // A name stored empty leaves the level's own animation name in place. The index is checked
      // because a block may list more objects than this level has.
      object.animation = String(in, i < objects.size() ? objects[i].animationName : TString(""));
      object.frame = static_cast<int>(in.Le32());
      object.playing = in.Byte() != 0;
    }
    const int names = in.Byte();
    for (int n = 0; n < names && in.Ok(); ++n) object.clickTasks.push_back(String(in));
    out.objects.push_back(std::move(object));
  }
  out.caseOpen = static_cast<uint8_t>(in.Byte());
  out.caseShown = static_cast<uint8_t>(in.Byte());
  out.state = static_cast<uint8_t>(in.Byte());
  const int items = in.Byte();
  for (int n = 0; n < items && in.Ok(); ++n) out.items.push_back(String(in));
  out.tutorial = static_cast<uint8_t>(in.Byte());
  // The file name is in the block only when its flag is set, as StoreProgress writes it. The
  // optional parts here and there must change together, or every later field is read from the
  // wrong place.
  if (out.tutorial) out.tutorialFile = String(in);
  out.dialog = static_cast<uint8_t>(in.Byte());
  if (out.dialog) {
    out.dialogFile = String(in);
    out.dialogIndex = static_cast<uint8_t>(in.Byte());
  }
  out.miniGame = static_cast<uint8_t>(in.Byte());
  if (out.miniGame == 1) out.activation = String(in);
  // The tests are nested, so a higher value of matched implies the lower ones. With equal rooms
  // and a different task count it stays at kRoomsMatch, whatever the objects say.
  if (out.roomCount == static_cast<uint32_t>(roomCount % 256)) {
    out.matched = SProgress::kRoomsMatch;
    if (out.taskCount == static_cast<uint32_t>(taskCount % 256)) {
      out.matched = SProgress::kTasksMatch;
      if (out.objectCount == static_cast<uint32_t>(objects.size() % 256)) out.matched = SProgress::kAllMatch;
    }
  }
  // Both halves are needed: Ok() catches a block that ends too early, the position one that holds
  // more than its counts explain.
  return in.Ok() && in.Position() == static_cast<size_t>(used);
}

// The room shown goes by its name, which any version of the level may still have; the
// darkness goes room by room, so only for the same rooms.
void ApplyRooms(TZRLevel& level, const SProgress& progress)
{
  TZRGameRoomManager* rooms = level.Rooms();
  if (!rooms) return;
  if (progress.matched >= SProgress::kRoomsMatch)
    for (size_t i = 0; i < progress.darkness.size() && i < rooms->Rooms().size(); ++i)
      rooms->Rooms()[i]->SetDarkness(progress.darkness[i]);
  rooms->SwitchToRoomByName(progress.room, true);
}

void ApplyTasks(TZRLevel& level, const SProgress& progress)
{
  // Called only from kTasksMatch upwards. There the entries read equal the level's task count,
  // which keeps every TaskAt index in range.
  TZRLevelLogic& logic = level.Logic();
  SPlayHost& host = level.Host();
  for (size_t k = 0; k < progress.tasks.size(); ++k) {
    STask& task = logic.TaskAt(static_cast<int>(k));
    // A state above kTaskDone is brought down to it, so an odd byte such as 200 restores as a done
    // task.
    task.state = std::min<uint8_t>(progress.tasks[k].state, kTaskDone);
    task.timer = progress.tasks[k].timer;
    // The mark lives in the panel and not in STask, so it goes back through the hook;
    // StoreProgress writes it as 0 or 2.
    CallHook(host.panel.setTaskMark, static_cast<int>(k), static_cast<int>(progress.tasks[k].mark));
  }
}

// Objects, panel, inventory and overlays, then the names bound to their tasks.
void ApplyTheRest(TZRLevel& level, const SProgress& progress)
{
  SPlayHost& host = level.Host();
  std::vector<SSceneObject>& objects = level.Objects().Objects();
  for (size_t i = 0; i < objects.size(); ++i) {
    SSceneObject& object = objects[i];
    // No bounds check is made here: RestoreProgress comes this far only with kAllMatch, where one
    // entry was read for each of the level's objects.
    const SObjectState& state = progress.objects[i];
    object.visible = state.visible != 0;
    object.active = state.active != 0;
    if (state.animated) {
      object.PlayAnimation(state.animation);
      // The sprite is looked up after PlayAnimation, so that the pause and the frame go to the
      // sprite which that call leaves in the object.
      if (TAnimatedSprite* sprite = Animation(object)) {
        sprite->Pause(!state.playing, -1);
        sprite->SetCurrentFrame(state.frame);
      }
    }
    // Only the names beyond those the loaded object already has are added. With one click action
    // loaded and three stored, entries 1 and 2 are appended, and the -1 marks them as not yet
    // bound to a task.
    for (size_t n = object.mouseClick.size(); n < state.clickTasks.size(); ++n)
      object.mouseClick.push_back({state.clickTasks[n], -1});
  }
  CallHook(host.panel.setCaseOpen, progress.caseOpen != 0);
  CallHook(host.panel.setCaseShown, progress.caseShown != 0);
  CallHook(host.panel.selectState, static_cast<int>(progress.state));
  // Each text is the "name,imageFile" pair that StoreProgress joined and that AddItem splits at
  // the comma.
  if (TZRGameInventory* inventory = level.Inventory())
    for (const TString& item : progress.items) inventory->AddItem(item);
  if (progress.tutorial) CallHook(host.overlays.loadTutorial, progress.tutorialFile);
  if (progress.dialog) CallHook(host.overlays.startDialog, progress.dialogFile, int(progress.dialogIndex), true);
  if (progress.miniGame == 1) CallHook(host.overlays.activateMiniGame, progress.activation, true);
  // Linking comes last because the click actions appended above still carry -1 as their task
  // index.
  level.Logic().LinkTaskReferences();
  level.Logic().LinkObjectActions();
}

}  // namespace

int WriteProgressString(uint8_t* block, int size, int position, const TString& text)
{
  const int n = text.Length();
  // The 4 length bytes count too: at position 16370 of a 16384-byte block a text of 10 bytes just
  // fits (16370 + 4 + 10 = 16384) and one of 11 is refused. Nothing is written before this test
  // passes.
  if (n > kProgressStringMax || position < 0 || position + 4 + n > size) return 0;
  StoreLe32(static_cast<uint32_t>(n), block + position);
  // The bytes go in without a closing zero; the length in front is all that marks their end.
  std::memcpy(block + position + 4, text.CStr(), static_cast<size_t>(n));
  return 4 + n;
}

int ReadProgressString(const uint8_t* block, int used, int position, TString& text) {
  if (position < 0 || position > used) return 0;
  // The reader starts at position, so its own Position() afterwards is the number of bytes
  // consumed, at least 4 on success.
  TZRByteReader in(block + position, static_cast<size_t>(used - position));
  return ReadString(in, text) ? static_cast<int>(in.Position()) : 0;
}

bool StoreProgress(TZRLevel& level, uint8_t* block, int* used)
{
  // MayStoreIntoProfile is asked last because it can act: it may first try to keep a held block
  // aside.
  if (!block || !used || !MayStoreIntoProfile(level)) return false;
  // The record is built in a scratch block, so one that turns out too large leaves the profile's
  // last good one as it was. It starts zeroed, which makes the bytes behind the used length zero
  // as well.
  std::vector<uint8_t> scratch(kProgressBlockSize, 0);
  TBlockWriter out(scratch.data(), kProgressBlockSize);
  SPlayHost& host = level.Host();
  TZRGameRoomManager* rooms = level.Rooms();
  const size_t roomCount = rooms ? rooms->Rooms().size() : 0;
  out.Byte(static_cast<int>(roomCount));
  for (size_t i = 0; i < roomCount; ++i) out.Byte(rooms->Rooms()[i]->Darkness());
  const TZRGameRoom* shown = rooms ? rooms->GetCurrentRoom() : nullptr;
  out.String(shown ? shown->Name() : TString(""));
  TZRLevelLogic& logic = level.Logic();
  // Only the count is reduced modulo 256; the loop below still writes every task, and Entries
  // recovers the full number when reading.
  out.Int(static_cast<uint32_t>(logic.GetTaskCount() % 256));
  for (int k = 0; k < logic.GetTaskCount(); ++k) {
    const STask& task = logic.TaskAt(k);
    out.Byte(task.state);
    out.Int(static_cast<uint32_t>(task.timer));
    // Just the mark 2 is remembered; any other answer of the panel is stored as 0.
    out.Byte(CallHook(host.panel.taskMark, k) == 2 ? 2 : 0);
  }
  const std::vector<SSceneObject>& objects = level.Objects().Objects();
  out.Int(static_cast<uint32_t>(objects.size() % 256));
  for (const SSceneObject& object : objects) {
    out.Byte(object.visible);
    out.Byte(object.active);
    // The sprite kind decides the layout, not whether a sprite is there. An animated object
    // without its sprite still writes name, frame 0 and not playing, so the reader finds all three
    // fields.
    const bool animated = object.spriteKind == kSpriteAnimation;
    out.Byte(animated);
    if (animated) {
      TAnimatedSprite* sprite = Animation(object);
      out.String(object.animationName);
      out.Int(static_cast<uint32_t>(sprite ? sprite->GetCurrentFrame() : 0));
      out.Byte(sprite && sprite->IsPlaying(-1));
    }
    out.Byte(static_cast<int>(object.mouseClick.size()));
    // Names are stored instead of task indices; ApplyTheRest links them to tasks again.
    for (const SObjectAction& action : object.mouseClick) out.String(action.taskName);
  }
  out.Byte(CallHook(host.panel.caseOpen));
  out.Byte(CallHook(host.panel.caseShown));
  out.Byte(level.PanelState());
  TZRGameInventory* inventory = level.Inventory();
  out.Byte(inventory ? inventory->GetItemCount() : 0);
  if (inventory)
    for (const auto& item : inventory->Items())
      out.String(TString::Format("%s,%s", item->name.CStr(), item->imageFile.CStr()));
  // The flag is read once and used for both the byte and the text behind it, so the two cannot
  // disagree. The dialog and the mini game below do the same.
  const bool tutorial = level.TutorialActive();
  out.Byte(tutorial);
  if (tutorial) out.String(CallHook(host.overlays.tutorialFile));
  const bool dialog = level.DialogOpen();
  out.Byte(dialog);
  if (dialog) {
    out.String(CallHook(host.overlays.dialogFile));
    out.Byte(CallHook(host.overlays.dialogIndex));
  }
  const bool miniGame = level.MiniGameShown();
  out.Byte(miniGame);
  if (miniGame) out.String(CallHook(host.overlays.miniGameActivation));
  if (!out.Ok()) {
    DebugLog("Progress of level '%s' does not fit the profile's %d-byte block or holds a text over %d bytes; not stored",
             level.LevelName().CStr(), kProgressBlockSize, kProgressStringMax);
    return false;
  }
  // The whole block is copied, zero tail included, so nothing of a longer earlier record stays
  // behind the new one.
  std::memcpy(block, scratch.data(), kProgressBlockSize);
  *used = out.Position();
  return true;
}

namespace {

// The block the level could not restore is kept aside (logged with where); then the new play is
// saved as usual. Where that fails, nothing is stored over the block until it can be kept.
bool KeepUnrestorable(TZRLevel& level, const char* what, bool firstTry)
{
  SPlayHost& host = level.Host();
  // This reason stands when the host has no hook for keeping; otherwise the hook may replace it.
  std::string why = "nowhere to keep it";
  const TString kept = host.keepProgressAside ? host.keepProgressAside(&why) : TString();
  if (kept.Length() > 0) {
    DebugLog("Saved progress of level '%s' %s; it is kept in %s, the level starts afresh and its new progress is "
             "saved from now on", level.LevelName().CStr(), what, kept.CStr());
    // The hold is lifted only after the copy exists, so the old block is not overwritten before it
    // has been kept.
    level.HoldSavedProgress(false);
    CallHook(host.tellPlayer, TString("progress_kept_aside"), kept);
    return true;
  }
  // Later tries come from MayStoreIntoProfile, possibly at each autosave. They pass false so that
  // log and player hear of the failure once.
  if (firstTry) {
    DebugLog("Saved progress of level '%s' %s; it could not be kept aside (%s), so it stays in the profile and "
             "nothing of this level is stored over it until it can be", level.LevelName().CStr(), what, why.c_str());
    CallHook(host.tellPlayer, TString("progress_held"), TString(why.c_str()));
  }
  level.HoldSavedProgress(true);
  return false;
}

// The wording for later tries, when the exact reason found by RestoreProgress is no longer at
// hand.
const char* const kHeldWhat = "could not be restored";

}  // namespace

bool RestoreProgress(TZRLevel& level, const uint8_t* block, int used)
{
  // No saved progress is not a failure: the level simply stays as loaded.
  if (!block || used <= 0) return true;
  if (used > kProgressBlockSize) used = kProgressBlockSize;
  SProgress progress;
  // The parse has not touched the level, so returning here leaves it exactly as loaded.
  if (!ParseProgress(level, block, used, progress)) {
    KeepUnrestorable(level, "is damaged", true);
    return false;
  }
  if (progress.matched < SProgress::kAllMatch) {
    // A block of another version of the level: the room shown comes back, the rest starts afresh.
    static const char* const kStops[] = {"has a different number of rooms than the level",
                                         "has a different number of tasks than the level",
                                         "has a different number of scene objects than the level"};
    // The value of matched picks the text: 0 for rooms, 1 for tasks, 2 for objects. The full
    // match, 3, never gets here, so three texts are enough. The restore then goes on with the
    // parts that do match.
    KeepUnrestorable(level, kStops[progress.matched], true);
  }
  ApplyRooms(level, progress);
  if (progress.matched < SProgress::kTasksMatch) return true;
  ApplyTasks(level, progress);
  if (progress.matched < SProgress::kAllMatch) return true;
  ApplyTheRest(level, progress);
  return true;
}

bool MayStoreIntoProfile(TZRLevel& level)
{
  // A held block gets another chance at each store, until it is kept. A completed level skips the
  // try.
  if (level.IsSavedProgressHeld() && !level.IsCompleted()) KeepUnrestorable(level, kHeldWhat, false);
  return level.MayStoreProgress();
}

bool StoreForAutoSave(TZRLevel& level)
{
  SPlayHost& host = level.Host();
  // The order matters: a level that is not loaded or has an empty task list stops before
  // MayStoreIntoProfile, and so causes no attempt to keep a held block aside.
  if (!level.IsLoaded() || !CallHook(host.panel.taskListHasEntries) || !MayStoreIntoProfile(level)) return false;
  const SProgressBlockRef block = CallHook(host.profileProgress);
  return block.data && block.used && StoreProgress(level, block.data, block.used);
}

void AutoSave(TZRLevel& level)
{
  // The result is ignored on purpose: the profiles are saved even when the level's record was not
  // stored, as they hold other data too.
  StoreForAutoSave(level);
  CallHook(level.Host().saveProfiles);
}
