// What the screen flow stores of the running level on the way out of it.
#include "game/shell/screens/levelsave.h"

#include "core/base/debuglog.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "game/play/playconstants.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/screenflow.h"

namespace {

// The level's play is not stored: its saved block could not be kept aside.
bool LevelProgressHeld(const TZRLevel& level) {
  return level.IsLoaded() && !level.IsCompleted() && level.IsSavedProgressHeld();
}

}  // namespace

bool StoreLevelIntoProfile(TZRLevel& level) {
  SProfile& profile = TZRProfileManager::Get().GetCurrent();
  StoreProgress(level, profile.progress, &profile.progressLength);
  return !LevelProgressHeld(level);
}

bool SaveLevelForTheMenu(TZRLevel& level) {
  StoreForAutoSave(level);
  const bool player = HasCurrentPlayer();
  const bool written = TZRProfileManager::Get().Save();
  if (!player) DebugLog("Back to the menu: no stored player is current, so the level's progress is not saved");
  return player && written && !LevelProgressHeld(level);
}

bool BlockingMiniGameShown(const TZRLevel& level) {
  const auto& games = level.miniGames;
  if (!games || !(games->GetAlpha() > 0.0f)) return false;
  const TString active = games->GetActiveName();
  for (const char* name : {kMiniGameIntro, kMiniGameTaxi, kMiniGameFinalDemo, kMiniGameFinal})
    if (active == name) return true;
  return false;
}
