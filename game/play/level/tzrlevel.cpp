// TZRLevel: the running level: statistics, click intervals and the step-wise loader.
#include "game/play/level/tzrlevel.h"

#include <algorithm>
#include <climits>

#include "core/base/tclamp.h"
#include "core/base/tplatform.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedtexture.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroommanager.h"

// Keeps the state of the level being played and takes it from empty to loaded and back. LoadStep
// does one piece of loading per call: the panel, inventory and overlays first, then objects, tasks
// and rooms, and the saved progress last, laid over all of them. Reset empties the same object so
// that it can be loaded again. Clock, profile, textures, panel and overlays are reached through
// the hooks in host_, while the inventory and rooms are plain pointers that may be null and are
// not deleted here.
TZRLevel::TZRLevel() : logic_(*this), objects_(*this) {}

// Out of line: the overlays' types are complete only where they are made. Their host reaches this
// level's host, so they go first.
TZRLevel::~TZRLevel()
{
  miniGames.reset();
  dialog.reset();
  tutorial.reset();
}

// Registering a name again changes only its default; the current value stays until Reset copies
// the default over it. This keeps names unique in stats_.
void TZRLevel::RegisterStat(const TString& name, const TString& defaultValue)
{
  for (SStatEntry& entry : stats_)
    if (entry.name == name) {
      entry.defaultValue = defaultValue;
      return;
    }
  stats_.push_back({name, defaultValue, defaultValue});
}

void TZRLevel::RegisterGameStats()
{
  static const char* const kNumbers[] = {"NumofClicks",   "CorrectClicks", "IncorrectClicks",  "SceneChanges",
                                         "HintsUsed",     "FirstHintTime", "LevelTime",        "AvgTimeBetwClicks"};
  RegisterStat("LevelName", "");
  for (const char* name : kNumbers) RegisterStat(name, "0");
  RegisterStat("CompletedYN", "N");
}

void TZRLevel::AddStat(const TString& name, int amount)
{
  for (SStatEntry& entry : stats_)
    if (entry.name == name) {
      // Summed in 64 bits and then clamped, so a counter near the int limit stays at the limit
      // instead of overflowing.
      const int64_t sum = static_cast<int64_t>(entry.value.ToInt()) + amount;
      entry.value = TString::Format("%d", ClampToInt32(sum));
    }
}

void TZRLevel::SetStat(const TString& name, const TString& value)
{
  for (SStatEntry& entry : stats_)
    if (entry.name == name) entry.value = value;
}

TString TZRLevel::GetStat(const TString& name) const
{
  for (const SStatEntry& entry : stats_)
    if (entry.name == name) return entry.value;
  return TString("");
}

// True comes only from a call that finds the loading finished. Steps 0 to 17 each return false, so
// the 18th call already makes IsLoaded true but the 19th is the first to return true. Odd steps do
// no work.
bool TZRLevel::LoadStep()
{
  if (loaderStep_ >= kLoadedStep) return true;
  RunStep(loaderStep_);
  ++loaderStep_;
  return false;
}

void TZRLevel::RunStep(int step)
{
  switch (step) {
    case 0:
      CallHook(host_.panel.load, 0);
      break;
    case 2:
      CallHook(host_.panel.load, 1);
      break;
    case 4:
      if (inventory_) inventory_->Build();
      break;
    case 6:
      CallHook(host_.overlays.buildDialog);
      break;
    case 8:
      CallHook(host_.overlays.buildTutorial);
      break;
    case 10:
      // Both flags block storing progress, so they are lowered before the new level's data comes
      // in; a block that cannot be restored in step 16 can then raise the hold again.
      completed_ = false;
      holdSaved_ = false;
      SetStat("LevelName", LevelName());
      objects_.Load(LevelName());
      break;
    case 12:
      logic_.Load(LevelName());
      // A conversation's pictures decoded when it opens would hold up its first frame.
      for (int i = 0; i < logic_.GetTaskCount(); ++i)
        if (const STask& task = logic_.TaskAt(i); task.type == kTaskStartDialog && task.argument.Length() > 0)
          CallHook(host_.overlays.preloadDialog, task.argument);
      break;
    case 14:
      CallHook(host_.stopAmbience);
      CallHook(host_.stopMusic);
      if (rooms_) rooms_->LoadLevel(LevelName());
      break;
    case 16: {
      // Last, because saved progress is applied to objects, tasks and rooms that must exist by
      // then. An empty block (used is 0) leaves the level as its files describe it.
      const SProgressBlockRef block = CallHook(host_.profileProgress);
      if (block.data && block.used) RestoreProgress(*this, block.data, *block.used);
      break;
    }
    default:
      break;
  }
}

// Setting loaderStep_ to 0 makes IsLoaded false and lets LoadStep begin again. The registered
// statistics, the host hooks and the inventory and room pointers survive; only their contents are
// reset.
void TZRLevel::Reset()
{
  for (SStatEntry& entry : stats_) entry.value = entry.defaultValue;
  levelStartTime_ = 0;
  clickIntervalTotal_ = 0;
  clickIntervalCount_ = 0;
  lastClickTime_ = -1;
  loaderStep_ = 0;
  completed_ = false;
  holdSaved_ = false;
  CallHook(host_.overlays.resetDialog);
  CallHook(host_.forgetReadAhead);
  logic_.Clear();
  objects_.Clear();
  CallHook(host_.overlays.resetMiniGames);
  CallHook(host_.overlays.resetTutorial);
  CallHook(host_.panel.release);
  if (rooms_) rooms_->Clear();
  if (inventory_) inventory_->Clear();
}

// The first click after a Reset only sets the starting point, as -1 means no click yet. Clicks at
// 1000, 1600 and 2600 ms give a total of 1600 over 2 intervals.
void TZRLevel::RecordClick(uint32_t now)
{
  if (lastClickTime_ != -1) {
    clickIntervalTotal_ += now - static_cast<uint32_t>(lastClickTime_);
    ++clickIntervalCount_;
  }
  lastClickTime_ = static_cast<int>(now);
}

uint32_t TZRLevel::Now() const { return CallHook(host_.now); }

bool TZRLevel::DialogOpen() const { return CallHook(host_.overlays.dialogOpen); }

// A mini-game counts as shown for as long as its fade is above zero, not just when fully faded in.
bool TZRLevel::MiniGameShown() const { return CallHook(host_.overlays.miniGameFade) > 0.0f; }

bool TZRLevel::MiniGameCoversPanel() const { return MiniGameShown() && CallHook(host_.overlays.miniGameCoversPanel); }

bool TZRLevel::TutorialActive() const { return CallHook(host_.overlays.tutorialActive); }

int TZRLevel::PanelState() const { return host_.panel.stateIndex ? host_.panel.stateIndex() : 0; }

void TZRLevel::Notify(int type, const TString& name) { CallHook(host_.overlays.notify, type, name); }

TString TZRLevel::LevelName() const { return CallHook(host_.profileLevelName); }

std::shared_ptr<TTexture> TZRLevel::LoadTexture(const TString& name) { return CallHook(host_.loadTexture, name); }

std::shared_ptr<TAnimatedTexture> TZRLevel::LoadAnimation(const TString& name)
{
  return CallHook(host_.loadAnimation, name);
}
